/*
 * Tests for dispatch_command, the callable a command_call goes through. It reports whether it
 * knows the name, and for a known one it answers through the call's responder before returning.
 * The fixture runs one call at a time against a fake_app and an answer_log, capturing standard
 * error and whether an answer came during the call. The cases cover exact name matching,
 * exit_app's single status and message, and the order and wording of floating_bridge's argument
 * errors. They also cover its true or false answer and the full path through channel::router with
 * the built-in access table.
 */
#include <string>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "app/commands/dispatch_command.hpp"
#include "app/commands/exit_app.hpp"
#include "fake_app.hpp"
#include "shell/acl/access_authority.hpp"
#include "shell/channel/router.hpp"
#include "temp_folder.hpp"

namespace qm::app {
namespace {

using channel::byte_payload;
using channel::command_call;
using channel::payload;
using channel::testing::answer_log;
using nlohmann::json;
using test::fake_app;
using test::names_in;
using test::read_bytes;
using test::temp_folder;

class dispatch_fixture : public ::testing::Test {
protected:
    // Runs the dispatcher on one call and reports whether it took the name; what it wrote to
    // standard error is kept in m_stderr.
    bool dispatch(const std::string& name, payload arguments = json::object()) {
        // Each call gets a responder from m_log, so its answers are what m_log.count() sees
        // afterwards.
        command_call call{name, std::move(arguments), "main", m_app, m_log.make()};
        ::testing::internal::CaptureStderr();
        const bool handled = dispatch_command{}(call);
        m_stderr = ::testing::internal::GetCapturedStderr();
        // Read right after the call returns, this tells an answer given inside the call apart from
        // none.
        m_answered_in_call = m_log.count() > 0;
        return handled;
    }

