// The real page, as the page build wrote it: every file its markup and scripts refer to is in
// the table and served with the type the page needs.
#include "embedded/page_assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "shell/protocol/serve.hpp"

namespace {

constexpr std::string_view origin = "quillmarquee://localhost";

std::string_view type_of(const qm::protocol::response& r) {
    return r.headers.empty() ? std::string_view{} : std::string_view(r.headers[0].value);
}

std::string expected_type(const std::string& path) {
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    return "text/html";
}

// The "/..." paths that the markup names in src and href attributes.
std::set<std::string> markup_references(const std::string& markup) {
    static const std::regex reference(R"re((?:src|href)="(/[^"]*)")re");
    std::set<std::string> paths;
    for (std::sregex_iterator it(markup.begin(), markup.end(), reference), end; it != end; ++it) paths.insert((*it)[1]);
    return paths;
}

// The sibling modules that a script imports by a relative name ("./name.js"), in any of the
// three quotes; the page build writes dynamic imports with backticks.
std::set<std::string> relative_imports(const std::string& script_path, const std::string& script) {
    static const std::regex sibling(R"re(["'`]\./([^"'`/]+\.js)["'`])re");
    const std::string folder = script_path.substr(0, script_path.rfind('/') + 1);
    std::set<std::string> paths;
    for (std::sregex_iterator it(script.begin(), script.end(), sibling), end; it != end; ++it)
        paths.insert(folder + std::string((*it)[1]));
    return paths;
}

} // namespace

TEST(real_page, markup_is_served_for_the_bare_origin) {
    const auto table = qm::generated::page_asset_table();
    const auto r = qm::protocol::serve(table, "", origin);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(type_of(r), "text/html");
    EXPECT_EQ(r.body, table.lookup("/index.html"));
}

TEST(real_page, every_asset_the_markup_and_scripts_refer_to_is_served_with_its_type) {
    const auto table = qm::generated::page_asset_table();
    const auto markup = table.lookup("/index.html");
    ASSERT_TRUE(markup.has_value());

    std::set<std::string> pending = markup_references(*markup);
    ASSERT_FALSE(pending.empty()) << "the markup names no asset";
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string path = *pending.begin();
        pending.erase(pending.begin());
        if (!seen.insert(path).second) continue;
        SCOPED_TRACE(path);
        ASSERT_NE(table.assets.find(path), nullptr) << "not in the table";
        const auto r = qm::protocol::serve(table, path, origin);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(type_of(r), expected_type(path));
        EXPECT_EQ(r.body, table.lookup(path));
        if (path.ends_with(".js")) pending.merge(relative_imports(path, r.body));
    }
    // Every script and style sheet in the table is one of them: the table holds the names the
    // page build wrote into its references.
    for (const auto& entry : table.assets.entries)
        if (entry.path.ends_with(".js") || entry.path.ends_with(".css"))
            EXPECT_TRUE(seen.contains(std::string(entry.path))) << entry.path << " is referred to by nothing";
}

TEST(real_page, every_entry_decodes_and_every_script_has_a_hash) {
    const auto table = qm::generated::page_asset_table();
    std::size_t scripts = 0;
    for (const auto& entry : table.assets.entries) {
        EXPECT_TRUE(entry.path.starts_with("/")) << entry.path;
        EXPECT_TRUE(table.lookup(entry.path).has_value()) << entry.path;
        if (entry.path.ends_with(".js")) ++scripts;
    }
    EXPECT_EQ(table.script_hashes.size(), scripts);
    for (const std::string_view hash : table.script_hashes) {
        EXPECT_EQ(hash.size(), 53u);
        EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
    }
    EXPECT_TRUE(table.page_hashes.empty());
}
