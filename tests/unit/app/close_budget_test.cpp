#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "shell/core/close_budget.hpp"

namespace {

using namespace std::chrono_literals;
using qm::shell::close_budget;
using qm::shell::close_step;

const close_budget::clock::time_point armed{1000s};
constexpr close_step steps[] = {close_step::keys,          close_step::composition, close_step::answers,
                                close_step::web_processes, close_step::killed,      close_step::store_lock};

TEST(close_budget, steps_that_each_wait_their_whole_span_end_with_the_budget) {
    const close_budget budget(armed);
    close_budget::clock::time_point now = armed;
    for (close_step step : steps) now = budget.until(step, now);
    EXPECT_EQ(now - armed, close_budget::total);
    EXPECT_EQ(close_budget::total, 20s);
}

struct step_case {
    const char* name;
    close_step step;
    std::chrono::milliseconds begins; // after the close began
    std::chrono::milliseconds ends;   // after the close began
    std::chrono::milliseconds waits;  // at most
};

class close_budget_step : public ::testing::TestWithParam<step_case> {};

TEST_P(close_budget_step, waits_its_own_span_at_most_and_never_past_the_steps_before_it) {
    const step_case& c = GetParam();
    const close_budget budget(armed);
    const auto until = budget.until(c.step, armed + c.begins);
    EXPECT_EQ(until, armed + c.ends);
    EXPECT_EQ(std::max(until - (armed + c.begins), close_budget::clock::duration{0}), c.waits);
}

INSTANTIATE_TEST_SUITE_P(
    cases, close_budget_step,
    ::testing::Values(
        // Begun at once, a step has its own span, never what the steps before it did not use.
        step_case{"keys_at_once", close_step::keys, 0ms, 7000ms, 7000ms},
        step_case{"answers_after_a_quick_input", close_step::answers, 200ms, 3200ms, 3000ms},
        step_case{"web_processes_after_a_quick_hand_over", close_step::web_processes, 1s, 6s, 5000ms},
        // Begun late, because a step before it waited long, a step has only what is left of the sum.
        step_case{"composition_after_slow_keys", close_step::composition, 7500ms, 8s, 500ms},
        step_case{"killed_after_the_whole_grace", close_step::killed, 17500ms, 18s, 500ms},
        step_case{"store_lock_at_its_end", close_step::store_lock, 20s, 20s, 0ms},
        step_case{"store_lock_after_its_end", close_step::store_lock, 25s, 20s, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(close_budget, a_step_ends_where_the_spans_up_to_it_run_out) {
    const close_budget budget(armed);
    EXPECT_EQ(budget.end_of(close_step::keys) - armed, 7s);
    EXPECT_EQ(budget.end_of(close_step::answers) - armed, 11s);
    EXPECT_EQ(budget.end_of(close_step::store_lock) - armed, close_budget::total);
}

TEST(close_budget, a_waiting_start_outlasts_every_close_that_does_not_wait_on_the_user) {
    EXPECT_GT(close_budget::waiting_start_limit, close_budget::total);
    // The limit the waiting start names in its fatal line.
    EXPECT_EQ(close_budget::waiting_start_limit, 30s);
}

} // namespace
