// The workspace picker over a provider that answers when the test says:
// the lists it loads, shared workspaces given and taken but never edited
// or deleted here, a new workspace, and an edit that keeps what another
// device changed meanwhile.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/labels/label_picker.hpp"
#include "desktop/views/sheets/labels/label_source.hpp"
#include "tests/desktop/views/sheets/labels/fake_label_providers.hpp"
#include "tests/desktop/views/sheets/labels/picker_rows.hpp"

namespace mw::test::workspace_picker_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::Workspace;
using models::WorkspaceDisplayItem;
using views::sheets::LabelKind;
using views::sheets::LabelPicker;
using views::sheets::LabelPickerRows;

// Leaves is_shared and team_id at their defaults; the tests count on that reading as not shared,
// and so as editable.
WorkspaceDisplayItem personal(std::string id, std::string name) {
  return WorkspaceDisplayItem{.id = std::move(id), .name = std::move(name)};
}

// Sets the shared flag and a team id together. A row made from this answers isShared with true and
// editable with false.
WorkspaceDisplayItem shared(std::string id, std::string name) {
  return WorkspaceDisplayItem{.id = std::move(id), .name = std::move(name), .is_shared = true, .team_id = "team-1"};
}

// The personal "Work" (described, with an icon), "Home", and the team's
// shared "Launch", which holds the note.
std::vector<WorkspaceDisplayItem> sample_items() {
  return {
      WorkspaceDisplayItem{
          .id = "w1", .name = "Work", .description = "the office", .color = "#93C5FD", .icon = "briefcase"},
      personal("w2", "Home"),
      shared("s1", "Launch"),
  };
}

class WorkspacePickerTest : public ::testing::Test {
 protected:
  // Runs before any member is destroyed, so whatever this sets off in the picker still finds the
  // picker and `changed` alive.
  void TearDown() override { provider.refuse_all_waiting(); }

  // Brings the picker to its loaded state with only "s1" assigned. load() has to come first,
  // because it makes the two requests that are answered here. A failed ASSERT leaves only this
  // function, not the test that called it.
  void load_sample() {
    picker.load();
    provider.items_calls.answer(sample_items());
    provider.note_items_calls.answer(std::vector<WorkspaceDisplayItem>{shared("s1", "Launch")});
    ASSERT_TRUE(picker.has_loaded());
    ASSERT_FALSE(picker.has_error()) << picker.error_text().toStdString();
    // Forgets the two fetches, so that a test can compare the whole call log with what its own
    // action sent.
    provider.calls.clear();
  }

  // The ids come in row order, whatever the order in which the note was given them, since marked()
  // walks the rows from the top.
  [[nodiscard]] std::vector<std::string> marks() { return marked(picker.rows()); }

  // Declared before the picker, whose label source is built over it, so it is constructed first
  // and destroyed last.
  FakeWorkspaceProvider provider;
  int changed = 0;
  // The last argument counts the changes reported to the picker's owner; a test reads it to see
  // that an action reported exactly as often as it should.
  LabelPicker picker{
      LabelKind::workspace, "note-7", views::sheets::workspace_label_source(provider), {}, [this] { ++changed; }};
};

// Both fetches go out before either is answered, and only the second one names the note.
TEST_F(WorkspacePickerTest, LoadsEveryWorkspaceAndTheNotesOwnSideBySide) {
  picker.load();
  EXPECT_EQ(provider.calls,
            (std::vector<LabelCall>{{"fetch_workspace_items", {}}, {"fetch_workspace_items_for_note", {"note-7"}}}));
  EXPECT_FALSE(picker.has_loaded());
  provider.items_calls.answer(sample_items());
  provider.note_items_calls.answer(std::vector<WorkspaceDisplayItem>{personal("w2", "Home"), shared("s1", "Launch")});

  EXPECT_TRUE(picker.has_loaded());
  EXPECT_EQ(column(picker.rows(), "name"), (std::vector<std::string>{"Work", "Home", "Launch"}));
  EXPECT_EQ(marks(), (std::vector<std::string>{"w2", "s1"}));
}

TEST_F(WorkspacePickerTest, TheKindsTexts) {
  EXPECT_EQ(picker.kind_name(), "workspace");
  EXPECT_EQ(picker.title(), "Workspaces");
  EXPECT_EQ(picker.create_accessible_name(), "Create new workspace");
  EXPECT_EQ(picker.empty_title(), "No Workspaces");
  EXPECT_EQ(picker.empty_description(), "Create a workspace to organize your notes.");
  EXPECT_EQ(picker.delete_title(), "Delete Workspace?");
}

