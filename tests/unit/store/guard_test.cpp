#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "shell/store/guard.hpp"
#include "shell/store/notices.hpp"
#include "store_fixtures.hpp"

namespace qm::store {
namespace {

using namespace testing;
constexpr const char* record = R"({"prompts":[{"id":"a","title":"开场白","text":"各位好"}],"currentIndex":0})";
constexpr const char* older = R"({"prompts":[{"id":"a","title":"旧稿","text":"旧的"}],"currentIndex":0})";
constexpr const char* db_name = "page_localhost_0.localstorage";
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
        o.room = [this](const fs::path& folder) {
            disk_room room = measure_room(folder);
            if (m_read_only) room.writable = false;
            if (m_full) room.free_bytes = 0;
            return room;
        };
        if (m_copy_fails)
            o.copy = [](const fs::path&, const fs::path& to) -> result<void> {
                return error{"cannot write " + to.string() + ": " + std::strerror(ENOSPC)};
            };
        return o;
    }

    guard open() {
        auto made = guard::open(options());
        if (!made) throw std::runtime_error(made.error_message());
        return std::move(made.value());
    }

    // A clean run: start-up, then the close step, with nothing changed in between.
    void clean_run() {
        guard g = open();
        g.after_clean_close();
    }

    bool scratch_is_empty() const { return fs::is_empty(m_scratch.path()); }

    temp_folder m_data;
    temp_folder m_scratch;
    bool m_read_only = false;
    bool m_full = false;
    bool m_copy_fails = false;
};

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
    g.after_clean_close();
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
    EXPECT_FALSE(fs::exists(store()));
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
        g.after_clean_close();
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
        g.after_clean_close();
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
        g.after_clean_close();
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
    g.after_clean_close();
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

TEST_F(guard_test, the_room_needed_grows_with_the_store) {
    EXPECT_EQ(room_needed(0), 1024u * 1024u);
    EXPECT_EQ(room_needed(5u << 20), (10u << 20) + (1u << 20));
}

} // namespace
} // namespace qm::store
