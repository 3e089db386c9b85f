// The tag picker over the application state and the real core in a
// temporary home: a tag made in the sheet is in the notebook, on the note.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/views/sheets/labels/label_picker.hpp"
#include "desktop/views/sheets/labels/label_source.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test::label_picker_state_tests {

using views::sheets::LabelKind;
using views::sheets::LabelPicker;

class LabelPickerOverStateTest : public StartedStateHome {
 protected:
  // The picker's source works through the state kept by the base class, so the picker is destroyed
  // here, before the base's destructor runs.
  ~LabelPickerOverStateTest() override { picker_.reset(); }

  std::unique_ptr<LabelPicker> picker_;
};

TEST_F(LabelPickerOverStateTest, ATagMadeInTheSheetIsOnTheNoteInTheNotebook) {
  auto note = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(note) << note.error().description();
  int changed = 0;
  // The callback counts into a local of this test, while the picker lives as long as the fixture.
  // Work that may report a change has to finish before the body ends, which waiting for save_task
  // ensures.
  picker_ = std::make_unique<LabelPicker>(LabelKind::tag, note->id, views::sheets::tag_label_source(state_->labels()),
                                          LabelPicker::Action{}, [&] { ++changed; });
  wait(picker_->load_task());
  ASSERT_TRUE(picker_->has_loaded());
  ASSERT_FALSE(picker_->has_error()) << picker_->error_text().toStdString();
  EXPECT_EQ(picker_->rows().count(), 0);

  picker_->startCreate();
  picker_->set_edit_name(QStringLiteral("plans"));
  picker_->set_edit_color(QStringLiteral("#C4B5FD"));
  wait(picker_->save_task());
  EXPECT_FALSE(picker_->shows_alert()) << picker_->alert_message().toStdString();
  EXPECT_FALSE(picker_->show_editor());
  // Saving both makes the tag and puts it on the note, yet it reports one change.
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(picker_->rows().labels().size(), 1u);
  const std::string made_id = picker_->rows().labels()[0].id;
  EXPECT_TRUE(picker_->rows().is_assigned(made_id));

  // Reads the note's tags through the provider and not through the picker, so a row that exists
  // only in the sheet would not pass.
  const std::vector<models::Tag> on_note = provided(state_->labels().fetch_tags_for_note(note->id));
  ASSERT_EQ(on_note.size(), 1u);
  EXPECT_EQ(on_note[0].id, made_id);
  EXPECT_EQ(on_note[0].name, "plans");
  EXPECT_EQ(on_note[0].color, "#C4B5FD");

  // And a fresh sheet shows it checked.
  LabelPicker again{LabelKind::tag, note->id, views::sheets::tag_label_source(state_->labels()), {}, {}};
  // This picker shares only the provider and the note's id with the first, so its checked row must
  // come from what was stored.
  wait(again.load_task());
  ASSERT_EQ(again.rows().labels().size(), 1u);
  EXPECT_EQ(again.rows().labels()[0].name, "plans");
  EXPECT_TRUE(again.rows().is_assigned(made_id));
}

// The sheet says the rule while the name breaks it and keeps Create off;
// every name it lets through the notebook takes.
TEST_F(LabelPickerOverStateTest, ATagNameTheNotebookWouldRefuseIsExplainedBeforeCreate) {
  auto note = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(note) << note.error().description();
  picker_ = std::make_unique<LabelPicker>(LabelKind::tag, note->id, views::sheets::tag_label_source(state_->labels()),
                                          LabelPicker::Action{}, [] {});
  wait(picker_->load_task());
  picker_->startCreate();
  // The accented name is written as UTF-8 bytes and shows that letters beyond ASCII are accepted.
  // The empty name breaks no rule, so it gets no explanation.
  const struct {
    const char* name;
    bool refused;
  } cases[] = {{"two words", true}, {"plan!", true},        {"a/b", true},
               {"plan-b_2", false}, {"caf\xC3\xA9", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picker_->set_edit_name(QString::fromUtf8(c.name));
    const QString problem = picker_->edit_name_problem();
    EXPECT_EQ(!problem.isEmpty(), c.refused) << problem.toStdString();
    if (c.refused) {
      // Only the fixed part of the sentence is compared, so the text around it may vary.
      EXPECT_TRUE(problem.contains(QStringLiteral("only alphanumeric, hyphen, and underscore")))
          << problem.toStdString();
      // Checked for refused names only; whether an empty name can be saved is left open here.
      EXPECT_FALSE(picker_->can_save());
    }
  }
  // The loop ended on the empty name, so a valid one is set again before saving. Nothing was saved
  // in the loop, which is why a single row is expected afterwards.
  picker_->set_edit_name(QStringLiteral("plan-b_2"));
  ASSERT_TRUE(picker_->can_save());
  wait(picker_->save_task());
  EXPECT_FALSE(picker_->shows_alert()) << picker_->alert_message().toStdString();
  ASSERT_EQ(picker_->rows().labels().size(), 1u);

  // A workspace name may hold spaces, not other characters.
  LabelPicker workspaces{LabelKind::workspace, note->id, views::sheets::workspace_label_source(state_->labels()), {}, {}};
  // The same note is opened with the workspace source. A space, refused for tags above, passes
  // here, while the slash is refused for both kinds.
  wait(workspaces.load_task());
  workspaces.startCreate();
  workspaces.set_edit_name(QStringLiteral("Two Words"));
  EXPECT_TRUE(workspaces.edit_name_problem().isEmpty()) << workspaces.edit_name_problem().toStdString();
  workspaces.set_edit_name(QStringLiteral("a/b"));
  EXPECT_FALSE(workspaces.edit_name_problem().isEmpty());
  EXPECT_FALSE(workspaces.can_save());
}

}  // namespace mw::test::label_picker_state_tests
