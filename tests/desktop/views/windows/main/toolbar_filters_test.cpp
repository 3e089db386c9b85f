// The toolbar's filters and menus over the application state and the real
// core in a temporary home: each filter choice replaces its own part only,
// the buttons' titles and symbols, the edit entries only with a note
// selected, the windows the menus open, and the tag menu's 10 s reload.

#include "desktop/views/windows/main/toolbar_filters.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/state/state_home.hpp"

namespace mw::views::main_window {
namespace {

using namespace std::chrono_literals;
using tree::NoteFilter;

// The row is built by hand, without the state or the core, so the title and symbol functions can
// be tested on plain values. A braced list is evaluated from left to right, so the id has copied
// the name before std::move hands it over: "Work" gives the id "w-Work".
models::WorkspaceDisplayItem workspace_item(std::string name, bool shared) {
  return {.id = "w-" + name, .name = std::move(name), .is_shared = shared};
}

models::Tag tag_item(std::string name) { return {.id = "t-" + name, .name = std::move(name)}; }

// Runs without the fixture, as the four functions need only a filter. The two parts are set one at
// a time and then together, so a function that looked at the wrong part would fail in at least one
// row.
TEST(ToolbarButtonsTest, TitlesAndSymbolsFollowTheFilter) {
  struct Case {
    NoteFilter filter;
    std::string workspace_title, workspace_symbol, tag_title, tag_symbol;
  };
  // Sharing changes the symbol and not the title: an unshared workspace gives "diamond.fill", a
  // shared one "person.3.fill". The markup in the shared name has to come back as it went in,
  // since the title is the bare name and not escaped text.
  const std::vector<Case> cases = {
      {NoteFilter::none(), "Workspaces", "diamond", "Tags", "tag"},
      {{.workspace = workspace_item("Work", false)}, "Work", "diamond.fill", "Tags", "tag"},
      {{.workspace = workspace_item("Team <b>x</b>", true)}, "Team <b>x</b>", "person.3.fill", "Tags", "tag"},
      {{.tag = tag_item("urgent")}, "Workspaces", "diamond", "urgent", "tag.fill"},
      {{.workspace = workspace_item("Work", false), .tag = tag_item("urgent")},
       "Work",
       "diamond.fill",
       "urgent",
       "tag.fill"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workspace_button_title(c.filter), c.workspace_title);
    EXPECT_EQ(workspace_button_symbol(c.filter), c.workspace_symbol) << c.workspace_title;
    EXPECT_EQ(tag_button_title(c.filter), c.tag_title);
    EXPECT_EQ(tag_button_symbol(c.filter), c.tag_symbol) << c.tag_title;
  }
}

// This fixture does not call start_up(). Tests that use it directly run with no notebook open
// unless they start it themselves; the derived fixture does so for the rest.
class ToolbarFiltersTest : public test::StateHome {
 protected:
  // The toolbar goes before the flows it was built with, and both go while the state and the clock
  // of the base class still exist.
  ~ToolbarFiltersTest() override {
    toolbar_.reset();
    flows_.reset();
  }

  // A workspace and a tag made through the state, which lists them.
  void make_labels() {
    auto workspace = test::wait(state_->labels().create_workspace("Work", std::nullopt, "#6EE7B7", std::nullopt));
    // A failed ASSERT returns from make_labels() only. As that call is the last step of SetUp(),
    // gtest then skips the test body, and no test runs with the two ids still empty.
    ASSERT_TRUE(workspace) << workspace.error().description();
    auto tag = test::wait(state_->labels().create_tag("urgent", "#FDA4AF"));
    ASSERT_TRUE(tag) << tag.error().description();
    ASSERT_TRUE(test::wait(state_->load_workspaces()));
    ASSERT_TRUE(test::wait(state_->load_tags()));
    workspace_id_ = QString::fromStdString(workspace->id);
    tag_id_ = QString::fromStdString(tag->id);
  }

