/*
 * Tests the notice texts: every damaged-store message names where the copies were kept, the
 * read-only and no-space texts are exact, and sizes are rounded.
 */
#include <gtest/gtest.h>

#include "shell/store/notices.hpp"

namespace qm::store::notice {
namespace {

TEST(notices, name_where_the_damaged_files_were_kept) {
    const std::string kept = "/home/u/.local/share/app/localstorage.damaged-20261216-101500";
    for (const std::string& text : {restored_damaged(kept), restored_empty(kept), damaged_without_copy(kept)})
        EXPECT_NE(text.find(kept), std::string::npos) << text;
    EXPECT_NE(damaged_left_in_place("/ro/localstorage", true).find("/ro/localstorage"), std::string::npos);
}

TEST(notices, say_that_changes_will_not_be_saved_when_the_folder_cannot_take_them) {
    EXPECT_EQ(read_only("/ro/app"), "数据文件夹无法写入：/ro/app。本次可以查看已保存的文稿，但所做的修改不会被保存。");
    // The needed size is 3*1024*1024/2 = 1572864 bytes, shown as 1.5 MiB; zero free bytes show as
    // 0 KiB.
    EXPECT_EQ(no_space("/full/app", 0, 3 * 1024 * 1024 / 2),
              "磁盘空间不足：/full/app 所在的磁盘只剩 0 KiB，至少需要 1.5 MiB。"
              "本次可以查看已保存的文稿，但所做的修改不会被保存；请释放空间后重新启动。");
}

TEST(notices, sizes_round_up_below_a_mebibyte) {
    EXPECT_EQ(size_text(1), "1 KiB");
    // 1048575 bytes rounds up to 1024 KiB, yet stays in KiB because it is below one MiB.
    EXPECT_EQ(size_text(1024 * 1024 - 1), "1024 KiB");
    EXPECT_EQ(size_text(5 * 1024 * 1024), "5.0 MiB");
}

} // namespace
} // namespace qm::store::notice
