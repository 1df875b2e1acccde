/*
 * Checks the application context that build_context makes from an empty asset table: its identity
 * and version, its one main window, its security, build and bundle settings, and the icon,
 * authority and scripts it holds. Every configuration case reads one shared context built on first
 * use. The last two cases call the version and development-address parsers directly, on input they
 * accept and on input they must refuse with std::invalid_argument.
 */
#include <gtest/gtest.h>

#include "app/context.hpp"
#include "shell/acl/access_authority.hpp"

namespace {

using qm::app::build_context;

// Builds the context on the first call and hands every case the same object; a function-local
// static is initialized only once, so the build and any side effect of it happen a single time.
const qm::shell::app_context& context() {
    static const qm::shell::app_context built = build_context(qm::protocol::asset_table{});
    return built;
}

TEST(configuration, identity_and_version) {
    const auto& c = context();
    EXPECT_EQ(c.config.product_name, "quillmarquee");
    EXPECT_EQ(c.config.version, "1.6.0");
    EXPECT_EQ(c.config.identifier, "com.quillmarquee.app");
    EXPECT_EQ(c.package.name, "quillmarquee");
    // The package version compares field by field, with an empty pre-release and build part, and
    // prints back as the plain three-number form.
    EXPECT_EQ(c.package.version, (qm::shell::semantic_version{1, 6, 0, "", ""}));
    EXPECT_EQ(c.package.version.to_string(), "1.6.0");
    EXPECT_EQ(c.package.authors, "you");
    EXPECT_EQ(c.package.description, "Standalone quillmarquee window");
    EXPECT_EQ(c.package.crate_name, "quillmarquee");
}

TEST(configuration, main_window_record) {
    const auto& windows = context().config.app.windows;
    ASSERT_EQ(windows.size(), 1u);
    const auto& w = windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "墨岚笺");
    // size() counts the bytes of the UTF-8 text, not its characters, so this pins the title's
    // encoding.
    EXPECT_EQ(w.title.size(), 9u);
    EXPECT_EQ(w.x, 240);
    EXPECT_EQ(w.y, 80);
    EXPECT_EQ(w.width, 1080);
    EXPECT_EQ(w.height, 480);
    EXPECT_EQ(w.min_width, 600);
    EXPECT_EQ(w.min_height, 300);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.always_on_top);
    EXPECT_FALSE(w.always_on_bottom);
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.visible && w.focus && w.focusable && w.shadow);
    EXPECT_FALSE(w.skip_taskbar || w.fullscreen || w.maximized);
    EXPECT_FALSE(w.use_https_scheme);
    EXPECT_FALSE(w.data_directory);
    EXPECT_FALSE(w.user_agent);
}

TEST(configuration, security_build_and_bundle) {
    const auto& c = context().config;
    EXPECT_FALSE(c.app.security.csp);
    EXPECT_FALSE(c.app.security.dev_csp);
    EXPECT_FALSE(c.app.security.freeze_prototype);
    EXPECT_EQ(c.app.security.pattern, "plain");
    EXPECT_FALSE(c.app.security.assets.enable);
    EXPECT_TRUE(c.app.security.assets.scope.empty());
    EXPECT_TRUE(c.app.with_global_api);
    // ASSERT rather than EXPECT: the lines after it dereference dev_url and must not run when it
    // is empty.
    ASSERT_TRUE(c.build.dev_url);
    EXPECT_EQ(c.build.dev_url->port, 1421u);
    EXPECT_EQ(c.build.dev_url->scheme, "http");
    EXPECT_EQ(c.build.dev_url->path, "/");
    EXPECT_EQ(c.build.frontend_dist, "../dist");
    EXPECT_TRUE(c.bundle.active);
    EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                        "icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
    EXPECT_FALSE(c.bundle.fixed_runtime_folder);
    EXPECT_TRUE(c.plugins.empty());
}

TEST(configuration, context_holds_icon_authority_and_scripts) {
    const auto& c = context();
    EXPECT_FALSE(c.app_icon);
    EXPECT_EQ(c.default_window_icon.width, 16);
    EXPECT_EQ(c.default_window_icon.height, 16);
    // 16 × 16 pixels of four bytes each make 1024; the loop then checks that the last byte of each
    // four, at indices 3, 7, … 1023, is 255.
    ASSERT_EQ(c.default_window_icon.pixels.size(), 1024u);
    for (std::size_t i = 3; i < 1024; i += 4)
        EXPECT_EQ(static_cast<unsigned char>(c.default_window_icon.pixels[i]), 255);
    EXPECT_NE(c.authority, nullptr);
    EXPECT_NE(c.assets, nullptr);
    ASSERT_NE(c.global_api_scripts, nullptr);
    EXPECT_EQ(c.global_api_scripts->size(), 3u);
}

TEST(semantic_version, parses_and_refuses) {
    auto v = qm::shell::parse_semantic_version("1.6.0-rc.1+build.5");
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.pre_release, "rc.1");
    EXPECT_EQ(v.build, "build.5");
    // Each refused string breaks one rule: empty, only two numbers, a part that is not a number, a
    // leading zero, an empty pre-release after the dash, and an empty middle part.
    for (const char* bad : {"", "1.6", "1.6.x", "01.6.0", "1.6.0-", "1..0"})
        EXPECT_THROW(qm::shell::parse_semantic_version(bad), std::invalid_argument) << bad;
}

TEST(dev_server_address, parses_and_refuses) {
    auto d = qm::config::parse_dev_url("http://localhost:1421/");
    EXPECT_EQ(d.host, "localhost");
    EXPECT_EQ(d.port, 1421u);
    // Refused: no scheme, an empty host, a port above 65535, and a port that is not a number.
    for (const char* bad : {"localhost:1421", "http://:1421/", "http://localhost:99999/", "http://localhost:x/"})
        EXPECT_THROW(qm::config::parse_dev_url(bad), std::invalid_argument) << bad;
}

} // namespace
