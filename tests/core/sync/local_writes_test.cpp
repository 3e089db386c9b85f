/*
 * Checks what a cloud text or a cloud deletion does to a note's file on this device.
 * text_with_cloud_body joins the file's own metadata to the cloud's body, update_local_file writes
 * such a text, and remove_local_file takes the file away. The latter two go by the id the file
 * carries and by its body's hash against the sync base, which tells whether it was edited here, so
 * a test's file and recorded base settle the outcome. The base is checked afterwards as well as
 * the file, since the next comparison starts from it.
 */
#include "core/sync/local_writes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/notefiles/note_writer.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* id = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5";
constexpr const char* other_id = "0190a8c2-7a3b-7c4d-8e5f-000000000000";

// The title lies outside the marblewick block. That lets the tests tell a file's own metadata,
// which a conflict copy keeps, from the note's block, which it loses.
std::string with_front_matter(std::string_view note_id, std::string_view body) {
  return "---\ntitle: Plan\nmarblewick:\n  enabled: true\n  id: " + std::string(note_id) + "\n---\n" +
         std::string(body);
}

// A note's body may open with a "---" block of its own: the cloud holds it
// as the body, below the note's metadata on every device.
const std::string body_with_its_own_block =
    "---\ntitle: Draft\nauthor: me\nlines:\n  - one\n  - two\n  - three\nstatus: open\nlevel: 2\nowner: x\n---\nrest\n";

TEST(TextWithCloudBody, TheFileKeepsItsOwnMetadataAndTakesTheCloudsBody) {
  const std::string comment = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(id) + "\"} -->";
  // Which leading block counts as metadata depends on the side it comes from. The file's own is
  // kept. Front matter at the top of the cloud's text is dropped if it has a marblewick block, so
  // other_id gives way to id, while body_with_its_own_block, which has none, is kept whole as
  // body. A cloud comment equal to the file's own is not put in twice.
  const struct {
    const char* what;
    std::string current;
    std::string content;
    std::string expected;
  } cases[] = {
      {"front matter kept, body replaced", with_front_matter(id, "old\n"), "new\n", with_front_matter(id, "new\n")},
      {"the cloud's own front matter dropped", with_front_matter(id, "old\n"), with_front_matter(other_id, "new\n"),
       with_front_matter(id, "new\n")},
      {"a comment kept, then one line feed", comment + "\nold\n", "new\n", comment + "\nnew\n"},
      {"a comment's blank line is the body's", comment + "\n\nold\n", "\nnew\n", comment + "\n\nnew\n"},
      {"the comment a cloud body carries is not put below the file's", comment + "\n\nold\n", comment + "\n\nnew\n",
       comment + "\n\nnew\n"},
      {"a cloud comment stays in the body", with_front_matter(id, "old\n"), "<!-- marblewick: {} -->\nnew\n",
       with_front_matter(id, "<!-- marblewick: {} -->\nnew\n")},
      {"unreadable cloud front matter is body", with_front_matter(id, ""), "---\na: [\n",
       with_front_matter(id, "---\na: [\n")},
      {"no metadata: the body alone", "old\n", "new\n", "new\n"},
      {"a body's own leading block is body", with_front_matter(id, "old\n"), body_with_its_own_block,
       with_front_matter(id, body_with_its_own_block)},
  };
  for (const auto& c : cases) {
    auto text = text_with_cloud_body(c.current, c.content);
    ASSERT_TRUE(text) << c.what << ": " << text.error().display();
    EXPECT_EQ(*text, c.expected) << c.what;
  }
  // Broken front matter in the file itself is an error, though in the cloud's text it passes as
  // body. Here there is no telling what must be kept, and writing would risk the file's own
  // metadata.
  auto broken = text_with_cloud_body("---\na: [\n", "new");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().display().starts_with("daemon error: failed to parse document: ")) << broken.error().display();
}

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SyncBaseStore::open(config.path());
    ASSERT_TRUE(opened) << opened.error().display();
    bases = std::move(*opened);
    fs::create_directories(notes);
  }
  void record_base(std::string_view body, std::int64_t version = 1) {
    ASSERT_TRUE(bases->record(id, {.cloud_version = version, .body_hash = security::compute_content_hash(body)}));
  }
  // By default the cloud is at version 2 while record_base() notes 1, so the cloud has moved on
  // since the base unless a test passes other numbers.
  Result<LocalUpdate> update(std::string_view content, std::optional<std::string_view> previous = std::nullopt,
                             std::int64_t version = 2, LocalEdit local_edit = LocalEdit::KeepAsConflictCopy) {
    return update_local_file(file, {.note_id = id, .content = content, .version = version, .previous = previous},
                             debouncer, *bases, local_edit);
  }
  std::vector<std::string> names() { return test::entry_names(notes); }

  test::TempDir config;
  test::TempDir top;
  // Members are initialised in the order they are declared, so `top`, `notes` and `file` must stay
  // in this order. They are destroyed in reverse, so `bases` goes before the directory its store
  // lies in.
  fs::path notes = top / "notes";
  fs::path file = notes / "plan.md";
  std::unique_ptr<SyncBaseStore> bases;
  watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
};

