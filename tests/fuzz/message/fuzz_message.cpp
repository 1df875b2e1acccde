// Routes each input as one page message and checks that it ends with exactly one answer or one
// deliberate drop. Every "@KEY@" in the input is replaced by the run's key, so that inputs reach
// the checks behind the key; message.dict lists that marker and the message's member names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/acl/access_authority.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/message.hpp"
#include "shell/channel/router.hpp"

namespace {

using namespace qm::channel;

constexpr std::string_view key_marker = "@KEY@";

class quiet_app final : public app_handle {
public:
    void request_exit(int) override {}
    [[nodiscard]] qm::result<std::filesystem::path> local_data_dir() const override {
        return qm::error{"no data folder while fuzzing"};
    }
};

// Takes arguments the way real services do, so that every argument path runs on fuzzed values.
class argument_plugin final : public plugin {
public:
    explicit argument_plugin(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] std::string_view name() const override { return m_name; }

    bool handle(invocation& call) override {
        if (call.command.empty()) return false;
        auto path = take_string(call.arguments, call.command, "path");
        auto flag = take_optional_bool(call.arguments, call.command, "multiple");
        auto options = take_optional_object(call.arguments, call.command, "options");
        if (!path) call.reply.reject(path.error_message());
        else if (!flag) call.reply.reject(flag.error_message());
        else if (!options) call.reply.reject(options.error_message());
        else call.reply.resolve(*path);
        return true;
    }

private:
    std::string m_name;
};

bool own_commands(command_call& call) {
    if (call.command != "floating_bridge") return false;
    auto action = take_string(call.arguments, call.command, "action");
    if (!action) {
        call.reply.reject(action.error_message());
        return true;
    }
    if (const auto* value = std::get_if<nlohmann::json>(&call.arguments)) {
        call.reply.resolve(describe_value(*value));
        return true;
    }
    call.reply.resolve(nullptr);
    return true;
}

struct harness {
    harness()
        : authority(qm::acl::build_access_authority()),
          channel(invoke_key::from_bytes(std::array<std::uint8_t, invoke_key::byte_count>{1, 2, 3, 4, 5, 6, 7, 8, 9}),
                  *authority, app) {
        for (const char* name : {"dialog", "fs", "window"})
            (void)channel.add_plugin(std::make_unique<argument_plugin>(name));
        channel.set_dispatcher(own_commands);
    }

    std::unique_ptr<qm::acl::access_authority> authority;
    quiet_app app;
    router channel;
};

std::string with_key(std::string_view input, std::string_view key) {
    std::string text;
    text.reserve(input.size());
    for (std::size_t at = 0; at < input.size();) {
        if (input.substr(at, key_marker.size()) == key_marker) {
            text += key;
            at += key_marker.size();
        } else {
            text += input[at++];
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static harness state;
    const std::string text =
        with_key(std::string_view(reinterpret_cast<const char*>(data), size), state.channel.key().page_text());

    const auto decoded = decode_message(text);
    if (decoded && !decoded->fault && !decoded->command) __builtin_trap();

    int answers = 0;
    const bool remote = size > 0 && (data[0] & 1) != 0;
    const auto origin =
        remote ? qm::acl::request_origin::remote("https://example.test/") : qm::acl::request_origin::local();
    state.channel.route({text, origin, "main", "main"}, responder([&answers](answer) { ++answers; }));
    // Every fake command answers at once, so the call must have settled by now, exactly once.
    if (answers != 1) __builtin_trap();
    return 0;
}
