// The sidebar's notes content over a started state and the real core,
// drawn offscreen: nothing while the notebook starts or loads, the empty
// state's first actions, the tree with its footer (the update notice only
// while a release is out), the tree's share and alias sheets for the note
// they were opened for; and the tree host, rebuilt with the window's search
// and filter.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QVariant>

#include <string>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "tests/desktop/views/windows/main/note_actions_fixture.hpp"

namespace mw::test::sidebar_content_tests {

using note_actions_fixture::ContentViewStandIn;
using note_actions_fixture::MainColumnsWindow;
using note_actions_fixture::NoteActionsHome;
using note_actions_fixture::settles;

class SidebarContentTest : public NoteActionsHome {
 protected:
  // The base is set up first and the hosts after it; the tests then use sidebar_ without making it
  // themselves.
  void SetUp() override {
    NoteActionsHome::SetUp();
    make_hosts();
  }

  // The tree's rows show the note, once the tree has loaded.
  static bool tree_lists(views::tree::NoteTreeController* tree, const std::string& id) {
    // No controller counts as not listed, so a test can poll through a moment without a tree.
    if (tree == nullptr) return false;
    for (const auto& row : tree->flattened_rows()) {
      // Rows that are no nodes give null and are passed over.
      const auto* node = row.as_node();
      if (node != nullptr && node->id == id) return true;
    }
    return false;
  }

