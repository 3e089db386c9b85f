/*
 * Checks the helpers around a tool body: arguments are decoded into a record, ids, names and
 * lengths are validated, and the result becomes JSON text inside an envelope. Failures come back
 * as error values, compared by their message or kind. The helpers are called directly, with
 * RawJson supplying arguments, so no notebook is opened.
 */
#include "mcp/tools/tool_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/raw_json.hpp"

namespace mw::mcp::tools {

// One field for each way a value may be given: note_id is required, alias may be absent or null,
// and recursive may be absent but not null.
struct SampleParams {
  std::string note_id;
  std::optional<std::string> alias;
  bool recursive = true;
};
// The order of the fields here matters, because arguments sent as an array are matched by
// position. With json::defaulted, an absent recursive keeps its initialiser, true.
MW_RECORD(SampleParams, MW_FIELD(note_id), MW_FIELD(alias), MW_FIELD(recursive, json::defaulted));

namespace {

using test::RawJson;

TEST(ValidateId, AcceptsAnySpellingAndAnswersLowerCase) {
  auto id = validate_id("550E8400-E29B-41D4-A716-446655440000", "note_id");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, "550e8400-e29b-41d4-a716-446655440000");
}

TEST(ValidateId, RefusesWithTheFieldAndTheValueAsSent) {
  // The third value is one digit short in its last group and the fourth begins with a space, so
  // the check neither pads nor trims.
  for (const char* bad :
       {"", "not-a-uuid", "550e8400-e29b-41d4-a716-44665544000", " 550e8400-e29b-41d4-a716-446655440000"}) {
    auto id = validate_id(bad, "directory_id");
    ASSERT_FALSE(id.has_value()) << bad;
    EXPECT_EQ(id.error().user_message(),
              std::string("Invalid parameters: directory_id is not a valid UUID: '") + bad + "'");
  }
}

TEST(ValidateName, ChecksSeparatorsThenDotsThenNul) {
  struct Case {
    std::string name;
    const char* error;  // null: accepted
  };
  // Values that break two rules fix the order of the checks: "a/.." reports the separator, and
  // "a..\0" reports the dots. The explicit lengths 4 and 3 keep the NUL in the string, which would
  // otherwise end before it. An empty name passes.
  const Case cases[] = {
      {"", nullptr},
      {"notes.v1.md", nullptr},
      {"a/b", "name must not contain path separators"},
      {"a\\b", "name must not contain path separators"},
      {"a/..", "name must not contain path separators"},
      {"a..b", "name must not contain '..'"},
      {"...", "name must not contain '..'"},
      {std::string("a..\0", 4), "name must not contain '..'"},
      {std::string("a\0b", 3), "name must not contain null bytes"},
  };
  for (const Case& c : cases) {
    auto checked = validate_name(c.name);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.has_value()) << c.name;
    } else {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(checked.error().user_message(), std::string("Invalid parameters: ") + c.error);
    }
  }
}

TEST(ValidateOptionalField, CountsCharactersNotBytes) {
  EXPECT_TRUE(validate_optional_field(std::nullopt, "description", 500).has_value());
  EXPECT_TRUE(validate_optional_field(std::string(500, 'a'), "description", 500).has_value());
  auto over = validate_optional_field(std::string(501, 'a'), "description", 500);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().user_message(), "Invalid parameters: description must be at most 500 characters");
  std::string wide;
  // Each character takes three bytes, so a limit counted in bytes would already refuse the 167th.
  for (int i = 0; i < 500; ++i) wide += "\xe2\x82\xac";  // 1500 bytes, 500 characters
  EXPECT_TRUE(validate_optional_field(wide, "description", 500).has_value());
  wide += "\xe2\x82\xac";
  EXPECT_FALSE(validate_optional_field(wide, "description", 500).has_value());
}

TEST(DecodeArguments, ReadsAnObjectInAnyOrderAndSkipsUnknownKeys) {
  RawJson args(R"({"extra":{"deep":[1,2]},"recursive":false,"note_id":"n","alias":null})");
  auto params = decode_arguments<SampleParams>(args.value());
  ASSERT_TRUE(params.has_value()) << params.error().user_message();
  EXPECT_EQ(params->note_id, "n");
  EXPECT_EQ(params->alias, std::nullopt);
  EXPECT_FALSE(params->recursive);
}

