// A directory's notes, one note, a note's attributes and its removal, as the
// application calls them: through the C entries, on a single-file notebook
// in a temporary home.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiNote;


// Checks what each note call stores and which error it gives when refused, then what deletion does
// to the note's file. The base fixture wraps the C calls without a notebook, the next opens one
// and adds helpers that read notes back through the same calls, and the last makes notes with
// files for the deletion tests. Tests prepare state through on_notebook, act through a wrapper and
// compare what is read afterwards. The root and device ids read in SetUp are shared by the
// helpers, and the file mappings are looked up under that device.
class NoteAttributesUnopened : public BoundaryTest {
 protected:
  Finished get(std::string_view note_id) { return finish_buffer(mw_core_get_note(core(), text(note_id))); }
  Finished list(std::string_view directory_id) { return finish_buffer(mw_core_list_notes(core(), text(directory_id))); }
  Finished rename(std::string_view note_id, std::string_view name) {
    return finish_void(mw_core_rename_note(core(), text(note_id), text(name)));
  }
  // No alias at all clears the stored one. An empty string is a different request, and it is
  // refused.
  Finished set_alias(std::string_view note_id, const std::optional<std::string>& alias) {
    return finish_void(mw_core_set_note_alias(core(), text(note_id), value(alias)));
  }
  // The new pin state comes back as a small number, which tests read from Finished::number.
  Finished toggle_pin(std::string_view note_id) { return finish_i8(mw_core_toggle_note_pin(core(), text(note_id))); }
  Finished move(std::string_view note_id, std::string_view directory_id) {
    return finish_void(mw_core_move_note(core(), text(note_id), text(directory_id)));
  }
  Finished reorder(std::string_view note_id, std::int64_t order) {
    return finish_void(mw_core_reorder_note(core(), text(note_id), order));
  }
  Finished remove(std::string_view note_id) { return finish_void(mw_core_delete_note(core(), text(note_id))); }

  // Every method on `note_id`, with arguments that would otherwise pass.
  std::vector<std::pair<std::string, Finished>> every_method(std::string_view note_id,
                                                             std::string_view directory_id) {
    // The calls run in the order written, with the deletion last, and all are finished before the
    // caller sees the first result.
    return {
        {"list_notes", list(directory_id)},
        {"get_note", get(note_id)},
        {"rename_note", rename(note_id, "Named")},
        {"set_note_alias", set_alias(note_id, "alias")},
        {"toggle_note_pin", toggle_pin(note_id)},
        {"move_note", move(note_id, directory_id)},
        {"reorder_note", reorder(note_id, 1)},
        {"delete_note", remove(note_id)},
    };
  }
};

// Both ids are well formed, so nothing but the missing notebook can refuse these calls. The empty
// name is the exception: it is caught before the notebook is looked for.
TEST_F(NoteAttributesUnopened, WithoutANotebookOnlyAnEmptyNameIsJudged) {
  for (const auto& [method, finished] : every_method(unknown_id, unknown_id)) {
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error().display(), "Backend not initialized") << method;
  }
  const Finished empty = rename(unknown_id, "");
  ASSERT_EQ(empty.code, 1);
  EXPECT_EQ(empty.error().display(), "Invalid input: missing required field");
}