  // A member, so it outlives the window each test builds in its own body and hands this object's
  // address to.
  ContentViewStandIn content_view_;
};

// ---- The three contents ---------------------------------------------------------

struct StartingCase {
  const char* name;
  bool initialized;
  bool loading;
};

// Each case is a pair of flags with which the notebook is not ready to be shown.
class SidebarContentStartingTest : public SidebarContentTest, public ::testing::WithParamInterface<StartingCase> {};

TEST_P(SidebarContentStartingTest, ShowsNeitherTheEmptyStateNorTheTree) {
  // With a note present, a blank sidebar can only come from the flags and not from an empty
  // notebook.
  note_named("Present");
  // Written straight to the fields while no window reads them yet; once there is one, the test
  // changes them through set().
  content_view_.initialized = GetParam().initialized;
  content_view_.loading = GetParam().loading;
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();

  EXPECT_EQ(window.item("sidebarNotesContent")->property("mode").toString(), QStringLiteral("clear"));
  EXPECT_TRUE(window.shows("sidebarClear"));
  // Null means that no such item is found at all, which is stricter than an item that is there but
  // hidden.
  EXPECT_EQ(window.item("sidebarEmptyNotes"), nullptr);
  EXPECT_EQ(window.item("sidebarNoteTree"), nullptr);
  EXPECT_EQ(window.item("sidebarFooter"), nullptr);

  // Once the notebook is there, the tree follows.
  content_view_.set("initialized", true);
  content_view_.set("loading", false);
  // Polled, since the tree has to be made and drawn after the flags change.
  EXPECT_TRUE(settles([&] { return window.shows("sidebarNoteTree"); }));
}

// Of the four pairs of flags, the one left out, initialized and not loading, is the state the test
// moves to at its end.
INSTANTIATE_TEST_SUITE_P(Starting, SidebarContentStartingTest,
                         ::testing::Values(StartingCase{"NotInitialized", false, false},
                                           StartingCase{"Loading", true, true},
                                           StartingCase{"InitializingAndLoading", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SidebarContentTest, AnEmptyNotebookShowsTheFirstActions) {
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();

  // No note has been made in this test, so the notebook is ready and empty.
  ASSERT_TRUE(window.shows("sidebarEmptyNotes"));
  EXPECT_EQ(window.item("sidebarNoteTree"), nullptr);
  EXPECT_EQ(text_of(window.item("emptyNotesTitle")), QStringLiteral("No Notes Yet"));
  EXPECT_EQ(text_of(window.item("emptyNotesDescription")), QStringLiteral("Create a note or discover existing files"));
  QQuickItem* logo = window.item("emptyNotesLogo");
  EXPECT_EQ(logo->width(), 64);
  EXPECT_EQ(logo->property("symbol").toString(), QStringLiteral("Logo"));

  window.click(window.item("emptyNotesNewNote"));
  EXPECT_EQ(window.creation_flows.new_notes, 1);

  // "Add Files" offers the two ways in, in this order.
  window.click(window.item("emptyNotesAddFiles"));
  // Both entries are waited for, because their positions are compared below.
  ASSERT_TRUE(settles([&] { return window.shows("emptyNotesTrackFiles") && window.shows("emptyNotesMirrorFiles"); }));
  QQuickItem* track = window.item("emptyNotesTrackFiles");
  QQuickItem* mirror = window.item("emptyNotesMirrorFiles");
  EXPECT_EQ(track->property("title").toString(), QStringLiteral("Track Files"));
  EXPECT_EQ(mirror->property("title").toString(), QStringLiteral("Mirror Files"));
  // Mapped to the scene so that the two heights share one origin whatever items the entries sit
  // in. The smaller y is the higher entry.
  EXPECT_LT(track->mapToScene({0, 0}).y(), mirror->mapToScene({0, 0}).y());
  window.click(track);
  EXPECT_TRUE(settles([&] { return window.windows.opened == QStringList{QStringLiteral("discovery")}; }));

  // The choices are opened a second time to reach the other entry.
  window.click(window.item("emptyNotesAddFiles"));
  ASSERT_TRUE(settles([&] { return window.shows("emptyNotesMirrorFiles"); }));
  window.click(window.item("emptyNotesMirrorFiles"));
  EXPECT_TRUE(settles([&] {
    // The list keeps growing over the test, so "discovery" from the first choice still stands
    // before "mirrors".
    return window.windows.opened == QStringList({QStringLiteral("discovery"), QStringLiteral("mirrors")});
  }));
}

TEST_F(SidebarContentTest, TheFirstNoteReplacesTheEmptyStateWithTheTree) {
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  // Fixes the starting point: the note is made only after the empty state has been seen.
  ASSERT_TRUE(window.shows("sidebarEmptyNotes"));

  const models::Note note = note_named("First");
  ASSERT_TRUE(settles([&] { return window.shows("sidebarNoteTree"); }));
  // Waited for apart from the tree, as the old content need not go in the same step as the new one
  // appears.
  EXPECT_TRUE(settles([&] { return window.item("sidebarEmptyNotes") == nullptr; }));
  // The tree view being on screen doesn't mean its rows are loaded, so the note itself is looked
  // for as well.
  EXPECT_TRUE(settles([&] { return tree_lists(sidebar_->tree_controller(), note.id); }));
}

// ---- The footer -----------------------------------------------------------------

TEST_F(SidebarContentTest, TheFooterHoldsThePingsButtonAloneWithoutAnUpdate) {
  note_named("Present");
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  // Once the footer is there, a missing update notice below can't be put down to a footer not yet
  // drawn.
  ASSERT_TRUE(settles([&] { return window.shows("sidebarFooter"); }));

  EXPECT_TRUE(window.shows("pingSidebarButton"));
  EXPECT_TRUE(window.shows("sidebarFooterDivider"));
  EXPECT_FALSE(window.shows("sidebarUpdateDivider"));
  EXPECT_FALSE(window.shows("sidebarUpdateButton"));
}

TEST_F(SidebarContentTest, AnUpdateAddsTheDividerAndTheNoticeWhichOpensTheDownloadPage) {
  note_named("Present");
  // Set before the window is built, so it finds the update out from the start.
  content_view_.has_update = true;
  content_view_.update_version = QStringLiteral("2.4.0");
  content_view_.update_text = QStringLiteral("Version 2.4.0 is available.");
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  ASSERT_TRUE(settles([&] { return window.shows("sidebarUpdateButton"); }));

  EXPECT_TRUE(window.shows("pingSidebarButton"));
  QQuickItem* divider = window.item("sidebarUpdateDivider");
  ASSERT_TRUE(window.shows("sidebarUpdateDivider"));
  EXPECT_EQ(divider->height(), 28);
  EXPECT_EQ(text_of(window.item("versionText")), QStringLiteral("v2.4.0"));
  // update_recalled was not set here, and the two notices exclude each other.
  EXPECT_FALSE(window.shows("sidebarRecallNotice"));

  window.click(window.item("sidebarUpdateButton"));
  EXPECT_EQ(content_view_.download_pages_opened, 1);
  // The notice and its divider go with it.
  EXPECT_TRUE(settles([&] { return !window.shows("sidebarUpdateButton") && !window.shows("sidebarUpdateDivider"); }));
  // Only the update's part leaves the footer; the ping's button stays.
  EXPECT_TRUE(window.shows("pingSidebarButton"));
}

TEST_F(SidebarContentTest, ARecalledReleaseShowsWhatTheNoticeSaysOfIt) {
  note_named("Present");
  content_view_.has_update = true;
  // A recall comes on top of has_update. It changes which notice is shown, while the divider stays
  // as for an ordinary update.
  content_view_.update_recalled = true;
  content_view_.update_version = QStringLiteral("2.4.0");
  content_view_.update_text = QStringLiteral("Version 2.4.0 was withdrawn.");
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  ASSERT_TRUE(settles([&] { return window.shows("sidebarRecallNotice"); }));

  EXPECT_FALSE(window.shows("sidebarUpdateButton"));
  EXPECT_TRUE(window.shows("sidebarUpdateDivider"));
  EXPECT_EQ(text_of(window.item("sidebarRecallText")), QStringLiteral("Version 2.4.0 was withdrawn."));
}

// ---- The tree's sheets ----------------------------------------------------------

TEST_F(SidebarContentTest, TheTreesShareSheetIsForTheClickedNoteNotTheSelectedOne) {
  const models::Note selected = note_named("Selected one");
  const models::Note clicked = note_named("Clicked one");
  select(selected);
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  // The menu action names the note by id, so the test waits until the tree lists it.
  ASSERT_TRUE(settles([&] { return tree_lists(sidebar_->tree_controller(), clicked.id); }));

  // The note's menu in the tree: "Share to Team".
  ASSERT_TRUE(sidebar_->tree_controller()->noteMenuAction(QString::fromStdString(clicked.id),
                                                          QStringLiteral("shareToTeam"), false));

  ASSERT_TRUE(settles([&] { return window.popup_open("treeShareSheet"); }));
  EXPECT_FALSE(window.popup_open("editorShareSheet"));
  // Checked before the note is read through it on the next line.
  ASSERT_NE(actions_->share_sheet_controller(), nullptr);
  EXPECT_EQ(actions_->share_sheet_controller()->note().id, clicked.id);
  // The selection follows the click; the sheet stays with its note.
  EXPECT_TRUE(settles([&] { return state_->selected_note() && state_->selected_note()->id == clicked.id; }));
  EXPECT_EQ(actions_->share_sheet_controller()->note().id, clicked.id);

  // The key goes to the window, as a user's would, so the popup's own closing is tested and not
  // closeShareSheet.
  QTest::keyClick(window.window(), Qt::Key_Escape);
  EXPECT_TRUE(settles([&] { return !window.popup_open("treeShareSheet"); }));
}

TEST_F(SidebarContentTest, TheTreesAliasSheetEditsTheClickedNote) {
  const models::Note selected = note_named("Selected one");
  const models::Note clicked = note_named("Clicked one");
  select(selected);
  MainColumnsWindow window(&content_view_, *sidebar_, *actions_, *detail_);
  ASSERT_TRUE(window.ready()) << window.error();
  ASSERT_TRUE(settles([&] { return tree_lists(sidebar_->tree_controller(), clicked.id); }));

  ASSERT_TRUE(sidebar_->tree_controller()->noteMenuAction(QString::fromStdString(clicked.id),
                                                          QStringLiteral("editAlias"), false));

  ASSERT_TRUE(settles([&] { return window.shows("treeAliasSheet"); }));
  auto* sheet = actions_->alias_sheet_object();
  ASSERT_NE(sheet, nullptr);
  // The view must show the very object the actions hold, or the alias set below would go to a
  // sheet nobody sees.
  EXPECT_EQ(window.item("treeAliasSheet")->property("sheet").value<QObject*>(), sheet);
  EXPECT_EQ(sheet->note_id(), QString::fromStdString(clicked.id));

  sheet->set_alias(QStringLiteral("Renamed"));
  wait(sheet->save_task());
  EXPECT_EQ(tree_refreshes_, 2);
  // The view leaves a little after the save is done, so it is polled.
  EXPECT_TRUE(settles([&] { return !window.shows("treeAliasSheet"); }));
}

// ---- The tree host --------------------------------------------------------------

TEST_F(SidebarContentTest, ARebuildMakesANewTreeWithTheSameSearchAndFilter) {
  const models::Tag tag = provided(state_->labels().create_tag("urgent", std::string("#E5484D")));
  sidebar_->set_search_text(QStringLiteral("plan"));
  sidebar_->set_filter(views::tree::NoteFilter::for_tag(tag));
  // Watches the old tree across the rebuild: still readable just after it, null once the object is
  // destroyed.
  QPointer<views::tree::NoteTreeController> before = sidebar_->tree_controller();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->search_text(), QStringLiteral("plan"));
  // Made after the search and filter are set, so it counts the rebuild's signal alone.
  QSignalSpy changed(sidebar_.get(), &views::main_window::SidebarTreeHost::controllerChanged);

  sidebar_->rebuild();

  EXPECT_EQ(changed.count(), 1);
  views::tree::NoteTreeController* after = sidebar_->tree_controller();
  ASSERT_NE(after, nullptr);
  // The old tree still exists at this point, so the new one can't have been given the same
  // address.
  EXPECT_NE(after, before.data());
  EXPECT_EQ(after->search_text(), QStringLiteral("plan"));
  // Reads the old tree, so it has to stay ahead of the wait below, in which that tree is
  // destroyed.
  EXPECT_EQ(after->expanded_directories(), before->expanded_directories());
  ASSERT_TRUE(after->active_filter().tag.has_value());
  EXPECT_EQ(after->active_filter().tag->id, tag.id);
  EXPECT_FALSE(after->active_filter().workspace.has_value());
  // The old tree goes once the event loop lets it.
  EXPECT_TRUE(settles([&] { return before.isNull(); }));
}

// Saving an alias rebuilds the tree; the folders open before stay open,
// their notes in view.
TEST_F(SidebarContentTest, ARebuildKeepsTheOpenFoldersOpen) {
  const std::string folder = provided(state_->create_directory(root_id(), "Projects")).id;
  views::tree::NoteTreeController* tree = sidebar_->tree_controller();
  // Loaded before the folder is opened, so the tree knows the folder by then.
  wait(tree->load_tree());
  tree->set_expanded_directories({folder});
  ASSERT_TRUE(tree->isExpanded(QString::fromStdString(folder)));

  sidebar_->rebuild();
  // Fetched again because `tree` points to the controller the rebuild has just replaced.
  views::tree::NoteTreeController* after = sidebar_->tree_controller();
  // Checked only after the new tree has loaded, so a load that closed the folders would be
  // noticed.
  wait(after->load_tree());
  EXPECT_TRUE(after->isExpanded(QString::fromStdString(folder)));
}

TEST_F(SidebarContentTest, AChipsCrossTellsTheWindowTheFilterWithoutItsPart) {
  const models::Tag tag = provided(state_->labels().create_tag("urgent", std::string("#E5484D")));
  QSignalSpy told(sidebar_.get(), &views::main_window::SidebarTreeHost::treeFilterChanged);
  // The window's own choice is not told back to it.
  sidebar_->set_filter(views::tree::NoteFilter::for_tag(tag));
  EXPECT_EQ(told.count(), 0);

  sidebar_->tree_controller()->clearTagFilter();
  // A change that starts in the tree is told exactly once, and by then the host's own filter has
  // dropped the tag too.
  EXPECT_EQ(told.count(), 1);
  EXPECT_FALSE(sidebar_->filter().tag.has_value());
  // A rebuild keeps what the chip left.
  sidebar_->rebuild();
  EXPECT_FALSE(sidebar_->tree_controller()->active_filter().tag.has_value());
  // Handing the kept filter to the new tree is no choice of the user's, so it is not told again.
  EXPECT_EQ(told.count(), 1);
}

TEST_F(SidebarContentTest, TheWindowsShowFileNameShowsEveryAliasedNotesFileName) {
  const models::Note note = note_named("file-name");
  ASSERT_TRUE(done(state_->set_note_alias(note.id, std::string("Shown name"))));
  // The note's own preference is to hide the file name, so a true below can only come from the
  // window's switch.
  preferences_.set_show_filename(false, QString::fromStdString(note.id));
  views::tree::NoteTreeController* tree = sidebar_->tree_controller();
  const QString id = QString::fromStdString(note.id);
  // The alias reloads the notebook's tree, and the outline follows it.
  wait(tree->load_tree());
  EXPECT_TRUE(settles([&] { return tree->filenamePreference(id) == QVariant(false); }));

  sidebar_->set_show_file_name(true);
  EXPECT_TRUE(settles([&] { return tree->filenamePreference(id) == QVariant(true); }));

  // With the switch off the answer is false again: turning it on has not left the note showing its
  // file name.
  sidebar_->set_show_file_name(false);
  EXPECT_TRUE(settles([&] { return tree->filenamePreference(id) == QVariant(false); }));
}

// A tag linked where no row of the tree changes (another device's link,
// brought in by the core): the notebook's next tree load shows its chip.
TEST_F(SidebarContentTest, ATagLinkedWithoutATreeChangeShowsAfterTheNextTreeLoad) {
  const models::Note note = note_named("tagged");
  views::tree::NoteTreeController* tree = sidebar_->tree_controller();
  wait(tree->load_tree());
  // Without this the tag found at the end might have been there all along.
  ASSERT_TRUE(tree->note_tags(note.id).empty());
  // Made and linked through the core and not the state's labels, so the state isn't the one making
  // the change.
  auto tag = wait(state_->core().create_tag("elsewhere", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  ASSERT_TRUE(wait(state_->core().add_note_tag(note.id, tag->id)));

  (void)wait(state_->load_tree());
  EXPECT_TRUE(settles([&] {
    // The controller is fetched on each try, and the reference to its tags doesn't outlive that
    // try.
    const auto& shown = sidebar_->tree_controller()->note_tags(note.id);
    // The size is tested first, because front() on an empty list is undefined.
    return shown.size() == 1 && shown.front().id == tag->id;
  })) << "the tree's chips never showed the tag";
}

TEST_F(SidebarContentTest, TheHostSaysWhetherTheNotebookHoldsItems) {
  // The home starts without items; the spy is made after this check and before the first note.
  EXPECT_FALSE(sidebar_->has_tree_items());
  QSignalSpy changed(sidebar_.get(), &views::main_window::SidebarTreeHost::hasTreeItemsChanged);
  note_named("Present");
  EXPECT_TRUE(sidebar_->has_tree_items());
  // At least one signal: the value matters here, and how many tree loads announce it is left open.
  EXPECT_GE(changed.count(), 1);
}

}  // namespace mw::test::sidebar_content_tests
