#include "shell/services/fs_service.hpp"

#include "shell/services/fs_read.hpp"
#include "shell/services/task_runner.hpp"

namespace qm::services {
namespace {

constexpr std::size_t read_workers = 2;

class fs_service final : public channel::plugin {
public:
    explicit fs_service(std::shared_ptr<const file_grant> grant) : m_grant(std::move(grant)), m_runner(read_workers) {}

    [[nodiscard]] std::string_view name() const override { return "fs"; }

    bool handle(channel::invocation& call) override {
        if (call.command != "read_text_file") return false;
        auto path = channel::take_string(call.arguments, call.command, "path");
        if (!path) {
            call.reply.reject(path.error_message());
            return true;
        }
        if (auto options = channel::take_optional_object(call.arguments, call.command, "options"); !options) {
            call.reply.reject(options.error_message());
            return true;
        }
        // The read runs on a worker, so a slow disk never stalls the window; the answer goes out
        // from there.
        auto reply = std::make_shared<channel::responder>(std::move(call.reply));
        m_runner.post([grant = m_grant, path = std::move(*path), reply] {
            auto encoded = read_granted_file(*grant, path);
            if (encoded) reply->resolve(std::move(*encoded));
            else reply->reject(encoded.error_message());
        });
        return true;
    }

private:
    std::shared_ptr<const file_grant> m_grant;
    // Declared last, so that its workers are joined before anything they use goes away.
    task_runner m_runner;
};

} // namespace

std::unique_ptr<channel::plugin> make_fs_service(std::shared_ptr<const file_grant> grant) {
    return std::make_unique<fs_service>(std::move(grant));
}

} // namespace qm::services
