#include <gtest/gtest.h>

#include "guard_fixture.hpp"
#include "shell/store/notices.hpp"

namespace qm::store {
namespace {

using namespace testing;

TEST_F(guard_test, a_healthy_store_is_used_in_place_and_copied) {
    make_store_db(store() / db_name, record, layout::in_log);
    const auto before = tree(store());
    {
        guard g = open();
        EXPECT_EQ(g.web_data_dir(), data());
        EXPECT_TRUE(g.keeps_changes());
        EXPECT_TRUE(g.notices().empty());
        EXPECT_EQ(tree(store()), before);
        EXPECT_EQ(stored_value(good() / db_name), record);
    }
    EXPECT_TRUE(scratch_is_empty());
}

TEST_F(guard_test, an_up_to_date_copy_is_not_written_again) {
    make_store_db(store() / db_name, record, layout::in_log);
    clean_run();
    const ino_t first = inode_of(good() / db_name);
    clean_run();
    EXPECT_EQ(inode_of(good() / db_name), first);
}

TEST_F(guard_test, the_close_step_copies_what_the_run_saved) {
    make_store_db(store() / db_name, older);
    guard g = open();
    fs::remove_all(store());
    make_store_db(store() / db_name, record, layout::in_log);
    g.after_close(std::nullopt);
    EXPECT_EQ(stored_value(good() / db_name), record);
}

class damaged_store : public guard_test, public ::testing::WithParamInterface<damage> {};

TEST_P(damaged_store, is_moved_aside_and_the_copy_put_back) {
    make_store_db(store() / db_name, record, layout::single_file, 40000);
    clean_run();
    damage_file(store() / db_name, GetParam());
    const auto damaged = tree(store());

    guard g = open();
    EXPECT_EQ(g.web_data_dir(), data());
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::restored_damaged(kept("damaged"))});
    EXPECT_EQ(tree(kept("damaged")), damaged);
    EXPECT_EQ(stored_value(store() / db_name), record);
    EXPECT_EQ(stored_value(good() / db_name), record);
    // What was put back is a sound store: the next start has nothing to say.
    EXPECT_TRUE(open().notices().empty());
}

TEST_P(damaged_store, without_a_copy_is_kept_aside_and_the_run_starts_empty) {
    make_store_db(store() / db_name, record, layout::single_file, 40000);
    damage_file(store() / db_name, GetParam());
    const auto damaged = tree(store());

    guard g = open();
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::damaged_without_copy(kept("damaged"))});
    EXPECT_EQ(tree(kept("damaged")), damaged);
    EXPECT_TRUE(tree(store()).empty());
    EXPECT_FALSE(fs::exists(good()));
}

INSTANTIATE_TEST_SUITE_P(damage, damaged_store,
                         ::testing::Values(damage::truncated_to_half, damage::random_header, damage::replaced_by_text));

TEST_F(guard_test, a_store_that_went_missing_comes_back_from_the_copy) {
    // As after a run on a full disk, at whose close the web view deleted the store it saw as empty.
    make_store_db(store() / db_name, record, layout::in_log);
    clean_run();
    fs::remove(store() / db_name);
    fs::remove(store() / (std::string(db_name) + "-wal"));

    guard g = open();
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::restored_missing()});
    EXPECT_EQ(stored_value(store() / db_name), record);
}

TEST_F(guard_test, a_missing_store_without_a_copy_is_a_first_start) {
    guard g = open();
    EXPECT_TRUE(g.notices().empty());
    EXPECT_EQ(g.web_data_dir(), data());
    EXPECT_FALSE(fs::exists(good()));
    // The data folder is made for the user alone: it will hold the scripts.
    EXPECT_EQ(fs::status(data()).permissions(), fs::perms::owner_all);
}

TEST_F(guard_test, an_empty_store_never_replaces_a_copy_holding_a_record) {
    make_store_db(store() / db_name, record);
    clean_run();
    const auto copy = tree(good());

    // The run's store came out empty: the close step leaves the copy alone...
    {
        guard g = open();
        fs::remove_all(store());
        make_store_db(store() / db_name, "");
        g.after_close(std::nullopt);
        EXPECT_EQ(tree(good()), copy);
    }
    // ...and the next start puts the record back, keeping the empty store aside.
    guard g = open();
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::restored_empty(kept("empty"))});
    EXPECT_EQ(stored_value(store() / db_name), record);
    EXPECT_EQ(tree(good()), copy);
}

TEST_F(guard_test, damaged_or_missing_stores_at_close_leave_the_copy_alone) {
    make_store_db(store() / db_name, record);
    clean_run();
    const auto copy = tree(good());
    for (bool missing : {false, true}) {
        guard g = open();
        if (missing) fs::remove_all(store());
        else damage_file(store() / db_name, damage::replaced_by_text);
        g.after_close(std::nullopt);
        EXPECT_EQ(tree(good()), copy) << (missing ? "missing" : "damaged");
    }
}

