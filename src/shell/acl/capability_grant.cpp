/*
 * Parses a capability from JSON text without exceptions. Text that does not parse, a value that is
 * not an object, an unknown member or a wrongly typed member each yields an error beginning
 * "invalid capability:". The two helpers return whether their member was present, so the caller
 * decides which members are required. A type mismatch comes back as an error instead.
 */
#include "shell/acl/capability_grant.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qm::acl {
namespace {

using json = nlohmann::json;

// Every top-level member has to appear in this list. Adding a field to capability_grant without
// listing it here makes every document that carries the field fail as an unknown member.
constexpr std::string_view known_members[] = {
    "identifier", "description", "windows", "webviews", "local", "remote", "permissions",
};

qm::error invalid(std::string_view reason) {
    return qm::error{"invalid capability: " + std::string{reason}};
}

qm::error wrong_type(std::string_view member, std::string_view expected) {
    return invalid("`" + std::string{member} + "` must be " + std::string{expected});
}

// Reads `member` into `out` when present; a missing member leaves `out` as it is.
qm::result<bool> read_text(const json& document, std::string_view member, std::string& out) {
    const auto found = document.find(member);
    if (found == document.end()) return false;
    if (!found->is_string()) return wrong_type(member, "a string");
    out = found->get<std::string>();
    return true;
}

qm::result<bool> read_list(const json& document, std::string_view member, std::vector<std::string>& out) {
    const auto found = document.find(member);
    if (found == document.end()) return false;
    if (!found->is_array()) return wrong_type(member, "a list of strings");
    // Clearing first means the list holds exactly the document's items. An empty array still
    // counts as present, so "windows": [] passes the required check with an empty list.
    out.clear();
    for (const json& item : *found) {
        // A single non-string item fails the whole member, and the partly filled list is discarded
        // along with the grant.
        if (!item.is_string()) return wrong_type(member, "a list of strings");
        out.push_back(item.get<std::string>());
    }
    return true;
}

} // namespace

qm::result<capability_grant> parse_capability_grant(std::string_view json_text) {
    // Passing false turns off exceptions, so bad text gives a discarded value instead of throwing.
    const json document = json::parse(json_text, nullptr, false);
    if (document.is_discarded()) return invalid("not valid JSON");
    if (!document.is_object()) return invalid("not a JSON object");
    // Unknown members are checked before any member is read. A misspelt member is therefore
    // reported even when a required member is also missing.
    for (const auto& item : document.items())
        if (std::find(std::begin(known_members), std::end(known_members), item.key()) == std::end(known_members))
            return invalid("unknown member `" + item.key() + "`");

    capability_grant grant;
    const auto identifier = read_text(document, "identifier", grant.identifier);
    // A present but non-string identifier reports its type error, not "missing".
    if (!identifier) return qm::error{identifier.error_message()};
    if (!*identifier) return invalid("missing `identifier`");
    if (const auto description = read_text(document, "description", grant.description); !description)
        return qm::error{description.error_message()};

    const auto windows = read_list(document, "windows", grant.windows);
    if (!windows) return qm::error{windows.error_message()};
    if (!*windows) return invalid("missing `windows`");
    if (const auto webviews = read_list(document, "webviews", grant.webviews); !webviews)
        return qm::error{webviews.error_message()};

    // When "local" is absent, the struct's default of true stands.
    if (const auto local = document.find("local"); local != document.end()) {
        if (!local->is_boolean()) return wrong_type("local", "a boolean");
        grant.local = local->get<bool>();
    }
    if (const auto remote = read_list(document, "remote", grant.remote); !remote)
        return qm::error{remote.error_message()};

    const auto permissions = read_list(document, "permissions", grant.permissions);
    if (!permissions) return qm::error{permissions.error_message()};
    if (!*permissions) return invalid("missing `permissions`");
    return grant;
}

} // namespace qm::acl
