// The one save of a note's text: every text ends on disk under its own
// note's id, or beside the file in a conflict copy, and the writer is told.

#include "core/local/store/note_save.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/created_note.hpp"
#include "core/local/store/resolve_conflict.hpp"
#include "core/local/store/note_changes.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/merge/line_diff.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/stepped_file_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using Outcome = NoteSaved::Outcome;
using test::read_file;
using test::write_file;

const std::string other_id = "0190a0a0-0000-7000-8000-0000000000ee";
const std::string mark = "\xEF\xBB\xBF";

std::string own_block(const std::string& id) { return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n"; }

// What the file names and what reads back below its metadata.
struct ReadBack {
  std::optional<std::string> id;
  std::string body;
};

ReadBack read_back(const std::string& text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return {std::nullopt, "unreadable: " + document.error().display()};
  return {document->marblewick_id(), document->frontmatter ? document->body : document->display_content()};
}

class NoteSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "data" / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
    auto created = create_note_with_file(*db_, db_->root_id(), "Plan", "old text\n");
    ASSERT_TRUE(created) << created.error();
    id_ = created->note.id;
    path_ = *created->path;
    first_ = read_file(path_);
  }

  std::int64_t stored_version() {
    auto note = fetch_note(*db_, *security::validate_uuid(id_));
    EXPECT_TRUE(note) << note.error();
    return note ? note->version_number : -1;
  }

  std::vector<fs::path> conflict_copies() const {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
      if (entry.path().filename().string().find("conflict") != std::string::npos) copies.push_back(entry.path());
    }
    return copies;
  }

  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<Db> db_;
  std::string id_;
  fs::path path_;
  std::string first_;
};

// AnotherNotes: the note's file was moved away and another note's file
// moved to its path.
enum class FileState { AsSeen, ChangedOnDisk, Renamed, Deleted, ReadOnly, AnotherNotes };

// The notebook's save, and the save of a file the writer holds the path of
// (the terminal UI's), which writes the file alone.
enum class Through { Notebook, Path };

