#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/input/ordering.hpp"

namespace {

using qm::input::answer;
using qm::input::clock;
using qm::input::counts;
using qm::input::event;
using qm::input::kind;
using qm::input::ordering;
using qm::input::ordering_port;
using qm::input::question;

// Each step of a recorded sequence is one word and its arguments:
//   key NAME, key-up NAME, space-up NAME (a release of Space, Enter or Tab, after which the page may
//   move its focus), press NAME, double NAME, triple NAME, release NAME (the primary button),
//   right-press NAME, right-release NAME, move NAME, focus NAME: input to the view;
//   menu-key NAME, menu-release NAME: input while another widget holds a grab;
//   redelivered NAME: a key an input method gives back; undo NAME: a key the shell takes;
//   answer K R / idle K R / busy K R: the page answers with K keys and R releases seen, as asked
//   (reached), having given up after a while with nothing new (idle), or with something new (busy);
//   stale K R: an answer to the first question asked; silent: the page could not answer;
//   later S: S seconds pass; settle, flush, restart.
// The log records, in order: NAME for an event handed on at once, "NAME later" for one handed on
// after being held, "NAME dropped", "ask K R" (with " frame" where a frame is asked for too) and
// "settled".
// An event of the sequence: what the gate is told of it, and whether the view, once it gets it, tells
// the gate of a release after which the page may move its focus.
struct step_event {
    event given;
    bool focus_release = false;
};

struct recorder final : ordering_port {
    ordering* gate = nullptr;
    std::vector<std::string> log;
    std::map<std::uint64_t, std::string> names;
    std::map<std::uint64_t, bool> focus_releases;
    std::vector<question> asked;

