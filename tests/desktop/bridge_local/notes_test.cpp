// Notes through the application's bindings, checked on disk: the file and
// its id block, the editor's text without the block and the block put back,
// the version number and sync flag, and the core's refusals as it words them.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "tests/desktop/bridge_local/local_home.hpp"
#include "tests/support/files.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;
using ffi::FfiError;
using ffi::FfiErrorKind;
using test::core_error_of;
using test::wait;

// The id is absent both when the file has none and when it cannot be parsed. In the second case
// the expectation has failed too, so the two can be told apart in the test's output.
std::optional<std::string> id_in_note_file(const fs::path& path) {
  auto document = ParsedDocument::parse(test::read_file(path));
  EXPECT_TRUE(document) << path;
  return document ? document->marblewick_id() : std::nullopt;
}

class BridgeLocalNotes : public test::LocalNotebookHome {};

TEST_F(BridgeLocalNotes, ANoteRoundTripsThroughTheBindingsAndItsFile) {
  // Kept in the configuration directory beside the notebook the daemon opens.
  const fs::path path = config_dir() / "Plan.md";
  auto created = wait(core_.create_note(root_, "Plan", path.string()));
  ASSERT_TRUE(created) << created.error().description();
  EXPECT_EQ(created->name, "Plan");
  EXPECT_EQ(created->directory_id, root_);
  // The id in the file has to equal the one in the record, which ties the two together for the
  // rest of the test.
  EXPECT_EQ(id_in_note_file(path), created->id);
  // The text as first written is the measure for the two checks that follow: the content read
  // through the core, and the displayed text with its block put back.
  const std::string original = test::read_file(path);

  auto content = wait(core_.get_note_content(created->id));
  ASSERT_TRUE(content) << content.error().description();
  EXPECT_EQ(*content, original);

  // The editor's text has no block; putting the block back gives the file.
  auto shown = wait(core_.get_display_content(created->id));
  ASSERT_TRUE(shown) << shown.error().description();
  // A block was hidden and it was no HTML comment, so the note was created with frontmatter. The
  // raw block is handed over separately and contains the note's id.
  EXPECT_TRUE(shown->was_hidden);
  EXPECT_FALSE(shown->html_comment_hidden);
  EXPECT_EQ(shown->display, "# Plan\n\n");
  ASSERT_TRUE(shown->raw_frontmatter);
  EXPECT_NE(shown->raw_frontmatter->find(created->id), std::string::npos);
  auto restored = wait(core_.restore_content(created->id, shown->display));
  ASSERT_TRUE(restored) << restored.error().description();
  // Hiding and restoring must cancel out to the byte. A stray or lost newline between block and
  // body would change the file on a save without edits.
  EXPECT_EQ(*restored, original);

  // An edit saved the way the editor saves it keeps the id block.
  auto edited = wait(core_.restore_content(created->id, "# Plan\n\nBuy bread.\n"));
  ASSERT_TRUE(edited);
  ASSERT_TRUE(wait(core_.update_note_content(created->id, *edited)));
  // The save writes the text exactly as given, block included, so the id survives because
  // restore_content put it there before the save.
  EXPECT_EQ(test::read_file(path), *edited);
  EXPECT_EQ(id_in_note_file(path), created->id);
  EXPECT_EQ(wait(core_.get_display_content(created->id))->display, "# Plan\n\nBuy bread.\n");
  // One save raises the version by exactly one, counted from the version the note was created
  // with.
  EXPECT_EQ(wait(core_.get_note_version_number(created->id)), created->version_number + 1);

  // A number far from the counted one, so that the check after the rename and the move can show
  // that neither of them raised it.
  ASSERT_TRUE(wait(core_.set_note_version_number(created->id, 41)));
  EXPECT_EQ(wait(core_.get_note_version_number(created->id)), 41);

  EXPECT_EQ(wait(core_.get_note_sync(created->id)), true);
  // The flag is switched off and on again, with a read after each step, because a note starts out
  // synced and a single write of true would prove nothing.
  ASSERT_TRUE(wait(core_.set_note_sync(created->id, false)));
  EXPECT_EQ(wait(core_.get_note_sync(created->id)), false);
  EXPECT_EQ(id_in_note_file(path), created->id) << "the flag is written beside the id";
  ASSERT_TRUE(wait(core_.set_note_sync(created->id, true)));
  EXPECT_EQ(wait(core_.get_note_sync(created->id)), true);

  // A rename and a move change the record; the file stays where it is.
  ASSERT_TRUE(wait(core_.rename_note(created->id, "Plan B")));
  auto folder = wait(core_.create_directory(root_, "Archive"));
  ASSERT_TRUE(folder) << folder.error().description();
  ASSERT_TRUE(wait(core_.move_note(created->id, folder->id)));
  auto moved = wait(core_.get_note(created->id));
  ASSERT_TRUE(moved) << moved.error().description();
  EXPECT_EQ(moved->name, "Plan B");
  EXPECT_EQ(moved->directory_id, folder->id);
  EXPECT_EQ(moved->version_number, 41);
  EXPECT_TRUE(fs::exists(path));
  // Has to come before the next note is made, as that one goes into the root. The moved note must
  // be gone from the old folder and present in the new one, not listed in both.
  EXPECT_TRUE(wait(core_.list_notes(root_))->empty());
  ASSERT_EQ(wait(core_.list_notes(folder->id))->size(), 1U);

  // Deleting a created note takes its file with it.
  const ffi::FfiNote gone = made_note("Scratch");
  // Asserted first, so that the missing file below can only be the work of the delete.
  ASSERT_TRUE(fs::exists(note_file("Scratch")));
  ASSERT_TRUE(wait(core_.delete_note(gone.id)));
  EXPECT_FALSE(fs::exists(note_file("Scratch")));
  // The record goes together with the file: looking the note up now fails.
  EXPECT_FALSE(wait(core_.get_note(gone.id)));

  // Where the desktop and the daemon both look: the notebook and the note.
  EXPECT_TRUE(fs::is_regular_file(config_dir() / "data.redb"));
  std::vector<std::string> ids_on_disk;
  for (const auto& entry : fs::directory_iterator(config_dir())) {
    // A Markdown file without an id is kept in the list as an empty text. Skipping it would let an
    // unexpected file pass unnoticed, while this way the comparison below fails.
    if (entry.path().extension() == ".md") ids_on_disk.push_back(id_in_note_file(entry.path()).value_or(""));
  }
  EXPECT_EQ(ids_on_disk, std::vector<std::string>{created->id});
}

