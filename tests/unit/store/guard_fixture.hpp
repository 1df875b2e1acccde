/*
 * Sets up the guard tests: two sample records, a fixed database name and stamp, and folders for
 * the data and the scratch copies. options() fills guard_options from these. Its room and copy
 * hooks read the fixture's flags, so a test can set m_read_only, m_full, m_free or m_copy_fails
 * before open() to change what the guard sees. clean_run() opens a guard and runs its close step
 * with no record, as a run that changed nothing would.
 */
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "shell/store/guard.hpp"
#include "store_fixtures.hpp"

namespace qm::store::testing {

constexpr const char* record = R"({"prompts":[{"id":"a","title":"开场白","text":"各位好"}],"currentIndex":0})";
constexpr const char* older = R"({"prompts":[{"id":"a","title":"旧稿","text":"旧的"}],"currentIndex":0})";
constexpr const char* db_name = "page_localhost_0.localstorage";
// A fixed stamp makes the names of folders moved aside predictable, as kept() builds them.
constexpr const char* stamp = "20261216-101500";

class guard_test : public ::testing::Test {
protected:
    fs::path data() const { return m_data.path() / "app"; }
    fs::path store() const { return data() / store_folder_name; }
    fs::path good() const { return data() / last_good_folder_name; }
    fs::path kept(const std::string& kind) const { return data() / ("localstorage." + kind + "-" + stamp); }

    guard_options options() {
        guard_options o;
        o.data_dir = data();
        o.scratch_root = m_scratch.path();
        o.stamp = [] { return std::string(stamp); };
        o.database_name = db_name;
        o.record_key = "prompter-state";
        // The real room is measured first and then overridden. m_free is applied after m_full, so
        // it wins when both are set.
        o.room = [this](const fs::path& folder) {
            disk_room room = measure_room(folder);
            if (m_read_only) room.writable = false;
            if (m_full) room.free_bytes = 0;
            if (m_free) room.free_bytes = *m_free;
            return room;
        };
        // The copy is replaced only when m_copy_fails is set. The replacement writes nothing and
        // always fails with the system's no-space text.
        if (m_copy_fails)
            o.copy = [](const fs::path&, const fs::path& to) -> result<void> {
                return error{"cannot write " + to.string() + ": " + std::strerror(ENOSPC)};
            };
        return o;
    }

    guard open() {
        auto made = guard::open(options());
        // A failed open throws, so tests can use the guard without checking the result.
        if (!made) throw std::runtime_error(made.error_message());
        return std::move(made.value());
    }

    // A clean run: start-up, then the close step, with nothing changed in between.
    void clean_run() {
        guard g = open();
        // nullopt means the close step is given no record from the page.
        g.after_close(std::nullopt);
    }

    fs::path database() const { return store() / db_name; }

    bool scratch_is_empty() const { return fs::is_empty(m_scratch.path()); }

    temp_folder m_data;
    temp_folder m_scratch;
    bool m_read_only = false;
    bool m_full = false;
    bool m_copy_fails = false;
    std::optional<std::uintmax_t> m_free; // the free space the guard is told of, when set
};

} // namespace qm::store::testing
