// Making notes and saving their texts through the C entries, on a real
// single-file notebook with its note files in a temporary home: the name
// proposal, the note's file, record and mapping, what a refused creation
// leaves, and the versioned save with its snapshots, refusals and limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

using ffi::FfiErrorKind;

// One row of the count query in rows_in; the query names its column n with an alias so that it
// agrees with the field here.
struct CountRow {
  std::int64_t n = 0;
};
MW_RECORD(CountRow, MW_FIELD(n));

class NotesBoundary : public BoundaryTest {
 protected:
  // Tests that need a notebook call this first: root_ is empty until then, and create passes it on
  // as the directory of the new note. The notes folder is made here too, since a new note is
  // expected to get its file below it.
  void open_notebook() {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    fs::create_directories(notes_);
  }

  // The proposal entry is handed to sync_call as a function together with its arguments. The
  // create and save entries are called here, and what they return is passed to finish_buffer or
  // finish_void.
  Finished propose(const fs::path& folder) {
    return sync_call(mw_core_generate_unique_note_name, core(), text(folder.string()));
  }

  // Returns the outcome unjudged, so that a test can look at a refusal. Tests that only need a
  // note to work on use created, which expects success.
  Finished create(std::string_view name, const fs::path& path) {
    return finish_buffer(mw_core_create_note(core(), text(root_), text(name), text(path.string())));
  }

  // A note made through the entry; its id.
  std::string created(std::string_view name, const fs::path& path) {
    // gtest allows ASSERT only in functions that return void, so a failure is recorded with EXPECT
    // and the caller goes on with an empty id.
    const Finished made = create(name, path);
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 ? made.value<ffi::FfiNote>().id : std::string();
  }

  // A save names the note by id alone. The file comes from the path mapped for this device, which
  // is why a note without that mapping is refused with NotFound further down.
  Finished save(std::string_view note_id, std::string_view content) {
    return finish_void(mw_core_update_note_content(core(), text(note_id), text(content)));
  }

  // Reads the record from the notebook itself and not through a C entry, so that it can be held
  // against what the entries answered. A failed fetch gives none and records no failure here; a
  // caller that dereferences the result at once relies on the note being there.
  std::optional<Note> stored(const std::string& note_id) {
    std::optional<Note> note;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto fetched = local::fetch_note(notebook, note_id)) note = std::move(*fetched);
    });
    return note;
  }

  // Counts the notes listed for the root directory, where create puts them. A failed listing is
  // recorded as a failure and gives 0, so a zero means an empty root only when nothing was
  // recorded.
  std::size_t notes_in_root() {
    std::size_t count = 0;
    on_notebook([&](local::LocalBackend& notebook) {
      auto listed = notebook.fetch_notes({.directory_id = root_});
      EXPECT_TRUE(listed) << listed.error().display();
      if (listed) count = listed->size();
    });
    return count;
  }

  // Writes one column by a direct update, past the entries under test. This reaches states that
  // saves would take too long to reach or would not produce, such as a version number at the top
  // of its range or a change time in the year 2000.
  template <class Value>
  void set_note_column(const std::string& note_id, std::string column, Value value) {
    on_notebook([&](local::LocalBackend& notebook) {
      auto updated = notebook.db().storage().execute(
          local::sql::update("Note").set(std::move(column), value).where(local::sql::eq("id", note_id)).build());
      EXPECT_TRUE(updated) << updated.error().display();
    });
  }

  // The count starts at -1, which no table can have, so a query that failed cannot be taken for an
  // empty table. The table name is joined into the SQL as it is, so pass only a fixed name written
  // in the test.
  std::int64_t rows_in(const std::string& table) {
    std::int64_t n = -1;
    on_notebook([&](local::LocalBackend& notebook) {
      auto result = notebook.db().storage().execute_sql("SELECT count(*) AS n FROM " + table);
      EXPECT_TRUE(result) << result.error().display();
      // A count without GROUP BY gives exactly one row even for an empty table, so there is a row
      // to dereference once the query has worked.
      if (result) n = local::sql::one_row_of<CountRow>(*result)->n;
    });
    return n;
  }

  // The text of the newest snapshot that holds note version `version`.
  std::optional<std::string> held_text(const std::string& note_id, std::int64_t version) {
    // An ASSERT inside the lambda leaves only the lambda. After a failed read the function still
    // returns, with none, and the comparison in the test fails as well.
    std::optional<std::string> held;
    on_notebook([&](local::LocalBackend& notebook) {
      auto text = local::fetch_note_version_text(notebook.db(), uuid_of(note_id), version);
      ASSERT_TRUE(text) << text.error().display();
      held = *text;
    });
    return held;
  }

  // Version n as the C ABI reads it (a snapshot, or the note's present
  // text under its own number).
  std::optional<std::string> version_text(const std::string& note_id, std::int64_t n) {
    // A refused read becomes none without a recorded failure of its own; comparing it with the
    // expected text is what fails the test. Unlike held_text, this also finds the present text,
    // which has no snapshot yet.
    const Finished read = finish_buffer(mw_core_get_note_version(core(), text(note_id), n));
    if (read.code != 0) return std::nullopt;
    return read.value<ffi::FfiNoteVersion>().content;
  }

  // Empty until open_notebook has run. Tests that check for a missing notebook pass it on empty.
  std::string root_;
  // Built from dir_, a member of the base class and therefore ready before this one. This is only
  // the path; open_notebook makes the folder.
  fs::path notes_ = dir_ / "notes";
};