TEST_F(NoteSaves, EveryTextEndsUnderItsOwnIdOrBesideTheFile) {
  struct Text {
    const char* name;
    std::string given;
    // What reads back below the metadata once saved.
    std::string body;
    // The exact bytes of the saved file, where the rule fixes them.
    std::optional<std::string> exact;
  };
  const std::string own = own_block(id_);
  const std::vector<Text> texts = {
      {"its own block", own + "edited\n", "edited\n", own + "edited\n"},
      {"another note's block", own_block(other_id) + "edited\n", "edited\n", own + "edited\n"},
      {"a malformed id", "---\nmarblewick:\n  enabled: true\n  id: \"not-a-uuid\"\n---\nedited\n", "edited\n",
       own + "edited\n"},
      {"no block", "edited\n", "edited\n", own + "edited\n"},
      {"a horizontal rule first", "---\n\nMeeting notes\n", "---\n\nMeeting notes\n", own + "---\n\nMeeting notes\n"},
      {"four dashes", "----\n", "----\n", own + "----\n"},
      {"dashes and a space", "--- \nx\n", "--- \nx\n", own + "--- \nx\n"},
      {"a block that is no mapping", "---\nx\n---\n", "---\nx\n---\n", own + "---\nx\n---\n"},
      {"an unclosed front matter", "---\ntitle: open\n\nbody\n", "---\ntitle: open\n\nbody\n",
       own + "---\ntitle: open\n\nbody\n"},
      {"two byte order marks", mark + mark + own_block(other_id) + "edited\n", "edited\n", mark + own + "edited\n"},
      {"CR LF", "line one\r\nline two\r\n", "line one\nline two\n", std::nullopt},
      {"another note's comment", "<!-- marblewick: {\"enabled\":true,\"id\":\"" + other_id + "\"} -->\nedited\n",
       "edited\n", "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id_ + "\",\"sync\":true} -->\nedited\n"},
  };
  const std::vector<FileState> states = {FileState::AsSeen,   FileState::ChangedOnDisk, FileState::Renamed,
                                         FileState::Deleted,  FileState::ReadOnly,      FileState::AnotherNotes};
  const std::string theirs = own + "written by another program\n";
  const std::string another = own_block(other_id) + "another note's text\n";
  for (const Through through : {Through::Notebook, Through::Path})
  for (const Text& text : texts) {
    for (const FileState state : states) {
      SCOPED_TRACE(std::string(text.name) + " / state " + std::to_string(static_cast<int>(state)) +
                   (through == Through::Path ? " / by path" : ""));
      write_file(path_, first_);
      ::chmod(path_.c_str(), 0644);
      for (const fs::path& copy : conflict_copies()) fs::remove(copy);
      const fs::path renamed = path_.parent_path() / "Renamed.md";
      fs::remove(renamed);
      const std::int64_t before = stored_version();
      const std::string seen = security::compute_content_hash(first_);
      switch (state) {
        case FileState::AsSeen:
          break;
        case FileState::ChangedOnDisk:
          write_file(path_, theirs);
          break;
        case FileState::Renamed:
          fs::rename(path_, renamed);
          break;
        case FileState::Deleted:
          fs::remove(path_);
          break;
        case FileState::ReadOnly:
          ::chmod(path_.c_str(), 0444);
          break;
        case FileState::AnotherNotes:
          fs::rename(path_, renamed);
          write_file(path_, another);
          break;
      }

      const NoteSave save{.note_id = id_, .text = text.given, .seen_hash = seen, .versioned = through == Through::Notebook};
      auto saved = through == Through::Notebook ? save_note_text(*db_, save) : save_note_file(save, path_);
      if (state == FileState::ReadOnly) {
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind(), ErrorKind::FileWrite);
        EXPECT_NE(saved.error().display().find(path_.string()), std::string::npos) << saved.error().display();
        EXPECT_EQ(read_file(path_), first_);
        EXPECT_EQ(test::mode_of(path_) & 0777, 0444u);
        EXPECT_EQ(stored_version(), before);
        continue;
      }
      ASSERT_TRUE(saved) << saved.error();
      switch (state) {
        case FileState::AsSeen: {
          EXPECT_EQ(saved->outcome, Outcome::Saved);
          // The file alone moves no version.
          const std::int64_t after = through == Through::Notebook ? before + 1 : before;
          EXPECT_EQ(saved->version, through == Through::Notebook ? after : 0);
          EXPECT_EQ(stored_version(), after);
          const std::string on_disk = read_file(path_);
          EXPECT_EQ(saved->file_text, on_disk);
          const ReadBack back = read_back(on_disk);
          EXPECT_EQ(back.id, id_) << on_disk;
          EXPECT_EQ(back.body, text.body) << on_disk;
          if (text.exact) {
            EXPECT_EQ(on_disk, *text.exact);
          }
          // Saved once more unchanged, nothing moves.
          const NoteSave unchanged{.note_id = id_, .text = on_disk, .versioned = through == Through::Notebook};
          auto again = through == Through::Notebook ? save_note_text(*db_, unchanged) : save_note_file(unchanged, path_);
          ASSERT_TRUE(again) << again.error();
          EXPECT_EQ(read_file(path_), on_disk);
          break;
        }
        case FileState::ChangedOnDisk: {
          EXPECT_EQ(saved->outcome, Outcome::ChangedOnDisk);
          EXPECT_EQ(read_file(path_), theirs);
          EXPECT_EQ(stored_version(), before);
          ASSERT_TRUE(saved->conflict_copy);
          const std::string kept = read_file(*saved->conflict_copy);
          EXPECT_FALSE(read_back(kept).id) << kept;
          break;
        }
        case FileState::Renamed:
          // Found where the user put it (the notebook's save), or refused;
          // never a second file at the old path.
          EXPECT_FALSE(fs::exists(path_));
          if (saved->outcome == Outcome::Saved) {
            EXPECT_EQ(read_back(read_file(renamed)).id, id_) << read_file(renamed);
            EXPECT_EQ(read_back(read_file(renamed)).body, text.body) << read_file(renamed);
            // Back to where the next case expects it.
            ASSERT_TRUE(set_note_path(*db_, ops::SetNotePath{.device_id = db_->current_device_id().value_or(""),
                                                             .note_id = id_,
                                                             .local_path = path_.string()}));
          } else {
            EXPECT_EQ(saved->outcome, Outcome::NotFound);
            ASSERT_TRUE(saved->missing);
            EXPECT_EQ(stored_version(), before);
            EXPECT_EQ(read_file(renamed), first_);
          }
          break;
        case FileState::Deleted:
          EXPECT_EQ(saved->outcome, Outcome::NotFound);
          ASSERT_TRUE(saved->missing);
          EXPECT_FALSE(fs::exists(path_));
          EXPECT_EQ(stored_version(), before);
          break;
        case FileState::AnotherNotes:
          // Never written over: the other note's text stays its own.
          EXPECT_EQ(saved->outcome, Outcome::NotFound);
          ASSERT_TRUE(saved->missing);
          EXPECT_EQ(saved->missing->kind(), ErrorKind::NotFound);
          EXPECT_EQ(read_file(path_), another);
          EXPECT_EQ(read_file(renamed), first_);
          EXPECT_TRUE(conflict_copies().empty());
          EXPECT_EQ(stored_version(), before);
          break;
        case FileState::ReadOnly:
          break;
      }
    }
  }
}

