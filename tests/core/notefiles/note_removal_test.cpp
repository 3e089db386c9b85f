// Removing a note as the notebook does: its file dealt with by origin, this
// device's path forgotten, the note's rows gone.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/versions.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_service.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/sync/label_edits.hpp"
#include "core/watcher/debouncer.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class NoteRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = local::Db::single_file((dir_ / "data" / "data.redb").string(), {.paths = paths_});
    ASSERT_TRUE(db) << db.error();
    backend_ = std::make_unique<local::LocalBackend>(std::move(*db));
    fs::create_directories(dir_ / "files");
  }

  // A note of `origin` whose file on this device is files/<name>, holding
  // `text` with every "{id}" in it replaced by the note's id.
  Note note_at(const std::string& name, NoteOrigin origin, std::string text) {
    const fs::path path = dir_ / "files" / name;
    const std::string id = security::generate_uuid_v7();
    write_file(path, test::with_id(std::move(text), id));
    auto note = backend_->add_note_with_id({.note_id = id,
                                            .directory_id = backend_->root_id(),
                                            .name = name,
                                            .origin = origin,
                                            .sort_order = 0});
    EXPECT_TRUE(note) << note.error();
    auto mapped = backend_->set_note_path(
        {.device_id = *backend_->current_device_id(), .note_id = note->id, .local_path = path.string()});
    EXPECT_TRUE(mapped) << mapped.error();
    return *note;
  }

  // The note's file text as its first snapshot, as the notebook keeps one
  // when it makes a note.
  void keep_snapshot(const Note& note, const fs::path& path) {
    auto id = security::validate_uuid(note.id);
    ASSERT_TRUE(id);
    auto kept = local::create_note_version(backend_->db(), *id, read_file(path), std::nullopt, 1);
    ASSERT_TRUE(kept) << kept.error();
  }

  std::optional<std::string> mapping(const std::string& note_id) {
    auto path = backend_->fetch_note_path({.device_id = *backend_->current_device_id(), .note_id = note_id});
    EXPECT_TRUE(path) << path.error();
    return path ? *path : std::nullopt;
  }

  bool has_row(const std::string& note_id) { return local::fetch_note(*backend_, note_id).has_value(); }

  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  platform::UserPaths paths_ = test::user_paths(dir_ / "home", dir_ / "config");
  std::unique_ptr<local::LocalBackend> backend_;
};

TEST_F(NoteRemoval, TheFileOfACreatedNoteGoesAndAUsersFileKeepsItsText) {
  const Note created = note_at("made.md", NoteOrigin::Created, "---\nmarblewick:\n  id: {id}\n---\nmade\n");
  const Note discovered =
      note_at("mine.md", NoteOrigin::Discovered, "---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n");
  keep_snapshot(created, dir_ / "files" / "made.md");

  auto removed = NoteService(*backend_).delete_note(created, paths_);
  ASSERT_TRUE(removed) << removed.error();
  ASSERT_TRUE(removed->cleanup);
  const auto* deleted = std::get_if<cleanup::Delete>(&removed->cleanup->action);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->path, dir_ / "files" / "made.md");
  EXPECT_TRUE(removed->cleanup->kept_copies.empty());
  EXPECT_FALSE(fs::exists(dir_ / "files" / "made.md"));

  removed = NoteService(*backend_).delete_note(discovered, paths_);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(read_file(dir_ / "files" / "mine.md"), "---\ntitle: Mine\n---\nmy text\n");

  for (const Note& note : {created, discovered}) {
    EXPECT_FALSE(has_row(note.id)) << note.name;
    EXPECT_EQ(mapping(note.id), std::nullopt) << note.name;
  }
}