  // Reads the state's rows and not the toolbar's list, and sorts them so that the expectations do
  // not depend on the order in which the state holds the tags.
  [[nodiscard]] std::vector<std::string> listed_tag_names() const {
    std::vector<std::string> names;
    for (const auto& tag : state_->tags()->rows()) names.push_back(tag.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Takes the place of the windows: the callback only notes the name it was asked for, so a test
  // can check both which windows were wanted and in what order.
  std::vector<QString> windows_opened_;
  std::vector<int> settings_opened_;
  // Has to stay declared above toolbar_, whose initialiser dereferences it. Both initialisers also
  // dereference state_, so the base class must have set it by the end of its constructor.
  std::unique_ptr<CreationFlows> flows_ = std::make_unique<CreationFlows>(*state_, state_->core());
  std::unique_ptr<ToolbarFilters> toolbar_ = std::make_unique<ToolbarFilters>(
      *state_, clock_, [this](const QString& id) { windows_opened_.push_back(id); },
      [this](int tab) { settings_opened_.push_back(tab); }, *flows_);
  QString workspace_id_;
  QString tag_id_;
};

class StartedToolbarFiltersTest : public ToolbarFiltersTest {
 protected:
  void SetUp() override {
    // The notebook has to be open before any label is made; load_tags() fails without it, as the
    // last test here relies on.
    start_up();
    make_labels();
  }
};

// Each choice is made while the other part may already be set, first tag then workspace, and
// afterwards each part is cleared while the other stays.
TEST_F(StartedToolbarFiltersTest, AWorkspaceChoiceKeepsTheTagAndATagChoiceKeepsTheWorkspace) {
  QSignalSpy changed(toolbar_.get(), &ToolbarFilters::filterChanged);
  toolbar_->toggleTagDropdown();
  toolbar_->selectTagFilter(tag_id_);
  // The choice itself closes the menu; the test never toggles it shut.
  EXPECT_FALSE(toolbar_->show_tag_dropdown());
  toolbar_->toggleWorkspaceDropdown();
  toolbar_->selectWorkspaceFilter(workspace_id_);
  EXPECT_FALSE(toolbar_->show_workspace_dropdown());
  // One signal for each of the two choices. Opening and closing the menus adds none, since the
  // filter stays the same.
  EXPECT_EQ(changed.count(), 2);
  ASSERT_TRUE(toolbar_->filter().workspace && toolbar_->filter().tag);
  EXPECT_EQ(toolbar_->filter().workspace->name, "Work");
  EXPECT_EQ(toolbar_->filter().tag->name, "urgent");
  EXPECT_EQ(toolbar_->workspace_title(), QStringLiteral("Work"));
  EXPECT_EQ(toolbar_->workspace_symbol(), QStringLiteral("diamond.fill"));
  EXPECT_EQ(toolbar_->tag_title(), QStringLiteral("urgent"));
  EXPECT_EQ(toolbar_->tag_symbol(), QStringLiteral("tag.fill"));
  EXPECT_EQ(toolbar_->selected_workspace_id(), workspace_id_);
  EXPECT_EQ(toolbar_->selected_tag_id(), tag_id_);

  // All notes: only the workspace part goes.
  toolbar_->selectWorkspaceFilter(QString());
  EXPECT_FALSE(toolbar_->filter().workspace);
  ASSERT_TRUE(toolbar_->filter().tag);
  EXPECT_EQ(toolbar_->filter().tag->id, tag_id_.toStdString());
  EXPECT_EQ(toolbar_->workspace_title(), QStringLiteral("Workspaces"));
  EXPECT_EQ(toolbar_->selected_workspace_id(), QString());

  // All tags: only the tag part goes.
  toolbar_->selectWorkspaceFilter(workspace_id_);
  toolbar_->selectTagFilter(QString());
  EXPECT_FALSE(toolbar_->filter().tag);
  ASSERT_TRUE(toolbar_->filter().workspace);
  EXPECT_EQ(toolbar_->filter().workspace->id, workspace_id_.toStdString());
  EXPECT_EQ(toolbar_->tag_title(), QStringLiteral("Tags"));
  EXPECT_EQ(toolbar_->tag_symbol(), QStringLiteral("tag"));
}

// The filter can also change from the tree's side. follow_tree_filter() takes that filter whole,
// and the titles, symbols and ticked ids must then come from it and not from the last menu choice.
TEST_F(StartedToolbarFiltersTest, AFilterTheTreeChangedItselfIsWhatTheButtonsAndMenusShow) {
  toolbar_->selectWorkspaceFilter(workspace_id_);
  toolbar_->selectTagFilter(tag_id_);
  // Made after the two choices, so their signals are not counted.
  QSignalSpy changed(toolbar_.get(), &ToolbarFilters::filterChanged);
  // The tag chip's cross in the tree.
  tree::NoteFilter without_tag = toolbar_->filter();
  without_tag.tag.reset();
  toolbar_->follow_tree_filter(without_tag);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(toolbar_->tag_title(), QStringLiteral("Tags"));
  EXPECT_EQ(toolbar_->tag_symbol(), QStringLiteral("tag"));
  EXPECT_EQ(toolbar_->selected_tag_id(), QString()) << "the menu ticks All Tags";
  EXPECT_EQ(toolbar_->workspace_title(), QStringLiteral("Work"));
  // The same filter a second time must stay silent. If it signalled again, a toolbar and a tree
  // that each answer the other's changes could go round without end.
  toolbar_->follow_tree_filter(without_tag);
  EXPECT_EQ(changed.count(), 1);
}

// An id that is not found acts like the empty id of the All entry: its own part is cleared and the
// other is left alone. A well formed id and the plain word "gone" are treated alike.
TEST_F(StartedToolbarFiltersTest, AnIdTheStateNoLongerKnowsClearsOnlyItsPart) {
  toolbar_->selectWorkspaceFilter(workspace_id_);
  toolbar_->selectTagFilter(tag_id_);
  toolbar_->selectWorkspaceFilter(QStringLiteral("0190a0a0-0000-7000-8000-000000000000"));
  EXPECT_FALSE(toolbar_->filter().workspace);
  EXPECT_TRUE(toolbar_->filter().tag);
  toolbar_->selectWorkspaceFilter(workspace_id_);
  toolbar_->selectTagFilter(QStringLiteral("gone"));
  EXPECT_FALSE(toolbar_->filter().tag);
  EXPECT_TRUE(toolbar_->filter().workspace);
}

TEST_F(StartedToolbarFiltersTest, TheMenusListTheStatesLabels) {
  const QVariantList workspaces = toolbar_->workspaces();
  ASSERT_EQ(workspaces.size(), 1);
  // Rows reach the menu as maps, so the key names are part of the contract: a renamed key would
  // not fail to compile, it would read as an empty value.
  const QVariantMap workspace = workspaces.front().toMap();
  EXPECT_EQ(workspace.value(QStringLiteral("id")).toString(), workspace_id_);
  EXPECT_EQ(workspace.value(QStringLiteral("name")).toString(), QStringLiteral("Work"));
  EXPECT_EQ(workspace.value(QStringLiteral("color")).toString(), QStringLiteral("#6EE7B7"));
  EXPECT_FALSE(workspace.value(QStringLiteral("isShared")).toBool());
  const QVariantList tags = toolbar_->tags();
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags.front().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("urgent"));
  EXPECT_EQ(tags.front().toMap().value(QStringLiteral("color")).toString(), QStringLiteral("#FDA4AF"));

  QSignalSpy tags_changed(toolbar_.get(), &ToolbarFilters::tagsChanged);
  ASSERT_TRUE(test::wait(state_->labels().create_tag("later", std::nullopt)));
  // Creating the tag through labels() is enough for the menu to hear of it, with no load call. The
  // test asks for at least one signal because the exact number is not part of the rule.
  EXPECT_GE(tags_changed.count(), 1);
  EXPECT_EQ(toolbar_->tags().size(), 2);
}

// The same two calls are made before and after a note is opened, so the only difference between
// doing nothing and opening a window is the selected note.
TEST_F(StartedToolbarFiltersTest, TheEditEntriesNeedASelectedNoteAndOpenItsWindows) {
  EXPECT_FALSE(toolbar_->can_edit_labels());
  toolbar_->toggleWorkspaceDropdown();
  toolbar_->editWorkspaces();
  toolbar_->editTags();
  EXPECT_TRUE(windows_opened_.empty());
  EXPECT_FALSE(state_->editing_workspaces_for_note_id());
  EXPECT_FALSE(state_->editing_tags_for_note_id());

  auto note = test::wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(note) << note.error().description();
  QSignalSpy can_edit(toolbar_.get(), &ToolbarFilters::canEditLabelsChanged);
  // Opening the note is what selects it for the toolbar; creating it did not need to.
  test::wait(state_->open_note(note->id));
  EXPECT_GE(can_edit.count(), 1);
  EXPECT_TRUE(toolbar_->can_edit_labels());

  toolbar_->editWorkspaces();
  EXPECT_FALSE(toolbar_->show_workspace_dropdown());
  // The callback carries only the window's name. Which note the window is for is left in the
  // state, so both have to be set by the one call.
  EXPECT_EQ(state_->editing_workspaces_for_note_id(), note->id);
  toolbar_->toggleTagDropdown();
  toolbar_->editTags();
  EXPECT_FALSE(toolbar_->show_tag_dropdown());
  EXPECT_EQ(state_->editing_tags_for_note_id(), note->id);
  EXPECT_EQ(windows_opened_, (std::vector<QString>{QStringLiteral("workspaces"), QStringLiteral("tags")}));
}

// Needs no open notebook: these entries only close the menu and ask for a window by name.
TEST_F(ToolbarFiltersTest, TheFilesMenuOpensDiscoveryAndMirrors) {
  toolbar_->toggleFilesDropdown();
  EXPECT_TRUE(toolbar_->show_files_dropdown());
  toolbar_->trackFiles();
  EXPECT_FALSE(toolbar_->show_files_dropdown());
  toolbar_->toggleFilesDropdown();
  toolbar_->mirrorFiles();
  EXPECT_FALSE(toolbar_->show_files_dropdown());
  EXPECT_EQ(windows_opened_, (std::vector<QString>{QStringLiteral("discovery"), QStringLiteral("mirrors")}));
  // The tab number is passed on unchanged.
  toolbar_->openSettings(3);
  EXPECT_EQ(settings_opened_, std::vector<int>{3});
}

TEST_F(ToolbarFiltersTest, TheCreateEntriesOpenTheSheetsWithAnEmptyNameAndTheColourKept) {
  // Leftovers of an earlier use of the sheet. Opening it again drops the name but keeps the last
  // colour, so the test needs a value in both to tell the two apart.
  flows_->set_new_workspace_name(QStringLiteral("old"));
  flows_->set_new_workspace_color(QStringLiteral("#FDBA74"));
  toolbar_->toggleWorkspaceDropdown();
  toolbar_->createWorkspaceRequested();
  EXPECT_FALSE(toolbar_->show_workspace_dropdown());
  EXPECT_TRUE(flows_->show_create_workspace_sheet());
  EXPECT_EQ(flows_->new_workspace_name(), QString());
  EXPECT_EQ(flows_->new_workspace_color(), QStringLiteral("#FDBA74"));

  flows_->set_new_tag_name(QStringLiteral("old"));
  flows_->set_new_tag_color(QStringLiteral("#C4B5FD"));
  toolbar_->toggleTagDropdown();
  toolbar_->createTagRequested();
  EXPECT_FALSE(toolbar_->show_tag_dropdown());
  EXPECT_TRUE(flows_->show_create_tag_sheet());
  EXPECT_EQ(flows_->new_tag_name(), QString());
  EXPECT_EQ(flows_->new_tag_color(), QStringLiteral("#C4B5FD"));
}

// With no notebook the two entries have nothing to do, and the menu must close all the same: its
// closing may not hang on the outcome of the work.
TEST_F(ToolbarFiltersTest, TheAddMenuClosesBeforeItsWork) {
  // No notebook yet: the flows make nothing and say nothing.
  toolbar_->toggleAddPopover();
  EXPECT_TRUE(toolbar_->show_add_popover());
  toolbar_->addNote();
  EXPECT_FALSE(toolbar_->show_add_popover());
  toolbar_->toggleAddPopover();
  toolbar_->addFolder();
  EXPECT_FALSE(toolbar_->show_add_popover());
  EXPECT_FALSE(state_->error_message());
}

// On the test's clock the first reload starts at 0 s and ends at 3 s. At 3 + 6 = 9 s a call does
// nothing, and at 10 s it reloads. Counted from the end of the reload, 10 s would be only 7 s, and
// "second" would still be absent from the last list.
TEST_F(StartedToolbarFiltersTest, TheTagMenuReloadsAtMostOnceIn10SecondsFromTheStartOfTheReload) {
  // Made in the core directly, so the state does not learn of it until a reload. A tag made
  // through labels() would be listed at once and prove nothing.
  ASSERT_TRUE(test::wait(state_->core().create_tag("first", std::nullopt, std::nullopt, std::nullopt)));
  // The clock moves while the reload runs: the 10 s count from its start.
  auto reloading = toolbar_->reload_tags_if_stale();
  clock_.advance(3s);
  test::wait(std::move(reloading));
  EXPECT_EQ(listed_tag_names(), (std::vector<std::string>{"first", "urgent"}));

  ASSERT_TRUE(test::wait(state_->core().create_tag("second", std::nullopt, std::nullopt, std::nullopt)));
  clock_.advance(6s);
  test::wait(toolbar_->reload_tags_if_stale());
  EXPECT_EQ(listed_tag_names(), (std::vector<std::string>{"first", "urgent"})) << "9 s after the start: no reload";

  clock_.advance(1s);
  test::wait(toolbar_->reload_tags_if_stale());
  EXPECT_EQ(listed_tag_names(), (std::vector<std::string>{"first", "second", "urgent"}));
}

// The failed attempt starts the 10 s as a successful one would. Otherwise each opening of the menu
// would try again at once while the failure lasts.
TEST_F(ToolbarFiltersTest, AFailedTagReloadAlsoWaits10Seconds) {
  // Before the notebook is open the reload fails.
  ASSERT_FALSE(test::wait(state_->load_tags()));
  test::wait(toolbar_->reload_tags_if_stale());
  EXPECT_FALSE(state_->error_message()) << "the failure is not shown";
  start_up();
  ASSERT_TRUE(test::wait(state_->core().create_tag("late", std::nullopt, std::nullopt, std::nullopt)));
  // Compared with a snapshot and not a fixed list, so the test does not depend on which tags
  // start_up() has listed.
  const auto before = listed_tag_names();

  // The failed try was at 0 s, so 9 s is still too early and 10 s is enough, the same limits as
  // after a success.
  clock_.advance(9s);
  test::wait(toolbar_->reload_tags_if_stale());
  EXPECT_EQ(listed_tag_names(), before);
  clock_.advance(1s);
  test::wait(toolbar_->reload_tags_if_stale());
  EXPECT_NE(listed_tag_names(), before);
  const auto after = listed_tag_names();
  EXPECT_NE(std::find(after.begin(), after.end(), "late"), after.end());
}

}  // namespace
}  // namespace mw::views::main_window
