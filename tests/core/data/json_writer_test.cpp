// The streaming compact writer: the escaping of texts, and the same text as
// the document writer for every record.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "core/data/records.hpp"
#include "core/security/secret_buffer.hpp"
#include "tests/support/sample_values.hpp"

namespace mw::json {
namespace {

std::string written(std::string_view text) {
  std::string out;
  write_string(out, text);
  return out;
}

// What the document writer makes of the same text.
std::string document_form(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"quote \" and backslash \\", R"("quote \" and backslash \\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x1f", R"("\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(written(text), expected) << text;
    EXPECT_EQ(written(text), document_form(text)) << text;
  }
}

TEST(JsonWriter, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
  const std::string fffd = "\xef\xbf\xbd";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\xff!", "a" + fffd + "!"},
      {"\x80\x80", fffd + fffd},                        // lone continuation bytes
      {"\xc0\xaf", fffd + fffd},                        // over-long form of "/"
      {"\xe2\x82", fffd},                               // cut short at the end
      {"\xe2\x82!", fffd + "!"},                        // cut short before another character
      {"\xed\xa0\x80", fffd + fffd + fffd},             // an encoded surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"\xf0\x9f\x98", fffd},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(written(text), '"' + expected + '"');
    EXPECT_EQ(written(text), document_form(text));
  }
}

TEST(JsonWriter, AgreesWithTheDocumentWriterOnAnyBytes) {
  // Bytes at the edges of the UTF-8 classes, in every combination of three,
  // then longer random strings of them.
  const std::string alphabet = std::string("a\"\\\x01\x1f\x7f", 6) + std::string("\0", 1) +
                               "\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xed\xef\xf0\xf1\xf4\xf5\xff";
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        const std::string text{a, b, c};
        ASSERT_EQ(written(text), document_form(text));
      }
    }
  }
  std::mt19937 random(28);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += alphabet[pick(random)];
    ASSERT_EQ(written(text), document_form(text));
  }
}

TEST(JsonWriter, TextsOfManyBlocksAreWrittenAsTheDocumentWriterDoes) {
  // A long text is escaped a block of 4 KiB at a time: each sequence, escape
  // and ill-formed byte at each place around the blocks' edges.
  const std::vector<std::string> specials = {"\"",         "\x01",         "\n",          "\xc3\xa4",
                                             "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff",         "\xe2\x82",
                                             "\xed\xa0\x80"};
  for (const std::size_t edge : {std::size_t{4096}, std::size_t{8192}}) {
    for (const std::string& special : specials) {
      for (std::size_t at = edge - 4; at <= edge + 1; ++at) {
        const std::string text = std::string(at, 'a') + special + std::string(edge / 2, 'b') + special + "\t";
        const std::string out = written(text);
        ASSERT_EQ(out, document_form(text)) << "at " << at;
        SecretBuffer secret;
        write_string(secret, text);
        ASSERT_EQ(secret.view(), out) << "at " << at;
      }
    }
  }
  // Nothing but escapes: the most a block can grow to.
  const std::string controls(10'000, '\x01');
  EXPECT_EQ(written(controls), document_form(controls));
}

template <class... T>
struct Records {};

using EveryRecord =
    Records<GitHubConflictMetadata, ConflictInfo, UpdateResult::Success, DeviceData, NoteMapping, Note, Directory,
            AppRelease, DeviceVersion, SyncDelta, TagData, WorkspaceData, NoteTagAssignment, NoteWorkspaceAssignment,
            TeamData, TeamMember, TeamInvitation, SharedWorkspaceData, TeamWithMembers, InvitationAcceptResult,
            UserSettings, UserSettingsRecord, NoteVersion, NoteVersionInfo, VersionDiff>;

template <class... T>
void expect_same_text(Records<T...>, bool present) {
  (
      [&] {
        for (std::size_t seed = 0; seed < 3; ++seed) {
          const T value = test::sample_value<T>(seed, present);
          EXPECT_EQ(to_compact(value), to_string(value)) << RecordInfo<T>::desc.name << " seed " << seed;
        }
      }(),
      ...);
}

TEST(JsonWriter, WritesEveryRecordAsTheDocumentWriterDoes) {
  expect_same_text(EveryRecord{}, true);
  expect_same_text(EveryRecord{}, false);
}

TEST(JsonWriter, AppendsToWhatIsThere) {
  std::string out = "[";
  write_compact(out, std::vector<std::int64_t>{INT64_MIN, INT64_MAX});
  write_compact(out, std::optional<std::uint16_t>{});
  EXPECT_EQ(out, "[[-9223372036854775808,9223372036854775807]null");
}

}  // namespace
}  // namespace mw::json
