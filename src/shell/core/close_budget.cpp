/*
 * Turns the fixed step spans into deadlines for each step of one close.
 */
#include "shell/core/close_budget.hpp"

#include <algorithm>

namespace qm::shell {

close_budget::clock::time_point close_budget::end_of(close_step step) const {
    clock::time_point end = m_armed;
    // Sums spans through this step: answers ends 11 s after arming.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(step); ++i) end += spans[i];
    return end;
}

close_budget::clock::time_point close_budget::until(close_step step, clock::time_point now) const {
    return std::min(now + span(step), end_of(step));
}

} // namespace qm::shell