TEST_F(guard_test, a_copy_that_cannot_be_written_keeps_the_previous_one) {
    make_store_db(store() / db_name, older);
    clean_run();
    const auto copy = tree(good());
    fs::remove_all(store());
    make_store_db(store() / db_name, record);

    m_copy_fails = true;
    clean_run();
    EXPECT_EQ(tree(good()), copy);
    EXPECT_EQ(stored_value(good() / db_name), older);
}

TEST_F(guard_test, without_a_previous_copy_the_stores_files_are_linked) {
    make_store_db(store() / db_name, record, layout::in_log);
    m_copy_fails = true;
    guard g = open();
    EXPECT_EQ(inode_of(good() / db_name), inode_of(store() / db_name));
    // The link keeps the record when the web view deletes the store's file.
    fs::remove_all(store());
    EXPECT_EQ(stored_value(good() / db_name), record);
}

// A store killed after a save the last-good copy does not hold yet, with a file manager's file
// beside it: the file is not the store's, so the newest record stays and nothing moves.
TEST_F(guard_test, a_foreign_file_beside_a_newer_record_changes_nothing) {
    make_store_db(database(), older);
    clean_run();
    fs::remove(database());
    make_store_db(database(), record, layout::in_log);
    write_bytes(store() / ".directory", "[Dolphin]\nTimestamp=2026,12,16\n");
    const auto before = tree(store());

    guard g = open();
    EXPECT_TRUE(g.notices().empty());
    EXPECT_TRUE(g.keeps_changes());
    EXPECT_EQ(tree(store()), before);
    EXPECT_EQ(names_in(data()), (std::set<std::string>{store_folder_name, last_good_folder_name}));
    EXPECT_EQ(stored_value(good() / db_name), record);
}

TEST_F(guard_test, a_foreign_file_beside_a_damaged_database_stays_where_it_is) {
    make_store_db(database(), record, layout::single_file, 40000);
    clean_run();
    damage_file(database(), damage::random_header);
    write_bytes(database().string() + "-journal", "a journal of the damaged database");
    const std::string damaged = read_bytes(database());
    write_bytes(store() / ".directory", "[Dolphin]\n");

    guard g = open();
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::restored_damaged(kept("damaged"))});
    EXPECT_EQ(names_in(kept("damaged")), (std::set<std::string>{db_name, std::string(db_name) + "-journal"}));
    EXPECT_EQ(read_bytes(kept("damaged") / db_name), damaged);
    EXPECT_EQ(names_in(store()), (std::set<std::string>{db_name, ".directory"}));
    EXPECT_EQ(read_bytes(store() / ".directory"), "[Dolphin]\n");
    EXPECT_EQ(stored_value(database()), record);
}

// The user deleted the database but not its log: the log belongs to no database any more, and the
// copy comes back without it.
TEST_F(guard_test, a_log_left_without_its_database_is_moved_aside_and_the_copy_put_back_alone) {
    make_store_db(database(), record, layout::in_log);
    clean_run();
    const std::string log = read_bytes(database().string() + "-wal");
    fs::remove(database());

    guard g = open();
    EXPECT_EQ(g.notices(), std::vector<std::string>{notice::restored_missing()});
    EXPECT_EQ(read_bytes(kept("damaged") / (std::string(db_name) + "-wal")), log);
    EXPECT_EQ(names_in(store()), std::set<std::string>{db_name});
    EXPECT_EQ(stored_value(database()), record);
}

// The web view folds its log into the database and removes it at a clean close; a folder of links
// made before must not keep the old log, which would be read into the newer database.
TEST_F(guard_test, linked_files_follow_the_store_exactly_and_give_way_to_a_real_copy) {
    make_store_db(database(), older, layout::in_log);
    m_copy_fails = true;
    {
        guard g = open();
        ASSERT_EQ(names_in(good()), (std::set<std::string>{db_name, std::string(db_name) + "-wal"}));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
        exec(db, std::string("UPDATE ItemTable SET value = '") + record + "'");
        sqlite3_close(db);
        ASSERT_EQ(names_in(store()), std::set<std::string>{db_name});
        g.after_close(std::nullopt);
    }
    EXPECT_EQ(names_in(good()), std::set<std::string>{db_name});
    EXPECT_EQ(stored_value(good() / db_name), record);

    // Links are no copy, though their bytes match: the next start with room writes one.
    m_copy_fails = false;
    guard g = open();
    EXPECT_NE(inode_of(good() / db_name), inode_of(database()));
    EXPECT_EQ(stored_value(good() / db_name), record);
}

