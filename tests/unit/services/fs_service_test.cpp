/*
 * Tests the service named "fs" that make_fs_service builds over a shared file_grant. Each test
 * sends calls through handle() and inspects the answers that come back to the responders it handed
 * in. A read_text_file call on a granted path resolves from another thread. A read of any other
 * path, or a call with bad arguments, is rejected. Every other command is left unhandled with its
 * reply still pending. Destroying the service settles every call it had already accepted.
 */
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "service_fixtures.hpp"
#include "shell/services/fs_service.hpp"

namespace qm::services {
namespace {

using nlohmann::json;
using testing::answer_box;
using testing::call_of;
using testing::rejection_of;
using testing::temp_folder;
using testing::write_bytes;

// Members are built in the order they are declared: picked needs folder, and service needs grant.
// They are destroyed in reverse order, so the service goes before the grant and the folder.
class fs_service_test : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(picked, "hi");
        // Only picked is granted, so other files in the same folder are refused (see
        // refused_read_answers_the_refusal).
        grant->add(picked);
    }

    temp_folder folder;
    std::filesystem::path picked = folder / "picked.txt";
    std::shared_ptr<file_grant> grant = std::make_shared<file_grant>();
    std::unique_ptr<channel::plugin> service = make_fs_service(grant);
};

TEST_F(fs_service_test, is_named_fs) {
    EXPECT_EQ(service->name(), "fs");
}

TEST_F(fs_service_test, reads_a_granted_file_off_the_calling_thread) {
    answer_box answers;
    auto call = call_of("read_text_file", {{"path", picked.string()}}, answers.make());
    ASSERT_TRUE(service->handle(call));

    // wait_one blocks until the answer arrives, because the read may finish after handle has
    // returned.
    const auto answer = answers.wait_one();
    const auto* value = std::get_if<channel::resolved>(&answer.outcome);
    ASSERT_NE(value, nullptr) << rejection_of(answer.outcome);
    // This is the JSON string the service answers for the two bytes "hi" written in SetUp.
    EXPECT_EQ(value->value, json("aGk="));
    // A different thread id shows that the read ran off the thread that called handle.
    EXPECT_NE(answer.thread, std::this_thread::get_id());
}

TEST_F(fs_service_test, options_object_is_accepted_and_ignored) {
    answer_box answers;
    // Only the type of options is checked: an object is accepted, whatever it holds.
    auto call = call_of("read_text_file", {{"path", picked.string()}, {"options", {{"baseDir", 7}}}}, answers.make());
    ASSERT_TRUE(service->handle(call));
    const auto answer = answers.wait_one();
    EXPECT_TRUE(std::holds_alternative<channel::resolved>(answer.outcome)) << rejection_of(answer.outcome);
}

TEST_F(fs_service_test, refused_read_answers_the_refusal) {
    answer_box answers;
    // other.txt sits beside picked but was never granted.
    const std::string other = (folder / "other.txt").string();
    write_bytes(other, "secret");
    auto call = call_of("read_text_file", {{"path", other}}, answers.make());
    ASSERT_TRUE(service->handle(call));
    EXPECT_EQ(rejection_of(answers.wait_one().outcome), "forbidden path: " + other);
}

TEST_F(fs_service_test, argument_errors_answer_at_once) {
    struct bad_call {
        json arguments;
        std::string text;
    };
    // The prefix names the failing key and the command; the options case below carries its own
    // prefix for that reason.
    const std::string prefix = "invalid args `path` for command `read_text_file`: ";
    const bad_call calls[] = {
        {json::object(), prefix + "command read_text_file missing required key path"},
        {{{"path", 5}}, prefix + "invalid type: integer `5`, expected a string"},
        {{{"path", nullptr}}, prefix + "invalid type: null, expected a string"},
        {{{"path", picked.string()}, {"options", "utf-8"}},
         "invalid args `options` for command `read_text_file`: invalid type: string \"utf-8\", expected a map"},
    };
    for (const bad_call& bad : calls) {
        channel::testing::answer_log log;
        auto call = call_of("read_text_file", bad.arguments, log.make());
        // handle still returns true for bad arguments: the call is taken and rejected, not passed
        // on.
        ASSERT_TRUE(service->handle(call));
        // The log is read right after handle returns, with no waiting, so the rejection must be
        // given on the calling thread.
        EXPECT_EQ(log.only_rejection(), bad.text) << bad.arguments.dump();
    }
}

TEST_F(fs_service_test, every_other_command_is_not_handled) {
    for (const char* command :
         {"read_file", "exists", "mkdir", "read_dir", "read_text_file_lines", "read_text_file_lines_next",
          "scope-app-index", "scope-app-recursive", "write_text_file", "remove"}) {
        channel::testing::answer_log log;
        auto call = call_of(command, {{"path", picked.string()}}, log.make());
        EXPECT_FALSE(service->handle(call)) << command;
        // An unhandled call's responder stays pending and is never answered.
        EXPECT_TRUE(call.reply.pending()) << command;
        EXPECT_EQ(log.count(), 0u) << command;
    }
}

TEST_F(fs_service_test, destroying_the_service_settles_every_call) {
    // Sixty-four calls give the reset a chance to find some of them not yet run.
    constexpr std::size_t calls = 64;
    answer_box answers;
    for (std::size_t n = 0; n < calls; ++n) {
        auto call = call_of("read_text_file", {{"path", picked.string()}}, answers.make());
        ASSERT_TRUE(service->handle(call));
    }
    // If any responder were left unsettled by the reset, wait_for(calls) below would block
    // forever.
    service.reset();
    // Each call either read the file or was dropped unrun, and then says so; none is left open.
    for (const auto& answer : answers.wait_for(calls))
        if (const auto* value = std::get_if<channel::resolved>(&answer.outcome)) EXPECT_EQ(value->value, json("aGk="));
        else EXPECT_EQ(rejection_of(answer.outcome), channel::responder::unanswered_text);
}

} // namespace
} // namespace qm::services
