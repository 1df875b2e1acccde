/*
 * Checks that the app service answers the name, version and identifier commands with the strings
 * it was made with, and declines every other command. The answer_log and call_of fixtures capture
 * what each call was answered with.
 */
#include <string>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "service_fixtures.hpp"
#include "shell/services/app_service.hpp"

namespace qm::services {
namespace {

using nlohmann::json;
using testing::call_of;

TEST(app_service, answers_the_identity_it_was_given) {
    const auto service = make_app_service("quillmarquee", "1.6.0", "com.quillmarquee.app");
    EXPECT_EQ(service->name(), "app");
    // Each pair is a command and the JSON string it must answer with.
    const std::pair<const char*, const char*> answers[] = {
        {"name", "quillmarquee"}, {"version", "1.6.0"}, {"identifier", "com.quillmarquee.app"}};
    for (const auto& [command, text] : answers) {
        channel::testing::answer_log log;
        auto call = call_of(command, json::object(), log.make());
        ASSERT_TRUE(service->handle(call)) << command;
        EXPECT_EQ(log.only_value(), json(text)) << command;
    }
}

TEST(app_service, other_commands_are_not_handled) {
    const auto service = make_app_service("quillmarquee", "1.6.0", "com.quillmarquee.app");
    // "Name" differs from a handled command only in case, so command matching must be exact.
    for (const char* command : {"bundle_type", "shell_version", "register_listener", "default_window_icon", "Name"}) {
        channel::testing::answer_log log;
        auto call = call_of(command, json::object(), log.make());
        EXPECT_FALSE(service->handle(call)) << command;
        // A declined call must leave its reply unanswered.
        EXPECT_TRUE(call.reply.pending()) << command;
    }
}

} // namespace
} // namespace qm::services
