/*
 * Tests the service named "window" that make_window_service builds over a window_port.
 * fake_windows stands in for the platform: it records every label and query it is asked about, and
 * it answers from a map. It fails with a set text when failure is set. Each call goes through
 * run(), which keeps an answer_log per call. Tests then compare the answers and what the fake
 * recorded. They check defaulting to the calling window's label, the platform's error text and
 * argument errors that stop before the platform. They also check which commands are left
 * unhandled.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "service_fixtures.hpp"
#include "shell/services/window_service.hpp"

namespace qm::services {
namespace {

using nlohmann::json;
using testing::call_of;

// Windows that record what they were asked and answer what the test set up.
class fake_windows final : public window_port {
public:
    // The call is recorded before the failure is applied, so pins lists failed calls as well.
    result<void> set_always_on_top(std::string_view label, bool on_top) override {
        pins.push_back({std::string(label), on_top});
        return failure ? result<void>(error{*failure}) : result<void>();
    }
    result<void> toggle_maximize(std::string_view label) override {
        toggled.emplace_back(label);
        return failure ? result<void>(error{*failure}) : result<void>();
    }
    // The query is recorded as "label/query" even when the fake has no answer for it.
    std::optional<result<nlohmann::json>> query(std::string_view label, std::string_view query) override {
        queried.push_back(std::string(label) + "/" + std::string(query));
        const auto found = answers.find(std::string(query));
        // An unknown query gets nullopt, and failure is not applied to it. The service then leaves
        // the call unhandled (see queries_the_platform_does_not_answer_are_not_handled).
        if (found == answers.end()) return std::nullopt;
        return failure ? result<nlohmann::json>(error{*failure}) : result<nlohmann::json>(found->second);
    }

    struct pin {
        std::string label;
        bool on_top;
        bool operator==(const pin&) const = default;
    };
    std::optional<std::string> failure;
    // These defaults answer the two queries tested here: is_maximized is false, and inner_size is
    // 1080 by 480.
    std::map<std::string, json> answers{{"is_maximized", false}, {"inner_size", {{"width", 1080}, {"height", 480}}}};
    std::vector<pin> pins;
    std::vector<std::string> toggled;
    std::vector<std::string> queried;
};

class window_service_test : public ::testing::Test {
protected:
    // Each log is held by a unique_ptr, so the reference returned stays valid when logs grows.
    channel::testing::answer_log& run(const std::string& command, json arguments, std::string label = "main") {
        logs.push_back(std::make_unique<channel::testing::answer_log>());
        auto call = call_of(command, std::move(arguments), logs.back()->make(), std::move(label));
        // Every command sent through run is expected to be handled.
        EXPECT_TRUE(service->handle(call)) << command;
        return *logs.back();
    }

    fake_windows windows;
    // windows is declared first, so it outlives the service built over it.
    std::unique_ptr<channel::plugin> service = make_window_service(windows);
    std::vector<std::unique_ptr<channel::testing::answer_log>> logs;
};

TEST_F(window_service_test, is_named_window) {
    EXPECT_EQ(service->name(), "window");
}

TEST_F(window_service_test, set_always_on_top_pins_and_releases_the_named_window) {
    EXPECT_EQ(run("set_always_on_top", {{"label", "main"}, {"value", true}}).only_value(), json(nullptr));
    EXPECT_EQ(run("set_always_on_top", {{"label", "main"}, {"value", false}}).only_value(), json(nullptr));
    // Without a label the command acts on the window that sent it.
    EXPECT_EQ(run("set_always_on_top", {{"value", true}}, "caller").only_value(), json(nullptr));
    EXPECT_EQ(windows.pins, (std::vector<fake_windows::pin>{{"main", true}, {"main", false}, {"caller", true}}));
}

TEST_F(window_service_test, platform_failures_reject_with_the_platform_text) {
    // One failure text applies to all three platform calls below. Each rejection must carry it
    // unchanged.
    windows.failure = "window not found";
    EXPECT_EQ(run("set_always_on_top", {{"label", "gone"}, {"value", true}}).only_rejection(), "window not found");
    EXPECT_EQ(run("internal_toggle_maximize", {{"label", "gone"}}).only_rejection(), "window not found");
    EXPECT_EQ(run("is_maximized", {{"label", "gone"}}).only_rejection(), "window not found");
}

TEST_F(window_service_test, argument_errors_are_refused_before_the_platform) {
    struct bad_call {
        std::string command;
        json arguments;
        std::string text;
    };
    // Each case breaks one argument, either missing or of the wrong type. The text names that
    // argument, the command and what was expected.
    const bad_call calls[] = {
        {"set_always_on_top",
         {{"label", "main"}},
         "invalid args `value` for command `set_always_on_top`: command set_always_on_top missing required key value"},
        {"set_always_on_top",
         {{"label", "main"}, {"value", "yes"}},
         "invalid args `value` for command `set_always_on_top`: invalid type: string \"yes\", expected a boolean"},
        {"set_always_on_top",
         {{"label", 1}, {"value", true}},
         "invalid args `label` for command `set_always_on_top`: invalid type: integer `1`, expected a string"},
        {"internal_toggle_maximize",
         {{"label", false}},
         "invalid args `label` for command `internal_toggle_maximize`: invalid type: boolean `false`, expected a "
         "string"},
        {"is_maximized",
         {{"label", json::array()}},
         "invalid args `label` for command `is_maximized`: invalid type: sequence, expected a string"},
    };
    for (const bad_call& bad : calls)
        EXPECT_EQ(run(bad.command, bad.arguments).only_rejection(), bad.text) << bad.command;
    // Empty records show that no bad call reached the fake before being rejected.
    EXPECT_TRUE(windows.pins.empty());
    EXPECT_TRUE(windows.toggled.empty());
    EXPECT_TRUE(windows.queried.empty());
}

TEST_F(window_service_test, toggle_maximize_goes_to_the_platform) {
    EXPECT_EQ(run("internal_toggle_maximize", {{"label", "main"}}).only_value(), json(nullptr));
    EXPECT_EQ(windows.toggled, std::vector<std::string>{"main"});
}

TEST_F(window_service_test, answered_queries_return_the_platform_value) {
    EXPECT_EQ(run("is_maximized", {{"label", "main"}}).only_value(), json(false));
    // With no label, run's default window label "main" is used, as the recorded "main/inner_size"
    // shows.
    EXPECT_EQ(run("inner_size", json::object()).only_value(), json({{"width", 1080}, {"height", 480}}));
    EXPECT_EQ(windows.queried, (std::vector<std::string>{"main/is_maximized", "main/inner_size"}));
}

TEST_F(window_service_test, queries_the_platform_does_not_answer_are_not_handled) {
    channel::testing::answer_log log;
    auto call = call_of("current_monitor", {{"label", "main"}}, log.make());
    EXPECT_FALSE(service->handle(call));
    EXPECT_TRUE(call.reply.pending());
    // The platform was asked about current_monitor but had no answer, so the query is recorded
    // while the reply stays pending.
    EXPECT_EQ(windows.queried, std::vector<std::string>{"main/current_monitor"});
}

TEST_F(window_service_test, commands_that_are_not_queries_never_reach_the_platform) {
    // Unlike current_monitor, these commands are never passed to query, so queried stays empty.
    for (const char* command : {"start_dragging", "set_title", "set_always_on_bottom", "close", "set_size", "show"}) {
        channel::testing::answer_log log;
        auto call = call_of(command, {{"label", "main"}, {"value", true}}, log.make());
        EXPECT_FALSE(service->handle(call)) << command;
        EXPECT_TRUE(call.reply.pending()) << command;
    }
    EXPECT_TRUE(windows.pins.empty());
    EXPECT_TRUE(windows.toggled.empty());
    EXPECT_TRUE(windows.queried.empty());
}

} // namespace
} // namespace qm::services