// Only the created note's own file is deleted: whatever holds its path now
// without its id (another note's file, a plain one) keeps its bytes.
// The delete compares the file with the text the notebook last read or
// wrote, not with one read as it deletes: a save another program made in
// between is kept beside the note as a copy that carries no id, and named.
// A note this process never read or wrote compares with the text the
// notebook's last save wrote, as the notebook recorded it (a save by an
// earlier process), else with the snapshot of the version it was removed
// at, where one holds it (another process made it, say); a snapshot of an
// earlier version (the text a later save replaced) is no account of the
// file, which then goes as it is read. Every writer of the note's text
// through the notebook's seam records what it wrote as the save does: the
// daemon's label edit, the id fix undone, and a note the C ABI or the
// tree made and never saved.
TEST_F(NoteRemoval, ASaveAnotherProgramMadeSinceTheLastReadOrWriteIsKept) {
  enum class Last {
    Read,
    Wrote,
    WroteInAnEarlierProcess,
    WrotePlainInAnEarlierProcess,  // as the terminal UI saves: no version of its own
    CloudTextSince,
    LabelEditedInAnEarlierProcess,  // the daemon's, with the notebook open
    IdFixUndoneInAnEarlierProcess,  // never saved: given a new id, then its own again
    MadeThroughTheCAbiInAnEarlierProcess,  // never saved
    MadeByTheNotebook,                     // as the tree makes a note at a chosen path, never saved
    MadeByTheNotebookInAnEarlierProcess,
    RecordedElsewhere,
    SavedElsewhere
  };
  enum class Other { Nothing, Appends, RenameSaves };
  struct Case {
    Last last;
    Other other;
    const char* name;
    // The notebook looks at the note's block (its sync flag) after the
    // other program's save: no front end read that text.
    bool block_looked_at = false;
  };
  const Case cases[] = {Case{Last::Read, Other::Nothing, "read, unchanged"},
                        Case{Last::Read, Other::Appends, "read, then an append"},
                        Case{Last::Wrote, Other::RenameSaves, "written, then a rename save"},
                        Case{Last::Wrote, Other::Nothing, "written, unchanged"},
                        Case{Last::RecordedElsewhere, Other::Nothing, "recorded, unchanged"},
                        Case{Last::RecordedElsewhere, Other::Appends, "recorded, then an append"},
                        Case{Last::RecordedElsewhere, Other::RenameSaves, "recorded, then a rename save"},
                        Case{Last::RecordedElsewhere, Other::Appends, "recorded, an append, its sync flag read", true},
                        Case{Last::SavedElsewhere, Other::Nothing, "saved since by another process, unchanged"},
                        Case{Last::WroteInAnEarlierProcess, Other::Nothing, "written by an earlier process, unchanged"},
                        Case{Last::WroteInAnEarlierProcess, Other::Appends, "written by an earlier process, then an append"},
                        Case{Last::WroteInAnEarlierProcess, Other::RenameSaves,
                             "written by an earlier process, then a rename save"},
                        Case{Last::WrotePlainInAnEarlierProcess, Other::Nothing,
                             "written without a version by an earlier process, unchanged"},
                        Case{Last::WrotePlainInAnEarlierProcess, Other::Appends,
                             "written without a version by an earlier process, then an append"},
                        Case{Last::CloudTextSince, Other::Nothing,
                             "written by an earlier process, then a text from the cloud, unchanged"},
                        Case{Last::LabelEditedInAnEarlierProcess, Other::Nothing,
                             "written, then labelled by an earlier process, unchanged"},
                        Case{Last::LabelEditedInAnEarlierProcess, Other::Appends,
                             "written, then labelled by an earlier process, then an append"},
                        Case{Last::LabelEditedInAnEarlierProcess, Other::RenameSaves,
                             "written, then labelled by an earlier process, then a rename save"},
                        Case{Last::IdFixUndoneInAnEarlierProcess, Other::Nothing,
                             "its id fix undone by an earlier process, unchanged"},
                        Case{Last::IdFixUndoneInAnEarlierProcess, Other::Appends,
                             "its id fix undone by an earlier process, then an append"},
                        Case{Last::MadeThroughTheCAbiInAnEarlierProcess, Other::Nothing,
                             "made through the C ABI by an earlier process, unchanged"},
                        Case{Last::MadeThroughTheCAbiInAnEarlierProcess, Other::Appends,
                             "made through the C ABI by an earlier process, then an append"},
                        Case{Last::MadeThroughTheCAbiInAnEarlierProcess, Other::RenameSaves,
                             "made through the C ABI by an earlier process, then a rename save"},
                        Case{Last::MadeByTheNotebook, Other::Nothing, "made at a chosen path, unchanged"},
                        Case{Last::MadeByTheNotebook, Other::Appends, "made at a chosen path, then an append"},
                        Case{Last::MadeByTheNotebookInAnEarlierProcess, Other::Nothing,
                             "made at a chosen path by an earlier process, unchanged"},
                        Case{Last::MadeByTheNotebookInAnEarlierProcess, Other::Appends,
                             "made at a chosen path by an earlier process, then an append"},
                        Case{Last::MadeByTheNotebookInAnEarlierProcess, Other::RenameSaves,
                             "made at a chosen path by an earlier process, then a rename save"}};
  watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file of its own each: what the process saw of one stays with its path.
    const std::string stem = "plan" + std::to_string(n++);
    const fs::path path = dir_ / "files" / (stem + ".md");
    Note note;
    if (c.last == Last::MadeThroughTheCAbiInAnEarlierProcess) {
      // As mw_core_create_note makes it: the file written new, the row, the
      // mapping, through the notebook's seam.
      const std::vector<std::string> no_workspaces;
      const auto seam = backend_->db().writer_seam();
      auto made = file_note::create_file_note(*backend_,
                                              {.name = stem,
                                               .directory_id = backend_->root_id(),
                                               .content = "# plan\n\n",
                                               .workspaces = no_workspaces,
                                               .path = path},
                                              nullptr, &seam);
      ASSERT_TRUE(made) << made.error();
      note = std::move(*made);
    } else if (c.last == Last::MadeByTheNotebook || c.last == Last::MadeByTheNotebookInAnEarlierProcess) {
      const auto seam = backend_->db().writer_seam();
      const NoteResult made = NoteService(*backend_).create(
          {.name = stem, .directory_id = backend_->root_id(), .content = {}, .workspaces = {}, .file_path = path.string()},
          &seam);
      const auto* created = std::get_if<NoteResult::Created>(&made.value);
      ASSERT_NE(created, nullptr);
      auto found = local::fetch_note(*backend_, created->id);
      ASSERT_TRUE(found) << found.error();
      note = std::move(*found);
    } else {
      note = note_at(stem + ".md", NoteOrigin::Created, "---\nmarblewick:\n  id: {id}\n---\nplan\n");
    }
    if (c.last == Last::MadeThroughTheCAbiInAnEarlierProcess || c.last == Last::MadeByTheNotebook ||
        c.last == Last::MadeByTheNotebookInAnEarlierProcess) {
      // Nothing more: the note as it was made.
    } else if (c.last == Last::IdFixUndoneInAnEarlierProcess) {
      // As the terminal UI's fix does when the file cannot be made a note of
      // its own: a new id, then its own one back, by the one writer.
      ASSERT_TRUE(local::give_file_new_id(backend_.get(), path, security::generate_uuid_v7()));
      ASSERT_TRUE(local::give_file_new_id(backend_.get(), path, note.id));
    } else if (c.last == Last::Read) {
      ASSERT_TRUE(local::fetch_note_content(backend_->db(), ops::FetchNoteContent{.note_id = note.id}));
    } else if (c.last == Last::Wrote || c.last == Last::WroteInAnEarlierProcess ||
               c.last == Last::WrotePlainInAnEarlierProcess || c.last == Last::CloudTextSince ||
               c.last == Last::LabelEditedInAnEarlierProcess) {
      auto saved = local::save_note_text(
          *backend_,
          {.note_id = note.id, .text = "plan, edited\n", .versioned = c.last != Last::WrotePlainInAnEarlierProcess});
      ASSERT_TRUE(saved && saved->outcome == local::NoteSaved::Outcome::Saved);
      // A later process reads the note as the save left it.
      note.version_number = saved->version;
      if (c.last == Last::CloudTextSince) {
        // As a sync writes a pulled text: the file and the cloud's version.
        write_file(path, test::with_id("---\nmarblewick:\n  id: {id}\n---\nthe cloud's text\n", note.id));
        ASSERT_TRUE(local::set_note_version_number(*backend_, note.id, saved->version + 1));
        note.version_number = saved->version + 1;
      }
      if (c.last == Last::LabelEditedInAnEarlierProcess) {
        // As the daemon carries a cloud tag into the file.
        const std::string before = read_file(path);
        ASSERT_TRUE(sync::add_tag_to_frontmatter(path, note.id, "errand", debouncer, backend_->db().writer_seam()));
        ASSERT_NE(read_file(path), before);
      }
    } else if (c.last == Last::RecordedElsewhere) {
      keep_snapshot(note, path);
    } else {
      // The text of version 1 kept as a save to version 2 replaced it.
      auto id = security::validate_uuid(note.id);
      ASSERT_TRUE(id);
      ASSERT_TRUE(local::create_note_version(backend_->db(), *id, "an earlier text\n", std::nullopt, 1));
      ASSERT_TRUE(local::set_note_version_number(*backend_, note.id, 2));
      note.version_number = 2;
    }
    if (c.other == Other::Appends) {
      std::ofstream(path, std::ios::app) << "another program's line\n";
    } else if (c.other == Other::RenameSaves) {
      const fs::path swap = dir_ / "files" / ("." + stem + ".md.swp");
      write_file(swap, test::with_id("---\nmarblewick:\n  id: {id}\n---\ntheirs\n", note.id));
      fs::rename(swap, path);
    }
    if (c.block_looked_at) {
      ASSERT_TRUE(backend_->get_note_sync({.note_id = note.id}));
    }
    // A later process: a keeper of its own, which saw nothing.
    const bool earlier_process =
        c.last == Last::WroteInAnEarlierProcess || c.last == Last::WrotePlainInAnEarlierProcess ||
        c.last == Last::CloudTextSince || c.last == Last::LabelEditedInAnEarlierProcess ||
        c.last == Last::IdFixUndoneInAnEarlierProcess || c.last == Last::MadeThroughTheCAbiInAnEarlierProcess ||
        c.last == Last::MadeByTheNotebookInAnEarlierProcess;
    file_note::KeptAside later_keeper;
    auto seam = backend_->db().writer_seam();
    const file_note::WriterSeam later{.fs = seam.fs, .kept = later_keeper, .written_hash = seam.written_hash};
    auto removed = NoteService(*backend_).delete_note(note, paths_, NoteService::CreatedFile::Removed,
                                                      earlier_process ? &later : &seam);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(has_row(note.id));
    EXPECT_FALSE(fs::exists(path));
    const fs::path copy = dir_ / "files" / (stem + ".conflict.md");
    if (c.other == Other::Nothing) {
      EXPECT_FALSE(fs::exists(copy));
      continue;
    }
    ASSERT_TRUE(removed->cleanup);
    EXPECT_EQ(removed->cleanup->kept_copies, std::vector<fs::path>{copy});
    const std::string kept = read_file(copy);
    EXPECT_EQ(kept.find(note.id), std::string::npos) << kept;
    EXPECT_NE(kept.find(c.other == Other::Appends ? "another program's line" : "theirs"), std::string::npos) << kept;
    fs::remove(copy);
  }
}

