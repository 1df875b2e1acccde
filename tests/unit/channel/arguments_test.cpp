/*
 * Tests the argument helpers of the channel layer. describe_value must render each JSON kind in
 * the wording used by the error messages. The take_* functions read one named member from a call
 * payload and return either the value or a message of the form invalid args `key` for command
 * `name`: reason. A missing key, a non-object payload, a wrong type and a byte payload each give
 * their own reason. The optional forms treat a missing or null member as absent, but still refuse
 * a wrong type.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "shell/channel/arguments.hpp"

namespace qm::channel {
namespace {

using nlohmann::json;

TEST(describe_value, names_each_kind_as_the_json_reader_does) {
    struct description_case {
        json value;
        std::string text;
    };
    const description_case cases[] = {
        {5, "integer `5`"},
        {-3, "integer `-3`"},
        {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
        {1.5, "floating point `1.5`"},
        {json::parse("2.0"), "floating point `2.0`"},
        {json::parse("1e2"), "floating point `100.0`"},
        {json::parse("-0.0"), "floating point `-0.0`"},
        {json::parse("1e-7"), "floating point `0.0000001`"},
        {json::parse("1.25e21"), "floating point `1250000000000000000000.0`"},
        {true, "boolean `true`"},
        {false, "boolean `false`"},
        {nullptr, "null"},
        {"x", "string \"x\""},
        {"a\"b\\c\n\t\r", R"(string "a\"b\\c\n\t\r")"},
        {std::string("\x01\x7f\0", 3), R"(string "\u{1}\u{7f}\0")"},
        {"墨岚笺/", "string \"墨岚笺/\""},
        {json::array({1}), "sequence"},
        {json::object({{"a", 1}}), "map"},
    };
    // The dumped JSON identifies the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(describe_value(c.value), c.text) << c.value.dump();
}

TEST(take_argument, reports_each_failure_with_the_full_argument_error) {
    struct failure_case {
        payload arguments;
        std::string error;
    };
    // Key lookup is case sensitive, so Path does not match path, and an array payload has no
    // members; both therefore read as a missing key. A present key of the wrong type names its
    // value through describe_value. A byte payload cannot hold named values at all.
    const failure_case cases[] = {
        {json::object(), "invalid args `path` for command `read_text_file`: "
                         "command read_text_file missing required key path"},
        {json({{"Path", "x"}}), "invalid args `path` for command `read_text_file`: "
                                "command read_text_file missing required key path"},
        {json::array({"x"}), "invalid args `path` for command `read_text_file`: "
                             "command read_text_file missing required key path"},
        {json({{"path", 5}}), "invalid args `path` for command `read_text_file`: "
                              "invalid type: integer `5`, expected a string"},
        {json({{"path", nullptr}}), "invalid args `path` for command `read_text_file`: "
                                    "invalid type: null, expected a string"},
        {byte_payload{1, 2, 3}, "invalid args `path` for command `read_text_file`: "
                                "command read_text_file expected a value for key path but the IPC call used a "
                                "bytes payload"},
    };
    for (const auto& c : cases) {
        // take_string stands in for every kind here; the next test shows that bool and object
        // reads use the same message shape.
        const auto taken = take_string(c.arguments, "read_text_file", "path");
        ASSERT_FALSE(taken.ok());
        EXPECT_EQ(taken.error_message(), c.error);
    }
}

TEST(take_argument, each_kind_takes_its_own_values_and_names_itself_in_errors) {
    // One payload holds a member of each kind. Each take_* reads its own member, and when pointed
    // at a member of another kind it names its expected kind (boolean, map) in the message.
    const payload arguments = json({{"text", "a"}, {"flag", true}, {"options", {{"x", 1}}}});
    EXPECT_EQ(*take_string(arguments, "c", "text"), "a");
    EXPECT_EQ(*take_bool(arguments, "c", "flag"), true);
    EXPECT_EQ(*take_object(arguments, "c", "options"), json({{"x", 1}}));

    EXPECT_EQ(take_bool(arguments, "c", "text").error_message(),
              "invalid args `text` for command `c`: invalid type: string \"a\", expected a boolean");
    EXPECT_EQ(take_object(arguments, "c", "flag").error_message(),
              "invalid args `flag` for command `c`: invalid type: boolean `true`, expected a map");
}

TEST(take_optional_argument, missing_or_null_is_absent_but_a_wrong_type_is_still_an_error) {
    // defaultPath is missing and title is null; both give ok with nullopt, while multiple holds an
    // integer and so still fails.
    const payload arguments = json({{"title", nullptr}, {"multiple", 1}});
    const auto missing = take_optional_string(arguments, "open", "defaultPath");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(*missing, std::nullopt);

    const auto null_value = take_optional_string(arguments, "open", "title");
    ASSERT_TRUE(null_value.ok());
    EXPECT_EQ(*null_value, std::nullopt);

    EXPECT_EQ(take_optional_bool(arguments, "open", "multiple").error_message(),
              "invalid args `multiple` for command `open`: invalid type: integer `1`, expected a boolean");
    // A byte payload is refused even by the optional form rather than treated as absent.
    EXPECT_FALSE(take_optional_object(byte_payload{}, "open", "filters").ok());
}

} // namespace
} // namespace qm::channel