// ---- generate_unique_note_name ------------------------------------------------

TEST_F(NotesBoundary, TheProposalIsTheFirstUntitledNameNothingInTheFolderHas) {
  enum class Entry { file, folder };
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, Entry>> present;
    std::string expected;  // empty: NotFound
  };
  // The plain name counts as the first, so numbering begins at 2 and the lowest free number wins.
  // With "Untitled.md" and "Untitled 3.md" present the answer is "Untitled 2.md", not "Untitled
  // 4.md". A folder blocks a name just as a file does.
  const std::vector<Case> cases = {
      {"empty folder", {}, "Untitled.md"},
      {"plain name taken", {{"Untitled.md", Entry::file}}, "Untitled 2.md"},
      {"plain and 2 taken", {{"Untitled.md", Entry::file}, {"Untitled 2.md", Entry::file}}, "Untitled 3.md"},
      {"a gap is filled", {{"Untitled.md", Entry::file}, {"Untitled 3.md", Entry::file}}, "Untitled 2.md"},
      {"a folder takes the name", {{"Untitled.md", Entry::folder}}, "Untitled 2.md"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    // Each case gets a folder of its own, so that entries made for one case cannot take names in
    // the next.
    const fs::path folder = dir_ / ("case" + std::to_string(i));
    fs::create_directories(folder);
    for (const auto& [name, kind] : c.present) {
      if (kind == Entry::file) write_file(folder / name, "taken\n");
      if (kind == Entry::folder) fs::create_directory(folder / name);
    }
    const Finished proposed = propose(folder);
    ASSERT_EQ(proposed.code, 0) << proposed.error().display();
    const auto name = proposed.value<ffi::FfiNoteName>();
    EXPECT_EQ(name.name, c.expected);
    EXPECT_EQ(name.path, (folder / c.expected).string());
  }
}

TEST_F(NotesBoundary, TheProposalNeedsAFolderThatCanBeSeenButNotThatItIsOne) {
  const Finished missing = propose(dir_ / "missing");
  ASSERT_EQ(missing.code, 1);
  // The whole error is compared, so the empty message is checked along with the kind.
  EXPECT_EQ(missing.error(), (ffi::FfiError{FfiErrorKind::NotFound, {}}));

  // Only the folder's existence is tested: a file gives a proposal below it.
  write_file(dir_ / "plain.txt", "not a folder\n");
  const Finished below_file = propose(dir_ / "plain.txt");
  ASSERT_EQ(below_file.code, 0) << below_file.error().display();
  // Nothing can exist below a regular file, so the first name tried is free and no number is
  // added.
  EXPECT_EQ(below_file.value<ffi::FfiNoteName>().path, (dir_ / "plain.txt" / "Untitled.md").string());

  // Links are followed, for the folder and for the names in it.
  fs::create_directories(dir_ / "real");
  write_file(dir_ / "real" / "Untitled.md", "taken\n");
  fs::create_directory_symlink(dir_ / "real", dir_ / "linked");
  const Finished through_link = propose(dir_ / "linked");
  ASSERT_EQ(through_link.code, 0) << through_link.error().display();
  // The taken name was found in the link's target, hence the 2, yet the path in the answer still
  // goes through the link as the caller wrote it.
  EXPECT_EQ(through_link.value<ffi::FfiNoteName>().path, (dir_ / "linked" / "Untitled 2.md").string());
}