// The file's body hashes to the base, so nothing was edited here and the new text may replace it.
// The base then moves to version 2 with the hash of `new`; left at the old one, the file just
// written would look like a local edit.
TEST_F(LocalFiles, AFileInStepWithItsBaseTakesTheCloudsBodyAndANewBase) {
  test::write_file(file, with_front_matter(id, "old\n"));
  record_base("old\n");
  auto updated = update("new\n");
  ASSERT_TRUE(updated) << updated.error().display();
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Written);
  EXPECT_EQ(updated->conflict_copy, std::nullopt);
  EXPECT_EQ(test::read_file(file), with_front_matter(id, "new\n"));
  EXPECT_EQ(bases->base_of(id).value(), (SyncBase{.cloud_version = 2, .body_hash = security::compute_content_hash("new\n")}));
  // The count is read under the debouncer's lock. A mark lets the watcher's report of this write
  // be told from an edit by the user.
  EXPECT_EQ(debouncer.with_lock([](watcher::Debouncer& d) { return d.sync_mark_count(); }), 1u)
      << "the write was marked";
  EXPECT_EQ(names(), (std::vector<std::string>{"plan.md"}));
}

// If the block at the top of the body were taken for metadata on reading back, the file's hash
// would differ from the cloud's and the note would look edited right after the write.
TEST_F(LocalFiles, ABodyOpeningWithABlockOfItsOwnIsWrittenWhole) {
  test::write_file(file, with_front_matter(id, "old\n"));
  record_base("old\n");
  auto updated = update(body_with_its_own_block);
  ASSERT_TRUE(updated) << updated.error().display();
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Written);
  EXPECT_EQ(test::read_file(file), with_front_matter(id, body_with_its_own_block));
  // The file's body is the cloud's, so the note stays in step.
  EXPECT_EQ(bases->base_of(id).value()->body_hash, security::compute_content_hash(body_with_its_own_block));
}

TEST_F(LocalFiles, AnIdSpelledInCapitalsIsTheNotesId) {
  std::string upper = id;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold. Digits and hyphens pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  test::write_file(file, with_front_matter(upper, "old\n"));
  record_base("old\n");
  auto updated = update("new\n");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Written);
}

TEST_F(LocalFiles, AFileWithoutTheNotesIdIsNeverWritten) {
  // Another note's id, no metadata at all, and front matter without an id are refused alike. A
  // refusal is a successful result with its own outcome, not an error.
  for (const std::string& text : {with_front_matter(other_id, "old\n"), std::string("old\n"),
                                  std::string("---\ntitle: no block\n---\nold\n")}) {
    test::write_file(file, text);
    test::LogCapture log;
    auto updated = update("new\n");
    ASSERT_TRUE(updated) << updated.error().display();
    EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Refused);
    EXPECT_EQ(test::read_file(file), text);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning Refusing to change " + file.string() + " for note " + id +
                                                     ": the file does not carry that note id"}));
  }
}

