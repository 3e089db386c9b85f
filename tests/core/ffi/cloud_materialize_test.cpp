// A cloud note made a local one through the C entry: its file in the notes
// folder, named after the note and never in place of another note's file,
// its record, its path here and in the cloud, and its sync base.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;

// The number is zero-padded to the twelve digits of the last group, so 1 gives
// 01890f3c-0000-7000-8000-000000000101. Different small numbers give different valid ids, and a
// test can name a note by its number.
std::string materialize_test_id(int n) { return fmt::format("01890f3c-0000-7000-8000-{:012}", 100 + n); }

// The count is of pieces, not bytes: "é" takes two bytes in UTF-8, so 250 of them make a 500-byte
// string.
std::string repeated_text(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Tests make a note through the C entry and then look at the outcome from the other side: the file
// on disk, the record and path in the notebook, the rows in the cloud emulator, or the stored sync
// base. A test that expects a note to be made calls register_this_device first, because the entry
// refuses to work without a current device.
class FfiCloudMaterialize : public CloudTreeTest {
 protected:
  fs::path notes_folder() const { return *paths_.config_dir / "notes"; }

  // The ASSERT sits in a void lambda and leaves just that lambda. When registration fails, the
  // test is marked failed but the caller goes on with an empty id.
  std::string register_this_device() {
    std::string device;
    on_notebook([&](local::LocalBackend& notebook) {
      auto registered = notebook.db().register_device("Laptop", "linux");
      ASSERT_TRUE(registered) << registered.error().display();
      device = registered->id;
    });
    return device;
  }

  // An empty directory argument is replaced by root_, so an empty directory id cannot be sent
  // through this helper.
  Finished materialize_call(const std::string& id, std::string_view name, std::string_view content,
                            std::int64_t version = 1, std::string_view directory = {}) {
    return finish_i8(mw_core_materialize_cloud_note(core(), text(id), text(name),
                                                    text(directory.empty() ? root_ : directory), text(content),
                                                    version));
  }
  // True when it made a note; a failure fails the test.
  bool materialize(const std::string& id, std::string_view name, std::string_view content, std::int64_t version = 1) {
    // A false result has two sources: a failed call, which also fails the test, and a call with
    // code 0 and number 0, the answer for a note already known. A test of the second case has to
    // use materialize_call and look at both values.
    const Finished made = materialize_call(id, name, content, version);
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 && made.number != 0;
  }

  // An empty string means that no path is recorded for this pair of device and note. A failed read
  // gives the same string but fails the test as well.
  std::string local_path(const std::string& device, const std::string& id) {
    std::string path;
    on_notebook([&](local::LocalBackend& notebook) {
      auto read = notebook.fetch_note_path({.device_id = device, .note_id = id});
      ASSERT_TRUE(read) << read.error().display();
      path = read->value_or("");
    });
    return path;
  }

  // The note as another device put it in the cloud: at version 2 with
  // `body`.
  void cloud_note(const std::string& id, std::string_view name, const std::string& body) {
    // A second client of the same user does the writing, so the core under test has no local
    // record of the note when it is asked to make one.
    auto other = signed_in_client();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->add_note_with_id({.note_id = id, .directory_id = other->root_id(), .name = std::string(name)}));
    // The row just added stands at version 1, which the versioned update must name to be accepted.
    // Its success moves the row to 2, the version the caller then hands to materialize.
    auto written = other->update_note_content_versioned(
        {.note_id = id, .content = body, .expected_version = 1, .content_hash = security::compute_content_hash(body)});
    ASSERT_TRUE(written) << written.error().display();
  }
  std::vector<cloud::Row> cloud_mappings(const std::string& id) {
    std::vector<cloud::Row> out;
    // Rows are picked by note alone, whatever their device, so a duplicate mapping would show up
    // in the caller's count.
    for (auto& row : emulator_.rows("device_note_mappings")) {
      if (row["note_id"] == id) out.push_back(row);
    }
    return out;
  }
};