// Opens the notebook and keeps two ids from it: the root, where the helpers put their notes, and
// this device, under which file paths are mapped.
class NoteAttributes : public NoteAttributesUnopened {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    // Only the folder is made here; the deletion tests put their note files in it.
    fs::create_directories(dir_ / "files");
    on_notebook([&](local::LocalBackend& notebook) {
      root_ = notebook.root_id();
      device_ = notebook.current_device_id().value_or("");
    });
    // Asserted outside the lambda, where a fatal failure ends SetUp and keeps the test body from
    // running. Inside, it would only leave the lambda.
    ASSERT_FALSE(device_.empty());
  }

  // A note without a file, in the root.
  Note note_named(const std::string& name) {
    Note made;
    // A failed ASSERT in the lambda leaves only the lambda. The helper then returns a default
    // Note, with the failure already recorded.
    on_notebook([&](local::LocalBackend& notebook) {
      auto note = notebook.add_note({.directory_id = root_, .name = name});
      ASSERT_TRUE(note) << note.error().display();
      made = *note;
    });
    return made;
  }

  // Reads through the C entry rather than the notebook, so tests see what the application would
  // see.
  FfiNote stored(std::string_view note_id) {
    const Finished finished = get(note_id);
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<FfiNote>();
  }

  std::vector<FfiNote> listed(std::string_view directory_id) {
    const Finished finished = list(directory_id);
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiNote>>();
  }

  // A fatal failure here ends this helper but not the test that called it.
  static void expect_invalid(const Finished& finished, std::string_view message, std::string_view what = "") {
    ASSERT_EQ(finished.code, 1) << what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput) << what << ": " << error.display();
    EXPECT_EQ(error.message, message) << what;
  }

  // Checks the beginning and the quoted id at the end, and leaves the wording between them open.
  static void expect_invalid_uuid(const Finished& finished, std::string_view id, std::string_view what = "") {
    ASSERT_EQ(finished.code, 1) << what;
    const ffi::FfiError error = finished.error();
    EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput) << what;
    EXPECT_TRUE(error.message.starts_with("validation error: invalid UUID format: ")) << what << ": " << error.message;
    EXPECT_TRUE(error.message.ends_with("got '" + std::string(id) + "'")) << what << ": " << error.message;
  }

  std::string root_;
  std::string device_;
};

TEST_F(NoteAttributes, ListingADirectory) {
  EXPECT_TRUE(listed(root_).empty());
  const Note first = note_named("First");
  const Note second = note_named("Second");
  std::vector<std::string> ids;
  for (const FfiNote& note : listed(root_)) ids.push_back(note.id);
  // Compared as a sequence: notes are listed in the order they were added.
  EXPECT_EQ(ids, (std::vector<std::string>{first.id, second.id}));
  EXPECT_TRUE(listed(unknown_id).empty()) << "a well-formed id that names no directory";
  // A malformed id is an error, where the unknown but well-formed one above gave an empty list.
  expect_invalid_uuid(list("not-a-uuid"), "not-a-uuid");
}

TEST_F(NoteAttributes, AStoredNoteReadsBackAsStored) {
  Note made;
  on_notebook([&](local::LocalBackend& notebook) {
    auto note = notebook.add_note({.directory_id = root_, .name = "Plan"});
    ASSERT_TRUE(note) << note.error().display();
    ASSERT_TRUE(notebook.update_note_alias({.note_id = note->id, .alias = "p"}));
    // Read again because the note that add_note returned predates the alias.
    auto read = local::fetch_note(notebook, note->id);
    ASSERT_TRUE(read) << read.error().display();
    made = *read;
  });
  // Makes sure the alias is in the expected value; without it the comparison below could pass with
  // the alias missing on both sides.
  ASSERT_EQ(made.alias, "p");
  EXPECT_EQ(stored(made.id), ffi::to_ffi(made));
}

TEST_F(NoteAttributes, AMalformedIdIsRefusedByEveryMethod) {
  const Note note = note_named("Kept");
  for (const auto& [method, finished] : every_method("not-a-uuid", "not-a-uuid")) {
    expect_invalid_uuid(finished, "not-a-uuid", method);
  }
  // The note's id is good here, so the refusal can come only from the directory id.
  expect_invalid_uuid(move(note.id, "elsewhere"), "elsewhere");
  // Neither the refused move nor the calls before it took the note out of the root.
  EXPECT_EQ(stored(note.id).directory_id, root_);
}

TEST_F(NoteAttributes, RenamingStoresTheNameAsGiven) {
  const Note note = note_named("Plan");
  expect_invalid(rename(note.id, ""), "missing required field");
  // Blank is refused like empty, but by a later check with its own message. The empty name above
  // never gets that far.
  expect_invalid(rename(note.id, "   "), "validation error: note name cannot be empty");
  // One character over the limit of 255.
  expect_invalid(rename(note.id, std::string(256, 'n')),
                 "validation error: note name exceeds maximum length of 255 characters (got 256)");
  EXPECT_EQ(stored(note.id).name, "Plan");
  // Spaces around a name that is not blank are kept, not trimmed.
  ASSERT_EQ(rename(note.id, " a ").code, 0);
  EXPECT_EQ(stored(note.id).name, " a ");
}

