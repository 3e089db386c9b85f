// A note's whole text replaced through the C entry only while it still has
// the version its editor started from; any other version becomes a conflict
// and leaves the note as it was.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/note_save.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiUpdateResult;

// Replaces a note's text through the versioned entries and then compares the returned result, the
// stored version number and the bytes of the file. A conflict is not an error: the call ends with
// code 0 and a Conflict value, while code 1 stands for a refusal such as a missing notebook or a
// full counter. Most tests call open_with_note first, as it fills note_, which update and the
// other helpers use. The later tests turn to the call that also takes the text the writer had
// read, so that a reused number can be told apart.
class FfiVersionedUpdate : public BoundaryTest {
 protected:
  // The notebook opened and one note made through the entry, with its file.
  void open_with_note() {
    adopt_notebook(dir_ / "data");
    std::string root;
    on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
    // The folder for the note's file is made before the entry is asked to create the note in it.
    fs::create_directories(path_.parent_path());
    const Finished made = finish_buffer(mw_core_create_note(core(), text(root), text("Plan"), text(path_.string())));
    ASSERT_EQ(made.code, 0) << made.error().display();
    note_ = made.value<ffi::FfiNote>().id;
  }

  Finished update(const std::string& content, std::int64_t expected) {
    return finish_buffer(mw_core_update_note_content_versioned(core(), text(note_), text(content), expected));
  }
  std::int64_t stored_version() {
    const Finished read = finish_i64(mw_core_get_note_version_number(core(), text(note_)));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a number.
    EXPECT_EQ(read.code, 0) << read.error().display();
    return read.number;
  }
  std::size_t note_conflicts() {
    std::size_t count = 0;
    // Conflicts are counted in the store itself, not taken from the update's result, so one that
    // was returned but never stored would show.
    on_notebook([&](local::LocalBackend& notebook) {
      auto listed = local::list_note_conflicts(notebook, note_);
      ASSERT_TRUE(listed) << listed.error().display();
      count = listed->size();
    });
    return count;
  }
  // A whole file text the editor might send: its block, CRLF lines, no
  // final newline, text beyond ASCII.
  std::string edited(std::string_view body) {
    // The line endings are mixed on purpose: the block has LF inside and CRLF after it. Any
    // tidying of line ends, or a newline added at the end, would change the bytes that the tests
    // compare.
    return "---\nmarblewick:\n  id: \"" + note_ + "\"\n---\r\n" + std::string(body) + "\r\nété ✓";
  }

  // A default for the tests with one note; the test that makes a note per case sets it anew each
  // time.
  fs::path path_ = dir_ / "notes" / "plan.md";
  std::string note_;
};

TEST_F(FfiVersionedUpdate, TheExpectedVersionStoresTheTextByteForByteAsTheNextVersion) {
  open_with_note();
  ASSERT_EQ(stored_version(), 1);
  // The second pass builds on the first: an edit expecting 1 makes version 2, and the edit
  // expecting 2 then makes version 3.
  for (const std::int64_t expected : {1, 2}) {
    const std::string content = edited("edit " + std::to_string(expected));
    const Finished updated = update(content, expected);
    ASSERT_EQ(updated.code, 0) << updated.error().display();
    const auto result = updated.value<FfiUpdateResult>();
    const auto* success = std::get_if<FfiUpdateResult::Success>(&result.value);
    ASSERT_NE(success, nullptr) << "expected " << expected;
    EXPECT_EQ(success->new_version, expected + 1);
    EXPECT_EQ(stored_version(), expected + 1);
    // The file holds exactly what was sent, including the block, which is neither rewritten nor
    // added a second time.
    EXPECT_EQ(read_file(path_), content);
  }
  EXPECT_EQ(note_conflicts(), 0U);
}

