#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "shell/channel/app_handle.hpp"

namespace qm::test {

// An application whose local data folder is a given path (or cannot be found), and that records
// the exits it is asked for instead of ending anything.
class fake_app final : public channel::app_handle {
public:
    explicit fake_app(qm::result<std::filesystem::path> data_dir = std::filesystem::path("/nonexistent"))
        : m_data_dir(std::move(data_dir)) {}

    void request_exit(int status) override { exits.push_back(status); }
    [[nodiscard]] qm::result<std::filesystem::path> local_data_dir() const override { return m_data_dir; }

    std::vector<int> exits;

private:
    qm::result<std::filesystem::path> m_data_dir;
};

} // namespace qm::test
