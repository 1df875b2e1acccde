/*
 * Builds the file-system plugin's manifest in a fixed order. It adds per-command permissions for
 * every command, then two allows given wider command lists, then named command groups and three
 * permissions with no commands. Next come, for each directory word and for "app", three scope
 * permissions carrying "$WORD" path entries and six sets that pair a command group with one scope.
 * A deny-default set and the default set come last.
 */
#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include "shell/acl/manifests.hpp"
#include "shell/acl/permission_rules.hpp"

namespace qm::acl {
namespace {

constexpr std::string_view fs_commands[] = {
    "copy_file",
    "create",
    "exists",
    "fstat",
    "ftruncate",
    "lstat",
    "mkdir",
    "open",
    "read",
    "read_dir",
    "read_file",
    "read_text_file",
    "read_text_file_lines",
    "read_text_file_lines_next",
    "remove",
    "rename",
    "seek",
    "size",
    "start_accessing_security_scoped_resource",
    "stat",
    "stop_accessing_security_scoped_resource",
    "truncate",
    "unwatch",
    "watch",
    "write",
    "write_file",
    "write_text_file",
};

// Two allow permissions take the commands their operation needs besides their own; their deny
// twins still deny only the one command.
constexpr std::string_view read_lines_commands[] = {"read_text_file_lines", "read_text_file_lines_next"};
// Allowing write_file also allows open and write.
constexpr std::string_view write_file_commands[] = {"write_file", "open", "write"};

struct widened_allow {
    std::string_view command;
    std::span<const std::string_view> allowed;
};

// These are added after add_per_command_permissions has already run for the same commands, so each
// of these allow identifiers is given a second time, with the longer list.
constexpr widened_allow widened_allows[] = {
    {"read_text_file_lines", read_lines_commands},
    {"write_file", write_file_commands},
};

// "scope-app-index" and "scope-app-recursive" stand among the commands on purpose: they are the
// names of scope permissions, listed as if they were commands.
constexpr std::string_view create_app_dirs[] = {"mkdir", "scope-app-index"};
constexpr std::string_view read_all[] = {
    "read_dir",
    "read_file",
    "read",
    "open",
    "read_text_file",
    "read_text_file_lines",
    "read_text_file_lines_next",
    "seek",
    "stat",
    "lstat",
    "fstat",
    "exists",
    "watch",
    "unwatch",
};
constexpr std::string_view read_app_dirs[] = {
    "read_dir", "read_file",           "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "exists",   "scope-app-recursive",
};
constexpr std::string_view read_dirs[] = {"read_dir", "stat", "lstat", "fstat", "exists"};
constexpr std::string_view read_files[] = {
    "read_file", "read",  "open",  "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
    "stat",      "lstat", "fstat", "exists",
};
// read-meta is read-dirs plus size, and it is the only group holding size.
constexpr std::string_view read_meta[] = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};
constexpr std::string_view write_all[] = {
    "mkdir",    "create",    "copy_file", "remove",     "rename",
    "truncate", "ftruncate", "write",     "write_file", "write_text_file",
};
// write-files is write-all without mkdir.
constexpr std::string_view write_files[] = {
    "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file",
};

struct command_group {
    std::string_view identifier;
    std::span<const std::string_view> commands;
};

// Each group becomes one allow permission under its identifier, holding its list exactly as
// written here.
constexpr command_group command_groups[] = {
    {"create-app-specific-dirs", create_app_dirs},
    {"read-all", read_all},
    {"read-app-specific-dirs-recursive", read_app_dirs},
    {"read-dirs", read_dirs},
    {"read-files", read_files},
    {"read-meta", read_meta},
    {"write-all", write_all},
    {"write-files", write_files},
};

// Each name becomes an allow permission over an empty command list. deny-default collects the
// first two.
constexpr std::string_view empty_permissions[] = {"deny-webview-data-linux", "deny-webview-data-windows", "scope"};

// Twenty-four words, each given three scope permissions and six directory sets that cover that
// word's directory alone.
constexpr std::string_view directory_words[] = {
    "appcache", "appconfig", "appdata",  "applocaldata", "applog",  "audio", "cache",    "config",
    "data",     "desktop",   "document", "download",     "exe",     "font",  "home",     "localdata",
    "log",      "picture",   "public",   "resource",     "runtime", "temp",  "template", "video",
};

// "app" stands for these application directories, in this order.
constexpr std::string_view app_word = "app";
constexpr std::string_view app_directories[] = {"appconfig", "appdata", "applocaldata", "appcache", "applog"};

// The three scope permissions of a word: the folder itself plus what lies below it.
struct scope_kind {
    std::string_view suffix;
    std::span<const std::string_view> path_tails;
};

constexpr std::string_view tails_direct[] = {"", "/*"};
constexpr std::string_view tails_index[] = {""};
constexpr std::string_view tails_recursive[] = {"", "/**"};

constexpr scope_kind scope_kinds[] = {
    {"", tails_direct},
    {"-index", tails_index},
    {"-recursive", tails_recursive},
};

// The six directory sets of a word: a command group with one scope permission of the word.
struct directory_set_kind {
    std::string_view suffix;
    std::string_view command_group;
    std::string_view scope_suffix;
};

// For "desktop", allow-desktop-meta holds read-meta and scope-desktop-index.
// allow-desktop-write-recursive holds write-all and scope-desktop-recursive.
constexpr directory_set_kind directory_set_kinds[] = {
    {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
    {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
    {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"},
};

constexpr std::string_view deny_default_members[] = {"deny-webview-data-linux", "deny-webview-data-windows"};
constexpr std::string_view fs_defaults[] = {
    "create-app-specific-dirs",
    "read-app-specific-dirs-recursive",
    "deny-default",
};

// "appdata" becomes "$APPDATA". The cast to unsigned char keeps negative char values out of
// toupper.
std::string path_variable(std::string_view word) {
    std::string variable = "$";
    for (char c : word) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return variable;
}

// Appends one entry per tail, each with a single "path" field holding the variable followed by the
// tail.
void append_scope_entries(std::vector<scope_entry>& entries, std::string_view word, const scope_kind& kind) {
    const std::string variable = path_variable(word);
    for (std::string_view tail : kind.path_tails) entries.push_back({{"path", variable + std::string{tail}}});
}

// The identifier joins the word and the kind's suffix, as in "scope-app-recursive". The entries
// follow the directories' order, with each directory's tails kept together.
permission scope_permission(std::string_view word, const scope_kind& kind,
                            std::span<const std::string_view> directories) {
    permission entry;
    entry.identifier = "scope-" + std::string{word} + std::string{kind.suffix};
    std::vector<scope_entry> entries;
    for (std::string_view directory : directories) append_scope_entries(entries, directory, kind);
    entry.scope_allow = std::move(entries);
    return entry;
}

// The three scope permissions are added before the six sets that name them. The set members are
// plain strings, not checked against anything here.
void add_word(permission_manifest& manifest, std::string_view word, std::span<const std::string_view> directories) {
    for (const scope_kind& kind : scope_kinds) add_permission(manifest, scope_permission(word, kind, directories));
    const std::string w{word};
    for (const directory_set_kind& kind : directory_set_kinds) {
        std::vector<std::string> members{std::string{kind.command_group},
                                         "scope-" + w + std::string{kind.scope_suffix}};
        add_permission_set(manifest, {"allow-" + w + std::string{kind.suffix}, "", std::move(members)});
    }
}

} // namespace

permission_manifest build_fs_manifest() {
    permission_manifest manifest;
    for (std::string_view command : fs_commands) add_per_command_permissions(manifest, command);
    for (const widened_allow& widened : widened_allows)
        add_permission(manifest, allowing(per_command_identifier("allow", widened.command), widened.allowed));
    for (const command_group& group : command_groups)
        add_permission(manifest, allowing(std::string{group.identifier}, group.commands));
    for (std::string_view name : empty_permissions) add_permission(manifest, allowing(std::string{name}, {}));

    // The one-element array lives only for this loop pass. That is enough, because add_word copies
    // each directory into strings before returning.
    for (std::string_view word : directory_words) {
        const std::string_view itself[] = {word};
        add_word(manifest, word, itself);
    }
    // "app" is added after the twenty-four single words, with its five directories.
    add_word(manifest, app_word, app_directories);

    add_permission_set(manifest, {"deny-default", "", to_strings(deny_default_members)});
    // The default set is assigned directly. Its third member is the deny-default set added just
    // above.
    manifest.default_set = permission_set{"default", "", to_strings(fs_defaults)};
    return manifest;
}

} // namespace qm::acl