// ---- create_note ---------------------------------------------------------------

TEST_F(NotesBoundary, AnEmptyNameIsRefusedBeforeTheNotebookIsAskedFor) {
  // No notebook is open in this test. Getting InvalidInput and not NotInitialized therefore shows
  // that the name is checked first.
  const Finished empty = create("", notes_ / "a.md");
  ASSERT_EQ(empty.code, 1);
  EXPECT_EQ(empty.error(), (ffi::FfiError{FfiErrorKind::InvalidInput, "missing required field"}));

  // Every other call waits for a notebook.
  EXPECT_EQ(create("Named", notes_ / "a.md").error().kind, FfiErrorKind::NotInitialized);
  // The id is well formed, so it gives the save no other ground for a refusal than the missing
  // notebook.
  EXPECT_EQ(save("0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", "text").error().kind, FfiErrorKind::NotInitialized);
}

TEST_F(NotesBoundary, ANameTheRecordRefusesLeavesNoFileAndNoNote) {
  open_notebook();
  struct Case {
    std::string label;
    std::string name;
    bool accepted;
  };
  // The limit is counted in bytes and lies between the last two cases: 255 passes and 256 does
  // not. Spaces alone are refused although the name is not empty.
  const std::vector<Case> cases = {
      {"spaces only", "   ", false},
      {"255 bytes", std::string(255, 'a'), true},
      {"256 bytes", std::string(256, 'a'), false},
  };
  // Notes accepted so far. It runs 0, 1, 1 over the three cases, so the check at the end of each
  // round would also notice a refused creation that left a record behind.
  std::size_t notes = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    // The file name is short and independent of the note's name, so the file system's own limit on
    // name length plays no part in the 255-byte case.
    const fs::path path = notes_ / ("name" + std::to_string(i) + ".md");
    const Finished made = create(c.name, path);
    if (c.accepted) {
      ASSERT_EQ(made.code, 0) << made.error().display();
      EXPECT_EQ(made.value<ffi::FfiNote>().name, c.name);
      EXPECT_TRUE(fs::exists(path));
      ++notes;
    } else {
      ASSERT_EQ(made.code, 1);
      EXPECT_EQ(made.error().kind, FfiErrorKind::InvalidInput) << made.error().display();
      EXPECT_NE(made.error().message.find("note name"), std::string::npos) << made.error().message;
      // symlink_status does not follow links, so even a dangling link left at the path would count
      // as an entry and fail this check.
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    EXPECT_EQ(notes_in_root(), notes);
  }
}

TEST_F(NotesBoundary, AnExistingEntryAtThePathIsNeverWrittenOver) {
  open_notebook();
  const fs::path path = notes_ / "mine.md";
  // A front block without a note id, and a last line that ends in a carriage return and a newline.
  // Adding an id or changing the line ends would both show in the byte comparison below.
  const std::string own = "---\ntitle: kept\n---\nthe user's own bytes\r\n";
  write_file(path, own);

  const Finished made = create("Mine", path);
  ASSERT_EQ(made.code, 1);
  EXPECT_EQ(made.error(), (ffi::FfiError{FfiErrorKind::DatabaseError, "file already exists: " + path.string()}));
  EXPECT_EQ(read_file(path), own);
  // The refusal must cover the record too, or the notebook would list a note whose file belongs to
  // the user.
  EXPECT_EQ(notes_in_root(), 0U);
}