// Every writer of a note's text meets the files a user's programs leave:
// the edit (an agent's edit_note, a restored version, a proxy's versioned
// write), the plain write of a proxy, and each resolution of a conflict.
TEST_F(NoteSaves, EveryWriterKeepsWhatTheUsersProgramsLeftInTheNotesFolder) {
  // What the writer's client hears: nothing, or the refusal.
  using Write = std::function<Result<void>(const std::string& id, const std::string& conflict_id)>;
  const auto heard = [](Result<NoteSaved> saved) -> Result<void> {
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (saved->outcome == Outcome::Saved) return {};
    return std::unexpected(unsaved_text_error(std::move(*saved)));
  };
  const auto resolution = [&](ConflictResolution how) {
    return [this, how](const std::string&, const std::string& conflict_id) {
      return resolve_conflict(*db_, {.conflict_id = conflict_id, .resolution = how});
    };
  };
  struct Writer {
    const char* name;
    Write write;
    // Resolutions write over a conflict: the note at version 2 ("ONE"), the
    // stale text at version 1 ("THREE").
    bool resolves;
    std::string body;
  };
  const std::vector<Writer> writers = {
      {"edit",
       [&](const std::string& id, const std::string&) {
         return heard(save_note_text(*db_, {.note_id = id, .text = "agent text\n", .expected_version = 1}));
       },
       false, "agent text\n"},
      {"plain write",
       [&](const std::string& id, const std::string&) {
         return heard(save_note_text(*db_, {.note_id = id, .text = "agent text\n", .versioned = false}));
       },
       false, "agent text\n"},
      {"keep local", resolution(ConflictResolution::KeepLocal), true, "one\ntwo\nTHREE\n"},
      {"keep remote", resolution(ConflictResolution::KeepRemote), true, "ONE\ntwo\nthree\n"},
      {"merge", resolution(ConflictResolution::AutoMerge), true, "ONE\ntwo\nTHREE\n"},
  };
  enum class Left { InPlaceWriter, AnotherNotes, Renamed, Moved, ReadOnly, Emptied, Stripped, EditedSinceConflict };
  const std::vector<std::pair<Left, const char*>> states = {
      {Left::InPlaceWriter, "an editor holds the file open to write in place"},
      {Left::AnotherNotes, "another note's file moved onto the path"},
      {Left::Renamed, "renamed on disk"},
      {Left::Moved, "moved to another folder on disk"},
      {Left::ReadOnly, "made read-only"},
      {Left::Emptied, "emptied by an editor"},
      {Left::Stripped, "its block stripped"},
      {Left::EditedSinceConflict, "edited on disk since the conflict"},
  };
  const std::string another = own_block(other_id) + "another note's text\n";
  int made = 0;
  for (const Writer& writer : writers) {
    for (const auto& [state, state_name] : states) {
      if (state == Left::EditedSinceConflict && !writer.resolves) continue;
      SCOPED_TRACE(std::string(writer.name) + " / " + state_name);
      auto created = create_note_with_file(*db_, db_->root_id(), "Note " + std::to_string(++made), "one\ntwo\nthree\n");
      ASSERT_TRUE(created) << created.error();
      const std::string id = created->note.id;
      const fs::path path = *created->path;
      const fs::path folder = path.parent_path();
      std::string conflict_id;
      if (writer.resolves) {
        ASSERT_EQ(save_note_text(*db_, {.note_id = id, .text = "ONE\ntwo\nthree\n"})->outcome, Outcome::Saved);
        auto stale = save_note_text(*db_, {.note_id = id, .text = "one\ntwo\nTHREE\n", .expected_version = 1});
        ASSERT_TRUE(stale && stale->conflict) << (stale ? "no conflict" : stale.error().display());
        conflict_id = stale->conflict->id;
      }
      const std::string before = read_file(path);
      const fs::path away = state == Left::Moved ? folder / "elsewhere" / path.filename() : folder / "Renamed.md";
      int editor = -1;
      switch (state) {
        case Left::InPlaceWriter:
          editor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(editor, 0);
          break;
        case Left::AnotherNotes:
          fs::rename(path, away);
          write_file(path, another);
          break;
        case Left::Renamed:
        case Left::Moved:
          fs::create_directories(away.parent_path());
          fs::rename(path, away);
          break;
        case Left::ReadOnly:
          ::chmod(path.c_str(), 0444);
          break;
        case Left::Emptied:
          write_file(path, "");
          break;
        case Left::Stripped:
          write_file(path, "one\ntwo\nthree\n");
          break;
        case Left::EditedSinceConflict:
          write_file(path, own_block(id) + "edited on disk\n");
          break;
      }
      const std::string left = fs::exists(path) ? read_file(path) : std::string();

      auto written = writer.write(id, conflict_id);
      const auto expect_own_text = [&] {
        const ReadBack back = read_back(read_file(path));
        EXPECT_EQ(back.id, id) << read_file(path);
        EXPECT_EQ(back.body, writer.body);
      };
      switch (state) {
        case Left::InPlaceWriter: {
          ASSERT_TRUE(written) << written.error();
          // The editor's save lands after the writer's: truncate, write.
          const std::string theirs = "EDITOR TEXT\n";
          ASSERT_EQ(::ftruncate(editor, 0), 0);
          ASSERT_EQ(::write(editor, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
          ASSERT_EQ(::fsync(editor), 0);
          ::close(editor);
          expect_own_text();
          bool found = false;
          for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
            if (entry.is_regular_file() && entry.path() != path && read_file(entry.path()) == theirs) found = true;
          }
          EXPECT_TRUE(found) << "the editor's text is in no file";
          break;
        }
        case Left::AnotherNotes:
          ASSERT_FALSE(written);
          EXPECT_EQ(written.error().kind(), ErrorKind::NotFound) << written.error();
          EXPECT_EQ(read_file(path), another);
          EXPECT_EQ(read_file(away), before);
          break;
        case Left::Renamed:
        case Left::Moved:
          // Found where the user put it, or refused; never a second file.
          EXPECT_FALSE(fs::exists(path)) << "a second file with the note's id";
          if (written) {
            const ReadBack back = read_back(read_file(away));
            EXPECT_EQ(back.id, id) << read_file(away);
            EXPECT_EQ(back.body, writer.body);
          } else {
            EXPECT_EQ(written.error().kind(), ErrorKind::NotFound) << written.error();
            EXPECT_EQ(read_file(away), before);
          }
          break;
        case Left::ReadOnly:
          ASSERT_FALSE(written);
          EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite) << written.error();
          EXPECT_TRUE(is_told_with_reason(written.error())) << written.error();
          EXPECT_NE(written.error().display().find(path.string()), std::string::npos) << written.error();
          EXPECT_EQ(read_file(path), before);
          EXPECT_EQ(test::mode_of(path) & 0777, 0444u);
          ::chmod(path.c_str(), 0644);
          break;
        case Left::Emptied:
        case Left::Stripped:
        case Left::EditedSinceConflict:
          if (writer.resolves) {
            // Not written over: the file's text becomes the remote side, and
            // resolving again settles it against what the file holds.
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().kind(), ErrorKind::InvalidState) << written.error();
            EXPECT_TRUE(is_told_with_reason(written.error())) << written.error();
            EXPECT_EQ(read_file(path), left);
            auto conflict = fetch_conflict(*db_, {.conflict_id = conflict_id});
            ASSERT_TRUE(conflict) << conflict.error();
            EXPECT_FALSE(conflict->resolved);
            EXPECT_EQ(conflict->remote_content, left);
            written = writer.write(id, conflict_id);
            const std::string name = writer.name;
            if (name == "keep remote") {
              ASSERT_TRUE(written) << written.error();
              const ReadBack back = read_back(read_file(path));
              EXPECT_EQ(back.id, id) << read_file(path);
              EXPECT_EQ(back.body, read_back(left).body) << read_file(path);
              break;
            }
            if (name == "merge") {
              // What merges is written under the note's id; what does not
              // leaves the file as it is.
              if (written) {
                EXPECT_EQ(read_back(read_file(path)).id, id) << read_file(path);
              } else {
                EXPECT_EQ(read_file(path), left);
              }
              break;
            }
          }
          ASSERT_TRUE(written) << written.error();
          expect_own_text();
          break;
      }
      if (editor >= 0 && state != Left::InPlaceWriter) ::close(editor);
    }
  }
}

