// A note's text through the C entries: whole, for the editor without the
// metadata block it need not show, and the edited text with that block put
// back; sealed notes opened with the vault's key.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/core/ffi/vault_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// Fixture for tests that need an open notebook. SetUp doesn't set up a vault, so the sealed-note
// test calls setup itself before it writes a sealed note.
class Content : public VaultBoundary {
 protected:
  void SetUp() override { open_notebook(); }

  Finished display(const std::string& id) { return finish_buffer(mw_core_get_display_content(core(), text(id))); }
  // The caller passes the edited text alone; the metadata block put in front of it is taken from
  // the note stored under this id.
  Finished restore(const std::string& id, std::string_view edited) {
    return finish_buffer(mw_core_restore_content(core(), text(id), text(edited)));
  }
};

// Written inside the metadata blocks, while the tests address a stored note by the id its helper
// returns. It also serves as a well-formed id that no stored note has.
constexpr std::string_view note_uuid = "0190a5b2-1c3d-7e4f-8a6b-0c1d2e3f4a5b";

// One stored text and what the calls make of it. The display text goes back to restore unedited,
// so any difference between file and restored comes from the round trip itself.
struct DisplayCase {
  std::string name;
  std::string file;
  std::string display;  // also the edited text restored
  bool was_hidden = false;
  // The YAML between the fences, without them and with plain line feeds even for a CRLF file;
  // empty when the block stays on show or is a comment.
  std::optional<std::string> raw_frontmatter;
  bool comment_hidden = false;
  // Need not equal file: CRLF comes back as LF, and the three line feeds after a hidden comment
  // come back as one.
  std::string restored;
};

std::vector<DisplayCase> display_cases() {
  const std::string id(note_uuid);
  // Has no final line feed, because raw_frontmatter is expected without one; the fences add it.
  const std::string yaml = "marblewick:\n  id: " + id + "\n  workspaces:\n    - Work";
  const std::string hidden = "---\n" + yaml + "\n---\n# Heading\n\nBody.\n";
  const std::string comment = "<!-- marblewick: {\"id\":\"" + id + "\"} -->";
  // A block that stays on show is part of the display text, so restore must not add it again:
  // file, display and restored are the same string.
  const auto visible = [&](const std::string& block) {
    const std::string file = "---\n" + block + "\n---\n# Heading\n";
    return DisplayCase{.name = block, .file = file, .display = file, .restored = file};
  };
  // A block holding just the id and workspaces is hidden. One more key, be it title or author
  // beside it or tags or alias within it, keeps the whole block on show.
  return {
      {.name = "hidden front matter",
       .file = hidden,
       .display = "# Heading\n\nBody.\n",
       .was_hidden = true,
       .raw_frontmatter = yaml,
       .restored = hidden},
      {.name = "hidden front matter in CRLF",
       .file =
           "---\r\nmarblewick:\r\n  id: " + id + "\r\n  workspaces:\r\n    - Work\r\n---\r\n# Heading\r\n\r\nBody.\r\n",
       .display = "# Heading\n\nBody.\n",
       .was_hidden = true,
       .raw_frontmatter = yaml,
       .restored = hidden},
      visible("title: A title\n" + yaml),
      visible("marblewick:\n  id: " + id + "\n  tags:\n    - red"),
      visible("marblewick:\n  id: " + id + "\n  alias: Other name"),
      visible("author: someone\n" + yaml),
      {.name = "hidden comment and two blank lines",
       .file = comment + "\n\n\n# Heading\n",
       .display = "# Heading\n",
       .was_hidden = true,
       .comment_hidden = true,
       .restored = comment + "\n# Heading\n"},
      {.name = "no block",
       .file = "# Plain\r\n\r\nText.\r\n",
       .display = "# Plain\n\nText.\n",
       .restored = "# Plain\n\nText.\n"},
  };
}

TEST_F(Content, DisplayHidesOnlyWhatTheUserNeedNotSeeAndRestorePutsItBack) {
  int n = 0;
  for (const DisplayCase& c : display_cases()) {
    SCOPED_TRACE(c.name);
    const std::string id = note_with_text("case " + std::to_string(n++), c.file);
    const Finished whole = note_content(id);
    ASSERT_EQ(whole.code, 0) << whole.error().display();
    // Compared byte for byte: the CRLF cases keep their carriage returns here and lose them in the
    // display text.
    EXPECT_EQ(whole.bytes, c.file) << "the full text as stored";

    const Finished shown = display(id);
    ASSERT_EQ(shown.code, 0) << shown.error().display();
    const auto content = shown.value<ffi::FfiDisplayContent>();
    EXPECT_EQ(content.display, c.display);
    EXPECT_EQ(content.was_hidden, c.was_hidden);
    EXPECT_EQ(content.raw_frontmatter, c.raw_frontmatter);
    EXPECT_EQ(content.html_comment_hidden, c.comment_hidden);

    const Finished restored = restore(id, content.display);
    ASSERT_EQ(restored.code, 0) << restored.error().display();
    EXPECT_EQ(restored.bytes, c.restored);
  }
}