// A swap of last-good copies by renames, cut short by a crash after its first or its second rename.
TEST_F(guard_test, a_swap_of_copies_cut_short_is_mended_at_the_next_start) {
    const fs::path side = side_folder_of(good());
    const fs::path fresh = good().string() + ".new";
    for (int crash_after : {1, 2}) {
        SCOPED_TRACE(crash_after);
        fs::remove_all(data());
        make_store_db(database(), older);
        clean_run();
        fs::remove(database());
        make_store_db(database(), record);
        fs::create_directory(fresh);
        make_store_db(fresh / db_name, record);
        ASSERT_EQ(::rename(good().c_str(), side.c_str()), 0);
        if (crash_after == 2) ASSERT_EQ(::rename(fresh.c_str(), good().c_str()), 0);

        { guard g = open(); }
        EXPECT_EQ(names_in(data()), (std::set<std::string>{store_folder_name, last_good_folder_name}));
        EXPECT_EQ(stored_value(good() / db_name), record);
        // And the swap works again.
        fs::create_directory(fresh);
        make_store_db(fresh / db_name, older);
        ASSERT_TRUE(exchange_by_renames(fresh, good()));
        EXPECT_EQ(stored_value(good() / db_name), older);
    }
}

TEST_F(guard_test, a_read_only_data_folder_shows_the_record_from_a_scratch_copy_and_changes_nothing) {
    make_store_db(store() / db_name, record, layout::in_log);
    const auto before = tree(data());
    m_read_only = true;
    fs::path scratch;
    {
        guard g = open();
        EXPECT_FALSE(g.keeps_changes());
        EXPECT_EQ(g.notices(), std::vector<std::string>{notice::read_only(data())});
        scratch = g.web_data_dir();
        EXPECT_EQ(scratch.parent_path().parent_path(), m_scratch.path());
        EXPECT_EQ(stored_value(scratch / store_folder_name / db_name), record);
        g.after_close(std::nullopt);
    }
    EXPECT_EQ(tree(data()), before);
    EXPECT_FALSE(fs::exists(scratch));
}

TEST_F(guard_test, a_read_only_folder_with_a_damaged_store_shows_the_copy_and_leaves_the_damage_in_place) {
    make_store_db(store() / db_name, record, layout::single_file, 40000);
    clean_run();
    damage_file(store() / db_name, damage::random_header);
    const auto before = tree(data());
    m_read_only = true;

    guard g = open();
    EXPECT_EQ(g.notices(),
              (std::vector<std::string>{notice::damaged_left_in_place(store(), true), notice::read_only(data())}));
    EXPECT_EQ(stored_value(g.web_data_dir() / store_folder_name / db_name), record);
    EXPECT_EQ(tree(data()), before);
}

TEST_F(guard_test, a_full_disk_shows_the_record_from_a_scratch_copy_and_keeps_the_store) {
    make_store_db(store() / db_name, record, layout::in_log);
    clean_run();
    const auto before = tree(data());
    m_full = true;

    guard g = open();
    EXPECT_FALSE(g.keeps_changes());
    ASSERT_EQ(g.notices().size(), 1u);
    EXPECT_EQ(g.notices()[0], notice::no_space(data(), 0,
                                               room_needed(fs::file_size(store() / db_name) +
                                                           fs::file_size(store() / (std::string(db_name) + "-wal")))));
    EXPECT_EQ(stored_value(g.web_data_dir() / store_folder_name / db_name), record);
    g.after_close(std::nullopt);
    EXPECT_EQ(tree(data()), before);
}

TEST_F(guard_test, a_full_disk_with_a_missing_store_shows_the_copy_and_restores_it_once_there_is_room) {
    make_store_db(store() / db_name, record);
    clean_run();
    fs::remove_all(store());
    m_full = true;
    {
        guard g = open();
        EXPECT_FALSE(g.keeps_changes());
        EXPECT_EQ(stored_value(g.web_data_dir() / store_folder_name / db_name), record);
    }
    m_full = false;
    guard g = open();
    EXPECT_TRUE(g.keeps_changes());
    EXPECT_EQ(stored_value(store() / db_name), record);
}

// A scratch folder holds a copy of the scripts: a crashed run's goes at the next start, and a
// running program's stays, whatever its age.
TEST_F(guard_test, a_crashed_runs_scratch_folder_goes_at_the_next_start_and_a_live_ones_stays) {
    make_store_db(database(), record);
    const fs::path crashed = m_scratch.path() / "quillmarquee-store-crashed";
    fs::create_directories(crashed / "web" / store_folder_name);
    write_bytes(crashed / "web" / store_folder_name / db_name, "a copy of the scripts");
    m_read_only = true;
    guard running = open();
    EXPECT_FALSE(fs::exists(crashed));
    guard second = open();
    EXPECT_EQ(stored_value(running.web_data_dir() / store_folder_name / db_name), record);
}

TEST_F(guard_test, the_room_needed_grows_with_the_store) {
    EXPECT_EQ(room_needed(0), 1024u * 1024u);
    EXPECT_EQ(room_needed(5u << 20), (10u << 20) + (1u << 20));
}

} // namespace
} // namespace qm::store