// Another program's text that lands as the save replaces the file (in
// place, or by its own rename) is never written over nor swapped out: the
// save's text stays at the path and theirs is kept beside it, named in the
// answer.
TEST_F(NoteSaves, AWriteAsTheFileIsReplacedIsKeptBesideItAndNamed) {
  const std::string their_words = "theirs, written at the last moment\n";
  const std::string theirs = own_block(id_) + their_words;
  enum class Way { InPlace, ByRename };
  for (const bool versioned : {true, false}) {
    for (const Way way : {Way::InPlace, Way::ByRename}) {
      SCOPED_TRACE(std::to_string(versioned) + (way == Way::ByRename ? " by rename" : " in place"));
      test::SteppedFileSystem steps;
      test::TempDir dir;
      auto opened = Db::single_file((dir / "data" / "data.redb").string(),
                                    {.paths = test::user_paths(dir / "home", dir / "config"), .file_system = &steps});
      ASSERT_TRUE(opened) << opened.error();
      auto created = create_note_with_file(*opened, opened->root_id(), "Plan", "old text\n");
      ASSERT_TRUE(created) << created.error();
      const fs::path path = *created->path;
      // Counted on a save of the same shape, then acted on at each step.
      steps.restart_count();
      ASSERT_EQ(save_note_text(*opened, {.note_id = created->note.id, .text = "count\n", .versioned = versioned})
                    ->outcome,
                Outcome::Saved);
      const int exchange = steps.calls();
      ASSERT_GT(exchange, 0);
      bool named_a_copy = false;
      for (int step = 0; step < exchange; ++step) {
        write_file(path, own_block(created->note.id) + "before step " + std::to_string(step) + "\n");
        steps.restart_count();
        bool wrote = false;
        steps.act_before(step, [&] {
          if (way == Way::InPlace) {
            // Refused while the save holds its lease (the table of other
            // programs' actions follows such a writer through).
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
            ::close(fd);
            wrote = true;
          } else {
            write_file(dir / "editor-save.tmp", theirs);
            fs::rename(dir / "editor-save.tmp", path);
            wrote = true;
          }
        });
        const std::string mine = "mine " + std::to_string(step) + "\n";
        auto saved = save_note_text(*opened, {.note_id = created->note.id, .text = mine, .versioned = versioned});
        ASSERT_TRUE(saved) << saved.error();
        if (!wrote) continue;
        SCOPED_TRACE("before call " + std::to_string(step));
        if (saved->outcome == Outcome::ChangedOnDisk) {
          // Seen before the exchange: nothing of the save's is shown.
          EXPECT_EQ(read_file(path), theirs);
          ASSERT_TRUE(saved->conflict_copy);
          EXPECT_EQ(read_file(*saved->conflict_copy), mine);
          fs::remove(*saved->conflict_copy);
          continue;
        }
        ASSERT_EQ(saved->outcome, Outcome::Saved);
        // Theirs is at the path (written into the new file), or kept beside
        // it and named; never gone.
        bool kept = read_file(path) == theirs;
        // A copy carries no live id: the notebook's block is taken out of it.
        for (const fs::path& copy : saved->kept_copies) {
          const std::string copied = read_file(copy);
          if (copied == theirs || copied == their_words) kept = named_a_copy = true;
          fs::remove(copy);
        }
        EXPECT_TRUE(kept) << "their text is in no file the answer names";
      }
      // An act the last save never reached would run as the notebook
      // closes, after the names it writes to are gone.
      steps.act_before(-1, {});
      // A rename save can land between the compare and the exchange.
      if (way == Way::ByRename) {
        EXPECT_TRUE(named_a_copy) << "no step fell between the compare and the exchange";
      }
    }
  }
}

// The snapshot of the text a save replaces may share that file, which the
// save puts aside: whatever reaches the file after, through a name the user
// gave it or a descriptor a program held open for writing, the snapshot
// keeps the replaced text.
TEST_F(NoteSaves, TheReplacedTextsSnapshotKeepsItWhateverReachesItsFileAfter) {
  enum class After { Nothing, WrittenThroughAnotherName, WrittenThroughAnOpenDescriptor };
  const fs::path other = path_.parent_path() / "Other name.md";
  int round = 0;
  for (const After after : {After::Nothing, After::WrittenThroughAnotherName, After::WrittenThroughAnOpenDescriptor}) {
    SCOPED_TRACE(static_cast<int>(after));
    const std::string replaced = read_file(path_);
    int writer = -1;
    if (after == After::WrittenThroughAnotherName) {
      ASSERT_EQ(::link(path_.c_str(), other.c_str()), 0);
    }
    if (after == After::WrittenThroughAnOpenDescriptor) {
      writer = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(writer, 0);
    }
    const std::string mine = "mine " + std::to_string(++round) + "\n";
    auto saved = save_note_text(*db_, {.note_id = id_, .text = mine, .versioned = true});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->outcome, Outcome::Saved);
    const std::string later = "LATER\n";
    if (after == After::WrittenThroughAnotherName) write_file(other, later);
    if (writer >= 0) {
      ASSERT_EQ(::ftruncate(writer, 0), 0);
      ASSERT_EQ(::write(writer, later.data(), later.size()), static_cast<ssize_t>(later.size()));
      ::close(writer);
    }

    const auto note_id = *security::validate_uuid(id_);
    auto versions = fetch_note_versions(*db_, {.note_id = id_});
    ASSERT_TRUE(versions && !versions->empty());
    auto kept = fetch_note_version_text(*db_, note_id, versions->front().version_number);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ(**kept, replaced);
    EXPECT_EQ(read_back(read_file(path_)).body, mine);
    fs::remove(other);
  }
}

