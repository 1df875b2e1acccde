/*
 * Tests responder, the one-shot answer handle for a page call, through answer_log, which records
 * what each responder sends. Only the first resolve or reject counts, and destruction without an
 * answer rejects with unanswered_text. A move hands the pending answer to the new owner. Assigning
 * over a pending responder settles the old call first.
 */
#include <string>

#include <gtest/gtest.h>

#include "answer_log.hpp"
#include "shell/channel/responder.hpp"

namespace qm::channel {
namespace {

using testing::answer_log;

TEST(responder, sends_exactly_one_answer) {
    answer_log log;
    {
        responder reply = log.make();
        EXPECT_TRUE(reply.pending());
        reply.resolve(true);
        EXPECT_FALSE(reply.pending());
        reply.reject("second answer");
        reply.resolve(false);
    }
    ASSERT_EQ(log.only_value(), nlohmann::json(true));
}

TEST(responder, destroyed_unanswered_rejects_with_the_fixed_text) {
    answer_log log;
    { responder forgotten = log.make(); }
    EXPECT_EQ(log.only_rejection(), std::string(responder::unanswered_text));
}

TEST(responder, a_moved_responder_answers_once_from_its_new_owner) {
    answer_log log;
    responder kept = log.make();
    {
        responder original = std::move(kept);
        // The moved-from responder is no longer pending, so its reject sends nothing.
        kept.reject("through the moved-from responder");
        EXPECT_FALSE(kept.pending());
        original.resolve("late answer");
    }
    EXPECT_EQ(log.only_value(), nlohmann::json("late answer"));
}

TEST(responder, assigning_over_a_pending_responder_settles_the_old_call) {
    answer_log first;
    answer_log second;
    responder slot = first.make();
    slot = second.make();
    EXPECT_EQ(first.only_rejection(), std::string(responder::unanswered_text));
    EXPECT_EQ(second.count(), 0u);
    slot.resolve(nullptr);
    EXPECT_EQ(second.only_value(), nlohmann::json(nullptr));
}

} // namespace
} // namespace qm::channel
