#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "shell/core/instance.hpp"
#include "temp_folder.hpp"

namespace {

using qm::shell::folder_lock;
using qm::shell::instance_id;

const std::filesystem::path home_folder = "/home/user/.local/share/com.quillmarquee.app";

TEST(instance_id, the_default_folder_keeps_the_identifier) {
    EXPECT_EQ(instance_id("com.quillmarquee.app", home_folder, home_folder), "com.quillmarquee.app");
    EXPECT_EQ(instance_id("com.quillmarquee.app", "/home/user/.local/share/./com.quillmarquee.app", home_folder),
              "com.quillmarquee.app");
}

TEST(instance_id, any_other_folder_has_a_name_of_its_own) {
    const std::string a = instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", home_folder);
    const std::string b = instance_id("com.quillmarquee.app", "/tmp/b/com.quillmarquee.app", home_folder);
    const std::string no_home = instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", std::nullopt);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, no_home);
    EXPECT_EQ(a, instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", home_folder)) << "stable";
    // A valid bus name: dot-separated elements of letters, digits, '_' and '-', none starting with a digit.
    const std::regex element("[A-Za-z_-][A-Za-z0-9_-]*");
    std::string rest = a;
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1))
        EXPECT_TRUE(std::regex_match(rest.substr(0, dot), element)) << a;
    EXPECT_TRUE(std::regex_match(rest, element)) << a;
    EXPECT_LE(a.size(), 255u);
}

class folder_lock_test : public ::testing::Test {
protected:
    // Gives back the permissions a case takes from the data folder, and removes it.
    qm::test::temp_folder m_folder;
    const std::filesystem::path m_root = m_folder.path();
};

TEST_F(folder_lock_test, one_holder_at_a_time_and_free_again_when_released) {
    const auto folder = m_root / "data";
    {
        auto first = folder_lock::try_take(folder);
        ASSERT_TRUE(first.ok()) << first.error_message();
        ASSERT_TRUE(first->has_value()) << "the first takes it, creating the folder";
        auto second = folder_lock::try_take(folder);
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(second->has_value()) << "held: the second stays away";
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the lock leaves nothing in the folder";
    }
    auto again = folder_lock::try_take(folder);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->has_value());
}

TEST_F(folder_lock_test, a_missing_data_folder_is_made_for_the_user_alone) {
    const auto folder = m_root / "share" / "data";
    auto taken = folder_lock::try_take(folder);
    ASSERT_TRUE(taken.ok()) << taken.error_message();
    for (const auto& made : {m_root / "share", folder})
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
}

TEST_F(folder_lock_test, a_read_only_folder_still_locks) {
    const auto folder = m_root / "data";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto first = folder_lock::try_take(folder);
    ASSERT_TRUE(first.ok()) << first.error_message();
    EXPECT_TRUE(first->has_value());
    auto second = folder_lock::try_take(folder);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
}

} // namespace