TEST(DecodeArguments, ReadsAnArrayInFieldOrder) {
  // Two values fill note_id and alias; the array ends before recursive, which keeps its default.
  RawJson args(R"(["n","a"])");
  auto params = decode_arguments<SampleParams>(args.value());
  ASSERT_TRUE(params.has_value()) << params.error().user_message();
  EXPECT_EQ(params->note_id, "n");
  EXPECT_EQ(params->alias, "a");
  EXPECT_TRUE(params->recursive);
}

TEST(DecodeArguments, RefusalsAreSerializationErrorsThatNameTheProblem) {
  struct Case {
    const char* text;  // null: absent arguments
    const char* fragment;
  };
  const Case cases[] = {
      {R"({"note_id":"a","note_id":"b"})", "duplicate field `note_id`"},
      {R"({"alias":"a"})", "missing field `note_id`"},
      {R"({"note_id":null})", "invalid type: null, expected a string"},
      {R"({"note_id":"n","recursive":null})", "invalid type: null, expected a boolean"},
      {"null", "expected struct SampleParams"},
      {nullptr, "expected struct SampleParams"},
      {R"("text")", "expected struct SampleParams"},
  };
  for (const Case& c : cases) {
    // Declared outside the if so that the text and tape behind value live until decoding is done.
    // When text is null, value stays default-constructed, which stands for absent arguments.
    std::optional<RawJson> args;
    json::RawValue value;
    if (c.text) {
      args.emplace(c.text);
      value = args->value();
    }
    auto params = decode_arguments<SampleParams>(value);
    ASSERT_FALSE(params.has_value()) << (c.text ? c.text : "absent");
    EXPECT_EQ(params.error().kind(), McpError::Kind::Serialization);
    const std::string message = params.error().user_message();
    EXPECT_TRUE(message.starts_with("Serialization error: ")) << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
  }
}

TEST(Answer, IsPrettyPrintedWithSortedKeysAndNulls) {
  // The keys are given out of order on purpose: nlohmann::json keeps object keys sorted, so alias
  // comes out first.
  const nlohmann::json value = {{"name", "n"}, {"alias", nullptr}, {"tags", nlohmann::json::array()}, {"id", 7}};
  EXPECT_EQ(*answer(value)->text(), "{\n  \"alias\": null,\n  \"id\": 7,\n  \"name\": \"n\",\n  \"tags\": []\n}");
}

TEST(Answer, TextThatIsNotUtf8IsASerializationError) {
  // The byte 0xFF occurs in no UTF-8 text; the refusal arrives as an error of text(), not as a
  // replaced character.
  auto text = answer(nlohmann::json{{"name", "\xff"}})->text();
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind(), McpError::Kind::Serialization);
}

TEST(Envelope, CarriesOneTextItemAndTheErrorFlag) {
  EXPECT_EQ(tool_result_envelope(answer(nlohmann::json::object())).dump(),
            R"({"content":[{"text":"{}","type":"text"}],"isError":false})");
  // The "x" given to not_found does not reach the agent; only the general message does.
  EXPECT_EQ(tool_result_envelope(ToolResult(std::unexpected(McpError::core(Error::not_found("x"))))).dump(),
            R"({"content":[{"text":"Resource not found","type":"text"}],"isError":true})");
}

TEST(Envelope, ItsTextIsByteForByteTheDocumentsCompactForm) {
  std::string controls;
  // Collects the control characters 1 to 31, which JSON requires to be escaped inside strings.
  for (char c = 1; c < 0x20; ++c) controls.push_back(c);
  std::vector<ToolResult> outcomes;
  outcomes.emplace_back(answer(nlohmann::json::object()));
  for (std::string text : {std::string(), std::string("say \"hi\" \\ / \u00e4 \u65e5\u672c \U0001F600"),
                           controls + "\x7f" + "\"quoted\" \\ end", std::string("not UTF-8 \xff" " and cut \xe2\x82")}) {
    outcomes.emplace_back(answer(text));
    outcomes.emplace_back(answer({{"name", text}, {"list", {text, nullptr, 1}}}));
  }
  outcomes.emplace_back(std::unexpected(McpError::core(Error::not_found("x"))));
  outcomes.emplace_back(std::unexpected(McpError::invalid_params("bad \xc0\xaf value \"q\"\n")));
  for (const ToolResult& outcome : outcomes) {
    // The last outcome has bytes that are not UTF-8 in its error message. The strict default of
    // dump would throw on them, so the comparison uses the replace handler, and the direct writer
    // must substitute the same characters.
    EXPECT_EQ(tool_result_envelope_text(outcome),
              tool_result_envelope(outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace mw::mcp::tools
