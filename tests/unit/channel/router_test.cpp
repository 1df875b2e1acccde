/*
 * Tests router, which takes a page message with its origin, window and webview labels plus a
 * responder. It checks the message key, asks the access authority whether the command is granted,
 * then hands plugin:name|command calls to the named plugin and other commands to the installed
 * dispatcher. A fixture builds the router with a fixed key, the default access authority and three
 * fake plugins that record their calls; answer_log captures each answer. Cases cover wrong-key
 * drops, ACL refusals, not-found answers, deferred and forgotten answers, faults relative to the
 * gate, duplicate plugin names, and a table that grants the program's own commands.
 */
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "fake_app.hpp"
#include "shell/acl/access_authority.hpp"
#include "shell/acl/wildcard_pattern.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/router.hpp"

namespace qm::channel {
namespace {

using nlohmann::json;
using test::fake_app;
using testing::answer_log;

// A plugin that handles the commands it was given. It answers with its name and the command part,
// unless the arguments say {"answer":"later"} (it keeps the responder) or {"answer":"never"} (it
// lets the responder go unanswered).
class fake_plugin final : public plugin {
public:
    // commands is the set of command parts this plugin answers; anything else is declined.
    fake_plugin(std::string name, std::set<std::string, std::less<>> commands)
        : m_name(std::move(name)), m_commands(std::move(commands)) {}

    [[nodiscard]] std::string_view name() const override { return m_name; }

    // Records every call before checking the command, so seen also counts calls it then declines.
    // Returning false reports that the plugin has no such command, which the router answers as
    // Command name not found.
    bool handle(invocation& call) override {
        seen.push_back({call.command, call.arguments, call.window_label, call.grants.size()});
        if (!m_commands.contains(call.command)) return false;
        // A missing or non-string answer, or a byte payload, leaves answer absent or failed and
        // falls through to the ordinary reply.
        const auto answer = take_optional_string(call.arguments, call.command, "answer");
        if (answer.ok() && *answer == "later") {
            // Moving the responder out keeps the call pending after handle returns; the test
            // settles it later through kept.
            kept.push_back(std::move(call.reply));
        } else if (answer.ok() && *answer == "never") {
            // Returning true without answering leaves the responder to be destroyed unanswered,
            // which the test shows as a rejection with unanswered_text.
            return true;
        } else if (call.command == "read_text_file") {
            auto path = take_string(call.arguments, call.command, "path");
            // read_text_file answers with its path or the full argument error, so take_string's
            // message can be seen through the router.
            path ? call.reply.resolve(*path) : call.reply.reject(path.error_message());
        } else {
            call.reply.resolve(m_name + "|" + call.command);
        }
        return true;
    }

    struct seen_call {
        std::string command;
        payload arguments;
        std::string window_label;
        // Only the number of grants is kept, which is all the tests compare.
        std::size_t grant_count;
    };
    std::vector<seen_call> seen;
    std::vector<responder> kept;

private:
    std::string m_name;
    std::set<std::string, std::less<>> m_commands;
};

std::array<std::uint8_t, invoke_key::byte_count> test_key_bytes() {
    std::array<std::uint8_t, invoke_key::byte_count> bytes{};
    // Each byte is at*37+11, wrapped by the cast to uint8_t, giving a fixed key for every fixture.
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>(at * 37 + 11);
    return bytes;
}

struct sender {
    // The default sender is a local page in window and webview main, whose calls the tests expect
    // to be granted.
    acl::request_origin origin = acl::request_origin::local();
    std::string window = "main";
    std::string webview = "main";
};

class router_fixture : public ::testing::Test {
protected:
    // m_authority and m_app are declared before m_router, so both exist when the router is built
    // with references to them. The plugins are moved into the router, and the raw pointers are
    // kept only to read their records.
    explicit router_fixture(std::unique_ptr<acl::access_authority> authority = acl::build_access_authority())
        : m_authority(std::move(authority)), m_router(invoke_key::from_bytes(test_key_bytes()), *m_authority, m_app) {
        auto dialog = std::make_unique<fake_plugin>("dialog", std::set<std::string, std::less<>>{"open", "message"});
        auto fs = std::make_unique<fake_plugin>("fs", std::set<std::string, std::less<>>{"read_text_file"});
        auto window = std::make_unique<fake_plugin>(
            "window", std::set<std::string, std::less<>>{"set_always_on_top", "internal_toggle_maximize"});
        m_dialog = dialog.get();
        m_fs = fs.get();
        m_window = window.get();
        EXPECT_TRUE(m_router.add_plugin(std::move(dialog)).ok());
        EXPECT_TRUE(m_router.add_plugin(std::move(fs)).ok());
        EXPECT_TRUE(m_router.add_plugin(std::move(window)).ok());
    }