TEST_F(BridgeLocalNotes, RefusalsArriveAsTheCoreWordsThem) {
  const ffi::FfiNote note = made_note("Kept");
  const std::string bad_uuid =
      "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got "
      "'abc'";
  struct Case {
    const char* what;
    // The calls run as the cases are added, so their results are already there when the loop
    // compares them.
    CoreResult<void> result;
    FfiError expected;
  };
  std::vector<Case> cases;
  // Each case has a single thing wrong with it: a good id with an empty name here, then a
  // malformed id with an acceptable name or folder. The error can then come from that one argument
  // alone.
  cases.push_back({"empty new name", wait(core_.rename_note(note.id, "")),
                   FfiError{FfiErrorKind::InvalidInput, "missing required field"}});
  cases.push_back({"rename of a malformed id", wait(core_.rename_note("abc", "x")),
                   FfiError{FfiErrorKind::InvalidInput, bad_uuid}});
  cases.push_back({"move of a malformed id", wait(core_.move_note("abc", root_)),
                   FfiError{FfiErrorKind::InvalidInput, bad_uuid}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(core_error_of(c.result)) << (c.result ? "succeeded" : c.result.error().description());
    // Kind and message are compared as a whole, so a change in the core's wording fails here too.
    EXPECT_EQ(*core_error_of(c.result), c.expected);
  }

  auto nameless = wait(core_.create_note(root_, "", note_file("nameless")));
  ASSERT_TRUE(core_error_of(nameless));
  EXPECT_EQ(*core_error_of(nameless), (FfiError{FfiErrorKind::InvalidInput, "missing required field"}));
  // The refusal must come before anything is written, or a file without a record would be left
  // behind.
  EXPECT_FALSE(fs::exists(note_file("nameless")));
  // The refused rename above must not have touched the name.
  EXPECT_EQ(wait(core_.get_note(note.id))->name, "Kept");
}

// Uses the plain home, whose notebook is left closed, since these tests are about the time before
// it is opened.
class BridgeLocalUnopened : public test::CoreHome {};

TEST_F(BridgeLocalUnopened, BeforeTheNotebookIsOpenNoteCallsAreNotInitialized) {
  EXPECT_FALSE(wait(core_.is_initialized_in_worker()));
  // The message is empty for this kind; the readable sentence comes from display().
  const FfiError not_initialized{FfiErrorKind::NotInitialized, ""};
  struct Case {
    const char* what;
    std::optional<FfiError> error;
  };
  // The ids here are malformed on purpose or by being empty, and the answer is still
  // NotInitialized. With an open notebook "abc" is refused as InvalidInput, so the check for an
  // open notebook has to come before the arguments are judged.
  const std::vector<Case> cases = {
      {"get_note", core_error_of(wait(core_.get_note("abc")))},
      {"list_notes", core_error_of(wait(core_.list_notes("")))},
      {"create_note", core_error_of(wait(core_.create_note("", "Early", note_file("Early"))))},
      {"update_note_content", core_error_of(wait(core_.update_note_content("abc", "text")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.error);
    EXPECT_EQ(*c.error, not_initialized);
    EXPECT_EQ(c.error->display(), "Backend not initialized");
  }
  // The create call must stop before it writes the note's file.
  EXPECT_FALSE(fs::exists(note_file("Early")));

  // Naming a file needs only the folder.
  auto name = wait(core_.generate_unique_note_name_in_worker(notes_dir().string()));
  ASSERT_TRUE(name) << name.error().description();
  EXPECT_EQ(name->name, "Untitled.md");
  EXPECT_EQ(name->path, (notes_dir() / "Untitled.md").string());
}

}  // namespace
}  // namespace mw::bridge
