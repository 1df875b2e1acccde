/*
 * Test helpers for the commands tests. They provide a temporary folder that removes itself,
 * byte-exact file reading and writing, a listing of a folder's names, and a fake_app whose data
 * folder and exit requests are under the test's control.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <stdlib.h>

#include "shell/channel/app_handle.hpp"

namespace qm::app::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class temp_folder {
public:
    temp_folder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and
        // then kept as the path.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-commands-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    ~temp_folder() {
        std::error_code ignored;
        // Owner access is added to the top folder first, so a test that left it without write or
        // search permission does not stop remove_all. Errors are ignored so the destructor never
        // throws.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, since the stream fails and the range is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    // Only direct entries are listed, and a missing folder makes directory_iterator throw.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// An application whose local data folder is a given path (or cannot be found).
class fake_app final : public channel::app_handle {
public:
    explicit fake_app(qm::result<std::filesystem::path> data_dir) : m_data_dir(std::move(data_dir)) {}

    // Records the status instead of exiting, so tests can check both that an exit was asked for
    // and with what status.
    void request_exit(int status) override { exits.push_back(status); }
    // Returns the stored result as given, error included.
    [[nodiscard]] qm::result<std::filesystem::path> local_data_dir() const override { return m_data_dir; }

    std::vector<int> exits;

private:
    qm::result<std::filesystem::path> m_data_dir;
};

} // namespace qm::app::testing