    [[nodiscard]] std::string key_text() const { return std::string(m_router.key().page_text()); }

    [[nodiscard]] std::string message_text(const std::string& command, const json& args) const {
        // Carries the router's real key text, so the message passes the key gate.
        return json{{"key", key_text()}, {"cmd", command}, {"args", args}}.dump();
    }

    void route_text(const std::string& text, const sender& from = {}) {
        // Each call gets a fresh responder from m_log, so answers collect there in send order.
        m_router.route({text, from.origin, from.window, from.webview}, m_log.make());
    }
    void send(const std::string& command, const json& args = json::object(), const sender& from = {}) {
        route_text(message_text(command, args), from);
    }

    [[nodiscard]] std::size_t plugin_calls() const {
        return m_dialog->seen.size() + m_fs->seen.size() + m_window->seen.size();
    }

    std::unique_ptr<acl::access_authority> m_authority;
    fake_app m_app;
    router m_router;
    answer_log m_log;
    fake_plugin* m_dialog = nullptr;
    fake_plugin* m_fs = nullptr;
    fake_plugin* m_window = nullptr;
};

TEST_F(router_fixture, message_without_this_runs_key_is_dropped_with_one_line_that_hides_the_key) {
    int dispatched = 0;
    // The dispatcher counts any own command that gets through, returning true through the comma
    // operator.
    m_router.set_dispatcher([&dispatched](command_call&) { return ++dispatched, true; });
    std::string wrong_key = key_text();
    wrong_key.back() = wrong_key.back() == 'a' ? 'b' : 'a';

    const std::string texts[] = {
        json{{"key", wrong_key}, {"cmd", "exit_app"}, {"args", json::object()}}.dump(),
        json{{"key", wrong_key}, {"cmd", "plugin:dialog|open"}, {"args", json::object()}}.dump(),
        json{{"cmd", "exit_app"}, {"args", json::object()}}.dump(),
        json{{"key", key_text().substr(0, 19)}, {"cmd", "exit_app"}}.dump(),
        "not json " + key_text(),
        "[\"" + key_text() + "\"]",
    };
    for (const auto& text : texts) {
        answer_log log;
        ::testing::internal::CaptureStderr();
        m_router.route({text, acl::request_origin::local(), "main", "main"}, log.make());
        const std::string written = ::testing::internal::GetCapturedStderr();

        // A drop sends no answer at all and writes exactly wrong_key_line to stderr. That line
        // must not contain the real key, even when the message text held it.
        EXPECT_TRUE(log.only_dropped()) << text;
        EXPECT_EQ(written, wrong_key_line) << text;
        EXPECT_EQ(written.find(key_text()), std::string::npos);
    }
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(plugin_calls(), 0u);
    EXPECT_TRUE(m_app.exits.empty());
}

TEST_F(router_fixture, calls_without_a_grant_are_refused_with_the_full_name) {
    struct refusal_case {
        std::string command;
        sender from;
    };
    // Refused cases: window and fs commands outside the default grants, dialog open from another
    // window, calls from a remote origin (including own commands), and a remote host that only
    // begins with localhost.
    const refusal_case cases[] = {
        {"plugin:window|start_dragging", {}},
        {"plugin:window|set_always_on_bottom", {}},
        {"plugin:fs|write_text_file", {}},
        {"plugin:fs|remove", {}},
        {"plugin:dialog|open", {acl::request_origin::local(), "other", "other"}},
        {"plugin:dialog|open", {acl::request_origin::remote("https://example.com/"), "main", "main"}},
        {"exit_app", {acl::request_origin::remote("https://example.com/"), "main", "main"}},
        {"floating_bridge", {acl::request_origin::remote("http://localhost.evil.test/"), "main", "main"}},
    };
    int dispatched = 0;
    m_router.set_dispatcher([&dispatched](command_call&) { return ++dispatched, true; });
    for (const auto& c : cases) {
        answer_log log;
        m_router.route({message_text(c.command, json::object()), c.from.origin, c.from.window, c.from.webview},
                       log.make());
        // The refusal names the full command, plugin prefix included.
        EXPECT_EQ(log.only_rejection(), "Command " + c.command + " not allowed by ACL");
    }
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(plugin_calls(), 0u);
}

TEST_F(router_fixture, dispatch_failures_name_the_plugin_or_the_command) {
    struct dispatch_case {
        std::string command;
        std::string answer;
    };
    const dispatch_case cases[] = {
        // Granted, but the file-system service has no command of this name.
        {"plugin:fs|scope-app-index", "Command scope-app-index not found"},
        // Granted, but no path service is installed here.
        {"plugin:path|join", "plugin path not found"},
        // The default dispatcher knows no own command.
        {"exit_app", "Command exit_app not found"},
        {"Exit_app", "Command Exit_app not found"},
        {"", "Command  not found"},
    };
    // A not-found plugin command is named by its command part only, while a missing plugin is
    // named by its plugin name. Own command names are matched case sensitively, and an empty name
    // is looked up as is.
    for (const auto& c : cases) {
        answer_log log;
        m_router.route({message_text(c.command, json::object()), acl::request_origin::local(), "main", "main"},
                       log.make());
        EXPECT_EQ(log.only_rejection(), c.answer) << c.command;
    }
}

TEST_F(router_fixture, granted_plugin_calls_reach_their_plugin_with_the_command_part_and_grant) {
    send("plugin:dialog|open", {{"multiple", false}});
    send("plugin:fs|read_text_file", {{"path", "/tmp/a.txt"}});
    send("plugin:window|internal_toggle_maximize");
    send("plugin:window|set_always_on_top", {{"alwaysOnTop", true}});

    ASSERT_EQ(m_dialog->seen.size(), 1u);
    EXPECT_EQ(m_dialog->seen[0].command, "open");
    EXPECT_EQ(std::get<json>(m_dialog->seen[0].arguments), json({{"multiple", false}}));
    EXPECT_EQ(m_dialog->seen[0].window_label, "main");
    // dialog open matched one grant and fs read_text_file two, counts that come from the default
    // access table.
    EXPECT_EQ(m_dialog->seen[0].grant_count, 1u);
    ASSERT_EQ(m_fs->seen.size(), 1u);
    EXPECT_EQ(m_fs->seen[0].grant_count, 2u);

    ASSERT_EQ(m_log.count(), 4u);
    // Answers arrive in send order: each fake plugin's plugin|command text, except read_text_file,
    // which returns its path.
    const char* expected[] = {"dialog|open", "/tmp/a.txt", "window|internal_toggle_maximize",
                              "window|set_always_on_top"};
    for (std::size_t at = 0; at < 4; ++at) {
        ASSERT_TRUE(std::holds_alternative<resolved>(m_log.all()[at]));
        EXPECT_EQ(std::get<resolved>(m_log.all()[at]).value, json(expected[at]));
    }
}

TEST_F(router_fixture, plugin_argument_errors_name_the_command_part) {
    send("plugin:fs|read_text_file", {{"path", 5}});
    // A bytes payload passes the gate and reaches the plugin, whose take_string then reports that
    // a byte payload cannot hold the path.
    route_text(json{{"key", key_text()}, {"cmd", "plugin:fs|read_text_file"}, {"bytes", "AAEC"}}.dump());

    ASSERT_EQ(m_log.count(), 2u);
    EXPECT_EQ(std::get<rejected>(m_log.all()[0]).message,
              "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(std::get<rejected>(m_log.all()[1]).message,
              "invalid args `path` for command `read_text_file`: command read_text_file expected a value for key "
              "path but the IPC call used a bytes payload");
}

TEST_F(router_fixture, own_commands_reach_the_installed_dispatcher_with_the_application_handle) {
    std::vector<std::string> names;
    app_handle* handed = nullptr;
    // Returning false marks the command unknown, which the router answers as not found; returning
    // true leaves the answer to the dispatcher.
    m_router.set_dispatcher([&](command_call& call) {
        names.push_back(call.command);
        handed = &call.app;
        if (call.command != "exit_app") return false;
        EXPECT_EQ(std::get<json>(call.arguments), json({{"ignored", 1}}));
        EXPECT_EQ(call.window_label, "main");
        call.reply.resolve(nullptr);
        return true;
    });
    send("exit_app", {{"ignored", 1}});
    send("exit_appx");

    EXPECT_EQ(names, (std::vector<std::string>{"exit_app", "exit_appx"}));
    // call.app is the app handle given to the router at construction.
    EXPECT_EQ(handed, &m_app);
    ASSERT_EQ(m_log.count(), 2u);
    EXPECT_EQ(std::get<resolved>(m_log.all()[0]).value, json(nullptr));
    EXPECT_EQ(std::get<rejected>(m_log.all()[1]).message, "Command exit_appx not found");

    // Clearing the dispatcher brings back the default, which knows nothing.
    m_router.set_dispatcher(nullptr);
    answer_log after;
    m_router.route({message_text("exit_app", json::object()), acl::request_origin::local(), "main", "main"},
                   after.make());
    EXPECT_EQ(after.only_rejection(), "Command exit_app not found");
}

TEST_F(router_fixture, a_plugin_may_answer_later_and_a_forgotten_answer_still_settles_the_call) {
    // The plugin keeps the responder, so nothing is logged until the kept responder resolves.
    send("plugin:dialog|open", {{"answer", "later"}});
    EXPECT_EQ(m_log.count(), 0u);
    ASSERT_EQ(m_dialog->kept.size(), 1u);
    m_dialog->kept[0].resolve("picked");
    EXPECT_EQ(m_log.only_value(), json("picked"));

    answer_log forgotten;
    m_router.route(
        {message_text("plugin:dialog|message", {{"answer", "never"}}), acl::request_origin::local(), "main", "main"},
        forgotten.make());
    EXPECT_EQ(forgotten.only_rejection(), std::string(responder::unanswered_text));
}

TEST_F(router_fixture, unreadable_parts_are_answered_after_the_gate) {
    struct fault_case {
        std::string text;
        std::string answer;
    };
    const std::string key = key_text();
    // A non-string cmd and broken JSON are answered with their fault once the key passes. With a
    // readable command the ACL decides first, so a refused command is refused despite a bad bytes
    // member, and only a granted one gets the bytes fault.
    const fault_case cases[] = {
        {json{{"key", key}, {"cmd", 5}}.dump(), "invalid page message: member cmd must be given once, as a string"},
        {"{\"key\":\"" + key + "\",\"cmd\":\"exit_app\",\"args\":{", "invalid page message: it is not valid JSON"},
        // Refused calls are refused whatever they carry.
        {json{{"key", key}, {"cmd", "plugin:fs|remove"}, {"bytes", "*"}}.dump(),
         "Command plugin:fs|remove not allowed by ACL"},
        {json{{"key", key}, {"cmd", "plugin:dialog|open"}, {"bytes", "*"}}.dump(),
         "invalid page message: member bytes must be a base64 string"},
    };
    for (const auto& c : cases) {
        answer_log log;
        m_router.route({c.text, acl::request_origin::local(), "main", "main"}, log.make());
        EXPECT_EQ(log.only_rejection(), c.answer) << c.text;
    }
    EXPECT_EQ(plugin_calls(), 0u);
}

TEST_F(router_fixture, a_second_plugin_of_the_same_name_is_refused) {
    // Plugin names must be unique, so a second fs is refused with an error naming it.
    const auto added = m_router.add_plugin(std::make_unique<fake_plugin>("fs", std::set<std::string, std::less<>>{}));
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error_message(), "plugin fs is already installed");
}

// A table in which the program's own commands need a grant, and only exit_app has one.
std::unique_ptr<acl::access_authority> own_commands_need_grant() {
    // The window pattern main grants exit_app to the main window. app_commands_need_grant makes
    // own commands need an entry in allowed_grants, and the manifest map is empty.
    acl::grant_entry entry;
    entry.window_patterns.push_back(*acl::parse_label_pattern("main"));
    acl::resolved_access_table table;
    table.allowed_grants["exit_app"] = {entry};
    table.app_commands_need_grant = true;
    return std::make_unique<acl::access_authority>(acl::manifest_map{}, std::move(table));
}

class router_with_own_grants : public router_fixture {
protected:
    // Hands the custom authority to the fixture constructor, so the same three plugins are
    // installed against it.
    router_with_own_grants() : router_fixture(own_commands_need_grant()) {}
};

TEST_F(router_with_own_grants, own_commands_then_need_a_grant_from_a_local_page_too) {
    // The dispatcher echoes the command, so a resolved answer proves the call passed the gate.
    // floating_bridge has no entry in this table and is refused even from the local main page.
    m_router.set_dispatcher([](command_call& call) { return call.reply.resolve(call.command), true; });
    send("exit_app");
    send("floating_bridge");
    ASSERT_EQ(m_log.count(), 2u);
    EXPECT_EQ(std::get<resolved>(m_log.all()[0]).value, json("exit_app"));
    EXPECT_EQ(std::get<rejected>(m_log.all()[1]).message, "Command floating_bridge not allowed by ACL");
}

} // namespace
} // namespace qm::channel
