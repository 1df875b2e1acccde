/*
 * Tests the dialog service against a fake dialog port that records each request and keeps its
 * completion callback, so a test decides when and how a dialog closes. The fixture builds the
 * service over that fake and a shared file_grant, and run() dispatches a call whose answers land
 * in a fresh log. The tests cover the exact rejection text for each ill-formed argument, the grant
 * of a chosen file before the answer, the null answer for a cancelled open or a dismissed message,
 * and commands the service declines.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "service_fixtures.hpp"
#include "shell/services/dialog_service.hpp"
#include "shell/services/fs_read.hpp"

namespace qm::services {
namespace {

using nlohmann::json;
using testing::call_of;
using testing::temp_folder;
using testing::write_bytes;

// Dialogs that stay open until the test answers them.
class fake_dialogs final : public dialog_port {
public:
    // The request is only recorded; the call stays unanswered until the test invokes the matching
    // pending_open callback.
    void open_file(open_dialog_request request,
                   std::function<void(std::optional<std::filesystem::path>)> done) override {
        opened.push_back(std::move(request));
        pending_open.push_back(std::move(done));
    }
    void show_message(std::string window_label, std::string title, std::string message,
                      std::function<void()> done) override {
        messages.push_back({std::move(window_label), std::move(title), std::move(message)});
        pending_message.push_back(std::move(done));
    }

    struct shown_message {
        std::string window_label;
        std::string title;
        std::string message;
    };
    // opened and pending_open grow together, so opened[i] is the request whose dialog
    // pending_open[i] closes; messages and pending_message pair up the same way.
    std::vector<open_dialog_request> opened;
    std::vector<std::function<void(std::optional<std::filesystem::path>)>> pending_open;
    std::vector<shown_message> messages;
    std::vector<std::function<void()>> pending_message;
};

// The page's own call: one filter, single selection, nothing else.
json page_open_options() {
    // The triple braces make filters an array holding one object with a name and a list of
    // extensions.
    return {{"options", {{"multiple", false}, {"filters", {{{"name", "文本文件"}, {"extensions", {"txt", "md"}}}}}}}};
}

class dialog_service_test : public ::testing::Test {
protected:
    // Handles a call that must be handled and returns its answers.
    channel::testing::answer_log& run(const std::string& command, json arguments, std::string label = "main") {
        // Each log sits behind a unique_ptr, so the reference returned to a test stays valid when
        // later calls grow the vector.
        logs.push_back(std::make_unique<channel::testing::answer_log>());
        auto call = call_of(command, std::move(arguments), logs.back()->make(), std::move(label));
        // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns
        // a reference.
        EXPECT_TRUE(made.plugin->handle(call)) << command;
        return *logs.back();
    }

    // First, so that the answers outlive the dialogs still open at the end of a test: those
    // settle their calls as they go.
    std::vector<std::unique_ptr<channel::testing::answer_log>> logs;
    temp_folder folder;
    fake_dialogs dialogs;
    std::shared_ptr<file_grant> grant = std::make_shared<file_grant>();
    // Members are initialised in declaration order, so dialogs and grant exist before
    // make_dialog_service receives them.
    service made = make_dialog_service(dialogs, grant);
};

TEST_F(dialog_service_test, is_named_dialog) {
    EXPECT_EQ(made.plugin->name(), "dialog");
}

TEST_F(dialog_service_test, page_script_is_the_dialog_script) {
    // Binary mode keeps the bytes unchanged so they compare exactly with the page script.
    std::ifstream source(QM_DIALOG_SCRIPT, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    // Guards against a missing file, which would read as empty and could then match an empty
    // script.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(made.page_script, expected);
}

TEST_F(dialog_service_test, open_passes_the_request_to_a_dialog_of_the_calling_window) {
    // The recursive option has no field in the request, yet the call still opens a dialog.
    auto& answers = run("open",
                        {{"options",
                          {{"filters", {{{"name", "文本文件"}, {"extensions", {"txt", "md"}}}}},
                           {"title", "导入"},
                           {"defaultPath", "/tmp"},
                           {"recursive", true}}}},
                        "main");
    ASSERT_EQ(dialogs.opened.size(), 1u);
    const open_dialog_request& request = dialogs.opened[0];
    EXPECT_EQ(request.window_label, "main");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "文本文件");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"txt", "md"}));
    EXPECT_EQ(request.title, "导入");
    EXPECT_EQ(request.default_path, std::filesystem::path("/tmp"));
    // Nothing is answered while the dialog is open.
    EXPECT_EQ(answers.count(), 0u);
}

TEST_F(dialog_service_test, chosen_file_is_granted_before_the_answer) {
    const auto chosen = folder / "script.txt";
    write_bytes(chosen, "text");
    std::optional<bool> readable_when_answered;
    json answered;
    // A custom responder checks the grant at the very moment of the answer, which a log read
    // afterwards could not show.
    auto call = call_of("open", page_open_options(), channel::responder([&](channel::answer outcome) {
                            readable_when_answered = read_granted_file(*grant, chosen.string()).ok();
                            answered = std::get<channel::resolved>(outcome).value;
                        }));
    ASSERT_TRUE(made.plugin->handle(call));
    ASSERT_EQ(dialogs.pending_open.size(), 1u);
    // Before the dialog closes, the file is not yet readable.
    EXPECT_FALSE(read_granted_file(*grant, chosen.string()).ok());

    // Closing the fake dialog with a path runs the service's completion: grant, then answer.
    dialogs.pending_open[0](chosen);
    EXPECT_EQ(readable_when_answered, true);
    EXPECT_EQ(answered, json(chosen.string()));
    // Only the file is granted, not its folder.
    write_bytes(folder / "neighbour.txt", "x");
    EXPECT_FALSE(read_granted_file(*grant, (folder / "neighbour.txt").string()).ok());
}

TEST_F(dialog_service_test, cancelled_dialog_answers_null_and_grants_nothing) {
    const auto file = folder / "script.txt";
    write_bytes(file, "text");
    auto& answers = run("open", page_open_options());
    dialogs.pending_open.at(0)(std::nullopt);
    EXPECT_EQ(answers.only_value(), json(nullptr));
    EXPECT_FALSE(read_granted_file(*grant, file.string()).ok());
}

TEST_F(dialog_service_test, chosen_path_that_is_not_utf8_is_refused_and_not_granted) {
    // A lone 0xFF byte can never appear in UTF-8, yet it is allowed in a Linux file name.
    const auto chosen = folder / "bad\xFFname.txt";
    write_bytes(chosen, "text");
    auto& answers = run("open", page_open_options());
    dialogs.pending_open.at(0)(chosen);
    EXPECT_EQ(answers.only_rejection(), "the chosen file's path is not valid UTF-8");
    EXPECT_FALSE(read_granted_file(*grant, chosen.string()).ok());
}

// A single path cannot answer a request for several files or for a folder.
TEST_F(dialog_service_test, several_files_or_a_folder_are_refused_without_a_dialog) {
    // Each of the three combinations must be rejected before any dialog opens.
    for (const json& options :
         {json{{"multiple", true}}, json{{"directory", true}}, json{{"multiple", true}, {"directory", true}}}) {
        auto& answers = run("open", {{"options", options}});
        EXPECT_EQ(answers.only_rejection(),
                  "the open dialog picks a single file: `multiple` and `directory` are not supported")
            << options.dump();
    }
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST_F(dialog_service_test, ill_formed_open_arguments_are_refused_without_a_dialog) {
    struct bad_call {
        json arguments;
        std::string reason;
    };
    // Each reason follows a fixed prefix naming the options argument; the cases cover a missing
    // key, a wrong type at every level, and filter objects missing name or extensions.
    const bad_call calls[] = {
        {json::object(), "command open missing required key options"},
        {{{"options", "txt"}}, "invalid type: string \"txt\", expected a map"},
        {{{"options", {{"multiple", "no"}}}}, "invalid type: string \"no\", expected a boolean"},
        {{{"options", {{"directory", 0}}}}, "invalid type: integer `0`, expected a boolean"},
        {{{"options", {{"title", 5}}}}, "invalid type: integer `5`, expected a string"},
        {{{"options", {{"defaultPath", true}}}}, "invalid type: boolean `true`, expected a string"},
        {{{"options", {{"filters", "txt"}}}}, "invalid type: string \"txt\", expected a sequence"},
        {{{"options", {{"filters", {"txt"}}}}}, "invalid type: string \"txt\", expected a map"},
        {{{"options", {{"filters", {{{"extensions", {"txt"}}}}}}}}, "missing field `name`"},
        {{{"options", {{"filters", {{{"name", "t"}}}}}}}, "missing field `extensions`"},
        {{{"options", {{"filters", {{{"name", "t"}, {"extensions", "txt"}}}}}}},
         "invalid type: string \"txt\", expected a sequence"},
        {{{"options", {{"filters", {{{"name", "t"}, {"extensions", {"txt", 1}}}}}}}},
         "invalid type: integer `1`, expected a string"},
    };
    for (const bad_call& bad : calls) {
        auto& answers = run("open", bad.arguments);
        EXPECT_EQ(answers.only_rejection(), "invalid args `options` for command `open`: " + bad.reason)
            << bad.arguments.dump();
    }
    EXPECT_TRUE(dialogs.opened.empty());
}

// multiple, title and filters set to null must act as if left out: no title and no filters.
TEST_F(dialog_service_test, null_members_count_as_absent) {
    run("open", {{"options", {{"multiple", nullptr}, {"title", nullptr}, {"filters", nullptr}}}});
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_FALSE(dialogs.opened[0].title);
    EXPECT_TRUE(dialogs.opened[0].filters.empty());
}

// The message dialog answers only when its callback runs, and it answers null.
TEST_F(dialog_service_test, message_answers_null_once_dismissed) {
    auto& answers = run("message", {{"message", "已保存"}, {"title", "墨岚笺"}, {"kind", "info"}});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].window_label, "main");
    EXPECT_EQ(dialogs.messages[0].title, "墨岚笺");
    EXPECT_EQ(dialogs.messages[0].message, "已保存");
    EXPECT_EQ(answers.count(), 0u);

    dialogs.pending_message[0]();
    EXPECT_EQ(answers.only_value(), json(nullptr));
}

TEST_F(dialog_service_test, message_without_title_shows_an_empty_title) {
    run("message", {{"message", "hello"}});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "");
}

// Here the prefix names whichever argument failed: message, title or kind.
TEST_F(dialog_service_test, ill_formed_message_arguments_are_refused) {
    struct bad_call {
        json arguments;
        std::string text;
    };
    const bad_call calls[] = {
        {json::object(), "invalid args `message` for command `message`: command message missing required key message"},
        {{{"message", 5}},
         "invalid args `message` for command `message`: invalid type: integer `5`, expected a string"},
        {{{"message", "m"}, {"title", false}},
         "invalid args `title` for command `message`: invalid type: boolean `false`, expected a string"},
        {{{"message", "m"}, {"kind", 1}},
         "invalid args `kind` for command `message`: invalid type: integer `1`, expected a string"},
    };
    for (const bad_call& bad : calls)
        EXPECT_EQ(run("message", bad.arguments).only_rejection(), bad.text) << bad.arguments.dump();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(dialog_service_test, other_commands_are_not_handled) {
    for (const char* command : {"save", "confirm", "ask"}) {
        channel::testing::answer_log log;
        // The arguments would suit either kind of dialog, so only the command name decides.
        auto call = call_of(command, {{"message", "m"}, {"options", json::object()}}, log.make());
        EXPECT_FALSE(made.plugin->handle(call)) << command;
        EXPECT_TRUE(call.reply.pending()) << command;
    }
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
} // namespace qm::services
