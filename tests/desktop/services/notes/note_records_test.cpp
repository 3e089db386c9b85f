/*
 * Checks how JSON rows become notes and directories, how request bodies are written, and which
 * names pass the name rule. Reading goes in two steps: json::read fills a record and fails as a
 * whole when a required key is missing or of the wrong type, then to_note or to_directory builds
 * the model, with defaults for absent optional values and unreadable times. The second step takes
 * a clock, a manual one here, so that a time that falls back to now can be compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services {
namespace {

using notes::DirectoryRecord;
using notes::NoteRecord;

constexpr const char* required_note_keys =
    R"("id":"n1","directory_id":"d1","name":"Plan","created_at":"2025-01-02T03:04:05.678Z",)"
    R"("updated_at":"2025-01-02T03:04:06Z","version_number":3)";

// `more` is bare members without braces: with "sync":null the row ends in
// "version_number":3,"sync":null}. An empty `more` adds no comma, since a trailing one is not
// valid JSON.
std::string note_row(const std::string& more = "") {
  return "{" + std::string(required_note_keys) + (more.empty() ? "" : "," + more) + "}";
}

TEST(NoteRecords, ARowOfTheRequiredKeysTakesTheDefaults) {
  test::ManualClock clock;
  auto record = json::read<NoteRecord>(note_row(R"("content":"ignored","extra":1)"));
  // The message operand runs only when the assertion fails, so error() is not asked of a record
  // that was read.
  ASSERT_TRUE(record) << record.error().brief();
  const auto note = notes::to_note(*record, clock);
  EXPECT_EQ(note.id, "n1");
  EXPECT_EQ(note.version_number, 3);
  EXPECT_EQ(models::format_date(note.created_at), "2025-01-02T03:04:05.678Z");
  EXPECT_EQ(note.alias, std::nullopt);
  EXPECT_EQ(note.origin, models::NoteOrigin::created);
  EXPECT_EQ(note.deleted_at, std::nullopt);
  EXPECT_FALSE(note.is_pinned);
  EXPECT_EQ(note.sort_order, 0);
  EXPECT_FALSE(note.is_encrypted);
  EXPECT_EQ(note.encryption_version, std::nullopt);
  EXPECT_EQ(note.last_device_id, std::nullopt);
  // An absent sync means true, while absent is_pinned and is_encrypted mean false.
  EXPECT_TRUE(note.sync);
}

TEST(NoteRecords, OptionalColumnsConvert) {
  test::ManualClock clock;
  struct Case {
    std::string more;
    bool sync;
    models::NoteOrigin origin;
  };
  // Only a literal false turns sync off; null counts as absent. The origin is matched exactly,
  // case and underscore included: "toml_config" is known, while "tomlconfig" and "Discovered" fall
  // back to created instead of failing the row.
  const std::vector<Case> cases = {
      {R"("sync":null)", true, models::NoteOrigin::created},
      {R"("sync":false)", false, models::NoteOrigin::created},
      {R"("origin":"discovered")", true, models::NoteOrigin::discovered},
      {R"("origin":"toml_config")", true, models::NoteOrigin::tomlConfig},
      {R"("origin":"tomlconfig")", true, models::NoteOrigin::created},
      {R"("origin":"Discovered")", true, models::NoteOrigin::created},
      {R"("origin":"")", true, models::NoteOrigin::created},
      {R"("origin":null)", true, models::NoteOrigin::created},
  };
  for (const auto& c : cases) {
    auto record = json::read<NoteRecord>(note_row(c.more));
    ASSERT_TRUE(record) << c.more << ": " << record.error().brief();
    const auto note = notes::to_note(*record, clock);
    EXPECT_EQ(note.sync, c.sync) << c.more;
    EXPECT_EQ(note.origin, c.origin) << c.more;
  }
}

TEST(NoteRecords, AnUnreadableTimeIsNowAndAnUnreadableDeletionIsDeletedNow) {
  test::ManualClock clock;
  auto record = json::read<NoteRecord>(
      R"({"id":"n1","directory_id":"d1","name":"Plan","created_at":"yesterday","updated_at":"2025-01-02 03:04:05",)"
      R"("version_number":1,"deleted_at":"soon"})");
  ASSERT_TRUE(record) << record.error().brief();
  const auto note = notes::to_note(*record, clock);
  // The equalities below hold only if the clock has not moved since to_note read it.
  const auto now = std::chrono::floor<std::chrono::microseconds>(clock.wall_now());
  EXPECT_EQ(note.created_at, now);
  EXPECT_EQ(note.updated_at, now);
  // Falling back to no deletion time would make a deleted note live again.
  EXPECT_EQ(note.deleted_at, now);
}

TEST(NoteRecords, ABadRowFailsTheWholeList) {
  // In turn: a null where a number is required, no name, a string for a flag, a string for a
  // number. The times "t" are not what fails, since an unreadable time gets through the read.
  const std::vector<std::string> bad_rows = {
      R"({"id":"n2","directory_id":"d1","name":"x","created_at":"t","updated_at":"t","version_number":null})",
      R"({"id":"n2","directory_id":"d1","created_at":"t","updated_at":"t","version_number":1})",
      R"({"id":"n2","directory_id":"d1","name":"x","created_at":"t","updated_at":"t","version_number":1,)"
      R"("is_pinned":"yes"})",
      R"({"id":"n2","directory_id":"d1","name":"x","created_at":"t","updated_at":"t","version_number":"1"})",
  };
  for (const auto& bad : bad_rows) {
    // The good row in front shows that no partial list comes back.
    auto list = json::read<std::vector<NoteRecord>>("[" + note_row() + "," + bad + "]");
    EXPECT_FALSE(list) << bad;
  }
}

TEST(NoteRecords, DirectoriesWithoutParentOrSortOrder) {
  test::ManualClock clock;
  auto record = json::read<DirectoryRecord>(
      R"({"id":"d1","parent_id":null,"name":"Work","created_at":"2025-01-02T03:04:05Z","updated_at":"2025-01-02T03:04:05Z"})");
  ASSERT_TRUE(record) << record.error().brief();
  const auto directory = notes::to_directory(*record, clock);
  EXPECT_EQ(directory.parent_id, "");
  EXPECT_TRUE(directory.is_root());
  EXPECT_EQ(directory.sort_order, 0);
  EXPECT_EQ(directory.deleted_at, std::nullopt);
}

TEST(NoteRecords, AtomicResultsReadAsTheyCame) {
  auto refused = json::read<notes::AtomicUpdateResult>(R"({"success":false,"new_version":null,"conflict_id":"c9"})");
  ASSERT_TRUE(refused) << refused.error().brief();
  // The extra parentheses keep the macro from splitting its arguments at the commas within the
  // braces.
  EXPECT_EQ(*refused, (notes::AtomicUpdateResult{false, std::nullopt, "c9"}));
  EXPECT_FALSE(json::read<notes::AtomicUpdateResult>(R"({"new_version":4})"));
}

TEST(NoteRecords, BodiesWriteExactlyTheirKeys) {
  EXPECT_EQ(json::to_string(notes::CreateNoteBody{"d1", "Plan", "text", "created", false, std::nullopt, std::nullopt}),
            R"({"directory_id":"d1","name":"Plan","content":"text","origin":"created","is_encrypted":false})");
  // Of two unset optionals, the alias is written as null and the last one is left out, so a body
  // can say that the alias is to be cleared.
  EXPECT_EQ(json::to_string(notes::AliasBody{std::nullopt, "t", std::nullopt}), R"({"alias":null,"updated_at":"t"})");
  EXPECT_EQ(json::to_string(notes::DeletedAtBody{}), R"({"deleted_at":null})");
  EXPECT_EQ(json::to_string(notes::CreateVersionBody{"n1", 1, "text", std::nullopt}),
            R"({"note_id":"n1","version_number":1,"content":"text"})");
}

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(NoteNames, TheNameRule) {
  struct Case {
    std::string name;
    std::string refusal;  // empty: accepted
  };
  // Length is counted in characters after trimming: 2 + 255 + 2 letters and spaces pass, and so do
  // 255 family emoji, 25 bytes each and 6375 in all. Tab, line feed, carriage return and 0x7f are
  // allowed, other control characters are not. The NUL case passes its length, as a plain literal
  // would end at the NUL; "a\x01" "b" is split because b is a hex digit and would join the escape.
  const std::vector<Case> cases = {
      {"", "Name cannot be empty"},
      {"  \t\n \u00a0\u2028 ", "Name cannot be empty"},
      {repeated("a", 255), ""},
      {repeated("a", 256), "Name exceeds maximum length of 255 characters"},
      // A family emoji of seven scalars is one character.
      {repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 255), ""},
      {"  " + repeated("a", 255) + "  ", ""},
      {"a..b", "Name cannot contain path traversal sequences"},
      {"a/b", "Name cannot contain directory separators"},
      {"a\\b", "Name cannot contain directory separators"},
      {std::string("a\0b", 3), "Name cannot contain null bytes"},
      {"a\x01" "b", "Name cannot contain control characters"},
      {"a\x1f", "Name cannot contain control characters"},
      {"a\tb", ""},
      {"a\nb\rc", ""},
      {"a\x7f", ""},
      {"  spaced  ", ""},
      {"Grüße.md", ""},
      {"\xff", "Name is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto checked = NoteService::validate_name(c.name);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().description();
    } else {
      ASSERT_FALSE(checked) << c.name;
      // The error holds the bare refusal; description() puts the kind's text in front of it.
      EXPECT_EQ(checked.error(), (models::MarblewickError{models::MarblewickErrorKind::validation, c.refusal}))
          << c.name;
      EXPECT_EQ(checked.error().description(), "Validation error: " + c.refusal);
    }
  }
}

}  // namespace
}  // namespace mw::services
