/*
 * Checks the JSON options of the dialog's open command and turns them into an open_options value.
 * Scalar members go through read_member and each filter through read_filter. The first mismatch
 * becomes an argument error for `options` of `open`, naming the wrong value and the expected kind.
 * Absent or null members keep their defaults.
 */
#include "shell/services/dialog_options.hpp"

#include "shell/channel/arguments.hpp"

namespace qm::services {
namespace {

using nlohmann::json;

qm::error bad_options(std::string_view reason) {
    return channel::argument_error("options", "open", reason);
}

qm::error wrong_type(const json& value, std::string_view expected) {
    return bad_options("invalid type: " + channel::describe_value(value) + ", expected " + std::string(expected));
}

qm::error missing_field(std::string_view field) {
    return bad_options("missing field `" + std::string(field) + "`");
}

// The member's value, or nullptr when it is absent or null.
const json* member(const json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Reads an optional member of one kind into `out`; the error names the member's wrong value.
template <typename T>
std::optional<qm::error> read_member(const json& object, std::string_view key, const channel::argument_kind& kind,
                                     std::optional<T>& out) {
    const json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    // The kind is checked before get<T>, so the conversion only ever sees a value that the kind
    // accepts.
    if (!kind.accepts(*value)) return wrong_type(*value, kind.expected);
    out = value->get<T>();
    return std::nullopt;
}

// The checks run in a fixed order: object, then name, then extensions, then each extension. The
// first problem is the one reported, so a missing name wins over a bad extension.
qm::result<file_filter> read_filter(const json& value) {
    if (!value.is_object()) return wrong_type(value, "a map");
    const json* name = member(value, "name");
    if (name == nullptr) return missing_field("name");
    if (!name->is_string()) return wrong_type(*name, "a string");
    const json* extensions = member(value, "extensions");
    if (extensions == nullptr) return missing_field("extensions");
    if (!extensions->is_array()) return wrong_type(*extensions, "a sequence");
    file_filter filter{name->get<std::string>(), {}};
    for (const json& extension : *extensions) {
        if (!extension.is_string()) return wrong_type(extension, "a string");
        filter.extensions.push_back(extension.get<std::string>());
    }
    return filter;
}

} // namespace

qm::result<open_options> read_open_options(const json& options) {
    open_options read;
    std::optional<bool> multiple;
    std::optional<bool> directory;
    std::optional<std::string> default_path;
    // All four reads run while the list is built, before any result is inspected. The loop then
    // returns the first failure in list order, so a bad multiple is reported ahead of a bad title.
    for (auto failure : {read_member(options, "multiple", channel::bool_argument, multiple),
                         read_member(options, "directory", channel::bool_argument, directory),
                         read_member(options, "title", channel::string_argument, read.title),
                         read_member(options, "defaultPath", channel::string_argument, default_path)}) {
        if (failure) return *std::move(failure);
    }
    read.multiple = multiple.value_or(false);
    read.directory = directory.value_or(false);
    if (default_path) read.default_path = std::filesystem::path(*default_path);
    if (const json* filters = member(options, "filters")) {
        if (!filters->is_array()) return wrong_type(*filters, "a sequence");
        for (const json& value : *filters) {
            auto filter = read_filter(value);
            // The filter's error already holds the full argument text, so only its message is
            // carried over.
            if (!filter) return qm::error{filter.error_message()};
            read.filters.push_back(std::move(*filter));
        }
    }
    return read;
}

} // namespace qm::services