TEST_F(NoteAttributes, AnAliasIsSetCheckedAndCleared) {
  const Note note = note_named("Plan");
  // Exactly at the limit, which still passes; the next call is one character over it.
  ASSERT_EQ(set_alias(note.id, std::string(255, 'a')).code, 0);
  EXPECT_EQ(stored(note.id).alias, std::string(255, 'a'));
  expect_invalid(set_alias(note.id, std::string(256, 'a')),
                 "validation error: note name exceeds maximum length of 255 characters (got 256)");
  // An empty alias is judged by the rule for names, so its message differs from the missing
  // required field that an empty name gives.
  expect_invalid(set_alias(note.id, ""), "validation error: note name cannot be empty");
  EXPECT_EQ(stored(note.id).alias, std::string(255, 'a')) << "a refused alias changes nothing";
  ASSERT_EQ(set_alias(note.id, std::nullopt).code, 0);
  EXPECT_EQ(stored(note.id).alias, std::nullopt);
}

TEST_F(NoteAttributes, PinningTogglesAndAnswersTheNewState) {
  const Note note = note_named("Plan");
  ASSERT_FALSE(note.is_pinned);
  // Two toggles from the unpinned state: the first answers 1, the second 0, and the stored note
  // agrees each time.
  for (const bool expected : {true, false}) {
    const Finished toggled = toggle_pin(note.id);
    ASSERT_EQ(toggled.code, 0) << toggled.error().display();
    EXPECT_EQ(toggled.number, expected ? 1 : 0);
    EXPECT_EQ(stored(note.id).is_pinned, expected);
  }
}

TEST_F(NoteAttributes, AnyOrderIsStoredUnchanged) {
  const Note note = note_named("Plan");
  const Note other = note_named("Other");
  // A negative order and both ends of the 64-bit range, to show that nothing is clamped or
  // renumbered on the way in.
  for (const std::int64_t order : {std::int64_t{-7}, std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()}) {
    ASSERT_EQ(reorder(note.id, order).code, 0) << order;
    EXPECT_EQ(stored(note.id).sort_order, order);
  }
  EXPECT_EQ(stored(other.id).sort_order, other.sort_order) << "no other note is shifted";
}

// The target directory is not checked for existence: a well-formed id is enough, and the note is
// then listed under that id and no longer in the root.
TEST_F(NoteAttributes, MovingToADirectoryNoOneMadeListsTheNoteThere) {
  const Note note = note_named("Plan");
  ASSERT_EQ(move(note.id, unknown_id).code, 0);
  const std::vector<FfiNote> there = listed(unknown_id);
  ASSERT_EQ(there.size(), 1U);
  EXPECT_EQ(there[0].id, note.id);
  EXPECT_TRUE(listed(root_).empty());
}

TEST_F(NoteAttributes, ChangingANoteNoOneMadeSucceedsButPinningItFails) {
  const Note note = note_named("Plan");
  // Taken before the calls, to prove at the end that they left the one real note untouched.
  const FfiNote before = stored(note.id);
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"rename_note", rename(unknown_id, "Named")},
           {"set_note_alias", set_alias(unknown_id, "alias")},
           {"move_note", move(unknown_id, root_)},
           {"reorder_note", reorder(unknown_id, 3)},
       }) {
    EXPECT_EQ(finished.code, 0) << method << ": " << finished.error().display();
  }
  // These two must answer with something from the note, and for an unknown id they fail instead of
  // passing silently.
  for (const Finished& missing : {toggle_pin(unknown_id), get(unknown_id)}) {
    ASSERT_EQ(missing.code, 1);
    EXPECT_EQ(missing.error().kind, FfiErrorKind::DatabaseError) << missing.error().display();
  }
  // Also shows that moving an unknown note into the root did not create one there.
  EXPECT_EQ(listed(root_), std::vector<FfiNote>{before});
}

// ---- deletion --------------------------------------------------------------

