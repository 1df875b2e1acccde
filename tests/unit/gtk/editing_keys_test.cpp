/*
 * Tests for history_step_for_key, which maps a key value and modifier state to an undo step, a
 * redo step or none. The table fixes which modifiers count: Control is required, Shift picks redo
 * for z, Caps Lock and Num Lock are ignored, and Alt or Super cancel the match.
 */
#include <gtest/gtest.h>

#include "shell/gtk/editing_keys.hpp"

namespace {

using qm::gtk::history_step;
using qm::gtk::history_step_for_key;

// One key press with its expected step; state holds the raw GDK modifier bits and is cast for the
// call.
struct key_case {
    const char* name;
    guint keyval;
    guint state;
    history_step step;
};

// With Shift held GDK reports the capital letter, and with Caps Lock too; Num Lock is Mod2.
const key_case key_cases[] = {
    {"ctrl+z", GDK_KEY_z, GDK_CONTROL_MASK, history_step::undo},
    {"ctrl+shift+z", GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK, history_step::redo},
    {"ctrl+y", GDK_KEY_y, GDK_CONTROL_MASK, history_step::redo},
    {"ctrl+z with caps lock", GDK_KEY_Z, GDK_CONTROL_MASK | GDK_LOCK_MASK, history_step::undo},
    {"ctrl+shift+z with caps lock", GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_LOCK_MASK, history_step::redo},
    {"ctrl+y with num lock", GDK_KEY_y, GDK_CONTROL_MASK | GDK_MOD2_MASK, history_step::redo},
    {"z", GDK_KEY_z, 0, history_step::none},
    {"shift+z", GDK_KEY_Z, GDK_SHIFT_MASK, history_step::none},
    {"ctrl+alt+z", GDK_KEY_z, GDK_CONTROL_MASK | GDK_MOD1_MASK, history_step::none},
    {"ctrl+super+z", GDK_KEY_z, GDK_CONTROL_MASK | GDK_SUPER_MASK, history_step::none},
    {"ctrl+z with super as mod4", GDK_KEY_z, GDK_CONTROL_MASK | GDK_MOD4_MASK, history_step::none},
    {"ctrl+shift+y", GDK_KEY_Y, GDK_CONTROL_MASK | GDK_SHIFT_MASK, history_step::none},
    {"ctrl+x", GDK_KEY_x, GDK_CONTROL_MASK, history_step::none},
};

TEST(editing_keys, only_the_undo_and_redo_keys_ask_for_a_step) {
    // Caps Lock flips the letter's case, so the Shift mask rather than the key value's case has to
    // decide between undo and redo: a lowercase z with Shift and Caps Lock is still redo.
    for (const key_case& c : key_cases)
        EXPECT_EQ(history_step_for_key(c.keyval, static_cast<GdkModifierType>(c.state)), c.step) << c.name;
}

} // namespace