TEST_F(WorkspacePickerTest, RowsTellPersonalFromSharedWorkspaces) {
  load_sample();
  const LabelPickerRows& rows = picker.rows();
  EXPECT_EQ(column(rows, "accessibleName"),
            (std::vector<std::string>{"Workspace: Work", "Workspace: Home", "Shared workspace: Launch"}));
  EXPECT_EQ(column(rows, "icon"), (std::vector<std::string>{"briefcase", "", ""}));
  // Row numbers follow sample_items(): 0 is "Work", 1 is "Home", 2 is the shared "Launch".
  for (const auto& [row, is_shared] : {std::pair{0, false}, std::pair{1, false}, std::pair{2, true}}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(role_of(rows, row, "isShared").toBool(), is_shared);
    EXPECT_EQ(role_of(rows, row, "editable").toBool(), !is_shared);
  }
}

// A refusal is a false return with nothing opened, and the provider hears nothing of it.
TEST_F(WorkspacePickerTest, ASharedWorkspaceCannotBeEditedOrDeletedHere) {
  load_sample();
  EXPECT_FALSE(picker.startEdit(QStringLiteral("s1")));
  EXPECT_FALSE(picker.show_editor());
  EXPECT_FALSE(picker.askDelete(QStringLiteral("s1")));
  EXPECT_FALSE(picker.show_delete_confirmation());
  // With the question refused there is no deletion pending, so confirming must send nothing. The
  // empty log below covers the edit, the question and this call together.
  picker.confirmDelete();
  EXPECT_TRUE(provider.calls.empty());

  // A personal one can.
  EXPECT_TRUE(picker.askDelete(QStringLiteral("w2")));
  EXPECT_EQ(picker.delete_message(), "Are you sure you want to delete \"Home\"?");
  picker.confirmDelete();
  EXPECT_EQ(provider.calls, std::vector<LabelCall>({{"delete_workspace", {"w2"}}}));
  provider.delete_calls.answer({});
  EXPECT_EQ(column(picker.rows(), "labelId"), (std::vector<std::string>{"w1", "s1"}));
  // Only the deletion that went through is reported; the refused attempts add nothing.
  EXPECT_EQ(changed, 1);
}

// "s1" starts out assigned and "w1" does not, so the loop covers both orders: remove then add for
// "s1", add then remove for "w1". Each id ends as it began.
TEST_F(WorkspacePickerTest, SharedAndPersonalWorkspacesAreGivenAndTakenWithTheNoteFirst) {
  load_sample();
  for (const char* id : {"s1", "w1"}) {
    SCOPED_TRACE(id);
    const std::string workspace = id;
    const bool held = picker.rows().is_assigned(workspace);
    // Without this the second pass would still find the calls of the first and the comparison of
    // the whole log would fail.
    provider.calls.clear();

    picker.toggle(QString::fromUtf8(id));
    EXPECT_EQ(provider.calls,
              std::vector<LabelCall>({{held ? "remove_workspace" : "add_workspace", {"note-7", workspace}}}));
    (held ? provider.remove_calls : provider.add_calls).answer({});
    EXPECT_EQ(picker.rows().is_assigned(workspace), !held);

    picker.toggle(QString::fromUtf8(id));
    // The log now holds both toggles of this pass, so only its last entry is compared.
    EXPECT_EQ(provider.calls.back(), LabelCall({held ? "add_workspace" : "remove_workspace", {"note-7", workspace}}));
    (held ? provider.add_calls : provider.remove_calls).answer({});
    EXPECT_EQ(picker.rows().is_assigned(workspace), held);
  }
  // Two workspaces toggled twice each make four reports.
  EXPECT_EQ(changed, 4);
}

