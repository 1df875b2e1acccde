#include <gtest/gtest.h>

#include "guard_fixture.hpp"
#include "shell/store/notices.hpp"
#include "shell/store/store_files.hpp"
#include "support/utf8.hpp"

namespace qm::store {
namespace {

using namespace testing;

// The close step with the page's last record: the store on disk must hold it, in the web view's
// encoding, however the run went.
class close_step : public guard_test {
protected:
    // Saves a record as the web view does: its UTF-16LE bytes under the key.
    void save(const char* text, layout how = layout::single_file) {
        fs::remove(database());
        make_store_db(database(), utf16le_bytes(text), how);
    }
    std::string stored() const { return stored_value(database()); }
    static std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) names.push_back(name);
        return names;
    }
    std::string good_stored() const { return stored_value(good() / db_name); }
};

TEST_F(close_step, a_record_equal_to_the_stored_one_changes_not_a_byte) {
    for (layout how : {layout::single_file, layout::in_log}) {
        fs::remove_all(data());
        save(record, how);
        clean_run();
        const auto before = tree(data());
        guard g = open();
        ASSERT_TRUE(g.after_close(record));
        EXPECT_EQ(tree(data()), before) << (how == layout::in_log ? "in log" : "single file");
    }
}

TEST_F(close_step, a_record_the_store_lacks_is_written_in_the_web_views_encoding) {
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"no store folder", [] {}},
        {"only a foreign file", [this] { write_bytes(store() / ".directory", "[Dolphin]\n"); }},
        {"no row", [this] { make_store_db(database(), ""); }},
        {"an older record", [this] { save(older); }},
        // As a killed network process leaves it: the older record in the log, its index stale.
        {"an older record in the log",
         [this] {
             save(older, layout::in_log);
             write_bytes(database().string() + "-shm", std::string(32768, '\x7f'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        if (std::string(c.name) != "no store folder") fs::create_directories(store());
        c.leave();
        {
            guard g = open();
            ASSERT_TRUE(g.after_close(record));
            EXPECT_EQ(stored(), utf16le_bytes(record));
            EXPECT_EQ(query(database(), "SELECT typeof(value) FROM ItemTable"),
                      std::vector<std::vector<std::string>>{{"blob"}});
            // The close copies what it wrote.
            EXPECT_EQ(good_stored(), utf16le_bytes(record));
        }
        // The next start finds a sound store holding the record, and has nothing to say.
        guard next = open();
        EXPECT_TRUE(next.notices().empty());
        EXPECT_EQ(stored(), utf16le_bytes(record));
    }
}

TEST_F(close_step, a_scratch_runs_changes_are_written_once_the_folder_can_take_them) {
    for (bool read_only : {true, false}) {
        SCOPED_TRACE(read_only ? "read-only at start" : "full at start");
        fs::remove_all(data());
        save(older);
        clean_run();
        m_read_only = read_only;
        m_full = !read_only;
        guard g = open();
        ASSERT_FALSE(g.keeps_changes());
        m_read_only = m_full = false;
        ASSERT_TRUE(g.after_close(record));
        EXPECT_EQ(stored(), utf16le_bytes(record));
        EXPECT_EQ(good_stored(), utf16le_bytes(record));
    }
}

TEST_F(close_step, a_damaged_database_is_moved_aside_and_a_fresh_one_takes_the_record) {
    const struct {
        const char* name;
        damage how;
        const char* log; // left beside the database by its writer, when not null
    } cases[] = {
        {"truncated to half", damage::truncated_to_half, nullptr},
        {"random header", damage::random_header, nullptr},
        {"replaced by text", damage::replaced_by_text, nullptr},
        // A log beside a damaged database moves with it: read with the fresh one it would spoil it.
        {"truncated beside its log", damage::truncated_to_half, "a log its writer left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        make_store_db(database(), utf16le_bytes(older), layout::single_file, 40000);
        clean_run();
        write_bytes(store() / ".directory", "[Dolphin]\n");
        guard g = open();
        damage_file(database(), c.how);
        if (c.log) write_bytes(database().string() + "-wal", c.log);
        std::map<std::string, std::string> damaged = tree(store());
        damaged.erase(".directory");
        ASSERT_TRUE(g.after_close(record));
        const auto aside = tree(kept("damaged"));
        EXPECT_EQ(names_of(aside), names_of(damaged));
        EXPECT_TRUE(aside == damaged) << "the damaged files were not kept byte for byte";
        EXPECT_EQ(stored(), utf16le_bytes(record));
        EXPECT_EQ(good_stored(), utf16le_bytes(record));
        EXPECT_EQ(read_bytes(store() / ".directory"), "[Dolphin]\n");
        // The next start finds the run's last state, sound, and restores nothing.
        guard next = open();
        EXPECT_TRUE(next.notices().empty());
        EXPECT_EQ(stored(), utf16le_bytes(record));
    }
}

TEST_F(close_step, a_damaged_database_in_a_folder_that_cannot_be_written_stays_as_it_is) {
    make_store_db(database(), utf16le_bytes(older), layout::single_file, 40000);
    clean_run();
    guard g = open();
    damage_file(database(), damage::truncated_to_half);
    m_read_only = true;
    const auto before = tree(data());
    auto kept = g.after_close(record);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.failure().cause, unsaved_cause::read_only);
    EXPECT_EQ(kept.error_message(), notice::cannot_save_read_only(data()));
    EXPECT_EQ(kept.failure().database, database());
    EXPECT_EQ(tree(data()), before);
}

TEST_F(close_step, a_write_that_fails_for_neither_room_nor_access_says_sqlites_words) {
    save(older);
    clean_run();
    guard g = open();
    // Something that is no database file sits under the database's name, and nothing is to blame
    // that the user could mend by freeing space or granting access.
    fs::remove(database());
    fs::create_directory(database());
    auto kept = g.after_close(record);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.failure().cause, unsaved_cause::other);
    const std::string reason = notice::cannot_write(database(), "");
    EXPECT_EQ(kept.error_message().substr(0, reason.size()), reason);
    EXPECT_GT(kept.error_message().size(), reason.size());
    EXPECT_EQ(kept.failure().database, database());
    EXPECT_TRUE(fs::is_directory(database()));
}

TEST_F(close_step, saves_are_kept_while_the_folder_is_writable_with_room_for_the_stores_own_files) {
    save(record, layout::in_log);
    clean_run();
    // A large foreign file is not the store's, and needs no room.
    write_bytes(store() / ".directory", std::string(3 << 20, 'x'));
    guard g = open();
    const std::uintmax_t needed = room_needed(store_size(store()));
    EXPECT_TRUE(g.saves_kept());
    m_free = needed;
    EXPECT_TRUE(g.saves_kept());
    m_free = needed - 1;
    EXPECT_FALSE(g.saves_kept());
    m_free.reset();
    m_read_only = true;
    EXPECT_FALSE(g.saves_kept());
}

// A real small disk under the data folder, which the test fills or makes read-only during the run.
class close_on_a_small_disk : public close_step {
protected:
    void SetUp() override {
        if (!m_disk.mount()) GTEST_SKIP() << m_disk.why_not();
        save(older);
        clean_run();
    }

    small_disk m_disk{data(), 4 << 20};
};

TEST_F(close_on_a_small_disk, full_tells_the_room_it_lacks_and_keeps_the_store_until_space_is_freed) {
    guard g = open();
    m_disk.fill();
    const auto before = tree(store());
    auto kept = g.after_close(record);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.failure().cause, unsaved_cause::no_room);
    EXPECT_EQ(kept.error_message(), notice::cannot_save_no_space(data(), measure_room(data()).free_bytes,
                                                                 room_needed(utf16le_bytes(record).size())));
    EXPECT_EQ(tree(store()), before);
    EXPECT_EQ(stored(), utf16le_bytes(older));

    // The user frees space and tries again.
    m_disk.unfill();
    ASSERT_TRUE(g.after_close(record));
    EXPECT_EQ(stored(), utf16le_bytes(record));
}

TEST_F(close_on_a_small_disk, read_only_tells_so_and_keeps_the_store) {
    guard g = open();
    EXPECT_TRUE(g.saves_kept());
    m_disk.remount(true);
    EXPECT_FALSE(g.saves_kept());
    const auto before = tree(data());
    auto kept = g.after_close(record);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.failure().cause, unsaved_cause::read_only);
    EXPECT_EQ(kept.error_message(), notice::cannot_save_read_only(data()));
    EXPECT_EQ(tree(data()), before);

    m_disk.remount(false);
    ASSERT_TRUE(g.after_close(record));
    EXPECT_EQ(stored(), utf16le_bytes(record));
}

} // namespace
} // namespace qm::store
