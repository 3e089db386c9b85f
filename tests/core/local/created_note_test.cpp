// Notes the system makes itself get their own file in the notes folder.

#include "core/local/store/created_note.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Runs create_note_with_file against a real database file, with home and configuration directories
// redirected into the test's own directory. One creation touches four places: the note row, the
// device's path mapping, the file and the first snapshot. The tests check that these agree after
// success and that row, mapping and file are gone after a failure.
class CreatedNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Db::single_file((data_dir() / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  fs::path data_dir() const { return dir_ / "data"; }
  fs::path notes() const { return data_dir() / "notes"; }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded with EXPECT
  // and a blank CreatedNote comes back. Tests that go on to read the file check path first.
  CreatedNote create(const std::string& name, const std::string& content) {
    auto created = create_note_with_file(*db_, db_->root_id(), name, content);
    EXPECT_TRUE(created) << created.error();
    return created ? std::move(*created) : CreatedNote{};
  }

  // Looks only at the root directory, which is where every test here creates its notes.
  std::size_t note_count() {
    auto notes = fetch_notes(*db_, {.directory_id = db_->root_id()});
    EXPECT_TRUE(notes) << notes.error();
    return notes ? notes->size() : 0;
  }

  test::TempDir dir_;
  // The order of these members matters: both overrides are built from dir_, and being members they
  // are in force before SetUp opens the database. db_ comes last, so it is destroyed before the
  // variables are restored.
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<Db> db_;
};

TEST_F(CreatedNotes, AFileInTheNotesFolderCarriesTheIdAndTheFirstText) {
  const CreatedNote created = create("Plan: week 1", "# Plan\n\nShip it.\n");
  EXPECT_EQ(created.note.origin, NoteOrigin::Created);
  ASSERT_TRUE(created.path);
  // The colon in the name becomes an underscore in the file name, and nothing else changes.
  EXPECT_EQ(*created.path, notes() / "Plan_ week 1.md");
  EXPECT_FALSE(created.snapshot_error);
  struct stat status {};
  ASSERT_EQ(::stat(notes().c_str(), &status), 0);
  // The mask drops the file type bits, leaving the permissions: the folder is open to its owner
  // only.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  const std::string text = read_file(*created.path);
  EXPECT_EQ(frontmatter_injector::extract_existing_uuid(text), created.note.id) << text;
  EXPECT_TRUE(text.ends_with("# Plan\n\nShip it.\n")) << text;
  auto mapped = fetch_note_path(*db_, {.device_id = *db_->current_device_id(), .note_id = created.note.id});
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_EQ(*mapped, created.path->string());
  // The database keeps the whole file text, metadata block included, not just the text passed to
  // create. Snapshot 1 below has to match it too.
  EXPECT_EQ(fetch_note_content(*db_, {.note_id = created.note.id}), text);
  auto first = fetch_note_version(*db_, {.note_id = created.note.id, .version_number = 1});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->content, text);

  // No text: the file holds the metadata block alone, and no snapshot.
  const CreatedNote empty = create("Plan: week 1", "");
  ASSERT_TRUE(empty.path);
  // The first note already has this file name, so the second gets "-2" before the extension. Names
  // of notes may repeat; file names may not.
  EXPECT_EQ(*empty.path, notes() / "Plan_ week 1-2.md");
  EXPECT_EQ(frontmatter_injector::extract_existing_uuid(read_file(*empty.path)), empty.note.id);
  auto kept = fetch_note_versions(*db_, {.note_id = empty.note.id});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(kept->empty());
}

TEST_F(CreatedNotes, AnIdTheTextCarriesIsReplacedByTheNotesOwn) {
  const std::string other = "0190a0a0-0000-7000-8000-0000000000cc";
  // The text arrives with another note's id, as a copied file would. Only the id may change; the
  // title in the same front matter has to survive.
  const CreatedNote created = create("copied", "---\ntitle: Copied\nmarblewick:\n  id: " + other + "\n---\nbody\n");
  const std::string text = read_file(*created.path);
  EXPECT_EQ(frontmatter_injector::extract_existing_uuid(text), created.note.id) << text;
  EXPECT_EQ(text.find(other), std::string::npos) << text;
  EXPECT_NE(text.find("title: Copied"), std::string::npos) << text;
}