TEST_F(NoteSaves, TheFileASaveReplacesIsFreedOnceTheNotebookCloses) {
  // The created text has its snapshot already, so the file put aside is
  // nobody's: it is freed after the answer, not before.
  const auto before = fetch_note_versions(*db_, {.note_id = id_});
  ASSERT_TRUE(before) << before.error();
  auto saved = save_note_text(*db_, {.note_id = id_, .text = "mine\n", .versioned = true});
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->outcome, Outcome::Saved);
  const auto after = fetch_note_versions(*db_, {.note_id = id_});
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->size(), before->size());
  for (const std::string& name : test::all_entry_names(path_.parent_path())) {
    // Held under a hidden name until it is sure no one writes into it.
    if (name != path_.filename().string()) {
      EXPECT_TRUE(name.starts_with('.')) << name;
    }
  }

  db_.reset();
  EXPECT_EQ(test::all_entry_names(path_.parent_path()), std::vector<std::string>{path_.filename().string()});
  EXPECT_EQ(test::deleted_files_held_in(path_.parent_path()), std::vector<std::string>{});
}

// A note's snapshot folder that is not there is made for the text an edit
// replaces, and the versions folder with it; where none can be made the
// edit is refused, so the text it would replace stays in the file.
TEST_F(NoteSaves, AnEditKeepsTheReplacedTextWhateverIsLeftOfTheSnapshotFolders) {
  const fs::path versions = dir_ / "data" / "versions";
  const fs::path folder = versions / id_;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool kept;
  };
  const std::vector<Case> cases{
      {"the note's folder is gone", [&] { fs::remove_all(folder); }, true},
      {"the versions folder is gone", [&] { fs::remove_all(versions); }, true},
      {"a file stands where the note's folder goes",
       [&] {
         fs::remove_all(folder);
         write_file(folder, "in the way\n");
       },
       false},
  };
  int edit = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text replaced next is one no snapshot holds yet.
    auto first = save_note_text(*db_, {.note_id = id_, .text = "edit " + std::to_string(++edit) + "\n"});
    ASSERT_TRUE(first) << first.error();
    const std::string replaced = read_file(path_);
    const auto before = fetch_note_versions(*db_, {.note_id = id_});
    ASSERT_TRUE(before) << before.error();
    c.arrange();

    auto saved = save_note_text(*db_, {.note_id = id_, .text = "edit " + std::to_string(++edit) + "\n"});
    const auto after = fetch_note_versions(*db_, {.note_id = id_});
    ASSERT_TRUE(after) << after.error();
    ASSERT_EQ(after->size(), before->size() + (c.kept ? 1 : 0));
    if (!c.kept) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(read_file(path_), replaced);
      EXPECT_EQ(*fetch_note_version_number(*db_, {.note_id = id_}), first->version);
    }
    if (c.kept) {
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(saved->outcome, Outcome::Saved);
      EXPECT_EQ(read_file(path_), saved->file_text);
      std::int64_t newest = 0;
      for (const NoteVersionInfo& info : *after) newest = std::max(newest, info.version_number);
      auto snapshot = fetch_note_version(*db_, {.note_id = id_, .version_number = newest});
      ASSERT_TRUE(snapshot) << snapshot.error();
      EXPECT_EQ(snapshot->content, replaced);
    }
  }
}

// Every version a save answers reads back the text it saved, by that
// number, through the one reader every front end uses, whether a snapshot
// holds it (kept as a later save replaced it) or it is the present text;
// a save of the same text answers a version of its own.
TEST_F(NoteSaves, EveryVersionASaveAnswersReadsTheTextItSaved) {
  std::vector<std::pair<std::int64_t, std::string>> answered;
  for (const std::string text : {"a\n", "a\n", "c\n", "d\n"}) {
    auto saved = save_note_text(*db_, {.note_id = id_, .text = text, .unchanged = NoteSave::Unchanged::Written});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->outcome, Outcome::Saved);
    answered.emplace_back(saved->version, read_file(path_));
    for (const auto& [version, file] : answered) {
      SCOPED_TRACE("version " + std::to_string(version) + " after the save of " + text);
      auto read = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = version});
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->content, file);
      EXPECT_EQ(read->version_number, version);
    }
  }
  auto beyond = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = answered.back().first + 1});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().kind(), ErrorKind::VersionNotFound);
  auto diff = diff_note_versions(
      *db_, {.note_id = id_, .from_version = answered[1].first, .to_version = answered.back().first});
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_NE(diff->diff.find("-a\n"), std::string::npos) << diff->diff;
  EXPECT_NE(diff->diff.find("+d\n"), std::string::npos) << diff->diff;
}