// The desktop shows the split note as a conflict; so does a cloud text the
// edit already follows, whose upload is still to come.
TEST_F(LocalFiles, AnEditMadeHereSinceItsBaseIsKeptForTheUpload) {
  struct Case {
    const char* name;
    LocalEdit local_edit;
    std::int64_t cloud_version;
  };
  // The base holds the hash of `old`, so `edited here` counts as an edit in both cases. In the
  // first the cloud is at 2 and has moved on, but the caller asked to leave the edit alone. In the
  // second the cloud is still at 1, the base's version, so there is no newer text to bring in and
  // nothing to split.
  for (const Case& c : {Case{"shown by a front end", LocalEdit::Leave, 2},
                        Case{"the daemon, a cloud text at the base", LocalEdit::KeepAsConflictCopy, 1}}) {
    SCOPED_TRACE(c.name);
    test::write_file(file, with_front_matter(id, "edited here\n"));
    record_base("old\n");
    auto updated = update("new\n", "old\n", c.cloud_version, c.local_edit);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::KeptLocalEdit);
    EXPECT_EQ(test::read_file(file), with_front_matter(id, "edited here\n"));
    EXPECT_EQ(names(), (std::vector<std::string>{"plan.md"}));
  }
}

// The daemon has no one to show a split note to: this device's text stays
// beside the note, the cloud's newer one comes in, and the note is in step
// again.
TEST_F(LocalFiles, ForTheDaemonAnEditMadeHereWhileTheCloudMovedOnBecomesAConflictCopyAndTheCloudsTextComesIn) {
  test::write_file(file, with_front_matter(id, "edited here\n"));
  // Both sides have moved: the file no longer matches the base of version 1, and the cloud is at
  // 2. That combination is what calls for a copy.
  record_base("old\n");
  auto updated = update("new\n", std::nullopt, 2, LocalEdit::KeepAsConflictCopy);
  ASSERT_TRUE(updated) << updated.error().display();
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Written);
  ASSERT_EQ(updated->conflict_copy, notes / "plan.conflict.md");
  // The title stays and the marblewick block is gone, so two files do not claim the same note.
  EXPECT_EQ(test::read_file(notes / "plan.conflict.md"), "---\ntitle: Plan\n---\nedited here\n");
  EXPECT_EQ(test::read_file(file), with_front_matter(id, "new\n"));
  const auto base = bases->base_of(id);
  ASSERT_TRUE(base && *base);
  EXPECT_EQ((*base)->cloud_version, 2);
  EXPECT_EQ((*base)->body_hash, security::compute_content_hash("new\n"));
}

TEST_F(LocalFiles, WithoutABaseABodyTheCloudNeverHadIsKeptAsAConflictCopyFirst) {
  test::write_file(file, with_front_matter(id, "unsynced\n"));
  // With no base, the cloud's previous body serves as the measure. `unsynced` is not `old`, so the
  // cloud is not known to have had this text, and it has to be copied before it is overwritten.
  auto updated = update("new\n", "old\n");
  ASSERT_TRUE(updated) << updated.error().display();
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::Written);
  ASSERT_EQ(updated->conflict_copy, notes / "plan.conflict.md");
  EXPECT_EQ(test::read_file(notes / "plan.conflict.md"), "---\ntitle: Plan\n---\nunsynced\n")
      << "the copy keeps the text without the note's metadata";
  EXPECT_EQ(test::read_file(file), with_front_matter(id, "new\n"));
}

TEST_F(LocalFiles, WithoutABaseTheCloudsPreviousBodyIsReplacedPlainly) {
  test::write_file(file, with_front_matter(id, "old\n"));
  auto updated = update("new\n", "old\n");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->conflict_copy, std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"plan.md"}));
  EXPECT_EQ(test::read_file(file), with_front_matter(id, "new\n"));
}