    temp_folder m_base;
    fake_app m_app{m_base.path() / "com.quillmarquee.app"};
    answer_log m_log;
    std::string m_stderr;
    bool m_answered_in_call = false;
};

TEST_F(dispatch_fixture, names_match_by_length_and_bytes_only) {
    struct name_case {
        std::string name;
        bool handled;
    };
    // A match needs the exact bytes and length. A case change, one byte more or less, a leading
    // space, a trailing NUL (the 9-byte string) or a prefix all miss, and so does the empty name.
    const name_case cases[] = {
        {"exit_app", true},         {"floating_bridge", true},
        {"Exit_app", false},        {"EXIT_APP", false},
        {"exit_appx", false},       {"exit_ap", false},
        {" exit_app", false},       {std::string("exit_app\0", 9), false},
        {"floating_bridgE", false}, {"floating_bridge_", false},
        {"plugin:exit_app", false}, {"", false},
    };
    for (const auto& c : cases) {
        // The log is reset for each case so m_answered_in_call reflects this call only.
        m_log = answer_log{};
        EXPECT_EQ(dispatch(c.name), c.handled) << c.name;
        // A known name answers inside the call; an unknown one leaves the answer to the router.
        EXPECT_EQ(m_answered_in_call, c.handled) << c.name;
        // An unknown name writes nothing to standard error.
        if (!c.handled) EXPECT_EQ(m_stderr, "") << c.name;
    }
    // Of all twelve names, only exit_app reaches request_exit, once, with status 0.
    EXPECT_EQ(m_app.exits, std::vector<int>{0});
}

TEST_F(dispatch_fixture, exit_app_ignores_whatever_arguments_it_gets) {
    // Object, array and bytes payloads, including keys that look like exit options, must all give
    // the same result.
    const payload argument_sets[] = {
        json::object(),
        json({{"force", true}, {"status", 3}}),
        json::array({1, 2}),
        byte_payload{1, 2, 3},
    };
    for (const auto& arguments : argument_sets) {
        m_app.exits.clear();
        m_log = answer_log{};
        ASSERT_TRUE(dispatch("exit_app", arguments));
        // The message is 45 bytes, counting the trailing newline.
        EXPECT_EQ(m_stderr, "[quillmarquee] exit_app invoked, terminating\n");
        EXPECT_EQ(m_stderr.size(), 45u);
        EXPECT_EQ(m_app.exits, std::vector<int>{0});
        // exit_app answers with JSON null; the fake_app only records the status, so the test
        // carries on.
        EXPECT_EQ(m_log.only_value(), json(nullptr));
    }
}

TEST_F(dispatch_fixture, floating_bridge_argument_errors_come_in_argument_order) {
    struct error_case {
        payload arguments;
        std::string error;
    };
    // action is checked before payload, and the first failure is the only error reported. The key
    // lookup is case-sensitive, so "Action" counts as missing. A bytes payload fails on action, as
    // it has no keys.
    const error_case cases[] = {
        {json::object(), "invalid args `action` for command `floating_bridge`: "
                         "command floating_bridge missing required key action"},
        {json({{"action", "start"}}), "invalid args `payload` for command `floating_bridge`: "
                                      "command floating_bridge missing required key payload"},
        // `payload` is not examined once `action` has failed, even when it is missing too.
        {json({{"action", 5}}), "invalid args `action` for command `floating_bridge`: "
                                "invalid type: integer `5`, expected a string"},
        {json({{"action", 5}, {"payload", "x"}}), "invalid args `action` for command `floating_bridge`: "
                                                  "invalid type: integer `5`, expected a string"},
        {json({{"Action", "start"}, {"payload", "x"}}), "invalid args `action` for command `floating_bridge`: "
                                                        "command floating_bridge missing required key action"},
        {json({{"action", "start"}, {"payload", false}}), "invalid args `payload` for command `floating_bridge`: "
                                                          "invalid type: boolean `false`, expected a string"},
        {byte_payload{0x7b, 0x7d}, "invalid args `action` for command `floating_bridge`: command floating_bridge "
                                   "expected a value for key action but the IPC call used a bytes payload"},
    };
    for (const auto& c : cases) {
        m_log = answer_log{};
        // Argument errors are still handled by the dispatcher, which answers with a rejection
        // rather than declining the name.
        ASSERT_TRUE(dispatch("floating_bridge", c.arguments));
        EXPECT_EQ(m_log.only_rejection(), c.error);
    }
    // No argument error touches the bridge folder.
    EXPECT_TRUE(names_in(m_base.path()).empty());
    EXPECT_TRUE(m_app.exits.empty());
}

TEST_F(dispatch_fixture, floating_bridge_answers_whether_the_file_was_written) {
    // The unknown key "extra" is ignored; action and payload alone make the request.
    ASSERT_TRUE(dispatch("floating_bridge", json({{"action", "start"}, {"payload", "abc"}, {"extra", 1}})));
    EXPECT_EQ(m_log.only_value(), json(true));
    EXPECT_EQ(read_bytes(m_base.path() / "com.quillmarquee.app" / "quillmarquee_bridge" / "floating_bridge.json"),
              R"({"action":"start","payload":"abc"})");
    EXPECT_EQ(m_stderr, "");

    // A fake_app whose data folder cannot be found makes floating_bridge fail, and that comes back
    // as the value false rather than a rejection.
    fake_app lost(qm::error{"no data folder"});
    answer_log log;
    command_call call{"floating_bridge", json({{"action", "start"}, {"payload", "abc"}}), "main", lost, log.make()};
    ASSERT_TRUE(dispatch_command{}(call));
    EXPECT_EQ(log.only_value(), json(false));
}

// The whole road from a page message to the answer, with the compiled-in access table.
TEST_F(dispatch_fixture, through_the_router_unknown_names_are_not_found_and_write_nothing) {
    // build_access_authority gives the access table that the router checks each message against.
    const auto authority = acl::build_access_authority();
    // The key is generated for this router, and its page_text form goes into each message's "key"
    // field.
    auto key = channel::invoke_key::generate();
    ASSERT_TRUE(key.ok());
    channel::router router(std::move(*key), *authority, m_app);
    router.set_dispatcher(dispatch_command{});
    const std::string key_text(router.key().page_text());

    struct routed_case {
        std::string command;
        std::string rejection;
    };
    const routed_case cases[] = {
        {"Exit_app", "Command Exit_app not found"},
        {"exit_appx", "Command exit_appx not found"},
        {"floating_bridge", "invalid args `action` for command `floating_bridge`: "
                            "command floating_bridge missing required key action"},
    };
    for (const auto& c : cases) {
        answer_log log;
        // Each message is JSON text with key, cmd and args, as the page would send it.
        const std::string text = json{{"key", key_text}, {"cmd", c.command}, {"args", json::object()}}.dump();
        ::testing::internal::CaptureStderr();
        router.route({text, acl::request_origin::local(), "main", "main"}, log.make());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // Unknown names are refused by the router with "Command ... not found", while
        // floating_bridge reaches the dispatcher and fails on its empty arguments. None of them
        // writes to standard error.
        EXPECT_EQ(log.only_rejection(), c.rejection);
    }
    // No case asks the application to exit.
    EXPECT_TRUE(m_app.exits.empty());
}

} // namespace
} // namespace qm::app