// Plain saves (the terminal UI's, the proxy's plain write) keep the texts
// they replace without moving the note's version, and a notebook may hold a
// snapshot of no known version: every number a write answers still reads
// back, and diffs, its own text, and a number both listed and answered
// names one text.
TEST_F(NoteSaves, EveryVersionAnsweredBesidePlainSavesReadsItsOwnText) {
  const Uuid id = *security::validate_uuid(id_);
  auto older = create_note_version(*db_, id, "a text of no known version\n");
  ASSERT_TRUE(older) << older.error();
  std::vector<std::pair<std::int64_t, std::string>> answered;
  const auto save = [&](const std::string& text, bool versioned) {
    auto saved = save_note_text(*db_, {.note_id = id_,
                                       .text = text,
                                       .expected_version = versioned ? std::optional(stored_version()) : std::nullopt,
                                       .versioned = versioned});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->outcome, Outcome::Saved);
    if (versioned) answered.emplace_back(saved->version, read_file(path_));
  };
  for (const auto& [text, versioned] : std::vector<std::pair<std::string, bool>>{
           {"a\n", true}, {"b\n", false}, {"c\n", false}, {"d\n", true}, {"e\n", false}, {"f\n", true}, {"g\n", true}}) {
    SCOPED_TRACE(text + (versioned ? " versioned" : " plain"));
    save(text, versioned);
    for (const auto& [version, file] : answered) {
      auto read = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = version});
      ASSERT_TRUE(read) << "version " << version << ": " << read.error();
      EXPECT_EQ(read->content, file) << "version " << version;
    }
  }
  auto listed = fetch_note_versions(*db_, {.note_id = id_});
  ASSERT_TRUE(listed) << listed.error();
  for (const NoteVersionInfo& info : *listed) {
    auto read = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = info.version_number});
    ASSERT_TRUE(read) << "listed " << info.version_number << ": " << read.error();
    EXPECT_EQ(read->content.size(), info.content_size) << "listed " << info.version_number;
    for (const auto& [version, file] : answered) {
      if (version == info.version_number) {
        EXPECT_EQ(read->content, file) << "listed and answered " << version;
      }
    }
  }
  auto first = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id_, .version_number = older->version_number});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->content, "a text of no known version\n");
  auto diff = diff_note_versions(
      *db_, {.note_id = id_, .from_version = answered[1].first, .to_version = answered[2].first});
  ASSERT_TRUE(diff) << diff.error();
  EXPECT_NE(diff->diff.find("-d\n"), std::string::npos) << diff->diff;
  EXPECT_NE(diff->diff.find("+f\n"), std::string::npos) << diff->diff;
}

// A resolution keeps the text it writes over, a plain save's since the
// note's last version, as a snapshot: the version it leaves the note at
// reads back the resolved text, and every number named before its own.
TEST_F(NoteSaves, TheVersionAResolutionLeavesReadsTheResolvedText) {
  for (const ConflictResolution how :
       {ConflictResolution::KeepLocal, ConflictResolution::KeepRemote, ConflictResolution::AutoMerge}) {
    SCOPED_TRACE(std::string(to_text(how)));
    auto created = create_note_with_file(*db_, db_->root_id(), "Resolved " + std::string(to_text(how)), "a\nb\nc\nd\ne\nf\n");
    ASSERT_TRUE(created) << created.error();
    const std::string id = created->note.id;
    const Uuid uuid = *security::validate_uuid(id);
    ASSERT_EQ(save_note_text(*db_, {.note_id = id, .text = "A\nb\nc\nd\ne\nf\n"})->outcome, Outcome::Saved);
    const std::string answered = read_file(*created->path);
    auto plain = save_note_text(*db_, {.note_id = id, .text = "A\nB\nc\nd\ne\nf\n", .versioned = false});
    ASSERT_TRUE(plain && plain->outcome == Outcome::Saved) << (plain ? "not saved" : plain.error().display());
    const std::string plain_text = read_file(*created->path);
    auto stale = save_note_text(*db_, {.note_id = id, .text = "a\nb\nc\nd\ne\nF\n", .expected_version = 1});
    ASSERT_TRUE(stale && stale->conflict) << (stale ? "no conflict" : stale.error().display());
    auto resolved = resolve_conflict(*db_, {.conflict_id = stale->conflict->id, .resolution = how});
    ASSERT_TRUE(resolved) << resolved.error();
    auto note = fetch_note(*db_, uuid);
    ASSERT_TRUE(note) << note.error();
    for (const auto& [version, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {2, answered}, {note->version_number, read_file(*created->path)}}) {
      auto read = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id, .version_number = version});
      ASSERT_TRUE(read) << "version " << version << ": " << read.error();
      EXPECT_EQ(read->content, text) << "version " << version;
    }
    auto listed = fetch_note_versions(*db_, {.note_id = id});
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::int64_t> numbers{note->version_number};
    for (const NoteVersionInfo& info : *listed) numbers.push_back(info.version_number);
    EXPECT_TRUE(std::ranges::any_of(numbers, [&](std::int64_t n) {
      auto read = fetch_note_version(*db_, ops::FetchNoteVersion{.note_id = id, .version_number = n});
      return read && read->content == plain_text;
    })) << "the plain save's text reads back under no number";
  }
}

