// The readers of the realtime rows the application hands over and of the
// cloud's answers: one table of texts, each read whole, with what it gives
// (its compact JSON, every field in declaration order) or the fault its
// error names.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/json.hpp"
#include "core/ffi/payloads.hpp"

namespace mw::test {
namespace {

// "ok <compact JSON>" or "error <message>".
template <class T>
std::string outcome(const json::ReadResult<T>& read) {
  if (!read) return "error " + read.error().to_string();
  // A read that succeeds but holds nothing still gives "ok null", so "no release" can't be
  // mistaken for a text that failed to parse.
  return "ok " + json::to_string(*read);
}

using Reader = std::function<std::string(std::string_view)>;

// The parser is a template argument, so the lambda below captures nothing. Each parser gives its
// own row type; outcome() turns them all into text, which lets readers of different rows share one
// signature and stand in one table.
template <auto parse>
Reader reader() {
  return [](std::string_view text) { return outcome(parse(text)); };
}

// One text with the reader it goes to and what is wanted back. `want` is compared whole when it
// starts with "ok ", and is otherwise searched for inside the error.
struct Case {
  const char* what;
  Reader read;
  std::string text;
  // The whole "ok ..." answer, or a piece of the "error ..." one.
  std::string want;
};

// What a note row gives when just its id is known. The table uses it twice, for a lone id and for
// an is_pinned of null, since both must read the same. Of the flags, is_encrypted falls back to
// false and sync to true, while is_pinned has no default and stays null. The order must follow the
// row's declaration, because an "ok" answer is compared character by character.
constexpr std::string_view note_with_only_id =
    R"({"id":"n","name":null,"alias":null,"directory_id":null,"version_number":null,"content":null,)"
    R"("is_encrypted":false,"last_device_id":null,"is_pinned":null,"sync":true,"deleted_at":null})";

// Covers each reader with at least one text. The readers are strict about types (3.0 and "3" are
// no integers), about a required key that is missing or given twice, and about anything but white
// space after the value. They are lenient about keys they don't know, whose values may be nested
// to any depth the JSON allows.
TEST(FfiPayloadReaders, ReadStrictlyWhatTheRowsAndAnswersHold) {
  // The note and tag readers get names because several cases use them; the others are made where
  // they are used.
  const Reader note = reader<ffi::parse_note_payload>();
  const Reader tag = reader<ffi::parse_tag_payload>();
  const Case cases[] = {
      {"only the id: flags take their defaults, the rest is absent", note, R"({"id":"n"})",
       "ok " + std::string(note_with_only_id)},
      {"a flag given as null fails", note, R"({"id":"n","sync":null})", "error sync: invalid type: null"},
      {"a flag that may be null is absent", note, R"({"id":"n","is_pinned":null})",
       "ok " + std::string(note_with_only_id)},
      {"an integer", note, R"({"id":"n","version_number":3,"is_pinned":true,"sync":false})",
       R"(ok {"id":"n","name":null,"alias":null,"directory_id":null,"version_number":3,"content":null,)"
       R"("is_encrypted":false,"last_device_id":null,"is_pinned":true,"sync":false,"deleted_at":null})"},
      {"an integer written with a fraction fails", note, R"({"id":"n","version_number":3.0})",
       "error version_number: invalid type: floating point"},
      {"an integer written as a text fails", note, R"({"id":"n","version_number":"3"})",
       "error version_number: invalid type: string"},
      {"the id missing fails, whatever else is there", tag,
       R"({"name":"t","description":"d","color":"c","icon":"i"})", "missing field `id`"},
      {"the id twice fails", tag, R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {"keys the row does not know are skipped", reader<ffi::parse_note_tag_payload>(),
       R"({"note_id":"n","created_at":{"deep":[1,2]},"tag_id":"t","user_id":"u"})",
       R"(ok {"note_id":"n","tag_id":"t","deleted_at":null})"},
      {"a trailing line feed passes", reader<ffi::parse_directory_payload>(), "{\"id\":\"d\"}\n",
       R"(ok {"id":"d","parent_id":null,"name":null,"deleted_at":null})"},
      {"a second object fails", reader<ffi::parse_directory_payload>(), R"({"id":"d"} {"id":"e"})",
       "trailing characters"},
      {"a workspace reads as a tag does", reader<ffi::parse_workspace_payload>(), R"({"id":"w","color":"red"})",
       R"(ok {"id":"w","name":null,"description":null,"color":"red","icon":null})"},
      {"a note's workspace link", reader<ffi::parse_note_workspace_payload>(),
       R"({"note_id":"n","workspace_id":"w","deleted_at":"2025-01-01T00:00:00Z"})",
       R"(ok {"note_id":"n","workspace_id":"w","deleted_at":"2025-01-01T00:00:00Z"})"},
      {"a device's note path needs both ids", reader<ffi::parse_device_mapping_payload>(), R"({"device_id":"d"})",
       "missing field `note_id`"},
      {"yanked: true with white space", reader<ffi::parse_yanked_status_response>(), " \r\n\ttrue \n", "ok true"},
      {"yanked: false", reader<ffi::parse_yanked_status_response>(), "false", "ok false"},
      {"yanked: a text fails", reader<ffi::parse_yanked_status_response>(), R"("true")",
       "error invalid type: string"},
      {"yanked: null fails", reader<ffi::parse_yanked_status_response>(), "null", "error invalid type: null"},
      {"no release", reader<ffi::parse_release_response>(), "null", "ok null"},
      {"an empty text fails", reader<ffi::parse_release_response>(), "", "error EOF while parsing"},
      {"an empty array of ids", reader<ffi::parse_json_response_a>(), "[]", "ok []"},
      {"ids", reader<ffi::parse_json_response_a3>(), R"([{"id":"a","name":"x"},{"id":"b"}])",
       R"(ok [{"id":"a"},{"id":"b"}])"},
      {"one row without its id fails the whole list", reader<ffi::parse_json_response_a>(),
       R"([{"id":"a"},{"name":"x"}])", "missing field `id`"},
      {"an empty array of hashes", reader<ffi::parse_json_response_a2>(), "[]", "ok []"},
      {"a hash, absent or null", reader<ffi::parse_json_response_a2>(), R"([{"content_hash":"h"},{},{"content_hash":null}])",
       R"(ok [{"content_hash":"h"},{"content_hash":null},{"content_hash":null}])"},
      {"an empty array of workspaces", reader<ffi::parse_json_response_b>(), "[]", "ok []"},
      {"an empty array of tags", reader<ffi::parse_json_response_c>(), "[]", "ok []"},
      {"a tag row needs its times", reader<ffi::parse_json_response_c>(), R"([{"id":"t","name":"n"}])",
       "missing field `created_at`"},
  };
  // All cases run even after one fails, since the checks are EXPECT_ ones; `what` then tells which
  // case it was.
  for (const Case& c : cases) {
    const std::string got = c.read(c.text);
    // Successes need the exact text, so a field added to a row, dropped or moved shows up here.
    // Errors are matched by a piece, which leaves room for whatever the reader puts around it,
    // such as a position.
    if (c.want.starts_with("ok ")) {
      EXPECT_EQ(got, c.want) << c.what;
    } else {
      // Checked apart from the piece below, so that a successful read whose JSON happens to
      // contain the wanted words can't pass for an error.
      EXPECT_TRUE(got.starts_with("error ")) << c.what << ": " << got;
      // The 6 is the length of "error ". For example "error sync: invalid type: null" is searched
      // for as "sync: invalid type: null", while a want without the prefix, such as "trailing
      // characters", is searched for as it stands.
      EXPECT_NE(got.find(c.want.starts_with("error ") ? c.want.substr(6) : c.want), std::string::npos)
          << c.what << ": " << got;
    }
  }
}

// A note row's alias: a key left out leaves the note's alias alone, a null
// clears it; both are told apart in the row's one read.
TEST(FfiPayloadReaders, ANoteRowTellsAnAliasLeftOutFromOneCleared) {
  // The compact JSON in the table above shows an alias that was left out as null, so it can't
  // prove this difference; the row's fields are looked at directly instead. `sent` says whether
  // the key was there, and `value` is empty both for a key left out and for a null.
  const struct {
    const char* text;
    bool sent;
    std::optional<std::string> alias;
  } cases[] = {
      {R"({"id":"n"})", false, std::nullopt},
      {R"({"id":"n","alias":null})", true, std::nullopt},
      {R"({"id":"n","alias":"plan"})", true, "plan"},
  };
  for (const auto& c : cases) {
    auto row = ffi::parse_note_payload(c.text);
    // ASSERT_ leaves the test on a failed read, so the two lines below never look into a row that
    // isn't there.
    ASSERT_TRUE(row) << c.text << ": " << row.error().to_string();
    EXPECT_EQ(row->alias.sent, c.sent) << c.text;
    EXPECT_EQ(row->alias.value, c.alias) << c.text;
  }
  EXPECT_FALSE(ffi::parse_note_payload(R"({"id":"n","alias":3})")) << "an alias is a text or null";
  // The first alias is null and so leaves no value behind, yet the second still counts as a
  // duplicate: it is the key that is counted, not what it held.
  EXPECT_FALSE(ffi::parse_note_payload(R"({"id":"n","alias":null,"alias":"x"})")) << "the key twice fails";
}

// The answer is read in two layers: the outer one says whether the text could be parsed, the inner
// one whether it named a release at all.
TEST(FfiPayloadReaders, AReleaseRowBecomesTheRelease) {
  // Besides the fields checked below, the row holds a null for release_notes and a key named
  // "extra"; neither may make the read fail.
  const std::string row =
      R"({"id":"r","version":"1.2.3","platform":"linux","arch":"x86_64","download_url":"https://d/x",)"
      R"("checksum_sha256":"c","signature_ed25519":"s","release_notes":null,"min_required_version":"1.0.0",)"
      R"("is_critical":true,"is_yanked":false,"file_size":42,"released_at":"2025-01-01T00:00:00Z","extra":1})";
  auto release = ffi::parse_release_response(row);
  ASSERT_TRUE(release) << release.error().to_string();
  // The text "null" would pass the check before this one and hold no release, so this one is
  // needed before the fields are reached through the second dereference.
  ASSERT_TRUE(*release);
  EXPECT_EQ((*release)->version, "1.2.3");
  // The platform and the architecture come as the texts "linux" and "x86_64" and leave the reader
  // as enum values.
  EXPECT_EQ((*release)->platform, AppPlatform::Linux);
  EXPECT_EQ((*release)->arch, AppArch::X86_64);
  EXPECT_TRUE((*release)->is_critical);
  EXPECT_EQ((*release)->file_size, 42);
  EXPECT_EQ((*release)->min_required_version, "1.0.0");

  auto fractional = ffi::parse_release_response(R"({"id":"r","file_size":4.5})");
  EXPECT_FALSE(fractional);
}

}  // namespace
}  // namespace mw::test