TEST_F(FfiCloudMaterialize, TheFileIsNamedAfterTheNoteAndCarriesItsId) {
  const std::string device = register_this_device();
  struct Case {
    std::string name;
    std::string file;
  };
  // The colon, slash, question mark and tab each become one underscore. "Readme.MD" already ends
  // in the extension, in capitals, and gets no second one. In the last case 100 of the 250
  // characters remain, at two bytes each.
  const std::vector<Case> cases = {
      {"Plan: Q3/Q4?", "Plan_ Q3_Q4_.md"},
      {"tab\there", "tab_here.md"},
      {"Readme.MD", "Readme.MD"},
      // 500 bytes of name: the stem stops at 200, on a character's boundary.
      {repeated_text("é", 250), repeated_text("é", 100) + ".md"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = materialize_test_id(++n);
    ASSERT_TRUE(materialize(id, c.name, "# Body\n")) << c.name;
    const fs::path file = notes_folder() / c.file;
    ASSERT_TRUE(fs::exists(file)) << c.file << " among " << ::testing::PrintToString(entry_names(notes_folder()));
    const std::string written = read_file(file);
    EXPECT_NE(written.find("id: \"" + id + "\""), std::string::npos) << written;
    // The body must follow the closing line of the block directly, with no blank line put between
    // them.
    EXPECT_TRUE(written.ends_with("\n---\n# Body\n")) << written;
    const Note note = local_note(id);
    // Replaced characters and the cut concern the file name alone; the record keeps the name as it
    // was given.
    EXPECT_EQ(note.name, c.name);
    EXPECT_EQ(note.directory_id, root_);
    EXPECT_EQ(local_path(device, id), file.string());
  }
  // An exact count also catches leftovers, such as a temporary file or a second numbered copy.
  EXPECT_EQ(entry_names(notes_folder()).size(), cases.size());
}

TEST_F(FfiCloudMaterialize, AnotherNotesFileUnderTheNameIsLeftAndTheNextNumberTaken) {
  register_this_device();
  fs::create_directories(notes_folder());
  const std::string mine = materialize_test_id(1);
  // The planted file carries the id ending in 109, which none of the notes made here has, so it
  // counts as another note's file.
  const std::string others = cloud_tree_note_file(materialize_test_id(9), "theirs\n");
  write_file(notes_folder() / "Meeting.md", others);
  ASSERT_TRUE(materialize(mine, "Meeting", "mine\n"));
  EXPECT_TRUE(read_file(notes_folder() / "Meeting-2.md").ends_with("mine\n"));
  // The file made a moment ago is just as much in the way as the planted one: Meeting.md and
  // Meeting-2.md are both taken by other ids, which leaves Meeting-3.md.
  ASSERT_TRUE(materialize(materialize_test_id(2), "Meeting", "next\n"));
  EXPECT_TRUE(read_file(notes_folder() / "Meeting-3.md").ends_with("next\n"));
  EXPECT_EQ(read_file(notes_folder() / "Meeting.md"), others);

  // No block in the YAML front matter: another note's file, even with this
  // note's id in the comment form; a dangling link is an entry too.
  const std::string id = materialize_test_id(3);
  const std::string plain = "# just markdown\n";
  const std::string commented = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\"} -->\nbody\n";
  write_file(notes_folder() / "Plain.md", plain);
  write_file(notes_folder() / "Plain-2.md", commented);
  // fs::exists follows links and answers false for this one, so a search for a free name based on
  // it would pick Plain-3.md and write through the link.
  fs::create_symlink(notes_folder() / "gone.md", notes_folder() / "Plain-3.md");
  ASSERT_TRUE(materialize(id, "Plain", "new\n"));
  // Three names are taken, each for a different reason: a file without any block, one with the id
  // in a comment, and a link that leads nowhere. The fourth is the first free one.
  EXPECT_TRUE(read_file(notes_folder() / "Plain-4.md").ends_with("new\n"));
  EXPECT_EQ(read_file(notes_folder() / "Plain.md"), plain);
  EXPECT_EQ(read_file(notes_folder() / "Plain-2.md"), commented);
  EXPECT_TRUE(fs::is_symlink(notes_folder() / "Plain-3.md"));
  // Had the text been written through the link, its target would exist now.
  EXPECT_FALSE(fs::exists(notes_folder() / "gone.md"));
}

// A file of this note already in the notes folder (the daemon's, found
// again by a key import) takes the cloud's text only when it holds the text
// last synced there; any other text is an edit made here, kept in the file,
// and the record stands at the version that edit was made on, so that its
// push meets what the cloud holds since.
TEST_F(FfiCloudMaterialize, AFileOfThisNoteAlreadyThereTakesTheCloudsTextOnlyOverTheTextLastSyncedThere) {
  // Each file starts with "stale" and the cloud offers "fresh" at version 5, while a recorded base
  // stands at version 3. A base hash of "stale" matches the file, so it is overwritten and the
  // record gets 5. A hash of "older" does not, so the file stays and the record gets 3. With no
  // base at all the file stays too, and the record starts at 1.
  const struct {
    const char* name;
    std::optional<std::string> base_body;  // none: never synced here
    bool written;
    std::int64_t version;
  } cases[] = {
      {"the text last synced there", "stale\n", true, 5},
      {"edited since its last sync", "older\n", false, 3},
      {"never synced here", std::nullopt, false, 1},
  };
  const std::string device = register_this_device();
  fs::create_directories(notes_folder());
  // The store is opened on the core's own config folder, so the test can plant a base before the
  // call and read back afterwards what the call recorded.
  auto bases = sync::SyncBaseStore::open(*paths_.config_dir);
  ASSERT_TRUE(bases) << bases.error().display();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = materialize_test_id(++n);
    // The name is the one the call derives from the note's name, so the file is met at the first
    // name tried.
    const fs::path file = notes_folder() / ("Meeting " + std::to_string(n) + ".md");
    write_file(file, cloud_tree_note_file(id, "stale\n"));
    if (c.base_body) {
      ASSERT_TRUE(
          (*bases)->record(id, {.cloud_version = 3, .body_hash = security::compute_content_hash(*c.base_body)}));
    }
    ASSERT_TRUE(materialize(id, "Meeting " + std::to_string(n), "fresh\n", 5));
    const std::string written = read_file(file);
    EXPECT_TRUE(written.ends_with(c.written ? "fresh\n" : "stale\n")) << written;
    EXPECT_EQ(local_note(id).version_number, c.version);
    EXPECT_EQ(local_path(device, id), file.string());
    auto base = (*bases)->base_of(id);
    ASSERT_TRUE(base) << base.error().display();
    // After an overwrite the base must describe the new text and version, or the next sync would
    // take the fresh text for a local edit. When the file is kept, no base may appear for a note
    // that was never synced, and an existing one may not vanish.
    if (c.written) {
      EXPECT_EQ(*base, (sync::SyncBase{.cloud_version = 5, .body_hash = security::compute_content_hash("fresh\n")}));
    } else {
      EXPECT_EQ(base->has_value(), c.base_body.has_value()) << "the edit's base changed";
    }
  }
  std::vector<std::string> shown;
  // Names that start with a dot are left out of the comparison, so it covers the visible files. A
  // numbered second copy such as "Meeting 1-2.md" would show here.
  for (const std::string& name : entry_names(notes_folder())) {
    if (!name.starts_with(".")) shown.push_back(name);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Meeting 1.md", "Meeting 2.md", "Meeting 3.md"}))
      << "a second file for a note";
}

// The local version never goes below 1: 7 stays 7, while 0 and -3 both become 1. The rounds share
// one name but have different ids, so each gets a file of its own.
TEST_F(FfiCloudMaterialize, TheRecordTakesTheCloudsVersionAboveOne) {
  register_this_device();
  const struct {
    std::int64_t cloud;
    std::int64_t local;
  } cases[] = {{7, 7}, {2, 2}, {1, 1}, {0, 1}, {-3, 1}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = materialize_test_id(++n);
    ASSERT_TRUE(materialize(id, "Versioned", "v\n", c.cloud));
    EXPECT_EQ(local_note(id).version_number, c.local) << c.cloud;
  }
}

// The record exists but has no file, so a missing notes folder afterwards proves that the call
// stopped before touching the disk. Name, content and version all differ from the record's, and
// none of them may reach it.
TEST_F(FfiCloudMaterialize, AKnownNoteAnswersFalseAndNothingIsWritten) {
  register_this_device();
  const std::string id = note_without_file(root_, "Known");
  const Finished made = materialize_call(id, "Other name", "other content\n", 9);
  ASSERT_EQ(made.code, 0) << made.error().display();
  EXPECT_EQ(made.number, 0);
  EXPECT_FALSE(fs::exists(notes_folder()));
  EXPECT_EQ(local_note(id).name, "Known");
  EXPECT_EQ(local_note(id).version_number, 1);
}

TEST_F(FfiCloudMaterialize, RefusalsComeBeforeTheNotesFolderIsMade) {
  // With the current device cleared there is nothing to record a path for, and the call has to
  // find that out before it creates the folder.
  on_notebook([](local::LocalBackend& notebook) { notebook.db().set_current_device_id(std::nullopt); });
  expect_failure(materialize_call(materialize_test_id(1), "Plan", "x\n"), FfiErrorKind::InvalidInput,
                 "no device registered for cloud note materialization");
  EXPECT_FALSE(fs::exists(notes_folder()));

  // What the record would refuse leaves no file behind either.
  register_this_device();
  struct Case {
    std::string what;
    std::string id;
    std::string name;
    std::string directory;
  };
  // A name of two spaces counts as empty. 300 characters are refused although 250 of the same
  // character pass in the naming test, so a long name is shortened for the file but still has to
  // fit the record.
  const std::vector<Case> cases = {
      {"an id that is no UUID", "not-a-uuid", "Plan", root_},
      {"a directory id that is no UUID", materialize_test_id(2), "Plan", "nope"},
      {"an empty name", materialize_test_id(3), "  ", root_},
      {"a name of 300 characters", materialize_test_id(4), repeated_text("é", 300), root_},
  };
  for (const Case& c : cases) {
    const Finished refused = materialize_call(c.id, c.name, "x\n", 1, c.directory);
    ASSERT_EQ(refused.code, 1) << c.what;
    EXPECT_EQ(refused.error().kind, FfiErrorKind::InvalidInput) << c.what << ": " << refused.error().display();
  }
  // The folder may exist by now as long as it is empty. The existence check comes first, so the
  // listing is not read from a missing folder.
  EXPECT_FALSE(fs::exists(notes_folder()) && !entry_names(notes_folder()).empty())
      << ::testing::PrintToString(entry_names(notes_folder()));
}

TEST_F(FfiCloudMaterialize, WithoutANotebookItIsNotInitialized) {
  MwCallStatus status{};
  // The old handle is freed before core_ is overwritten, since nothing else here could release it
  // later. The new core gets the same paths but no notebook is opened on it.
  mw_core_free(core_, &status);
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  expect_failure(materialize_call(materialize_test_id(1), "Plan", "x\n"), FfiErrorKind::NotInitialized, "");
  EXPECT_FALSE(fs::exists(notes_folder()));
}

TEST_F(FfiCloudMaterialize, ContentTheInjectorRefusesGetsTheLeastBlockAndItsBody) {
  register_this_device();
  const std::string id = materialize_test_id(1);
  LogCapture log;
  // A second "marblewick:" line, nested, makes the block one the injector
  // cannot edit safely.
  ASSERT_TRUE(
      materialize(id, "Odd", "---\nmarblewick:\n  enabled: true\n  id: old\nproject:\n  marblewick: yes\n---\nBody\n"));
  // Comparing the whole file shows that the incoming block is dropped entirely, the "project"
  // lines included, and that the old id is gone.
  EXPECT_EQ(read_file(notes_folder() / "Odd.md"),
            "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nBody\n");
  EXPECT_TRUE(log.has("warning FrontmatterInjector failed, using minimal manual frontmatter note_id=" + id))
      << log.text();
}

// A body may open with a block of its own (no product block in it): it is
// the body's text, kept whole below the note's block.
TEST_F(FfiCloudMaterialize, ABodysOwnLeadingBlockStaysInTheBody) {
  register_this_device();
  const std::string id = materialize_test_id(1);
  const std::string body = "---\nproject:\n  marblewick: yes\n---\nBody\n";
  ASSERT_TRUE(materialize(id, "Own", body));
  // This block has no "marblewick" key at its top level, just a nested one, so the injection
  // succeeds. The file ends up with two blocks in a row, the note's first.
  EXPECT_EQ(read_file(notes_folder() / "Own.md"), "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n" + body);
}

TEST_F(FfiCloudMaterialize, ThePathGoesToTheCloudAndAFailureThereIsOnlyAWarning) {
  const std::string device = register_this_device();
  connect();
  const std::string id = materialize_test_id(1);
  // The first attempt failing, the second carries it.
  emulator_.add_fault({.method = "POST", .path = "/rest/v1/device_note_mappings", .nth = 1});
  ASSERT_TRUE(materialize(id, "Mapped", "m\n"));
  const auto mappings = cloud_mappings(id);
  // One row means that the failed attempt left nothing behind and that the retry did not store the
  // path twice.
  ASSERT_EQ(mappings.size(), 1U);
  EXPECT_EQ(mappings[0]["device_id"], device);
  EXPECT_EQ(mappings[0]["local_path"], (notes_folder() / "Mapped.md").string());

  const std::string unmapped = materialize_test_id(2);
  // Here the fault holds for the retry as well, so no mapping arrives, yet the call succeeds and
  // logs one warning.
  emulator_.add_fault({.method = "POST", .path = "/rest/v1/device_note_mappings", .nth = 0});
  LogCapture log;
  ASSERT_TRUE(materialize(unmapped, "Unmapped", "u\n"));
  EXPECT_TRUE(cloud_mappings(unmapped).empty());
  EXPECT_EQ(log.lines_starting("warning Failed to sync device mapping after retry").size(), 1U) << log.text();
  // The path in the local notebook does not depend on what became of the cloud's copy.
  EXPECT_EQ(local_path(device, unmapped), (notes_folder() / "Unmapped.md").string());
}

// No connect() comes before the call, so the core has no client, and the note and its path must be
// made without one.
TEST_F(FfiCloudMaterialize, WithoutAClientTheLocalNoteIsStillMade) {
  const std::string device = register_this_device();
  const std::string id = materialize_test_id(1);
  ASSERT_TRUE(materialize(id, "Offline", "o\n"));
  EXPECT_EQ(local_path(device, id), (notes_folder() / "Offline.md").string());
}

TEST_F(FfiCloudMaterialize, TheBaseIsRecordedSoThatTheNextPushFindsNothingToSend) {
  register_this_device();
  const std::string id = materialize_test_id(1);
  cloud_note(id, "Shared", "the cloud's body\n");
  connect();
  ASSERT_TRUE(materialize(id, "Shared", "the cloud's body\n", 2));

  auto bases = sync::SyncBaseStore::open(*paths_.config_dir);
  ASSERT_TRUE(bases) << bases.error().display();
  auto base = (*bases)->base_of(id);
  ASSERT_TRUE(base) << base.error().display();
  EXPECT_EQ(*base, (sync::SyncBase{.cloud_version = 2,
                                     .body_hash = security::compute_content_hash("the cloud's body\n")}));

  // Setting up the note sent a versioned update of its own. Clearing the journal leaves just the
  // requests of the push to be looked at.
  emulator_.journal().clear();
  const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(id)));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  // A push may still read or write other things. What must not appear is a PATCH of the note's row
  // conditional on its version, the form in which new content would be sent.
  for (const auto& entry : emulator_.journal().requests()) {
    EXPECT_FALSE(entry.path == "/rest/v1/notes" && entry.method == "PATCH" &&
                 entry.raw_query.find("version_number=eq.") != std::string::npos)
        << entry.raw_query;
  }
  // An unchanged version in the cloud confirms from the row itself that no new content was stored.
  EXPECT_EQ(CloudTreeTest::cloud_row("notes", id)["version_number"], 2);
}

}  // namespace
}  // namespace mw::test