TEST_F(CreatedNotes, AFailureTakesBackTheRowTheMappingAndTheFile) {
  // Every name the note could take is in use.
  fs::create_directories(notes());
  write_file(notes() / "Full.md", "1");
  // Together with the bare "Full.md" this fills every name up to and including the highest number,
  // so the search for a free one runs out.
  for (std::size_t n = 2; n <= notes_folder::max_file_number; ++n) {
    write_file(notes() / notes_folder::numbered_file_name("Full", n), "n");
  }
  auto refused = create_note_with_file(*db_, db_->root_id(), "Full", "text");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "file write failed: could not find unique filename for 'Full.md' after 999 attempts");
  EXPECT_EQ(note_count(), 0u);
  // Cleaning up after the failure must not reach files that were there before.
  EXPECT_EQ(read_file(notes() / "Full.md"), "1");

  // The text cannot be written once the file exists: the file goes too.
  auto too_big = create_note_with_file(*db_, db_->root_id(), "big", std::string(10'000'001, 'x'));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().kind(), ErrorKind::Validation);
  EXPECT_EQ(note_count(), 0u);
  EXPECT_FALSE(fs::exists(notes() / "big.md"));
  // Asks for every mapping of the device, so one left behind by the earlier refusal would show
  // here too.
  auto mappings = fetch_device_mappings(*db_, {.device_id = *db_->current_device_id()});
  ASSERT_TRUE(mappings) << mappings.error();
  EXPECT_TRUE(mappings->empty());

  // The notes folder cannot be made.
  fs::remove_all(notes());
  // A plain file now sits at the folder's path, which is why the full folder had to be removed
  // first.
  write_file(notes(), "not a folder");
  EXPECT_FALSE(create_note_with_file(*db_, db_->root_id(), "x", ""));
  EXPECT_EQ(note_count(), 0u);
}

TEST(NoteIdKept, AWholeTextEditWithoutMetadataKeepsTheFilesIdInItsForm) {
  const std::string id = "0190a0a0-0000-7000-8000-0000000000dd";
  const std::string other = "0190a0a0-0000-7000-8000-0000000000ee";
  const std::string block = "---\nmarblewick:\n  id: \"" + id + "\"\n  sync: false\n---\nold\n";
  const std::string comment = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\"} -->\nold\n";
  // The file's current text and the new text go in; kept says whether the file's metadata is
  // carried over to the new text.
  struct Case {
    const char* name;
    std::string current;
    std::string content;
    bool kept;
    // The form the file keeps: a comment, else a front matter.
    bool comment;
    // What follows the metadata once kept.
    std::string body;
  };
  // Metadata is carried over only if the file already names the given note. Then it also wins over
  // an id in the new text: in the fourth row the block naming the other note is dropped and
  // "new\n" follows the file's own block. The last two rows have no such claim, so the text must
  // come back unchanged.
  const std::vector<Case> cases = {
      {"front matter", block, "new\n", true, false, "new\n"},
      {"front matter, upper-case id given", block, "# New\n", true, false, "# New\n"},
      {"comment", comment, "new\n", true, true, "new\n"},
      {"the text names another note itself", block, "---\nmarblewick:\n  id: " + other + "\n---\nnew\n", true, false,
       "new\n"},
      {"the file names no note", "old\n", "new\n", false, false, "new\n"},
      {"the file names another note", "---\nmarblewick:\n  id: " + other + "\n---\nold\n", "new\n", false, false,
       "new\n"},
  };
  for (const Case& c : cases) {
    // The case's name selects the upper-case spelling, so renaming that row would silently turn it
    // into a repeat of the first.
    const std::string given = std::string(c.name).find("upper") != std::string::npos
                                  ? std::string("0190A0A0-0000-7000-8000-0000000000DD")
                                  : id;
    const std::string kept = file_note::text_under_note_id(c.current, c.content, given);
    if (!c.kept) {
      EXPECT_EQ(kept, c.content) << c.name;
      continue;
    }
    // Brought to canonical form before comparing, so the test does not depend on the spelling in
    // which the id is written. A missing or invalid id ends up as a default Uuid, which is not the
    // expected one.
    auto canonical = security::validate_uuid(frontmatter_injector::extract_existing_uuid(kept).value_or(""));
    EXPECT_EQ(canonical.value_or(Uuid{}).text(), id) << c.name << ": " << kept;
    EXPECT_TRUE(kept.ends_with(c.body)) << c.name << ": " << kept;
    EXPECT_EQ(kept.starts_with("<!--"), c.comment) << c.name << ": " << kept;
  }
  const std::string with_sync = file_note::text_under_note_id(block, "new\n", id);
  // Settings beside the id have to outlive a whole-text edit as well; losing this one would change
  // how the note is treated.
  EXPECT_NE(with_sync.find("sync: false"), std::string::npos) << with_sync;
}