class NoteDeletion : public NoteAttributes {
 protected:
  // A note made with its own file at files/<name>, as creating one does.
  Note created_note(const std::string& name, const std::string& content) {
    Note made;
    const fs::path path = dir_ / "files" / name;
    on_notebook([&](local::LocalBackend& notebook) {
      const std::vector<std::string> workspaces;
      // As the C ABI makes one: what it wrote is what its notebook knows.
      const auto seam = notebook.db().writer_seam();
      // The file is written along with the note, so the text on disk may hold more than the
      // content given. Tests that need the exact text read it back.
      auto note = file_note::create_file_note(
          notebook, {.name = name, .directory_id = root_, .content = content, .workspaces = workspaces, .path = path},
          nullptr, &seam);
      ASSERT_TRUE(note) << note.error().display();
      made = *note;
    });
    return made;
  }

  // A note of `origin` tracked at `path`, whose file holds `text` with
  // "{id}" standing for the note's id.
  Note tracked_note(NoteOrigin origin, const fs::path& path, std::string text) {
    // The id is chosen before the note exists, because the file has to carry it and is written
    // first.
    const std::string id = security::generate_uuid_v7();
    write_file(path, with_id(std::move(text), id));
    Note made;
    on_notebook([&](local::LocalBackend& notebook) {
      // The note is named after the file without its extension, so mine.md becomes mine.
      auto note = notebook.add_note_with_id(
          {.note_id = id, .directory_id = root_, .name = path.stem().string(), .origin = origin, .sort_order = 0});
      ASSERT_TRUE(note) << note.error().display();
      // The mapping is what ties the note to its file on this device; adding the note alone stores
      // no path.
      auto mapped = notebook.set_note_path({.device_id = device_, .note_id = id, .local_path = path.string()});
      ASSERT_TRUE(mapped) << mapped.error().display();
      made = *note;
    });
    return made;
  }

  // Two kinds of nothing are kept apart: a lookup that fails is a test failure, while one that
  // succeeds without a path returns nullopt.
  std::optional<std::string> mapping(const std::string& note_id) {
    std::optional<std::string> path;
    on_notebook([&](local::LocalBackend& notebook) {
      auto found = notebook.fetch_note_path({.device_id = device_, .note_id = note_id});
      ASSERT_TRUE(found) << found.error().display();
      path = *found;
    });
    return path;
  }

  // Both records must be gone, the note and its path on this device. What became of the file is
  // left to the caller, since it depends on the origin.
  void expect_gone(const Note& note) {
    const Finished read = get(note.id);
    EXPECT_EQ(read.code, 1) << note.name;
    EXPECT_EQ(mapping(note.id), std::nullopt) << note.name;
  }
};