TEST_F(NoteRemoval, ACreatedNoteTakesOnlyAFileThatCarriesItsId) {
  const std::string other_id = security::generate_uuid_v7();
  struct Case {
    std::string name;
    std::string text;
    bool deleted;
  };
  const Case cases[] = {
      {"own.md", "---\nmarblewick:\n  id: {id}\n---\nmine\n", true},
      {"comment.md", "<!-- marblewick: {\"enabled\":true,\"id\":\"{id}\"} -->\nmine\n", true},
      {"other.md", "---\nmarblewick:\n  id: " + other_id + "\n---\nanother note's text\n", false},
      {"plain.md", "no block at all\n", false},
      {"unparsable.md", "---\nmarblewick: [\nnever closed\n", false},
  };
  for (const Case& c : cases) {
    const Note created = note_at(c.name, NoteOrigin::Created, c.text);
    const fs::path path = dir_ / "files" / c.name;
    keep_snapshot(created, path);
    const std::string before = read_file(path);
    test::LogCapture log;
    auto removed = NoteService(*backend_).delete_note(created, paths_);
    ASSERT_TRUE(removed) << c.name << ": " << removed.error();
    EXPECT_FALSE(has_row(created.id)) << c.name;
    EXPECT_EQ(mapping(created.id), std::nullopt) << c.name;
    const std::string warning =
        "warning Left the file of a removed note in place: it does not carry the note's id note_id=" + created.id +
        " path=" + path.string();
    if (c.deleted) {
      EXPECT_FALSE(fs::exists(path)) << c.name;
      EXPECT_TRUE(removed->cleanup) << c.name;
      EXPECT_TRUE(log.lines_containing("the file of a removed note").empty()) << c.name << ": " << log.text();
    } else {
      EXPECT_EQ(read_file(path), before) << c.name;
      EXPECT_FALSE(removed->cleanup) << c.name;
      EXPECT_EQ(log.count(warning), 1U) << c.name << ": " << log.text();
    }
  }
}