TEST_F(LocalFiles, ABodyAlreadyTheCloudsIsNotWrittenButBecomesTheBase) {
  const std::string text = with_front_matter(id, "same\n");
  test::write_file(file, text);
  // The modification time is what gives a needless write away, since the text would be the same
  // either way. The base is still recorded, here at version 7, because the file and the cloud
  // agree.
  const auto before = fs::last_write_time(file);
  auto updated = update("same\n", std::nullopt, 7);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->outcome, LocalUpdate::Outcome::AlreadyInStep);
  EXPECT_EQ(fs::last_write_time(file), before);
  EXPECT_EQ(bases->base_of(id).value()->cloud_version, 7);
}

TEST_F(LocalFiles, ALinkOrAMissingFileIsNotWritten) {
  test::write_file(top / "target.md", with_front_matter(id, "old\n"));
  // Following the link would change a file outside the notes folder, so a link is an error and its
  // target keeps the old text. A missing file is an error as well and is not created: this call
  // changes files and does not place new ones.
  fs::create_symlink(top / "target.md", file);
  auto linked = update("new\n");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(), "daemon error: failed to read file " + file.string() +
                                          ": security: path is a symbolic link: " + file.string());
  EXPECT_EQ(test::read_file(top / "target.md"), with_front_matter(id, "old\n"));

  auto missing = update_local_file(notes / "none.md", {.note_id = id, .content = "x"}, debouncer, *bases,
                                   LocalEdit::KeepAsConflictCopy);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().display().starts_with("daemon error: failed to read file ")) << missing.error().display();
  EXPECT_FALSE(fs::exists(notes / "none.md"));
}

TEST_F(LocalFiles, ARemovalTakesOnlyTheNotesOwnFile) {
  test::write_file(file, with_front_matter(id, "old\n"));
  record_base("old\n");
  auto removed = remove_local_file(file, id, debouncer, *bases);
  ASSERT_TRUE(removed) << removed.error().display();
  EXPECT_EQ(removed->outcome, LocalRemoval::Outcome::Removed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(bases->base_of(id).value(), std::nullopt);

  // Removing twice is no failure: a file already gone is reported as such. A file under the same
  // name with another note's id is refused, since the path alone does not prove whose it is.
  auto again = remove_local_file(file, id, debouncer, *bases);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->outcome, LocalRemoval::Outcome::AlreadyGone);

  test::write_file(file, with_front_matter(other_id, "theirs\n"));
  auto refused = remove_local_file(file, id, debouncer, *bases);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->outcome, LocalRemoval::Outcome::Refused);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(LocalFiles, AFileEditedSinceItsBaseOutlivesItsNotesRemovalAsAConflictCopy) {
  test::write_file(file, with_front_matter(id, "edited here\n"));
  record_base("old\n");
  // The hash of `edited here` does not match the base, so the text is a local edit and is kept as
  // a copy. The note's own file still goes.
  auto removed = remove_local_file(file, id, debouncer, *bases);
  ASSERT_TRUE(removed) << removed.error().display();
  EXPECT_EQ(removed->outcome, LocalRemoval::Outcome::KeptAsConflictCopy);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(test::read_file(notes / "plan.conflict.md"), "---\ntitle: Plan\n---\nedited here\n");
}