TEST(NoteIdKept, EveryTextReadsBackUnderTheNotesOwnId) {
  const std::string id = "0190a0a0-0000-7000-8000-0000000000dd";
  const std::string other = "0190a0a0-0000-7000-8000-0000000000ee";
  const std::string own = "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nold\n";
  const std::string own_sync = "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n  sync: false\n---\nold\n";
  const std::string own_other = "---\nmarblewick:\n  enabled: true\n  id: \"" + other + "\"\n---\nold\n";
  const std::vector<std::string> currents = {own, own_sync};
  // Texts that could be mistaken for metadata or upset its parsing: empty, leading blank lines,
  // control characters, a byte order mark, a front matter with or without an id, comments that
  // carry no id, and dashes that open no front matter.
  const std::vector<std::string> contents = {
      "new\n",
      "",
      "# Title\r\n\r\nCRLF body\r\n",
      "\n\nstarts with blank lines\n",
      "日本語 😀 \"q\" \\ \x01\x1f\x7f\n",
      "---\ntitle: own front matter\n---\nbody\n",
      "---\nmarblewick:\n  id: \"" + other + "\"\n---\nnames another note\n",
      "<!-- marblewick: {\"enabled\":true} -->\nbody\n",
      "body\n<!-- marblewick: later -->\n",
      "\xEF\xBB\xBF# with a mark\n",
      "- a list\n",
      "---\n\nA rule first\n",
      "----\n",
  };
  for (const std::string& current : currents) {
    for (const std::string& content : contents) {
      // Two current texts, 13 contents and two spellings of the id make 52 combinations, each of
      // which must still parse and name the same note.
      for (const std::string& given : {id, std::string("0190A0A0-0000-7000-8000-0000000000DD")}) {
        const std::string kept = file_note::text_under_note_id(current, content, given);
        auto document = ParsedDocument::parse(kept);
        ASSERT_TRUE(document) << current << " / " << content << ": " << kept;
        auto named = security::validate_uuid(document->marblewick_id().value_or(""));
        EXPECT_EQ(named.value_or(Uuid{}).text(), id) << current << " / " << content << ": " << kept;
        // The same text saved again stays as it is.
        EXPECT_EQ(file_note::text_under_note_id(kept, kept, given), kept) << current << " / " << content;
      }
    }
  }
  // A file that is another note's is not claimed.
  for (const std::string& content : contents) EXPECT_EQ(file_note::text_under_note_id(own_other, content, id), content);
}

TEST(CreatedNotesInMemory, KeepTheTextWithoutAFile) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  auto created = create_note_with_file(*db, db->root_id(), "m", "hello");
  ASSERT_TRUE(created) << created.error();
  // Without a folder there is no path and no snapshot, yet the creation succeeds, so callers have
  // to look at snapshot_error themselves. The stored text is the bare "hello", with no metadata
  // block added.
  EXPECT_FALSE(created->path);
  EXPECT_TRUE(created->snapshot_error);
  EXPECT_EQ(fetch_note_content(*db, {.note_id = created->note.id}), "hello");
}

}  // namespace
}  // namespace mw::local
