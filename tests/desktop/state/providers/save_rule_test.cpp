// The one rule of a save of the open note's text (the editor's
// save_content), over the real core in a temporary home: text typed over the note as it was read is
// written; over a version that moved and kept the text it is written too;
// over a file another program wrote (in place, or replaced by rename) it is
// not, and the editor's edits go to a copy beside the file; over another
// device's version it is a conflict.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "tests/desktop/state/open_note_text.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace save_rule_tests {

namespace fs = std::filesystem;
using Kind = models::MarblewickErrorKind;

constexpr const char* typed = "# Untitled\n\nTyped in the editor.\n";

enum class Outcome { written, kept_beside, conflict };

class SaveRuleTest : public StartedStateHome {
 protected:
  models::Note new_note() {
    auto created = wait(state_->create_untitled_note(root_id()));
    EXPECT_TRUE(created) << created.error().description();
    return created ? *created : models::Note{};
  }
  fs::path file_of(const std::string& id) {
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), id));
    EXPECT_TRUE(path && *path);
    return path && *path ? fs::path(**path) : fs::path();
  }
  std::int64_t version_of(const std::string& id) {
    auto note = wait(state_->core().get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    return note ? note->version_number : -1;
  }
  std::vector<fs::path> copies_beside(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      if (entry.path().filename().string().find(".conflict") != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }
};

struct RuleCase {
  const char* name;
  // What happens to the note between its reading and the save.
  std::function<void(state::AppState& state, const std::string& id, const fs::path& file)> meanwhile;
  Outcome outcome;
};

TEST_F(SaveRuleTest, TheEditorsSaveFollowsTheOneRule) {
  const RuleCase cases[] = {
      {"nothing else happened", [](state::AppState&, const std::string&, const fs::path&) {}, Outcome::written},
      {"another program appended a line",
       [](state::AppState&, const std::string&, const fs::path& file) {
         write_file(file, read_file(file) + "Line from another program.\n");
       },
       Outcome::kept_beside},
      {"an editor that saves by rename replaced the file",
       [](state::AppState&, const std::string&, const fs::path& file) {
         write_file(fs::path(file.string() + ".tmp"), read_file(file) + "Line from another program.\n");
         fs::rename(file.string() + ".tmp", file);
       },
       Outcome::kept_beside},
      {"the version moved and the text stayed",
       [](state::AppState& state, const std::string& id, const fs::path&) {
         auto now = wait(state.core().get_note(id));
         ASSERT_TRUE(now) << now.error().description();
         ASSERT_TRUE(wait(state.core().set_note_version_number(id, now->version_number + 2)));
       },
       Outcome::written},
      {"another device wrote a newer version",
       [](state::AppState& state, const std::string& id, const fs::path&) {
         auto full = wait(state.core().restore_content(id, "# Untitled\n\nLine from another device.\n"));
         ASSERT_TRUE(full) << full.error().description();
         ASSERT_TRUE(wait(state.core().update_note_content(id, *full)));
       },
       Outcome::conflict},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const models::Note note = new_note();
    const fs::path file = file_of(note.id);
    // Read as the editor reads it.
    const models::Note read = provided(state_->load_note(note.id));
    const models::DisplayContent shown = provided(state_->display_content(note.id));
    wait(state_->open_note(note.id));
    ASSERT_TRUE(state_->can_save());
    c.meanwhile(*state_, note.id, file);
    const std::string on_disk = read_file(file);
    const std::int64_t version_before = version_of(note.id);

    // One call, as the editor makes it: the block it hid put back there.
    auto answer =
        wait(state_->save_content(note.id, typed, read.version_number, shown.display, false, shown.was_hidden));
    models::MarblewickError refusal;
    if (answer) {
      EXPECT_EQ(*answer, version_of(note.id));
    } else {
      refusal = answer.error();
    }

    switch (c.outcome) {
      case Outcome::written:
        EXPECT_TRUE(answer) << refusal.description();
        EXPECT_NE(read_file(file).find("Typed in the editor."), std::string::npos) << read_file(file);
        EXPECT_NE(read_file(file).find(note.id), std::string::npos) << "the id block stays";
        EXPECT_GT(version_of(note.id), version_before);
        EXPECT_EQ(open_text(*state_), typed) << "what was written is the open note's text";
        break;
      case Outcome::kept_beside: {
        EXPECT_FALSE(answer);
        EXPECT_EQ(read_file(file), on_disk) << "the other program's text is not written over";
        EXPECT_EQ(version_of(note.id), version_before);
        const auto copies = copies_beside(file);
        EXPECT_EQ(refusal.kind, Kind::changedOnDisk) << refusal.description();
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_EQ(refusal.payload, copies[0].string());
        const std::string copy = read_file(copies[0]);
        EXPECT_NE(copy.find("Typed in the editor."), std::string::npos) << copy;
        EXPECT_EQ(copy.find(note.id), std::string::npos) << "the copy is no second file of the note: " << copy;
        for (const auto& kept : copies) fs::remove(kept);
        break;
      }
      case Outcome::conflict:
        EXPECT_FALSE(answer);
        EXPECT_EQ(read_file(file), on_disk) << "the other device's text is not written over";
        EXPECT_EQ(refusal.kind, Kind::conflictDetected) << refusal.description();
        EXPECT_TRUE(copies_beside(file).empty());
        break;
    }
  }
}

// The editor's "Save as New File" after another program deleted the note's
// file: the file is made anew as the note's, its id block in front of the
// text, for a plain note and for one whose text begins like a block.
TEST_F(SaveRuleTest, SavingAnewAfterTheFileWasDeletedWritesTheNotesFile) {
  const char* texts[] = {"# Untitled\n\nTyped after the file was deleted.\n",
                         "---\n\nTyped after the file was deleted.\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const models::Note note = new_note();
    const fs::path file = file_of(note.id);
    const models::Note read = provided(state_->load_note(note.id));
    wait(state_->open_note(note.id));
    ASSERT_TRUE(fs::remove(file));
    const std::int64_t version_before = version_of(note.id);

    auto answer = wait(state_->save_content(note.id, text, read.version_number, std::nullopt, true, false));
    ASSERT_TRUE(answer) << answer.error().description();
    EXPECT_EQ(*answer, version_of(note.id));
    EXPECT_GT(*answer, version_before);
    ASSERT_TRUE(fs::exists(file));
    const std::string written = read_file(file);
    EXPECT_TRUE(written.starts_with("---\n")) << written;
    EXPECT_NE(written.find(note.id), std::string::npos) << "the file names its note: " << written;
    EXPECT_TRUE(written.ends_with(text)) << written;
    const models::DisplayContent shown = provided(state_->display_content(note.id));
    EXPECT_EQ(shown.display, text) << "the text reads back below the block";
    EXPECT_TRUE(copies_beside(file).empty());
  }
}

}  // namespace save_rule_tests
}  // namespace mw::test