// A disk failing a read of the history (one call at each step, or every
// open or read under the versions folder): a version that cannot be read is
// said, never answered or diffed as another text, a restore of it writes
// nothing, and a save still keeps the text it replaces.
TEST_F(NoteSaves, AVersionTheDiskCannotReadIsSaidNeverShownAsAnotherText) {
  test::SteppedFileSystem steps;
  test::TempDir dir;
  auto opened = Db::single_file((dir / "data" / "data.redb").string(),
                                {.paths = test::user_paths(dir / "home", dir / "config"), .file_system = &steps});
  ASSERT_TRUE(opened) << opened.error();
  Db& db = *opened;
  auto created = create_note_with_file(db, db.root_id(), "Plan", "one\n");
  ASSERT_TRUE(created) << created.error();
  const std::string id = created->note.id;
  const fs::path path = *created->path;
  std::vector<std::pair<std::int64_t, std::string>> readable;
  for (const std::string text : {"two\n", "three\n", "four\n"}) {
    auto saved = save_note_text(db, {.note_id = id, .text = text});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->outcome, Outcome::Saved);
    readable.emplace_back(saved->version, read_file(path));
  }
  const std::string present = read_file(path);
  const std::int64_t version = readable.back().first;
  auto listed = fetch_note_versions(db, {.note_id = id});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_FALSE(listed->empty());
  for (const NoteVersionInfo& info : *listed) {
    auto read = fetch_note_version(db, ops::FetchNoteVersion{.note_id = id, .version_number = info.version_number});
    ASSERT_TRUE(read) << read.error();
    readable.emplace_back(info.version_number, read->content);
  }

  bool failed_a_read = false;
  for (const bool diffed : {false, true}) {
    for (const auto& [n, text] : readable) {
      SCOPED_TRACE((diffed ? "diff of version " : "read of version ") + std::to_string(n));
      const auto read = [&, n = n, &text = text] {
        if (diffed) {
          auto got = diff_note_versions(db, {.note_id = id, .from_version = n, .to_version = version});
          if (got) {
            auto whole = merge::diff_versions(n, text, version, present);
            EXPECT_TRUE(whole && got->diff == whole->diff) << "an unreadable version was diffed as another text";
          }
          return;
        }
        auto got = fetch_note_version(db, ops::FetchNoteVersion{.note_id = id, .version_number = n});
        if (got) {
          EXPECT_EQ(got->content, text) << "an unreadable version was answered as another text";
        }
      };
      steps.restart_count();
      read();
      const std::vector<std::string> names = steps.call_names();
      for (int step = 0; step < static_cast<int>(names.size()); ++step) {
        const std::string& name = names[static_cast<std::size_t>(step)];
        if (name != "pread" && name != "openat") continue;
        SCOPED_TRACE(name + " " + std::to_string(step) + " fails");
        steps.restart_count();
        steps.fail_at(step, EIO);
        read();
        failed_a_read = failed_a_read || (name == "pread" && steps.failed());
        steps.fail_at(-1, 0);
        if (HasFailure()) return;
      }
    }
  }

  EXPECT_TRUE(failed_a_read) << "no read of a snapshot went through the file system the notebook was given";

  // Every open or read under the history fails: each snapshot is said
  // unreadable, with the disk's reason; its restore writes nothing; a save
  // still keeps what it replaces.
  for (const std::string call : {"pread", "openat"}) {
    SCOPED_TRACE("every " + call + " under versions/ fails");
    steps.fail_below(dir / "data" / "versions", call, EIO);
    for (const NoteVersionInfo& info : *listed) {
      SCOPED_TRACE("snapshot " + std::to_string(info.version_number));
      auto read = fetch_note_version(db, ops::FetchNoteVersion{.note_id = id, .version_number = info.version_number});
      ASSERT_FALSE(read) << "answered " << read->content;
      EXPECT_EQ(read.error().kind(), ErrorKind::FileRead) << read.error().display();
      EXPECT_NE(read.error().display().find(os_error_message(EIO)), std::string::npos) << read.error().display();
      if (info.version_number == version) continue;
      auto restored = restore_note_version(db, VersionRestore{.note_id = id, .version_number = info.version_number});
      ASSERT_FALSE(restored);
      EXPECT_EQ(read_file(path), present);
      EXPECT_EQ(fetch_note(db, *security::validate_uuid(id))->version_number, version);
    }
    steps.fail_below({}, {}, 0);
  }
  steps.fail_below(dir / "data" / "versions", "pread", EIO);
  auto saved = save_note_text(db, {.note_id = id, .text = "five\n"});
  steps.fail_below({}, {}, 0);
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->outcome, Outcome::Saved);
  auto before = fetch_note_version(db, ops::FetchNoteVersion{.note_id = id, .version_number = version});
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(before->content, present);
}

TEST_F(NoteSaves, ANewerVersionElsewhereIsAConflictAndTheFileStays) {
  auto saved = save_note_text(*db_, {.note_id = id_, .text = "first edit\n"});
  ASSERT_TRUE(saved) << saved.error();
  const std::string after_first = read_file(path_);
  auto stale = save_note_text(*db_, {.note_id = id_, .text = "stale edit\n", .expected_version = 1});
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_EQ(stale->outcome, Outcome::Conflict);
  ASSERT_TRUE(stale->conflict);
  EXPECT_EQ(stale->conflict->local_version, 1);
  EXPECT_EQ(stale->conflict->remote_version, 2);
  EXPECT_EQ(read_file(path_), after_first);
}

// The new text is staged before the version is compared; a save that ends
// in a conflict takes nothing of it to the folder, whether it was staged
// under a temporary name (the folder's first save) or in a spare file.
TEST_F(NoteSaves, AConflictingSaveLeavesNothingOfItsStagedText) {
  const auto temporaries = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path_.parent_path())) {
      if (entry.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  };
  // The snapshot a refused save took of the text it found goes with it.
  const auto snapshot_files = [&] {
    const fs::path folder = dir_ / "data" / "versions" / id_;
    return fs::exists(folder) ? test::entry_names(folder) : std::vector<std::string>{};
  };
  for (const std::int64_t stale : {0, 1}) {
    SCOPED_TRACE(stale);
    if (stale == 1) {
      auto saved = save_note_text(*db_, {.note_id = id_, .text = "first edit\n"});
      ASSERT_TRUE(saved) << saved.error();
    }
    const std::string before = read_file(path_);
    const std::vector<std::string> kept = snapshot_files();
    auto refused = save_note_text(*db_, {.note_id = id_, .text = "stale edit\n", .expected_version = stale});
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->outcome, Outcome::Conflict);
    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(temporaries(), std::vector<fs::path>{});
    EXPECT_EQ(snapshot_files(), kept);
  }
  db_.reset();
  EXPECT_EQ(test::deleted_files_held_in(path_.parent_path()), std::vector<std::string>{});
}

