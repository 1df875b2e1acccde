#include "shell/services/dialog_service.hpp"

#include "embedded/scripts.hpp"
#include "shell/services/dialog_options.hpp"
#include "support/utf8.hpp"

namespace qm::services {
namespace {

constexpr std::string_view single_file_text =
    "the open dialog picks a single file: `multiple` and `directory` are not supported";
constexpr std::string_view not_utf8_text = "the chosen file's path is not valid UTF-8";

class dialog_service final : public channel::plugin {
public:
    dialog_service(dialog_port& dialogs, std::shared_ptr<file_grant> grant)
        : m_dialogs(dialogs), m_grant(std::move(grant)) {}

    [[nodiscard]] std::string_view name() const override { return "dialog"; }

    bool handle(channel::invocation& call) override {
        if (call.command == "open") {
            open(call);
            return true;
        }
        if (call.command == "message") {
            message(call);
            return true;
        }
        return false;
    }

private:
    void open(channel::invocation& call) {
        auto argument = channel::take_object(call.arguments, call.command, "options");
        if (!argument) {
            call.reply.reject(argument.error_message());
            return;
        }
        auto options = read_open_options(*argument);
        if (!options) {
            call.reply.reject(options.error_message());
            return;
        }
        // The answer is one path; a caller that asked for several, or for a folder, would take a
        // single file's path for something else.
        if (options->multiple || options->directory) {
            call.reply.reject(std::string(single_file_text));
            return;
        }
        open_dialog_request request{call.window_label, std::move(options->filters), std::move(options->title),
                                    std::move(options->default_path)};
        auto reply = std::make_shared<channel::responder>(std::move(call.reply));
        m_dialogs.open_file(std::move(request), [grant = m_grant, reply](std::optional<std::filesystem::path> chosen) {
            if (!chosen) {
                reply->resolve(nullptr);
                return;
            }
            std::string path = chosen->string();
            // The page sees the path as text; a name that is not UTF-8 would reach it altered and
            // then name no granted file, so it is refused here and granted nothing.
            if (!is_utf8(path)) {
                reply->reject(std::string(not_utf8_text));
                return;
            }
            // Granted before the answer goes out, so the page's read that follows finds it.
            grant->add(*chosen);
            reply->resolve(std::move(path));
        });
    }

    void message(channel::invocation& call) {
        auto text = channel::take_string(call.arguments, call.command, "message");
        if (!text) {
            call.reply.reject(text.error_message());
            return;
        }
        auto title = channel::take_optional_string(call.arguments, call.command, "title");
        if (!title) {
            call.reply.reject(title.error_message());
            return;
        }
        // The message box has one look; the kind is checked as a text and otherwise not used.
        if (auto kind = channel::take_optional_string(call.arguments, call.command, "kind"); !kind) {
            call.reply.reject(kind.error_message());
            return;
        }
        auto reply = std::make_shared<channel::responder>(std::move(call.reply));
        m_dialogs.show_message(call.window_label, title->value_or(""), std::move(*text),
                               [reply] { reply->resolve(nullptr); });
    }

    dialog_port& m_dialogs;
    std::shared_ptr<file_grant> m_grant;
};

} // namespace

service make_dialog_service(dialog_port& dialogs, std::shared_ptr<file_grant> grant) {
    return {std::make_unique<dialog_service>(dialogs, std::move(grant)), std::string(embedded::dialog_js)};
}

} // namespace qm::services
