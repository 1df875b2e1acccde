/*
 * Parses capability grants from JSON and checks them three ways: the compiled-in grant, a minimal
 * grant that relies on defaults, and a table of malformed texts. Each malformed text must be
 * refused with its exact message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded/files.hpp"
#include "shell/acl/capability_grant.hpp"

namespace qm::acl {
namespace {

TEST(capability_grant, compiled_in_grant_names_the_main_window_and_five_permissions) {
    // The compiled-in grant allows only window "main", local pages only, with five permissions
    // kept in their stored order.
    const auto grant = parse_capability_grant(embedded::capability_grant_json);
    ASSERT_TRUE(grant) << grant.error_message();
    EXPECT_EQ(grant->identifier, "default");
    EXPECT_EQ(grant->windows, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(grant->webviews.empty());
    EXPECT_TRUE(grant->local);
    EXPECT_TRUE(grant->remote.empty());
    EXPECT_EQ(grant->permissions,
              (std::vector<std::string>{"core:default", "dialog:default", "fs:default", "fs:allow-read-text-file",
                                        "core:window:allow-set-always-on-top"}));
}

TEST(capability_grant, optional_members_take_their_defaults) {
    // Only identifier, windows and permissions are required; local defaults to true, and the lists
    // and the description default to empty.
    const auto grant = parse_capability_grant(R"({"identifier": "x", "windows": [], "permissions": []})");
    ASSERT_TRUE(grant) << grant.error_message();
    EXPECT_TRUE(grant->local);
    EXPECT_TRUE(grant->remote.empty());
    EXPECT_TRUE(grant->webviews.empty());
    EXPECT_EQ(grant->description, "");
}

TEST(capability_grant, malformed_capabilities_are_refused) {
    // Each case breaks exactly one rule: bad JSON, a non-object, a missing or mistyped member, or
    // an unknown member name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "invalid capability: not valid JSON"},
        {"[]", "invalid capability: not a JSON object"},
        {R"({"windows": ["main"], "permissions": []})", "invalid capability: missing `identifier`"},
        {R"({"identifier": "x", "permissions": []})", "invalid capability: missing `windows`"},
        {R"({"identifier": "x", "windows": ["main"]})", "invalid capability: missing `permissions`"},
        {R"({"identifier": "x", "windows": "main", "permissions": []})",
         "invalid capability: `windows` must be a list of strings"},
        {R"({"identifier": "x", "windows": ["main"], "permissions": [1]})",
         "invalid capability: `permissions` must be a list of strings"},
        {R"({"identifier": "x", "windows": ["main"], "permissions": [], "local": "yes"})",
         "invalid capability: `local` must be a boolean"},
        {R"({"identifier": 7, "windows": ["main"], "permissions": []})",
         "invalid capability: `identifier` must be a string"},
        // A misspelt member would otherwise drop a restriction without notice.
        {R"({"identifier": "x", "windows": ["main"], "permissions": [], "remotes": []})",
         "invalid capability: unknown member `remotes`"},
    };
    // ASSERT_FALSE stops this test at the first text that parses, and streams the offending text
    // with the failure.
    for (const auto& [text, error] : cases) {
        const auto grant = parse_capability_grant(text);
        ASSERT_FALSE(grant) << text;
        EXPECT_EQ(grant.error_message(), error);
    }
}

} // namespace
} // namespace qm::acl