// The line feed between comment and text is added when the edited text doesn't bring its own, so
// "\nedited\n" and "edited\n" give the same result.
TEST_F(Content, AnEditedTextStartingWithALineFeedGetsNoSecondOne) {
  const std::string comment = "<!-- marblewick: {\"id\":\"" + std::string(note_uuid) + "\"} -->";
  const std::string id = note_with_text("comment", comment + "\n# Heading\n");
  EXPECT_EQ(restore(id, "\nedited\n").bytes, comment + "\nedited\n");
  EXPECT_EQ(restore(id, "edited\n").bytes, comment + "\nedited\n");
}

// Reading the whole text doesn't depend on the front matter parsing; display and restore do, and
// each refuses with its own message prefix.
TEST_F(Content, AnUnclosedFrontMatterIsReadWholeButNotShownOrRestored) {
  const std::string file = "---\ntitle: never closed\n\n# Heading\n";
  const std::string id = note_with_text("unclosed", file);
  EXPECT_EQ(note_content(id).bytes, file);
  const Finished shown = display(id);
  ASSERT_EQ(shown.code, 1);
  EXPECT_EQ(shown.error().kind, FfiErrorKind::InvalidInput);
  EXPECT_TRUE(shown.error().message.starts_with("Failed to parse frontmatter: frontmatter: ")) << shown.error().message;
  const Finished restored = restore(id, "edited");
  ASSERT_EQ(restored.code, 1);
  EXPECT_TRUE(restored.error().message.starts_with("Failed to parse original frontmatter: "))
      << restored.error().message;
}

TEST_F(Content, ASealedNoteIsOpenedWithTheHeldKeyOnly) {
  ASSERT_EQ(setup(password).code, 0);
  const std::string plain =
      "---\n"
      "marblewick:\n  id: " +
      std::string(note_uuid) + "\n---\n# Secret\n";
  const std::string id = sealed_note("sealed", plain);
  EXPECT_EQ(note_content(id).bytes, plain);
  EXPECT_EQ(display(id).value<ffi::FfiDisplayContent>().display, "# Secret\n");
  EXPECT_EQ(restore(id, "# Edited\n").bytes, "---\nmarblewick:\n  id: " + std::string(note_uuid) + "\n---\n# Edited\n");

  ASSERT_EQ(finish_void(mw_core_lock_vault(core())).code, 0);
  // The three calls all run before the first check, with the vault still locked.
  for (const Finished& locked : {note_content(id), display(id), restore(id, "x")}) {
    ASSERT_EQ(locked.code, 1);
    EXPECT_EQ(locked.error().kind, FfiErrorKind::VaultLocked);
  }

  // With the key held again, the failure below comes from the damaged text and not from the lock.
  ASSERT_EQ(unlock(password).code, 0);
  // A line feed after the sealed text is no base64.
  const auto file = note_file("sealed");
  // Written straight to the file, behind the notebook; the next calls must read it from there to
  // fail.
  write_file(file, read_file(file) + "\n");
  for (const Finished& broken : {note_content(id), display(id), restore(id, "x")}) {
    ASSERT_EQ(broken.code, 1);
    EXPECT_EQ(broken.error().kind, FfiErrorKind::EncryptionError);
    EXPECT_EQ(broken.error().message, "Invalid base64: invalid length");
  }
}

// A malformed id is refused as input, while a well-formed one gets as far as the lookup and fails
// there.
TEST_F(Content, UnknownNotesAndIdsAreRefused) {
  const Finished bad = note_content("not-a-uuid");
  ASSERT_EQ(bad.code, 1);
  EXPECT_EQ(bad.error().kind, FfiErrorKind::InvalidInput);
  const Finished missing = display(std::string(note_uuid));
  ASSERT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error().display(), "Database error: row conversion: not found");
}

// Uses the base fixture, so no notebook is opened; the id is well formed, which leaves the missing
// notebook as the reason for the refusal.
TEST_F(VaultBoundary, ContentCallsNeedANotebook) {
  for (const Finished& closed :
       {note_content(std::string(note_uuid)), finish_buffer(mw_core_get_display_content(core(), text(note_uuid))),
        finish_buffer(mw_core_restore_content(core(), text(note_uuid), text("x")))}) {
    ASSERT_EQ(closed.code, 1);
    EXPECT_EQ(closed.error().kind, FfiErrorKind::NotInitialized);
  }
}

}  // namespace
}  // namespace mw::test