    // What the view does with an event handed on: a release that may move the focus is told.
    void dispatched(std::uint64_t token) {
        if (focus_releases.at(token)) gate->released();
    }
    void hand_on(std::uint64_t token) override {
        log.push_back(names.at(token) + " later");
        dispatched(token);
    }
    void discard(std::uint64_t token) override { log.push_back(names.at(token) + " dropped"); }
    void ask(const question& q) override {
        asked.push_back(q);
        log.push_back("ask " + std::to_string(q.wanted.keys) + " " + std::to_string(q.wanted.releases) +
                      (q.frame ? " frame" : ""));
    }
    void settled() override { log.push_back("settled"); }
};

step_event input_of(const std::string& word) {
    static const std::map<std::string, step_event> events = {
        {"key", {{kind::key_press, true, false, false, 0}}},
        {"key-up", {{kind::key_release, true, false, false, 0}}},
        {"space-up", {{kind::key_release, true, false, false, 0}, true}},
        {"press", {{kind::press, true, false, false, 1}}},
        {"double", {{kind::double_press, true, false, false, 1}}},
        {"triple", {{kind::triple_press, true, false, false, 1}}},
        {"release", {{kind::release, true, false, false, 1}, true}},
        {"right-press", {{kind::press, true, false, false, 3}}},
        {"right-release", {{kind::release, true, false, false, 3}}},
        {"move", {{kind::other, true, false, false, 0}}},
        {"focus", {{kind::other, true, false, false, 0}}},
        {"menu-key", {{kind::key_press, false, false, false, 0}}},
        {"menu-release", {{kind::release, false, false, false, 1}}},
        {"redelivered", {{kind::key_press, true, true, false, 0}}},
        {"undo", {{kind::key_press, true, false, true, 0}}},
    };
    return events.at(word);
}

std::vector<std::string> run(const std::vector<std::string>& steps) {
    recorder port;
    ordering gate(port);
    port.gate = &gate;
    clock::time_point now{};
    std::uint64_t next_token = 1;
    for (const std::string& step : steps) {
        std::istringstream words(step);
        std::string word;
        words >> word;
        if (word == "answer" || word == "idle" || word == "busy" || word == "stale") {
            answer given;
            words >> given.seen.keys >> given.seen.releases;
            given.reached = word == "answer" || word == "stale";
            given.moved = word == "busy";
            const unsigned id = port.asked.empty() ? 0 : word == "stale" ? port.asked.front().id : port.asked.back().id;
            gate.answered(id, given, now);
        } else if (word == "silent") {
            gate.answered(port.asked.empty() ? 0 : port.asked.back().id, std::nullopt, now);
        } else if (word == "later") {
            int seconds = 0;
            words >> seconds;
            now += std::chrono::seconds(seconds);
        } else if (word == "settle") {
            gate.settle(now);
        } else if (word == "flush") {
            gate.flush();
        } else if (word == "restart") {
            gate.restart(now);
        } else {
            std::string name;
            words >> name;
            const std::uint64_t token = next_token++;
            const step_event input = input_of(word);
            port.names[token] = name;
            port.focus_releases[token] = input.focus_release;
            if (!gate.arrive(input.given, token, now)) {
                port.log.push_back(name);
                port.dispatched(token);
            }
        }
    }
    return port.log;
}

struct sequence {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> log;
};

const sequence sequences[] = {
    {"typing alone is never held", {"key a", "key-up a", "key b", "move m", "key-up b"}, {"a", "a", "b", "m", "b"}},
    {"a press after keys waits for them, and what follows waits behind it",
     {"key a", "key b", "press p", "move m", "release r", "key c", "answer 2 0"},
     {"a", "b", "ask 2 0", "p later", "m later", "r later", "ask 0 1 frame"}},
    {"a press once the keys are known to have arrived goes at once",
     {"key a", "press p", "answer 1 0", "press q"},
     {"a", "ask 1 0", "p later", "q"}},
    {"a key right after Space on a button waits for it and a frame",
     {"key s", "space-up s", "key a", "answer 1 1"},
     {"s", "s", "ask 0 1 frame", "a later"}},
    {"a key right after a primary click waits for the click and a frame",
     {"press p", "release r", "key a", "key-up a", "key b", "answer 0 1"},
     {"p", "r", "ask 0 1 frame", "a later", "a later", "b later"}},
    // A right press opens the context menu and the page never sees its release; a middle click
    // moves no focus. Neither holds the keys after it.
    {"a key after a right click or one under a menu's grab is never held",
     {"right-press p", "right-release r", "menu-release m", "key a"},
     {"p", "r", "m", "a"}},
    {"a key the input method gives back passes what is held and is not counted again",
     {"key a", "press p", "redelivered a2", "answer 1 0"},
     {"a", "ask 1 0", "a2", "p later"}},
    {"a key the shell takes is not waited for", {"undo z", "press p"}, {"z", "p"}},
    {"a double click held behind keys reaches the page as its press and its double press",
     {"key a", "press p1", "release r1", "press p2", "double d", "release r2", "answer 1 0"},
     {"a", "ask 1 0", "p1 later", "r1 later", "p2 dropped", "d later", "r2 later"}},
    {"a triple click held behind keys keeps its three presses",
     {"key a", "press p1", "release r1", "press p2", "double d", "release r2", "press p3", "triple t", "release r3",
      "answer 1 0"},
     {"a", "ask 1 0", "p1 later", "r1 later", "p2 dropped", "d later", "r2 later", "p3 dropped", "t later",
      "r3 later"}},
    {"a focus change waits behind the keys held before it",
     {"press p", "release r", "key a", "focus f", "key b", "answer 0 1"},
     {"p", "r", "ask 0 1 frame", "a later", "f later", "b later"}},
    {"input under a menu's grab keeps its place behind what is held",
     {"key a", "press p", "menu-key k", "answer 1 0"},
     {"a", "ask 1 0", "p later", "k later"}},
    // The page gave up without seeing the second key: it is never waited for again.
    {"a key the page never sees is waited for once, not again",
     {"key a", "key b", "press p", "idle 1 0", "release r", "press q"},
     {"a", "b", "ask 2 0", "p later", "r", "q"}},
    {"a release the page never sees as mouseup holds one key, once",
     {"press p", "release r", "key a", "idle 0 0", "key b", "key c"},
     {"p", "r", "ask 0 1 frame", "a later", "b", "c"}},
    {"keys the page saw beyond those counted are taken as handed on",
     {"key a", "press p", "answer 3 0", "key b", "press q", "answer 4 0"},
     {"a", "ask 1 0", "p later", "b", "ask 4 0", "q later"}},
    {"a page that keeps taking keys is waited for again from what it has seen",
     {"key a", "key b", "key c", "press p", "busy 1 0", "busy 2 0", "answer 3 0"},
     {"a", "b", "c", "ask 3 0", "ask 3 0", "ask 3 0", "p later"}},
    {"a busy page is waited for half a minute at most",
     {"key a", "key b", "press p", "later 20", "busy 1 0", "later 11", "busy 1 0"},
     {"a", "b", "ask 2 0", "ask 2 0", "p later"}},
    {"a page that cannot answer holds nothing up",
     {"key a", "press p", "silent", "press q"},
     {"a", "ask 1 0", "p later", "q"}},
    {"keys typed after a question are still awaited once it is answered",
     {"key a", "press p", "key b", "answer 1 0"},
     {"a", "ask 1 0", "p later", "b later"}},
    {"an answer to a question no longer asked is ignored",
     {"key a", "press p", "flush", "press q", "stale 1 0", "answer 1 0"},
     {"a", "ask 1 0", "p later", "ask 1 0", "q later"}},
    {"a new document counts from the start and gets what is held",
     {"key a", "press p", "restart", "press q"},
     {"a", "ask 1 0", "p later", "q"}},
    {"the close settles at once with nothing on its way", {"settle"}, {"settled"}},
    {"the close asks for keys not known to have arrived",
     {"key a", "key-up a", "settle", "answer 1 0"},
     {"a", "a", "ask 1 0", "settled"}},
    {"the close waits for the keys typed before it",
     {"key a", "key b", "settle", "answer 2 0"},
     {"a", "b", "ask 2 0", "settled"}},
    {"the close takes over a question under way and settles after it",
     {"key a", "press p", "settle", "key b", "answer 1 0", "answer 2 0"},
     {"a", "ask 1 0", "p later", "b later", "ask 2 0", "settled"}},
    {"at the close's time limit everything held goes at once",
     {"key a", "press p", "release r", "key b", "settle", "flush"},
     {"a", "ask 1 0", "p later", "r later", "b later"}},
};

TEST(input_ordering, recorded_sequences) {
    for (const sequence& s : sequences) EXPECT_EQ(run(s.steps), s.log) << s.name;
}

} // namespace