TEST_F(FfiVersionedUpdate, ALowerOrHigherVersionIsAConflictAndTheNoteStaysAsItWas) {
  open_with_note();
  const std::string before = read_file(path_);
  std::string conflict_id;
  // The note is at version 1, so 0 is behind it and 2 and 9 are ahead. A number that is too high
  // is no better than a stale one: just an equal number lets the text through.
  for (const std::int64_t expected : {0, 2, 9}) {
    SCOPED_TRACE(expected);
    const std::string content = edited("stale edit");
    const Finished updated = update(content, expected);
    ASSERT_EQ(updated.code, 0) << updated.error().display();
    const auto result = updated.value<FfiUpdateResult>();
    const auto* conflict = std::get_if<FfiUpdateResult::Conflict>(&result.value);
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->conflict.note_id, note_);
    // The local side is what the caller sent, its expected number and its text; the remote side is
    // what the note holds.
    EXPECT_EQ(conflict->conflict.local_version, expected);
    EXPECT_EQ(conflict->conflict.local_content, content);
    EXPECT_EQ(conflict->conflict.remote_version, 1);
    EXPECT_EQ(conflict->conflict.remote_content, before);
    EXPECT_FALSE(conflict->conflict.resolved);
    // A later stale edit of this device refreshes its open conflict.
    if (conflict_id.empty()) conflict_id = conflict->conflict.id;
    EXPECT_EQ(conflict->conflict.id, conflict_id);
    // Three refused edits leave one open conflict, not three.
    EXPECT_EQ(note_conflicts(), 1U);

    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(stored_version(), 1);
  }
}

TEST_F(FfiVersionedUpdate, WithoutANotebookIsNotInitialized) {
  // No notebook means no note can be made, so the id is made up; the call fails before it would be
  // looked up.
  note_ = "01890f3c-0000-7000-8000-00000000a001";
  expect_failure(update("text", 1), FfiErrorKind::NotInitialized, "");
  // The refused call must not create the notebook's folder as a side effect.
  EXPECT_FALSE(fs::exists(dir_ / "data"));
}

TEST_F(FfiVersionedUpdate, AnOpenVaultStillStoresTheTextInClear) {
  open_with_note();
  // The key goes straight into the core, with no key file. The note is not marked as sealed, and
  // that mark, not the open vault, decides whether a save is sealed.
  core_->core->hold_key(encryption::EncryptionKey::generate());
  const std::string content = edited("kept in clear");
  const Finished updated = update(content, 1);
  ASSERT_EQ(updated.code, 0) << updated.error().display();
  EXPECT_TRUE(std::holds_alternative<FfiUpdateResult::Success>(updated.value<FfiUpdateResult>().value));
  EXPECT_EQ(read_file(path_), content);
}

// The counter stops at its largest value rather than wrapping to a version
// every peer would take for older.
TEST_F(FfiVersionedUpdate, AVersionAtTheLargestValueIsRefusedAndTheNoteStaysAsItWas) {
  open_with_note();
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The stored number and the expected one are both 9223372036854775807, so the version check
  // passes and the step to the next number is what fails.
  ASSERT_EQ(finish_void(mw_core_set_note_version_number(core(), text(note_), largest)).code, 0);
  const std::string before = read_file(path_);
  const Finished updated = update(edited("one too many"), largest);
  // The refusal is an error, not a conflict, and it comes before the text is written, so the file
  // and the number stay.
  ASSERT_EQ(updated.code, 1);
  EXPECT_NE(updated.error().message.find("version number overflow for note " + note_), std::string::npos)
      << updated.error().display();
  EXPECT_EQ(stored_version(), largest);
  EXPECT_EQ(read_file(path_), before);
}