TEST_F(WorkspacePickerTest, ANewWorkspaceIsMadeWithNoDescriptionNorIconThenGivenToTheNote) {
  load_sample();
  picker.startCreate();
  // The colour offered before the user picks one.
  EXPECT_EQ(picker.edit_color(), "#6EE7B7");
  picker.set_edit_name(QStringLiteral("Garden"));
  picker.set_edit_color(QStringLiteral("#FDE68A"));
  picker.save();

  EXPECT_EQ(provider.calls,
            std::vector<LabelCall>({{"create_workspace", {"Garden", std::nullopt, "#FDE68A", std::nullopt}}}));
  provider.create_calls.answer(Workspace{.id = "w-new", .name = "Garden", .color = "#FDE68A"});
  // The note can be given the workspace only now, because the id "w-new" comes from the answer to
  // the creation.
  EXPECT_EQ(provider.calls.back(), LabelCall({"add_workspace", {"note-7", "w-new"}}));
  provider.add_calls.answer({});

  // The new workspace goes to the end of the list, which is why the checks below read row 3.
  EXPECT_EQ(column(picker.rows(), "labelId"), (std::vector<std::string>{"w1", "w2", "s1", "w-new"}));
  EXPECT_EQ(role_of(picker.rows(), 3, "accessibleName").toString(), "Workspace: Garden");
  EXPECT_TRUE(role_of(picker.rows(), 3, "editable").toBool());
  EXPECT_EQ(marks(), (std::vector<std::string>{"s1", "w-new"}));
  EXPECT_FALSE(picker.show_editor());
  // Creating and assigning are two requests but one reported change.
  EXPECT_EQ(changed, 1);
}

TEST_F(WorkspacePickerTest, AnEditKeepsTheDescriptionAndIconAsTheyAreWhenSaved) {
  load_sample();
  ASSERT_TRUE(picker.startEdit(QStringLiteral("w1")));
  EXPECT_EQ(picker.edit_name(), "Work");
  EXPECT_EQ(picker.edit_color(), "#93C5FD");
  picker.set_edit_name(QStringLiteral("Office"));
  picker.set_edit_color(QStringLiteral("#C4B5FD"));
  picker.save();

  // Read again first; meanwhile another device described it anew and gave
  // it another icon.
  EXPECT_EQ(provider.calls, std::vector<LabelCall>({{"fetch_all_workspaces", {}}}));
  // "w1" stands second in this answer though it is row 0 in the picker, so it has to be found by
  // id and not by position.
  provider.all_workspaces_calls.answer(std::vector<Workspace>{
      Workspace{.id = "w2", .name = "Home"},
      Workspace{.id = "w1", .name = "Work", .description = "the new office", .color = "#93C5FD", .icon = "building"},
  });
  // Name and colour come from the editor, description and icon from the fresh read. Sending the
  // loaded "the office" and "briefcase" instead would undo the other device's change.
  EXPECT_EQ(provider.calls.back(),
            LabelCall({"update_workspace", {"w1", "Office", "the new office", "#C4B5FD", "building"}}));
  // Saving lasts through both requests: the read is answered, the update is not.
  EXPECT_TRUE(picker.saving());
  provider.update_calls.answer({});

  // The row takes the description and icon that were sent, not those the picker had loaded.
  const views::sheets::PickerLabel& row = picker.rows().labels()[0];
  EXPECT_EQ(row.id, "w1");
  EXPECT_EQ(row.name, "Office");
  EXPECT_EQ(row.color, "#C4B5FD");
  EXPECT_EQ(row.description, "the new office");
  EXPECT_EQ(row.icon, "building");
  EXPECT_EQ(role_of(picker.rows(), 0, "icon").toString(), "building");
  EXPECT_EQ(role_of(picker.rows(), 0, "accessibleName").toString(), "Workspace: Office");
  EXPECT_FALSE(picker.show_editor());
  EXPECT_FALSE(picker.saving());
  EXPECT_EQ(changed, 1);
}

TEST_F(WorkspacePickerTest, AnEditWhoseReadFailsSendsNothingAndKeepsTheEditor) {
  load_sample();
  ASSERT_TRUE(picker.startEdit(QStringLiteral("w1")));
  picker.set_edit_name(QStringLiteral("Office"));
  picker.save();
  const MarblewickError offline{MarblewickErrorKind::network, "offline"};
  provider.all_workspaces_calls.fail(offline);

  EXPECT_TRUE(provider.calls_named("update_workspace").empty()) << "nothing written over what it could not read";
  // The editor stays open with the typed name, so the user can save again without typing it anew.
  EXPECT_TRUE(picker.show_editor());
  EXPECT_EQ(picker.edit_name(), "Office");
  EXPECT_FALSE(picker.saving());
  EXPECT_EQ(picker.alert_message(), kit::qt_text(kit::UserFriendlyError::message(offline)));
  EXPECT_EQ(picker.rows().labels()[0].name, "Work");
  EXPECT_EQ(changed, 0);
}

}  // namespace mw::test::workspace_picker_tests
