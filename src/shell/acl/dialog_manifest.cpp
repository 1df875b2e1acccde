/*
 * Builds the dialog service's manifest: an allow and a deny permission for each of five dialog
 * kinds, and a default set that lists three of the allows.
 */
#include <string_view>

#include "shell/acl/manifests.hpp"
#include "shell/acl/permission_rules.hpp"

namespace qm::acl {
namespace {

// Ask and confirm boxes are message boxes to the dialog service, so their permissions name `message`.
struct dialog_kind {
    std::string_view name;
    std::string_view command;
};

constexpr dialog_kind dialog_kinds[] = {
    {"ask", "message"}, {"confirm", "message"}, {"message", "message"}, {"open", "open"}, {"save", "save"},
};

constexpr std::string_view dialog_defaults[] = {"message", "save", "open"};

} // namespace

permission_manifest build_dialog_manifest() {
    permission_manifest manifest;
    for (const dialog_kind& kind : dialog_kinds) {
        // The one-element array gives allowing and denying a span that names the command. For
        // "ask", both permissions are named after ask but cover the message command.
        const std::string_view command[] = {kind.command};
        add_permission(manifest, allowing(per_command_identifier("allow", kind.name), command));
        add_permission(manifest, denying(per_command_identifier("deny", kind.name), command));
    }
    permission_set defaults{"default", "", {}};
    // Only the allows of message, save and open are listed. The message allow already covers the
    // command that ask and confirm use.
    for (std::string_view name : dialog_defaults) defaults.members.push_back(per_command_identifier("allow", name));
    manifest.default_set = std::move(defaults);
    return manifest;
}

} // namespace qm::acl