// A writer that names the text it read: a number the cloud gave again to
// another device's text is no longer the version it read.
TEST_F(FfiVersionedUpdate, OverTheTextReadAnotherTextUnderTheSameNumberIsAConflictAndStays) {
  // The notebook is opened once for all cases and each case makes its own note, so open_with_note
  // does not fit here.
  adopt_notebook(dir_ / "data");
  std::string root;
  on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
  fs::create_directories(path_.parent_path());
  // This helper and the two after it read note_ when they are called, so they act on the note of
  // the case being run.
  const auto set_version = [&](std::int64_t version) {
    const Finished set = finish_void(mw_core_set_note_version_number(core(), text(note_), version));
    ASSERT_EQ(set.code, 0) << set.error().display();
  };
  // Another device's text as a pull writes it: the file alone, no version.
  const auto pulled = [&](const std::string& file_text) {
    on_notebook([&](local::LocalBackend& notebook) {
      // Writes through the store and leaves the version number alone, which is how another text
      // can come to stand under a number already read.
      auto written = local::update_note_content(notebook.db(), {.note_id = note_, .content = file_text});
      ASSERT_TRUE(written) << written.error().display();
    });
  };
  const auto theirs = [&] { return "---\nmarblewick:\n  id: \"" + note_ + "\"\n---\ntheir words\n"; };
  // Each case changes the note between the read and the write. In the first and the last the
  // number is 2 again by the time of the write, so the text alone gives the change away.
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    bool conflict;
  } cases[] = {
      {"lowered by a push, then set back by a pull with another device's text",
       [&] {
         set_version(1);
         pulled(theirs());
         set_version(2);
       },
       true},
      {"raised by a push", [&] { set_version(7); }, true},
      {"the same number and the same text", [] {}, false},
      {"the same number with another text", [&] { pulled(theirs()); }, true},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new path for each case keeps one case's file and conflicts from showing up in the next.
    path_ = dir_ / "notes" / ("plan " + std::to_string(++made) + ".md");
    const Finished created =
        finish_buffer(mw_core_create_note(core(), text(root), text("Plan " + std::to_string(made)), text(path_.string())));
    ASSERT_EQ(created.code, 0) << created.error().display();
    note_ = created.value<ffi::FfiNote>().id;
    // A new note is at version 1, so this edit makes it version 2, the number each case later
    // claims to have read.
    ASSERT_EQ(update(edited("read here"), 1).code, 0);
    ASSERT_EQ(stored_version(), 2);
    const Finished read = finish_buffer(mw_core_get_note_content(core(), text(note_)));
    ASSERT_EQ(read.code, 0) << read.error().display();
    const std::string seen = read.value<std::string>();

    c.meanwhile();
    // Taken after the change in between, since that is the state a conflict must leave untouched.
    const std::string present = read_file(path_);
    const std::int64_t version = stored_version();
    const std::string mine = edited("written over what was read");
    const Finished updated = finish_buffer(
        mw_core_update_note_content_versioned_over(core(), text(note_), text(mine), 2, value(std::optional(seen))));
    ASSERT_EQ(updated.code, 0) << updated.error().display();
    const auto result = updated.value<FfiUpdateResult>();
    if (!c.conflict) {
      const auto* success = std::get_if<FfiUpdateResult::Success>(&result.value);
      ASSERT_NE(success, nullptr);
      // The test asks for a higher number, not for exactly 3; the next line then ties it to the
      // stored one.
      EXPECT_GT(success->new_version, 2);
      EXPECT_EQ(stored_version(), success->new_version);
      EXPECT_EQ(read_file(path_), mine);
      EXPECT_EQ(note_conflicts(), 0U);
      continue;
    }
    const auto* conflict = std::get_if<FfiUpdateResult::Conflict>(&result.value);
    ASSERT_NE(conflict, nullptr);
    // The writer's text is the conflict's, the note's stays as it was.
    EXPECT_EQ(conflict->conflict.local_content, mine);
    EXPECT_EQ(conflict->conflict.local_version, 2);
    EXPECT_EQ(conflict->conflict.remote_content, present);
    // The two versions in a conflict may be equal: cases one and four give 2 on both sides, while
    // the raised one gives 2 against 7.
    EXPECT_EQ(conflict->conflict.remote_version, version);
    EXPECT_EQ(note_conflicts(), 1U);
    EXPECT_EQ(read_file(path_), present);
    EXPECT_EQ(stored_version(), version);
  }
}

TEST_F(FfiVersionedUpdate, OverNoTextReadTheNumberAloneDecides) {
  open_with_note();
  // Without a text read the number alone decides, as the plain call does.
  const Finished written = finish_buffer(mw_core_update_note_content_versioned_over(
      core(), text(note_), text(edited("x")), 1, value(std::optional<std::string>())));
  ASSERT_EQ(written.code, 0) << written.error().display();
  const auto result = written.value<FfiUpdateResult>();
  // The expected 1 matches the new note's version, so with an empty optional there is no text to
  // compare and the save goes through.
  EXPECT_NE(std::get_if<FfiUpdateResult::Success>(&result.value), nullptr);
  EXPECT_EQ(read_file(path_), edited("x"));
}

}  // namespace
}  // namespace mw::test
