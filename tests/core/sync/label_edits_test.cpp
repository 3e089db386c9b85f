/*
 * Runs the label edits on real files in a temporary directory and compares the whole text
 * afterwards, so that a change outside the label lists would show too. An edit goes ahead only
 * when the file carries the given note id, and it marks the file in the debouncer only when a
 * write follows. The last test covers modify_file_locked, the rewrite that takes its new text from
 * a callback.
 */
#include "core/sync/label_edits.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* note_id = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5";

// Builds the text in the layout the edits write, with workspaces before tags and an empty list
// left out altogether, since the tests compare files byte for byte.
std::string note_text(std::string_view tags, std::string_view workspaces = "") {
  std::string text = "---\nmarblewick:\n  enabled: true\n  id: " + std::string(note_id) + "\n";
  if (!workspaces.empty()) text += "  workspaces: [" + std::string(workspaces) + "]\n";
  if (!tags.empty()) text += "  tags: [" + std::string(tags) + "]\n";
  return text + "---\nBody\n";
}

class LabelEdits : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path file = dir / "note.md";
  watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
};

TEST_F(LabelEdits, TagsAreAddedOnceAndRemovedEverywhere) {
  using Edit = Result<void> (*)(const fs::path&, std::string_view, std::string_view, watcher::SharedDebouncer&,
                                const file_note::WriterSeam&);
  // An edit that finds nothing to do counts as a success, so the unchanged cases run through the
  // same checks as the others.
  const struct {
    const char* what;
    Edit edit;
    std::string before;
    const char* name;
    std::string after;
  } cases[] = {
      {"an absent tag appended", add_tag_to_frontmatter, note_text("a"), "b", note_text("a, b")},
      {"a present tag kept once", add_tag_to_frontmatter, note_text("a, b"), "b", note_text("a, b")},
      {"letter case tells names apart", add_tag_to_frontmatter, note_text("a"), "A", note_text("a, A")},
      {"a duplicated tag removed everywhere", remove_tag_from_frontmatter, note_text("a, b, a"), "a", note_text("b")},
      {"an absent tag's removal changes nothing", remove_tag_from_frontmatter, note_text("a"), "z", note_text("a")},
      {"a workspace appended", add_workspace_to_frontmatter, note_text("", "w"), "v", note_text("", "w, v")},
      {"a workspace removed", remove_workspace_from_frontmatter, note_text("", "w, v"), "w", note_text("", "v")},
  };
  for (const auto& c : cases) {
    test::write_file(file, c.before);
    test::LogCapture log;
    // A call through a function pointer cannot use default arguments, so the writer seam that
    // other tests leave out is passed here.
    auto edited = c.edit(file, note_id, c.name, debouncer, file_note::process_writer_seam());
    ASSERT_TRUE(edited) << c.what << ": " << edited.error().display();
    EXPECT_EQ(test::read_file(file), c.after) << c.what;
    // One debug line is logged whether or not the file changed, so the log does not tell a change
    // from none.
    ASSERT_EQ(log.lines().size(), 1u) << c.what << ": the success line, change or none";
    EXPECT_TRUE(log.lines()[0].starts_with("debug ")) << log.lines()[0];
  }
}

TEST_F(LabelEdits, TheSuccessLinesNameTheLabelAndTheFile) {
  test::write_file(file, note_text("a"));
  test::LogCapture log;
  ASSERT_TRUE(add_tag_to_frontmatter(file, note_id, "b", debouncer));
  // The calls build on one another: this one removes the tag the line before it added, and the
  // workspace pair does the same.
  ASSERT_TRUE(remove_tag_from_frontmatter(file, note_id, "b", debouncer));
  ASSERT_TRUE(add_workspace_to_frontmatter(file, note_id, "w", debouncer));
  ASSERT_TRUE(remove_workspace_from_frontmatter(file, note_id, "w", debouncer));
  const std::string at = file.string();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug Added tag 'b' to frontmatter of " + at,
                                                   "debug Removed tag 'b' from frontmatter of " + at,
                                                   "debug Added workspace 'w' to frontmatter of " + at,
                                                   "debug Removed workspace 'w' from frontmatter of " + at}));
}