// The daemon's removal for a note deleted in the cloud, `top` its data
// directory: a file of its notes folder goes into "removed" there, its
// text byte for byte, under a name nothing else holds; where that folder
// cannot take it the file stays with its sync base, so that the next pass
// tries again; any other file goes as before.
TEST_F(LocalFiles, ACloudDeletionKeepsAFileOfTheDaemonsFolderInRemovedAndFreesAnyOther) {
  const fs::path removed = top / "removed";
  const std::string text = with_front_matter(id, "the only text\n");
  const struct {
    const char* what;
    fs::path file;
    std::function<void()> before;
    std::optional<LocalRemoval::Outcome> outcome;  // none: fails
    std::optional<fs::path> moved_to;
    std::string logged;
  } cases[] = {
      {"a file of the notes folder", file, [] {}, LocalRemoval::Outcome::Moved, removed / "plan.md",
       "info Moved the local file of note " + std::string(id) + " to " + (removed / "plan.md").string() +
           ": it was deleted in the cloud"},
      {"one of a folder below it", notes / "sub" / "plan.md", [] {}, LocalRemoval::Outcome::Moved,
       removed / "plan.md", "info Moved the local file"},
      {"a name taken there", file, [&] {
         fs::create_directories(removed);
         test::write_file(removed / "plan.md", "an earlier note's\n");
       },
       LocalRemoval::Outcome::Moved, removed / "plan-2.md", "info Moved the local file"},
      {"a file in the removed folder's place", file, [&] { test::write_file(removed, "mine\n"); }, std::nullopt,
       std::nullopt,
       ""},
      {"a link in the removed folder's place", file,
       [&] {
         fs::create_directories(top / "elsewhere");
         fs::create_directory_symlink(top / "elsewhere", removed);
       },
       std::nullopt, std::nullopt, ""},
      {"a file outside the notes folder", top / "projects" / "plan.md", [] {}, LocalRemoval::Outcome::Removed,
       std::nullopt, ""},
      {"a file kept in the removed folder already", removed / "plan.md", [] {}, LocalRemoval::Outcome::Refused,
       std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all on a link takes the link and not what it points to, so `elsewhere` is cleared by
    // its own entry.
    for (const fs::path& made : {notes, removed, top / "projects", top / "elsewhere"}) fs::remove_all(made);
    fs::create_directories(notes);
    c.before();
    fs::create_directories(c.file.parent_path());
    test::write_file(c.file, text);
    // Records what lies in the removed folder before the call, so that the loop at the end can
    // show no earlier file was replaced: with plan.md taken, the new one must land on plan-2.md. A
    // plain file or nothing in the folder's place gives an empty map.
    const std::map<fs::path, std::string> there = [&] {
      std::map<fs::path, std::string> found;
      if (fs::is_directory(removed)) {
        for (const auto& entry : fs::directory_iterator(removed)) found[entry.path()] = test::read_file(entry.path());
      }
      return found;
    }();
    record_base("the only text\n");
    // Taken before the call: owner-only mode is demanded of a folder the removal made itself, not
    // of one that was there.
    const bool made_by_the_removal = !fs::exists(removed);
    test::LogCapture log;
    auto removal = remove_local_file(c.file, id, debouncer, *bases, UnsyncedText::Remove,
                                     file_note::process_writer_seam(), top.path());
    if (!c.outcome) {
      // The file and its base must stay together. Were the base lost while the file stays, a later
      // pass could no longer see that the text is in step with the cloud.
      ASSERT_FALSE(removal) << "answered as removed";
      EXPECT_EQ(test::read_file(c.file), text) << "the refused move lost the file";
      EXPECT_TRUE(bases->base_of(id).value()) << "the sync base went with a file that stays";
    } else {
      ASSERT_TRUE(removal) << removal.error().display();
      EXPECT_EQ(removal->outcome, *c.outcome);
      EXPECT_EQ(removal->moved_to, c.moved_to);
      if (c.outcome != LocalRemoval::Outcome::Refused) {
        EXPECT_FALSE(fs::exists(c.file));
      }
      if (c.moved_to) {
        EXPECT_EQ(test::read_file(*c.moved_to), text);
        struct stat status {};
        ASSERT_EQ(::lstat(removed.c_str(), &status), 0);
        if (made_by_the_removal) {
          EXPECT_EQ(status.st_mode & 0777, 0700u);
        }
      }
      if (c.outcome == LocalRemoval::Outcome::Removed) {
        EXPECT_FALSE(fs::exists(removed)) << "made for nothing";
      }
      if (c.outcome == LocalRemoval::Outcome::Refused) {
        EXPECT_EQ(test::read_file(c.file), text);
      }
    }
    for (const auto& [path, before] : there) EXPECT_EQ(test::read_file(path), before) << path << " was replaced";
    if (!c.logged.empty()) {
      EXPECT_EQ(log.lines_containing(c.logged).size(), 1u) << log.text();
    }
  }
}

// A notes folder behind a link to another file system cannot move a file
// into the removed folder in one step: the file is removed as before, and
// not kept back at every pass.
TEST_F(LocalFiles, ACloudDeletionOnAnotherFileSystemThanTheRemovedFolderRemovesTheFile) {
  // Folders read as lying on another device than the files.
  struct FoldersElsewhere : platform::FileSystem {
    int fstat(int fd, struct stat* status) const override {
      const int answered = platform::FileSystem::fstat(fd, status);
      // Flipping the lowest bit gives a device number that differs from the real one, whatever
      // that is. Directories alone are changed, so a file and its target folder seem to lie on two
      // file systems without a second one being mounted. Failed calls are passed on untouched.
      if (answered == 0 && S_ISDIR(status->st_mode)) status->st_dev ^= 1;
      return answered;
    }
  } folders_elsewhere;
  const std::string text = with_front_matter(id, "the only text\n");
  test::write_file(file, text);
  record_base("the only text\n");
  const file_note::WriterSeam seam{.fs = folders_elsewhere, .kept = file_note::process_kept_aside()};
  test::LogCapture log;
  auto removal = remove_local_file(file, id, debouncer, *bases, UnsyncedText::Remove, seam, top.path());
  ASSERT_TRUE(removal) << removal.error().display();
  EXPECT_EQ(removal->outcome, LocalRemoval::Outcome::Removed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(bases->base_of(id).value()) << "the sync base stayed for a file that went";
  EXPECT_TRUE(log.lines_containing("Moved the local file").empty()) << log.text();
}

// A body hash from the cloud settles the question when the file can be read: equal means no
// update, even with the cloud at 5 and the base at 1. Without a hash or a readable file the
// version decides. With no hash and the cloud at 5, a base of 5 gives false, while 4, 6 and none
// give true.
TEST_F(LocalFiles, WhetherAFileNeedsTheCloudsContent) {
  test::write_file(file, with_front_matter(id, "body\n"));
  const std::string same = security::compute_content_hash("body\n");
  auto note = [](std::optional<std::string> hash, std::int64_t version) {
    Note n;
    n.id = id;
    n.content_hash = std::move(hash);
    n.version_number = version;
    return n;
  };
  // The cloud version this device last took or gave; none: it never had it.
  const struct {
    const char* what;
    Note cloud;
    std::optional<std::int64_t> base;
    fs::path path;
    bool expected;
  } cases[] = {
      {"equal body hash, cloud past the base", note(same, 5), 1, file, false},
      {"another hash", note("ff", 5), 5, file, true},
      {"no hash, cloud at the base", note(std::nullopt, 5), 5, file, false},
      {"no hash, cloud past the base", note(std::nullopt, 5), 4, file, true},
      // A push lowered the cloud's number below what this device last gave,
      // and another device's text came under it: the notebook's own number,
      // run ahead with saves here, says nothing of it.
      {"no hash, cloud below the base", note(std::nullopt, 5), 6, file, true},
      {"no hash, no base", note(std::nullopt, 5), std::nullopt, file, true},
      {"unreadable file falls back on the base", note(same, 5), 5, notes / "none.md", false},
      {"unreadable file, cloud past the base", note(same, 6), 5, notes / "none.md", true},
  };
  for (const auto& c : cases) {
    if (c.base) {
      record_base("body\n", *c.base);
    } else {
      // The cases share one store, so a base left by the case before has to be taken out.
      ASSERT_TRUE(bases->forget(id));
    }
    EXPECT_EQ(note_needs_local_content_update(c.cloud, *bases, c.path), c.expected) << c.what;
  }
}

TEST(NotesDirectory, MadeOwnerOnlyOnceOrRefusedWhenSomethingElseHoldsItsName) {
  test::TempDir config;
  const auto made = get_notes_directory(config.path());
  ASSERT_EQ(made, config / "notes");
  struct stat status {};
  ASSERT_EQ(::stat(made->c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(get_notes_directory(config.path()), made);

  test::TempDir other;
  // A plain file holds the name, so no folder can be made. The answer is empty and a warning is
  // logged, and the caller has to do without a folder.
  test::write_file(other / "notes", "a file");
  test::LogCapture log;
  EXPECT_EQ(get_notes_directory(other.path()), std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning Failed to create notes directory: " +
                                                   (other / "notes").string()}));
}

}  // namespace
}  // namespace mw::sync
