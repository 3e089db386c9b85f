// The pretty writer: the text nlohmann's dump(2) gives for the same values,
// and that text escaped once more as the inside of a JSON string.

#include "core/data/json/pretty_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace mw::json {
namespace {

void write_value(PrettyWriter& out, const nlohmann::json& value) {
  if (value.is_object()) {
    out.begin_object();
    for (const auto& [key, member] : value.items()) {
      const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      });
      if (plain) {
        out.plain_key(key);
      } else {
        out.key(key);
      }
      write_value(out, member);
    }
    out.end_object();
  } else if (value.is_array()) {
    out.begin_array();
    for (const nlohmann::json& element : value) write_value(out, element);
    out.end_array();
  } else if (value.is_string()) {
    out.string(value.get_ref<const std::string&>());
  } else if (value.is_null()) {
    out.null();
  } else if (value.is_boolean()) {
    out.boolean(value.get<bool>());
  } else if (value.is_number_unsigned()) {
    out.unsigned_integer(value.get<std::uint64_t>());
  } else {
    out.integer(value.get<std::int64_t>());
  }
}

std::string written(const nlohmann::json& value, PrettyWriter::Form form, bool* well_formed = nullptr) {
  std::string out;
  PrettyWriter writer(out, form);
  write_value(writer, value);
  if (well_formed) *well_formed = writer.well_formed();
  return out;
}

std::string all_ascii() {
  std::string text;
  for (int c = 0; c < 0x80; ++c) text.push_back(static_cast<char>(c));
  return text;
}

// Each byte that needs care at every place of texts of every length up to
// past two vectors, alone and again as the last byte, so that no escape is
// missed wherever a text's run of plain bytes ends (runs are skipped many
// bytes at a time, the last ones as the block that ends the text).
nlohmann::json bytes_at_every_place() {
  nlohmann::json texts = nlohmann::json::array();
  for (const std::string special : {"\"", "\\", "\n", "\x01", "\x1f", " ", "\x7f", "\xc3\xa4", "\xf0\x9f\x98\x80"}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        const std::string text = std::string(at, 'a') + special + std::string(length - 1 - at, 'b');
        texts.push_back(text);
        if (at + 1 < length) texts.push_back(text + special);
      }
    }
  }
  return texts;
}

// Deeper than the indentation written in one copy, with plain keys of
// every length around what is written in one copy.
nlohmann::json deep_document() {
  nlohmann::json inner = {{"end", {1, 2}}};
  for (std::size_t level = 0; level < 40; ++level) {
    inner = {{std::string(level + 40, 'k'), inner}, {"n" + std::to_string(level), level}};
  }
  return nlohmann::json::array({inner, {inner}});
}

std::vector<nlohmann::json> documents() {
  std::string large;
  for (int i = 0; i < 20'000; ++i) large += "line \"" + std::to_string(i) + "\"\t\\ \xc3\xa4\n";
  return {
      nlohmann::json::object(),
      nlohmann::json::array(),
      "",
      nullptr,
      true,
      -9223372036854775807LL - 1,
      18446744073709551615ULL,
      {{"empty object", nlohmann::json::object()}, {"empty array", nlohmann::json::array()}, {"", ""}},
      {{"plain_key_1", {{"directory_id", "x"}, {"is_pinned", false}}}, {"a", {1, {2, {3, nlohmann::json::object()}}, nlohmann::json::array({nlohmann::json::array()})}},
       {"b", {{"c", {{"d", nullptr}}}}}},
      {{"every ASCII byte", all_ascii()}, {all_ascii(), "as a key"}},
      {{"name", "日本語 Ελληνικά 😀 e\xcc\x81 \xef\xbf\xbd"}, {"quote", "say \"hi\" \\ / done"}},
      nlohmann::json::array({large, {{"large", large}}}),
      bytes_at_every_place(),
      deep_document(),
  };
}

TEST(PrettyWriter, WritesWhatTheDocumentsPrettyTextIs) {
  for (const nlohmann::json& value : documents()) {
    bool well_formed = false;
    EXPECT_EQ(written(value, PrettyWriter::Form::Plain, &well_formed), value.dump(2));
    EXPECT_TRUE(well_formed);
  }
}

TEST(PrettyWriter, EmbeddedIsThePrettyTextEscapedAsAString) {
  for (const nlohmann::json& value : documents()) {
    bool well_formed = false;
    const std::string embedded = written(value, PrettyWriter::Form::Embedded, &well_formed);
    EXPECT_EQ("\"" + embedded + "\"", nlohmann::json(value.dump(2)).dump());
    EXPECT_TRUE(well_formed);
  }
}

TEST(PrettyWriter, TextThatIsNotUtf8IsReplacedAndReported) {
  for (const char* bad : {"\xff", "cut \xe2\x82", "twelve bytes \xff then", "0123456789abcdef\x80", "\xed\xa0\x80 surrogate", "over \xc0\xaf", "\xf4\x90\x80\x80"}) {
    for (const auto form : {PrettyWriter::Form::Plain, PrettyWriter::Form::Embedded}) {
      bool well_formed = true;
      const std::string out = written({{"name", std::string("a ") + bad + " b"}}, form, &well_formed);
      EXPECT_FALSE(well_formed) << bad;
      EXPECT_NE(out.find("\xef\xbf\xbd"), std::string::npos) << out;
    }
    bool well_formed = true;
    (void)written({{std::string(bad), 1}}, PrettyWriter::Form::Embedded, &well_formed);
    EXPECT_FALSE(well_formed) << "in a key: " << bad;
  }
}

}  // namespace
}  // namespace mw::json