TEST_F(NotesBoundary, ACreatedNoteHasItsFileItsRecordAndThisDevicesPath) {
  open_notebook();
  const fs::path path = notes_ / "groceries.md";
  const Finished made = create("Groceries", path);
  ASSERT_EQ(made.code, 0) << made.error().display();
  const auto note = made.value<ffi::FfiNote>();

  EXPECT_EQ(note.name, "Groceries");
  EXPECT_EQ(note.directory_id, root_);
  EXPECT_EQ(note.origin, ffi::FfiNoteOrigin::Created);
  EXPECT_EQ(note.sort_order, 0);
  // Numbering starts at 1 with the creation, so the first save makes version 2.
  EXPECT_EQ(note.version_number, 1);
  EXPECT_FALSE(note.is_pinned);
  EXPECT_FALSE(note.is_encrypted);
  // A UUID in text form has 32 hex digits and 4 hyphens. Its version digit follows two groups and
  // two hyphens, 8 + 1 + 4 + 1 = 14 characters, which puts it at index 14.
  EXPECT_EQ(note.id.size(), 36U);
  EXPECT_EQ(note.id[14], '7');  // time-ordered

  const auto kept = stored(note.id);
  ASSERT_TRUE(kept);
  // The stored record goes through the same conversion and is compared whole, so the answer may
  // not differ from the record in any field, including those not checked one by one above.
  EXPECT_EQ(ffi::to_ffi(*kept), note);

  const std::string file = read_file_no_follow(path);
  EXPECT_TRUE(file.starts_with("---\n")) << file;
  auto document = ParsedDocument::parse(file);
  ASSERT_TRUE(document) << document.error().display();
  EXPECT_EQ(document->marblewick_id(), note.id);
  // A new file is not empty: below the block with the id stands the note's name as a heading,
  // followed by a blank line.
  EXPECT_EQ(document->body, "# Groceries\n\n");

  on_notebook([&](local::LocalBackend& notebook) {
    // A path is mapped for a pair of device and note, so the device's id is needed before the
    // mapping can be read.
    auto device = notebook.current_device_id();
    ASSERT_TRUE(device);
    auto mapped = notebook.fetch_note_path({.device_id = *device, .note_id = note.id});
    ASSERT_TRUE(mapped) << mapped.error().display();
    EXPECT_EQ(*mapped, path.string());
  });
}

TEST_F(NotesBoundary, WithoutACurrentDeviceTheNoteIsMadeButNoPathIsMapped) {
  open_notebook();
  on_notebook([&](local::LocalBackend& notebook) {
    auto device = notebook.current_device_id();
    ASSERT_TRUE(device);
    ASSERT_TRUE(notebook.remove_device({.device_id = *device}));
    // Makes sure the notebook really has no current device now; otherwise the test would go
    // through the ordinary, mapped creation.
    ASSERT_FALSE(notebook.current_device_id());
  });

  const fs::path path = notes_ / "unmapped.md";
  const std::string id = created("Unmapped", path);
  EXPECT_TRUE(stored(id));
  EXPECT_TRUE(fs::exists(path));
  // The whole table is counted, so a mapping stored under some other device or note would be
  // noticed too.
  EXPECT_EQ(rows_in("DeviceNoteMapping"), 0);
}

// ---- update_note_content -------------------------------------------------------

TEST_F(NotesBoundary, ASaveRaisesTheVersionKeepsBothTextsAndMovesTheChangeTime) {
  open_notebook();
  const fs::path path = notes_ / "plan.md";
  const std::string id = created("Plan", path);
  const std::string first = read_file_no_follow(path);
  // Puts the number out of step with how often the note was saved. The 8 expected below then shows
  // that a save adds one to the stored number and does not count saves or snapshots.
  set_note_column(id, "version_number", std::int64_t{7});
  // In the stored form (nine fraction digits): a time read back is rendered
  // with fewer whenever its last digits are zeros.
  const std::string long_ago = "2000-01-01T00:00:00.000000000Z";
  set_note_column(id, "updated_at", long_ago);

  const Finished saved = save(id, "the new text\n");
  ASSERT_EQ(saved.code, 0) << saved.error().display();

  // The file keeps the note's block: the text goes in under the note's id.
  const std::string now = read_file_no_follow(path);
  auto document = ParsedDocument::parse(now);
  ASSERT_TRUE(document) << now;
  EXPECT_EQ(document->marblewick_id(), id);
  EXPECT_EQ(document->body, "the new text\n");
  const auto note = stored(id);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->version_number, 8);
  // Both times are texts with the year first and fields of fixed width, so comparing the strings
  // compares the times.
  EXPECT_GT(note->updated_at, long_ago);
  // The save's own text is the note's version 8, read by that number; the
  // text it replaced is kept as version 7's, and nothing is kept twice.
  EXPECT_EQ(version_text(id, 8), now);
  EXPECT_EQ(held_text(id, 7), first);  // the text the save replaced is not lost
  const auto texts = snapshot_texts(id);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), first), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), now), 0);
}