TEST_F(LabelEdits, OnlyAFileAboutToBeWrittenIsMarked) {
  // A mark holds back the user's own saves of the file for a while.
  test::write_file(file, note_text("a"));
  // A debouncer of its own starts with no marks, so the counts below come from these two edits
  // alone.
  watcher::SharedDebouncer fresh{watcher::default_debounce_window};
  const auto marks = [&] { return *fresh.with_lock([](watcher::Debouncer& d) { return d.sync_mark_count(); }); };
  // The tag is absent, so nothing is written and no mark is set. A mark here would hold back the
  // user's own save for no reason.
  ASSERT_TRUE(remove_tag_from_frontmatter(file, note_id, "absent", fresh));
  EXPECT_EQ(marks(), 0u);
  ASSERT_TRUE(add_tag_to_frontmatter(file, note_id, "b", fresh));
  EXPECT_EQ(marks(), 1u);
}

TEST_F(LabelEdits, ACommentOnlyFileHasWorkspacesButNoTags) {
  const std::string comment =
      "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(note_id) + "\",\"workspaces\":[\"w\"]} -->\nBody\n";
  test::write_file(file, comment);
  // Adding a tag to the comment form succeeds without writing, so a caller cannot conclude from
  // success that the tag is in the file.
  ASSERT_TRUE(add_tag_to_frontmatter(file, note_id, "t", debouncer));
  EXPECT_EQ(test::read_file(file), comment) << "the comment form carries no tags";
  // Removing the last workspace drops the whole list, and the rewritten comment spells out sync as
  // true, which the original text had left unsaid.
  ASSERT_TRUE(remove_workspace_from_frontmatter(file, note_id, "w", debouncer));
  EXPECT_EQ(test::read_file(file), "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(note_id) +
                                       "\",\"sync\":true} -->\nBody\n");
}

TEST_F(LabelEdits, AFileWithoutTheNotesIdIsLeftAlone) {
  // Both a file with no metadata and one that carries another note's id are refused with a
  // warning. The call still reports success, so the refusal is visible in the log but not in the
  // result.
  for (const std::string& text : {std::string("Body without metadata\n"),
                                  std::string("---\nmarblewick:\n  enabled: true\n  id: 0190a8c2-7a3b-7c4d-8e5f-000000000000\n"
                                  "---\nBody\n")}) {
    test::write_file(file, text);
    test::LogCapture log;
    ASSERT_TRUE(add_tag_to_frontmatter(file, note_id, "t", debouncer));
    EXPECT_EQ(test::read_file(file), text);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning Refusing to change " + file.string() + " for note " +
                                                     note_id + ": the file does not carry that note id"}));
  }
}

TEST_F(LabelEdits, ALinkIsRefusedAndItsTargetUntouched) {
  test::write_file(dir / "target.md", note_text("a"));
  // The target carries the right id and would be editable under its own path, so the error can
  // come only from the link.
  fs::create_symlink(dir / "target.md", file);
  auto edited = add_tag_to_frontmatter(file, note_id, "b", debouncer);
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().display(), "security: path is a symbolic link: " + file.string());
  EXPECT_EQ(test::read_file(dir / "target.md"), note_text("a"));
  EXPECT_TRUE(fs::is_symlink(file));
}

TEST_F(LabelEdits, ALockedRewriteKeepsTheFilesModeAndWritesNothingWithoutAnAnswer) {
  // The text has no front matter at all: this function leaves the meaning of the content to its
  // callback.
  test::write_file(file, "text");
  ::chmod(file.c_str(), 0600);
  // A callback that answers nullopt leaves the file as it is, and the call still succeeds.
  ASSERT_TRUE(modify_file_locked(file, [](std::string_view) { return std::nullopt; }));
  EXPECT_EQ(test::read_file(file), "text");
  ASSERT_TRUE(modify_file_locked(file, [](std::string_view text) { return std::string(text) + "!"; }));
  EXPECT_EQ(test::read_file(file), "text!");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // Mode 0600 must survive the rewrite; a replacement created with wider default permissions would
  // open a private note to other users.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(test::entry_names(dir.path()), (std::vector<std::string>{"note.md"})) << "no temporary file stays";

  // The callback offers a text, but the file must already exist: opening it fails first, and no
  // new file is created.
  auto missing = modify_file_locked(dir / "none.md", [](std::string_view) { return std::string("x"); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "daemon error: failed to open file: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "none.md"));
}

}  // namespace
}  // namespace mw::sync