// The desktop's editor names the text it was shown: while the file still
// shows it, the write goes over the stored version; a file that shows
// something else at the version the editor had was changed by another
// program; past that version the versioned write finds the conflict.
TEST_F(NoteSaves, WhatTheEditorWasShownDecidesWhatTheWriteGoesOver) {
  const std::string shown = "old text\n";
  auto moved = save_note_text(*db_, {.note_id = id_, .text = own_block(id_) + shown});
  ASSERT_TRUE(moved) << moved.error();
  ASSERT_EQ(moved->version, 2);
  auto over = save_note_text(
      *db_, {.note_id = id_, .text = "edited\n", .expected_version = 1, .seen_display = shown, .copy_on_change = false});
  ASSERT_TRUE(over) << over.error();
  EXPECT_EQ(over->outcome, Outcome::Saved);
  EXPECT_EQ(over->version, 3);

  const std::string theirs = own_block(id_) + "another program's\n";
  write_file(path_, theirs);
  auto changed = save_note_text(
      *db_, {.note_id = id_, .text = "mine\n", .expected_version = 3, .seen_display = "edited\n", .copy_on_change = false});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->outcome, Outcome::ChangedOnDisk);
  EXPECT_FALSE(changed->conflict_copy);
  EXPECT_EQ(read_file(path_), theirs);
  EXPECT_EQ(stored_version(), 3);

  auto stale = save_note_text(
      *db_, {.note_id = id_, .text = "mine\n", .expected_version = 2, .seen_display = "edited\n", .copy_on_change = false});
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_EQ(stale->outcome, Outcome::Conflict);
  EXPECT_EQ(read_file(path_), theirs);
}

TEST_F(NoteSaves, AShownTextGetsTheHiddenBlockBack) {
  auto saved = save_note_text(*db_, {.note_id = id_, .text = "shown and edited\n", .shown = true});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read_file(path_), own_block(id_) + "shown and edited\n");
}

// A sealed note's block is put back from its opened text, then the whole
// text sealed; a text sealed already is written as given. The row decides.
TEST_F(NoteSaves, ASealedNotesBlockIsPutBackBeforeItIsSealed) {
  const std::string seal_mark = "SEALED:";
  NoteSave save{.note_id = id_, .text = "plain\n", .shown = true};
  save.opened = [&](const std::string& text) -> Result<std::string> {
    if (!text.starts_with(seal_mark)) return std::unexpected(Error::encryption("not sealed"));
    return text.substr(seal_mark.size());
  };
  save.seal = [&](std::string text) -> Result<std::string> { return seal_mark + text; };
  auto plain = save_note_text(*db_, save);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(read_file(path_), own_block(id_) + "plain\n") << "a note the row does not call sealed";

  ASSERT_TRUE(set_note_encryption_status(*db_, {.note_id = id_, .is_encrypted = true, .encryption_version = 1}));
  write_file(path_, seal_mark + own_block(id_) + "secret\n");
  save.text = "edited secret\n";
  auto sealed = save_note_text(*db_, save);
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed->outcome, Outcome::Saved);
  EXPECT_EQ(read_file(path_), seal_mark + own_block(id_) + "edited secret\n");

  save.text = seal_mark + own_block(id_) + "a restored snapshot\n";
  auto restored = save_note_text(*db_, save);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(read_file(path_), save.text);

  // Another program wrote the file meanwhile: the edits are kept beside it,
  // sealed too.
  save.seen_hash = security::compute_content_hash(read_file(path_));
  const std::string theirs = seal_mark + own_block(id_) + "theirs\n";
  write_file(path_, theirs);
  save.text = "typed in clear\n";
  auto changed = save_note_text(*db_, save);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(changed->outcome, Outcome::ChangedOnDisk);
  EXPECT_EQ(read_file(path_), theirs);
  ASSERT_TRUE(changed->conflict_copy);
  EXPECT_EQ(read_file(*changed->conflict_copy), seal_mark + "typed in clear\n");
}

// The terminal UI's editor holds lines without the file's last break and in
// line feeds; a text the file holds already is not written.
TEST_F(NoteSaves, AnEditorsLinesComeBackInTheFilesEndings) {
  const std::string block = "---\r\nmarblewick:\r\n  id: \"" + id_ + "\"\r\n---\r\n";
  write_file(path_, block + "one\r\n");
  const NoteSave save{.note_id = id_,
                      .text = "one\ntwo",
                      .shown = true,
                      .versioned = false,
                      .editor_lines = true,
                      .unchanged = NoteSave::Unchanged::Kept};
  auto saved = save_note_file(save, path_);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(saved->unchanged);
  EXPECT_EQ(read_file(path_), block + "one\r\ntwo\r\n");
  auto again = save_note_file(save, path_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->unchanged);
  EXPECT_EQ(again->file_text, block + "one\r\ntwo\r\n");
}

TEST_F(NoteSaves, AFileGoneIsWrittenAnewOnlyWhenTheWriterAsks) {
  fs::remove(path_);
  auto saved = save_note_text(*db_, {.note_id = id_, .text = "back\n", .versioned = false, .recreate_missing = true});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->outcome, Outcome::Saved);
  EXPECT_EQ(read_file(path_), own_block(id_) + "back\n");
}

}  // namespace
}  // namespace mw::local