TEST_F(NotesBoundary, SavingTheSameTextTwiceCountsTwice) {
  open_notebook();
  const std::string id = created("Twice", notes_ / "twice.md");

  ASSERT_EQ(save(id, "same\n").code, 0);
  ASSERT_EQ(save(id, "same\n").code, 0);

  // Creation gives 1 and the two saves give 2 and 3. An unchanged text does not make a save a
  // no-op.
  EXPECT_EQ(stored(id)->version_number, 3);
  // Each snapshot holds the text as the file does, under the note's block.
  const std::string held = read_file_no_follow(notes_ / "twice.md");
  EXPECT_EQ(ParsedDocument::parse(held)->body, "same\n");
  // Version 2's text, saved again, is kept as version 2's snapshot;
  // version 3 is the present text.
  const auto texts = snapshot_texts(id);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), held), 1);
  EXPECT_EQ(held_text(id, 2), held);
  EXPECT_EQ(version_text(id, 2), held);
  EXPECT_EQ(version_text(id, 3), held);
}

TEST_F(NotesBoundary, AnEmptyTextEmptiesTheNoteAndStillCounts) {
  open_notebook();
  const fs::path path = notes_ / "empty.md";
  const std::string id = created("Emptied", path);

  // Empty content is a valid text here, unlike the empty name that create refuses.
  const Finished saved = save(id, "");
  ASSERT_EQ(saved.code, 0) << saved.error().display();
  // Nothing below the note's block, which the file keeps.
  auto document = ParsedDocument::parse(read_file_no_follow(path));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), id);
  EXPECT_EQ(document->body, "");
  EXPECT_EQ(stored(id)->version_number, 2);
}

// A refused save leaves the note as it was: file, number and history.
TEST_F(NotesBoundary, ARefusedSaveChangesNothing) {
  open_notebook();
  // arrange brings a note that has already been saved once into the state that must be refused.
  // message takes the id because one expected text contains it, and the id is known only after the
  // note is made.
  struct Case {
    std::string label;
    std::function<void(const std::string& id, const fs::path& path)> arrange;
    FfiErrorKind kind;
    std::function<std::string(const std::string& id)> message;  // none: not compared
  };
  // Adding one to 9223372036854775807 does not fit a signed 64-bit number, so there is no next
  // version to give and the save has to stop.
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  const std::vector<Case> cases = {
      {"version at its largest",
       [&](const std::string& id, const fs::path&) { set_note_column(id, "version_number", largest); },
       FfiErrorKind::DatabaseError,
       [](const std::string& id) {
         return "backend: version number overflow for note " + id + ": counter at maximum value";
       }},
      {"no path on this device",
       [this](const std::string& id, const fs::path&) {
         on_notebook([&](local::LocalBackend& notebook) {
           // Only the mapping goes. The file and the record stay, so the NotFound comes from
           // looking up the path and not from a missing note.
           ASSERT_TRUE(notebook.remove_note_path({.device_id = *notebook.current_device_id(), .note_id = id}));
         });
       },
       FfiErrorKind::NotFound,
       {}},
      {"encrypted note",
       [this](const std::string& id, const fs::path& path) {
         // Sets the flag directly and puts a text without the note's block in the file; no
         // encryption takes place in this test. Nothing here unlocks a vault, so the save must end
         // with VaultLocked.
         set_note_column(id, "is_encrypted", true);
         write_file(path, "bWFyYmxld2ljayBjaXBoZXJ0ZXh0\n");
       },
       FfiErrorKind::VaultLocked,
       {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const fs::path path = notes_ / ("refused" + std::to_string(i) + ".md");
    const std::string id = created("Refused", path);
    // One good save beforehand replaces the first text and so gives the note a snapshot. Without
    // it the comparison of histories below could be one of two empty lists.
    ASSERT_EQ(save(id, "earlier text\n").code, 0);
    c.arrange(id, path);
    // Read after arrange, which itself changes the number, the mapping or the file. Values taken
    // earlier would differ for reasons that have nothing to do with the refused save.
    const std::string file = read_file(path);
    const std::int64_t version = stored(id)->version_number;
    const auto snapshots = snapshot_texts(id);

    const Finished saved = save(id, "replacement\n");
    ASSERT_EQ(saved.code, 1);
    EXPECT_EQ(saved.error().kind, c.kind) << saved.error().display();
    // An empty std::function tests false, and calling it would throw, so cases without a message
    // are checked by kind alone.
    if (c.message) {
      EXPECT_EQ(saved.error().message, c.message(id));
    }

    EXPECT_EQ(read_file(path), file);
    EXPECT_EQ(stored(id)->version_number, version);
    EXPECT_EQ(snapshot_texts(id), snapshots);
  }
}

}  // namespace
}  // namespace mw::test