// Created notes lose their file, discovered ones keep it without the block of metadata, and those
// from a config keep it unchanged while their entry leaves the config. A created note's file is
// also kept when it turns out to carry another note's id.
TEST_F(NoteDeletion, TheFileFaresAsTheNotesOriginSays) {
  const fs::path project = dir_ / "project";
  fs::create_directories(project);
  const fs::path project_config = project / "marblewick.toml";
  // Lists two files so the end of the test can tell the removal of one entry from the emptying of
  // the whole list.
  write_file(project_config, "version = 1\n[settings]\nfiles = [\"./tracked.md\", \"./kept.md\"]\n");

  // An id that belongs to no note in the notebook; it only has to differ from the id of the note
  // being removed.
  const std::string other_id = security::generate_uuid_v7();
  const std::string other_text = "---\nmarblewick:\n  id: " + other_id + "\n---\nanother note's text\n";
  struct Case {
    std::string what;
    // A function and not a finished note, so that each note and its file are made when the case's
    // turn comes.
    std::function<Note()> make;
    fs::path path;
    std::optional<std::string> file_after;  // none: the file is gone
    bool warned = false;
  };
  const Case cases[] = {
      {"created", [&] { return created_note("made.md", "made here\n"); }, dir_ / "files" / "made.md", std::nullopt},
      {"created through the C ABI in this process",
       [&] {
         const fs::path path = dir_ / "files" / "abi.md";
         const Finished made = finish_buffer(mw_core_create_note(core(), text(root_), text("Abi"), text(path.string())));
         EXPECT_EQ(made.code, 0) << made.error().display();
         Note note;
         // Only the id and the name are filled in, which is what the checks below use. If the
         // creation failed the id stays empty and the removal then fails the case.
         if (made.code == 0) note.id = made.value<ffi::FfiNote>().id;
         note.name = "Abi";
         return note;
       },
       dir_ / "files" / "abi.md", std::nullopt},
      {"discovered",
       [&] {
         // The title is the user's own metadata and must survive, while the id block below it
         // goes.
         return tracked_note(NoteOrigin::Discovered, dir_ / "files" / "mine.md",
                             "---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n");
       },
       dir_ / "files" / "mine.md", "---\ntitle: Mine\n---\nmy text\n"},
      {"toml config", [&] { return tracked_note(NoteOrigin::TomlConfig, project / "tracked.md", "tracked text\n"); },
       project / "tracked.md", "tracked text\n"},
      {"created, its file already gone",
       [&] {
         Note note = created_note("gone.md", "gone\n");
         // With the file gone beforehand, the removal must still succeed and must not warn.
         fs::remove(dir_ / "files" / "gone.md");
         return note;
       },
       dir_ / "files" / "gone.md", std::nullopt},
      {"created, another note's file at its path",
       [&] {
         Note note = created_note("taken.md", "mine\n");
         // Replaces the whole file, so the path is still the mapped one but the id inside is
         // another note's.
         write_file(dir_ / "files" / "taken.md", other_text);
         return note;
       },
       dir_ / "files" / "taken.md", other_text, true},
  };
  for (const Case& c : cases) {
    const Note note = c.make();
    // A new capture for each case, begun only after the note is made, right before the removal it
    // is to watch.
    LogCapture log;
    const Finished deleted = remove(note.id);
    ASSERT_EQ(deleted.code, 0) << c.what << ": " << deleted.error().display();
    expect_gone(note);
    if (c.file_after) {
      EXPECT_EQ(read_file(c.path), *c.file_after) << c.what;
    } else {
      // symlink_status does not follow links, so even a link left behind that points nowhere would
      // count as still there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.path))) << c.what;
    }
    const std::vector<std::string> warned = log.lines_containing("the file of a removed note");
    if (c.warned) {
      // Comparing the full list requires exactly one such line, with the right note id and path in
      // it.
      EXPECT_EQ(warned, std::vector<std::string>{"warning Left the file of a removed note in place: it does not carry "
                                                 "the note's id note_id=" +
                                                 note.id + " path=" + c.path.string()})
          << c.what;
    } else {
      EXPECT_TRUE(warned.empty()) << c.what << ": " << log.text();
    }
  }
  // Checked after all cases: the tracked entry is gone, and the version, the section and the other
  // entry stand as they were.
  EXPECT_EQ(read_file(project_config), "version = 1\n[settings]\nfiles = [\"./kept.md\"]\n");
}

TEST_F(NoteDeletion, WithoutThisDeviceTheRecordsGoAndTheFileStays) {
  const Note note = created_note("made.md", "made here\n");
  // Read back instead of using the content given, because creation may have added to it.
  const std::string text = read_file(dir_ / "files" / "made.md");
  on_notebook([&](local::LocalBackend& notebook) {
    // Paths are mapped per device. Without a current device the removal has no mapping to find the
    // file by.
    ASSERT_TRUE(notebook.remove_device({.device_id = device_}));
    ASSERT_EQ(notebook.current_device_id(), std::nullopt);
  });
  const Finished deleted = remove(note.id);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(get(note.id).code, 1);
  // The whole text is compared, so the file was neither deleted nor stripped of its metadata.
  EXPECT_EQ(read_file(dir_ / "files" / "made.md"), text);
}

// Deleting an unknown note is an error, unlike renaming or moving one. The real note beside it
// must keep its record, its mapping and its file.
TEST_F(NoteDeletion, AnIdThatNamesNoNoteFailsAndDeletesNothing) {
  const Note note = created_note("made.md", "made here\n");
  const Finished missing = remove(unknown_id);
  ASSERT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error().kind, FfiErrorKind::DatabaseError) << missing.error().display();
  EXPECT_EQ(stored(note.id).id, note.id);
  EXPECT_EQ(mapping(note.id), (dir_ / "files" / "made.md").string());
  EXPECT_TRUE(fs::exists(dir_ / "files" / "made.md"));
}

}  // namespace
}  // namespace mw::test