TEST_F(NoteRemoval, AnUpperCaseIdInTheFileIsStillTheNotes) {
  const Note created = note_at("loud.md", NoteOrigin::Created, "");
  std::string upper = created.id;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  write_file(dir_ / "files" / "loud.md", "---\nmarblewick:\n  id: " + upper + "\n---\nloud\n");
  ASSERT_TRUE(NoteService(*backend_).delete_note(created, paths_));
  EXPECT_FALSE(fs::exists(dir_ / "files" / "loud.md"));
}

TEST_F(NoteRemoval, APathThatIsALinkLosesOnlyItsMapping) {
  write_file(dir_ / "pointee.md", "not the note's");
  const Note created = note_at("made.md", NoteOrigin::Created, "");
  fs::remove(dir_ / "files" / "made.md");
  fs::create_symlink(dir_ / "pointee.md", dir_ / "files" / "made.md");

  auto removed = NoteService(*backend_).delete_note(created, paths_);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(removed->cleanup);
  EXPECT_TRUE(fs::is_symlink(dir_ / "files" / "made.md"));
  EXPECT_EQ(read_file(dir_ / "pointee.md"), "not the note's");
  EXPECT_EQ(mapping(created.id), std::nullopt);
  EXPECT_FALSE(has_row(created.id));
}

