/*
 * Builds the user-facing texts for the guard's outcomes by joining fixed Chinese sentences with
 * the paths and sizes they name. The start-up texts read_only and no_space begin with the
 * close-time texts cannot_save_read_only and cannot_save_no_space and add a sentence after them,
 * so any change to a close-time text also shows at start-up.
 */
#include "shell/store/notices.hpp"

#include <cstdio>

namespace qm::store::notice {

std::string size_text(std::uintmax_t bytes) {
    char text[32];
    // Below 1 MiB the size is rounded up to whole KiB, so 1 byte reads "1 KiB" and 1536 bytes "2
    // KiB". From 1 MiB up it has one decimal, so 3,355,443 bytes reads "3.2 MiB". The 32-byte
    // buffer holds any 64-bit count in either form.
    if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%ju KiB", (bytes + 1023) / 1024);
    else std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string restored_damaged(const std::filesystem::path& kept) {
    return "保存的文稿数据已损坏，已从上次完好的备份恢复。损坏的文件保留在：" + kept.string();
}

std::string restored_empty(const std::filesystem::path& kept) {
    return "保存的文稿数据是空的，已从上次完好的备份恢复。原来的文件保留在：" + kept.string();
}

std::string restored_missing() {
    return "保存的文稿数据不见了，已从上次完好的备份恢复。";
}

std::string damaged_without_copy(const std::filesystem::path& kept) {
    return "保存的文稿数据已损坏，且没有可用的备份，本次从空白开始。损坏的文件保留在：" + kept.string();
}

std::string damaged_left_in_place(const std::filesystem::path& store, bool copy_shown) {
    // copy_shown only adds one more sentence after the path; without it the text ends with the
    // path and a full stop.
    return "保存的文稿数据已损坏，数据文件夹无法写入，损坏的文件原样留在：" + store.string() +
           (copy_shown ? "。本次显示上次完好的备份。" : "。");
}

std::string read_only(const std::filesystem::path& folder) {
    return cannot_save_read_only(folder) + "本次可以查看已保存的文稿，但所做的修改不会被保存。";
}

std::string no_space(const std::filesystem::path& folder, std::uintmax_t free_bytes, std::uintmax_t needed) {
    return cannot_save_no_space(folder, free_bytes, needed) +
           "本次可以查看已保存的文稿，但所做的修改不会被保存；请释放空间后重新启动。";
}

std::string cannot_save_no_space(const std::filesystem::path& folder, std::uintmax_t free_bytes,
                                 std::uintmax_t needed) {
    return "磁盘空间不足：" + folder.string() + " 所在的磁盘只剩 " + size_text(free_bytes) + "，至少需要 " +
           size_text(needed) + "。";
}

std::string cannot_save_read_only(const std::filesystem::path& folder) {
    return "数据文件夹无法写入：" + folder.string() + "。";
}

std::string cannot_write(const std::filesystem::path& database, const std::string& reason) {
    return "无法写入 " + database.string() + "：" + reason;
}

} // namespace qm::store::notice