TEST_F(NoteRemoval, ANoteWithoutAPathHereLosesOnlyItsRows) {
  auto note = backend_->add_note({.directory_id = backend_->root_id(), .name = "nowhere"});
  ASSERT_TRUE(note) << note.error();
  write_file(dir_ / "files" / "nowhere.md", "unrelated");
  auto removed = NoteService(*backend_).delete_note(*note, paths_);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(removed->cleanup);
  EXPECT_FALSE(has_row(note->id));
  EXPECT_EQ(read_file(dir_ / "files" / "nowhere.md"), "unrelated");
}

// Refuses every removal of a note.
class RefusingRemoval : public test::ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  Result<void> remove_note(const ops::RemoveNote&) override {
    return std::unexpected(Error::backend_error("the record is locked"));
  }
};

TEST_F(NoteRemoval, ARefusedRemovalKeepsTheFileAndItsMapping) {
  const std::string text = "---\nmarblewick:\n  id: x\n---\nonly copy\n";
  const Note created = note_at("made.md", NoteOrigin::Created, text);
  RefusingRemoval refusing(*backend_);
  auto removed = NoteService(refusing).delete_note(created, paths_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().display(), "backend: Failed to delete note: backend: the record is locked");
  EXPECT_EQ(read_file(dir_ / "files" / "made.md"), text);
  EXPECT_EQ(mapping(created.id), (dir_ / "files" / "made.md").string());
  EXPECT_TRUE(has_row(created.id));
}

}  // namespace
}  // namespace mw
