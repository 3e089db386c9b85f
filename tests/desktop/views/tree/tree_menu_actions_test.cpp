// The sidebar tree's right-click menus as the user meets them: each action
// asks for its sheet with the item it concerns, or hands the note to the
// owner who took that action over; the move sheet's folders; the sync
// confirmation's proposal; the create sheets' folder; and what the rows,
// menus and filter bar read.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/note_filter.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::test::tree_menu_actions_tests {

using models::TreeItem;
using views::tree::NoteFilter;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeOwnerCallbacks;
using views::tree::TreeSheet;
using Names = std::vector<std::string>;

// The parent defaults to "root", which is also the id the fixture gives its root directory, so a
// folder made without a parent lies at the top level.
TreeItem folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  return folder_item(id, name, parent);
}

// The origin is set on the plain note before it is wrapped in a TreeItem. It defaults to created;
// the fixture's "found" is made as discovered, which the menu's fields are later checked for.
TreeItem note(const std::string& id, const std::string& folder_id = "root",
              models::NoteOrigin origin = models::NoteOrigin::created) {
  models::Note made = note_named(id, folder_id);
  made.origin = origin;
  return TreeItem::note(made);
}

// The sheet flags as QML reads them.
const struct {
  // One flag by two routes: the enumerator that showing() takes and the property name that QML
  // reads. raised() compares the two, so a sheet paired here with the wrong property shows up as a
  // failed expectation once one of the two is raised.
  TreeSheet sheet;
  const char* property;
} sheet_properties[] = {
    {TreeSheet::create_note, "showingCreateNote"},
    {TreeSheet::create_directory, "showingCreateDirectory"},
    {TreeSheet::note_rename, "showingNoteRenameSheet"},
    {TreeSheet::directory_rename, "showingDirectoryRenameSheet"},
    {TreeSheet::delete_confirmation, "showingDeleteConfirmation"},
    {TreeSheet::sync_confirmation, "showingSyncConfirmation"},
    {TreeSheet::move, "showingMoveSheet"},
    {TreeSheet::tag_picker, "showingTagPicker"},
    {TreeSheet::workspace_picker, "showingWorkspacePicker"},
    {TreeSheet::version_history, "showingVersionHistory"},
    {TreeSheet::share_to_team, "showingShareToTeam"},
    {TreeSheet::alias, "showingAliasSheet"},
};

// The shared course of these tests: load the tree from the fake, choose an action by its name,
// then read which sheets are raised and which item was recorded as their context. GoogleTest
// builds a new fixture for each test, so no context, flag or filter passes from one test to the
// next.
class TreeMenuActionsTest : public ::testing::Test {
 protected:
  // The same fake serves as all three providers, so one object holds the data and the waiting
  // requests. The controller is built before this body fills the fake; that works because nothing
  // is read from it until a test calls reload().
  TreeMenuActionsTest() : controller_(NoteTreeProviders{fake_, fake_, fake_}, [](const std::string&) { return true; }) {
    // This id has to match the default parent in folder() and note(); with another one the
    // top-level items would belong to a root that is not loaded. The name appears as the first
    // entry in the move sheet's list.
    fake_.root.id = "root";
    fake_.root.name = "Notes";
    // Work/Clients/Acme/ lies two levels below a folder never opened.
    fake_.items = {folder("work", "Work"),
                   folder("clients", "Clients", "work"),
                   folder("acme", "Acme", "clients"),
                   folder("books", "books"),
                   note("plan", "acme"),
                   note("todo"),
                   note("found", "root", models::NoteOrigin::discovered)};
  }
  // Requests still waiting are answered here, in the destructor's body, because the members are
  // destroyed only after it: the controller that receives the answers still exists.
  ~TreeMenuActionsTest() override { fake_.answer_all(); }
  TreeMenuActionsTest(const TreeMenuActionsTest&) = delete;
  TreeMenuActionsTest& operator=(const TreeMenuActionsTest&) = delete;

  // reload() leaves its requests waiting in the fake, and answer_all() then answers them. A test
  // that needs a state between the two, such as a flag not yet known, calls reload() itself and
  // answers chosen requests by name.
  void load_all() {
    controller_.reload();
    fake_.answer_all();
  }

  // The sheets whose flags are raised, by their QML names.
  [[nodiscard]] Names raised() const {
    // The names come back in the order of sheet_properties, and an empty list means that no sheet
    // is asked for. A test compares the whole list, so a second sheet raised by mistake fails as
    // well as a missing one.
    Names names;
    for (const auto& each : sheet_properties) {
      // An unknown property reads as an invalid QVariant, which toBool() turns into false. A
      // misspelt name in the table therefore agrees with a lowered flag and is noticed only when
      // its sheet is raised.
      EXPECT_EQ(controller_.property(each.property).toBool(), controller_.showing(each.sheet)) << each.property;
      if (controller_.showing(each.sheet)) names.emplace_back(each.property);
    }
    return names;
  }
  void lower_all() {
    // Writes through the QML properties, as a closing sheet can. Cases in a loop share one
    // controller, so each lowers the flags at its end; otherwise a flag from one case could appear
    // in the next case's raised(). The recorded context is left as it was.
    for (const auto& each : sheet_properties) controller_.setProperty(each.property, false);
  }
  [[nodiscard]] Names move_choices() const {
    Names names;
    // The order is kept as the controller gives it, since the tests check the sorting too.
    // toList() returns by value and the loop holds on to that list, so the temporary QVariant from
    // property() may go.
    for (const auto& choice : controller_.property("moveDirectories").toList()) {
      names.push_back(choice.toMap().value(QStringLiteral("name")).toString().toStdString());
    }
    return names;
  }

  // Declared before controller_ because members are built in this order and destroyed in reverse:
  // the fake exists before it is handed to the controller and outlives it.
  FakeTreeProviders fake_;
  NoteTreeController controller_;
};

// A note action that the owner may take over with its callback.
struct OwnedAction {
  const char* action;
  // A pointer to a member, so that one loop can fill a different callback on each pass with
  // owner.*each.callback, leaving the other callbacks unset.
  TreeOwnerCallbacks::NoteAction TreeOwnerCallbacks::*callback;
  // The flag expected when the owner has set no callback; with one set, no flag may be raised.
  const char* sheet;
};

// Each action is chosen twice on the same note, first with an owner's callback and then without.
// The menu action returns true both times: the result says that the action was recognised, not
// that a sheet opened.
TEST_F(TreeMenuActionsTest, AnOwnersCallbackTakesTheActionOverAndWithoutOneTheSheetIsAskedFor) {
  const OwnedAction actions[] = {
      {"tags", &TreeOwnerCallbacks::on_manage_tags, "showingTagPicker"},
      {"workspaces", &TreeOwnerCallbacks::on_manage_workspaces, "showingWorkspacePicker"},
      {"shareToTeam", &TreeOwnerCallbacks::on_share_to_team, "showingShareToTeam"},
      {"versionHistory", &TreeOwnerCallbacks::on_view_version_history, "showingVersionHistory"},
      {"editAlias", &TreeOwnerCallbacks::on_edit_alias, "showingAliasSheet"},
  };
  load_all();
  for (const auto& each : actions) {
    SCOPED_TRACE(each.action);

    Names handed;
    TreeOwnerCallbacks owner;
    // The member pointer picks the callback for this pass: with "tags" it fills on_manage_tags and
    // nothing else. Recording the id shows both that the callback ran once and that it was given
    // the chosen note.
    owner.*each.callback = [&](const models::Note& chosen) { handed.push_back(chosen.id); };
    controller_.set_owner_callbacks(std::move(owner));
    const auto context_before = controller_.property("contextNote");
    ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QString::fromUtf8(each.action), false));
    EXPECT_EQ(handed, Names{"todo"});
    EXPECT_EQ(controller_.property("contextNote"), context_before);
    EXPECT_EQ(raised(), Names{});

    // The empty set takes away the callback just installed, which refers to this pass's handed
    // list. The same action now has to fall back to its sheet.
    controller_.set_owner_callbacks({});
    ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QString::fromUtf8(each.action), false));
    EXPECT_EQ(controller_.property("contextNote").toMap().value(QStringLiteral("id")), QStringLiteral("todo"));
    // The sheet reads the note through the property and C++ code through context_note(); both have
    // to name the same note.
    EXPECT_EQ(controller_.context_note()->id, "todo");
    EXPECT_EQ(raised(), Names{each.sheet});
    lower_all();
  }
}

// Unlike the actions above, info has no sheet to fall back on. Without a callback it still counts
// as recognised and returns true, but raises no flag and records no context note.
TEST_F(TreeMenuActionsTest, InfoIsTheOwnersAloneAndWithoutOneDoesNothing) {
  load_all();
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("info"), false));
  EXPECT_EQ(raised(), Names{});
  EXPECT_FALSE(controller_.context_note());

  Names handed;
  // The designated initializer names one callback and leaves the others at their defaults, so this
  // owner takes over info alone.
  controller_.set_owner_callbacks({.on_view_info = [&](const models::Note& chosen) { handed.push_back(chosen.id); }});
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("info"), false));
  EXPECT_EQ(handed, Names{"todo"});
  EXPECT_EQ(raised(), Names{});
}

TEST_F(TreeMenuActionsTest, RenameAndDeleteRecordTheItemAndAskForTheirSheet) {
  load_all();
  const struct {
    const char* what;
    // Held as a function so that the action runs inside the loop, after the previous case has
    // lowered its flags, and not while the table is being built.
    std::function<bool()> choose;
    std::string item_id;
    // Deleting a note and deleting a folder raise the same confirmation, so the kind recorded in
    // contextItem is what tells the two apart there.
    QString item_kind;
    Names raised;
  } cases[] = {
      {"a note's rename",
       [&] { return controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("rename"), false); },
       "todo",
       QStringLiteral("note"),
       {"showingNoteRenameSheet"}},
      {"a folder's rename",
       [&] { return controller_.folderMenuAction(QStringLiteral("work"), QStringLiteral("rename")); },
       "work",
       QStringLiteral("directory"),
       {"showingDirectoryRenameSheet"}},
      {"a note's delete",
       [&] { return controller_.noteMenuAction(QStringLiteral("found"), QStringLiteral("delete"), false); },
       "found",
       QStringLiteral("note"),
       {"showingDeleteConfirmation"}},
      {"a folder's delete",
       [&] { return controller_.folderMenuAction(QStringLiteral("books"), QStringLiteral("delete")); },
       "books",
       QStringLiteral("directory"),
       {"showingDeleteConfirmation"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.choose());
    // Stops the test before the next line reads through an empty optional.
    ASSERT_TRUE(controller_.context_item());
    EXPECT_EQ(controller_.context_item()->id(), c.item_id);
    const auto recorded = controller_.property("contextItem").toMap();
    EXPECT_EQ(recorded.value(QStringLiteral("id")).toString().toStdString(), c.item_id);
    EXPECT_EQ(recorded.value(QStringLiteral("kind")).toString(), c.item_kind);
    EXPECT_EQ(raised(), c.raised);
    lower_all();
  }
  // The rename sheets read their own context.
  EXPECT_EQ(controller_.context_note()->id, "todo");
  EXPECT_EQ(controller_.property("contextDirectory").toMap().value(QStringLiteral("name")), QStringLiteral("Work"));
}

TEST_F(TreeMenuActionsTest, MoveListsEveryFolderByNameWithTheRootFirstAndNeverTheMovedFolder) {
  load_all();
  // No folder is open, so the choices below cannot come from the visible rows: Acme lies under
  // Work and Clients, both closed, and must still be offered.
  ASSERT_TRUE(controller_.expanded_directories().empty());

  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("moveTo"), false));
  // Apart from the root, the names are sorted without regard to case or depth: "books" stands
  // between Acme and Clients, where an order by bytes would put it after Work.
  EXPECT_EQ(move_choices(), (Names{"Notes", "Acme", "books", "Clients", "Work"}));
  EXPECT_EQ(raised(), Names{"showingMoveSheet"});
  EXPECT_EQ(controller_.context_item()->id(), "todo");
  lower_all();

  // A folder is not among its own destinations; what lies below it is.
  ASSERT_TRUE(controller_.folderMenuAction(QStringLiteral("clients"), QStringLiteral("moveTo")));
  // Clients itself is gone from the list, while Acme, its child, is still offered. The rest keeps
  // its order.
  EXPECT_EQ(move_choices(), (Names{"Notes", "Acme", "books", "Work"}));
  EXPECT_EQ(controller_.context_item()->id(), "clients");
  EXPECT_EQ(raised(), Names{"showingMoveSheet"});
}

// The move sheet is asked for once before the folder is added, so a list kept from that first time
// would be noticed after the second load.
TEST_F(TreeMenuActionsTest, MoveChoicesFollowTheNextFullLoad) {
  load_all();
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("moveTo"), false));
  // This changes the fake alone; the controller learns of the folder when load_all() reloads.
  // Archive lies three folders deep, yet sorts by its name between Acme and books.
  fake_.items.push_back(folder("new", "Archive", "acme"));

  load_all();
  ASSERT_TRUE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("moveTo"), false));

  EXPECT_EQ(move_choices(), (Names{"Notes", "Acme", "Archive", "books", "Clients", "Work"}));
}

TEST_F(TreeMenuActionsTest, TheSyncConfirmationProposesTheOppositeOfTheKnownFlag) {
  const struct {
    const char* what;
    // Three states, not two: an empty optional means that the flag has not arrived yet. In that
    // case the confirmation proposes turning sync on, just as for a note known to be kept local.
    std::optional<bool> known;
    bool proposed;
  } cases[] = {
      {"unknown", std::nullopt, true},
      {"synced", true, false},
      {"kept local", false, true},
  };
  load_all();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the flag in the controller directly, without a request to the fake, so the cases
    // "synced" and "kept local" need no further load.
    if (c.known) controller_.set_note_sync_state("todo", *c.known);
    if (!c.known) {
      // The flag of a note added since the load is not known yet.
      fake_.items.push_back(note("fresh"));
      // The fake would answer true, but that answer is held back. The proposal for "fresh" is true
      // as well, which shows that it goes by what the controller knows: a known true would have
      // proposed false.
      fake_.sync_flags["fresh"] = true;
      controller_.reload();
      // The five requests of the load are answered by name. answer_all() would also answer the
      // lookup of the flag for "fresh", and the case would no longer be about an unknown one.
      fake_.answer_oldest("fetch_root_directory");
      fake_.answer_oldest("load_full_tree");
      fake_.answer_oldest("all_note_tags");
      fake_.answer_oldest("fetch_all_tags");
      fake_.answer_oldest("fetch_all_workspaces");
    }
    const std::string id = c.known ? "todo" : "fresh";
    // Guards the setup: for "fresh" it proves that the tree is loaded while the flag is still
    // missing.
    ASSERT_EQ(controller_.note_sync_state(id), c.known);

    ASSERT_TRUE(controller_.noteMenuAction(QString::fromStdString(id), QStringLiteral("toggleSync"), false));

    EXPECT_EQ(controller_.property("syncConfirmationNewState").toBool(), c.proposed);
    EXPECT_EQ(controller_.property("syncConfirmationNote").toMap().value(QStringLiteral("id")).toString().toStdString(),
              id);
    EXPECT_EQ(raised(), Names{"showingSyncConfirmation"});
    lower_all();
    // Lets the lookup held back for "fresh" finish before the next case begins.
    fake_.answer_all();
  }
}

// A failed lookup leaves the flag unknown, read as null in QML, and not false. Opening the note's
// menu sends a new request for it, with no reload of the tree.
TEST_F(TreeMenuActionsTest, AMenuOpeningAsksAgainForASyncFlagWhoseLookupFailed) {
  fake_.fail("is_note_sync_enabled", "todo", {models::MarblewickErrorKind::database, "it broke"});
  load_all();
  ASSERT_TRUE(controller_.noteSyncState(QStringLiteral("todo")).isNull());
  fake_.stop_failing();
  fake_.sync_flags["todo"] = true;
  // Created after the load, so the count covers what the menu's lookup causes and not the signals
  // of the load itself.
  QSignalSpy revisions(&controller_, &NoteTreeController::cachesRevisionChanged);

  controller_.noteMenuOpening(QStringLiteral("todo"));
  // The result is asserted because it tells whether a lookup was waiting at all; without one, the
  // menu opening asked for nothing.
  ASSERT_TRUE(fake_.answer_oldest("is_note_sync_enabled"));

  EXPECT_EQ(controller_.noteSyncState(QStringLiteral("todo")), QVariant(true));
  // At least one signal is needed for QML to read the flag again; the exact number is left open.
  EXPECT_GE(revisions.count(), 1);
}

TEST_F(TreeMenuActionsTest, TheCreateSheetsTargetTheFolderOrTheRoot) {
  // Before any load there is no folder to create in.
  controller_.prepareCreateNote(QString());
  EXPECT_TRUE(controller_.property("contextDirectoryId").isNull());
  EXPECT_EQ(raised(), Names{"showingCreateNote"});
  lower_all();

  load_all();
  const struct {
    const char* what;
    std::function<void()> choose;
    QString folder;
    Names raised;
  } cases[] = {
      {"the empty tree's New Note",
       [&] { controller_.prepareCreateNote(QString()); },
       QStringLiteral("root"),
       {"showingCreateNote"}},
      {"a folder's New Note",
       [&] { controller_.folderMenuAction(QStringLiteral("acme"), QStringLiteral("newNote")); },
       QStringLiteral("acme"),
       {"showingCreateNote"}},
      {"a folder's New Folder",
       [&] { controller_.folderMenuAction(QStringLiteral("work"), QStringLiteral("newFolder")); },
       QStringLiteral("work"),
       {"showingCreateDirectory"}},
      {"an empty folder's row",
       [&] { controller_.prepareCreateNote(QStringLiteral("books")); },
       QStringLiteral("books"),
       {"showingCreateNote"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts in a name as if an earlier sheet had been abandoned; each way of asking for a create
    // sheet has to clear it.
    controller_.setProperty("newItemName", QStringLiteral("left over"));
    c.choose();
    EXPECT_EQ(controller_.property("contextDirectoryId").toString(), c.folder);
    EXPECT_EQ(controller_.property("newItemName").toString(), QString());
    EXPECT_EQ(raised(), c.raised);
    lower_all();
  }
}

// A refused choice returns false and leaves no trace: neither a flag nor a context. The item, its
// kind and the action's name therefore have to be checked before anything is recorded.
TEST_F(TreeMenuActionsTest, UnknownItemsAndActionsDoNothing) {
  load_all();
  EXPECT_FALSE(controller_.noteMenuAction(QStringLiteral("nobody"), QStringLiteral("tags"), false));
  EXPECT_FALSE(controller_.noteMenuAction(QStringLiteral("todo"), QStringLiteral("fly"), false));
  // A folder's id is no note, and a note's no folder.
  EXPECT_FALSE(controller_.noteMenuAction(QStringLiteral("work"), QStringLiteral("rename"), false));
  EXPECT_FALSE(controller_.folderMenuAction(QStringLiteral("todo"), QStringLiteral("rename")));
  // "tags" is an action of the note menu, so a name known there is still refused for a folder.
  EXPECT_FALSE(controller_.folderMenuAction(QStringLiteral("work"), QStringLiteral("tags")));
  EXPECT_EQ(raised(), Names{});
  EXPECT_FALSE(controller_.context_item());
  EXPECT_FALSE(controller_.context_note());
}

TEST_F(TreeMenuActionsTest, TheContentFollowsTheLoad) {
  // Before the first load the content is "blank", not "empty": whether the notebook has items is
  // not known yet.
  EXPECT_EQ(controller_.property("content").toString(), QStringLiteral("blank"));
  QSignalSpy changes(&controller_, &NoteTreeController::contentChanged);

  load_all();
  EXPECT_EQ(controller_.property("content").toString(), QStringLiteral("list"));

  fake_.items.clear();
  load_all();
  EXPECT_EQ(controller_.property("content").toString(), QStringLiteral("empty"));

  fake_.fail("load_full_tree", {models::MarblewickErrorKind::database, "it broke"});
  load_all();
  EXPECT_EQ(controller_.property("content").toString(), QStringLiteral("error"));
  // One change per load: blank to list, list to empty, empty to error. A state shown in passing
  // during a reload would raise the count above three.
  EXPECT_EQ(changes.count(), 3);
}

// The fake still has its items, but without a root there is nothing to show. The error must win
// over "empty", which would tell the user that the notebook holds no notes.
TEST_F(TreeMenuActionsTest, AFailedFirstLoadShowsTheErrorNotTheEmptyTree) {
  fake_.fail("fetch_root_directory", {models::MarblewickErrorKind::database, "it broke"});
  load_all();
  EXPECT_EQ(controller_.property("content").toString(), QStringLiteral("error"));
}

TEST_F(TreeMenuActionsTest, RowsReadTagsPreferencesAndSyncFlags) {
  fake_.items.push_back(TreeItem::note([] {
    models::Note aliased;
    aliased.id = "aliased";
    aliased.name = "aliased.md";
    aliased.directory_id = "root";
    aliased.alias = "Nickname";
    return aliased;
  }()));
  // The tags are keyed by note id. The fourth value of the tag is its colour, read back below as
  // "#ff0000".
  fake_.note_tags = {{"todo", {models::Tag{"t1", "urgent", std::nullopt, "#ff0000", std::nullopt}}}};
  fake_.sync_flags["todo"] = true;
  load_all();

  const QVariantList tags = controller_.noteTags(QStringLiteral("todo"));
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags.front().toMap().value(QStringLiteral("name")), QStringLiteral("urgent"));
  EXPECT_EQ(tags.front().toMap().value(QStringLiteral("color")), QStringLiteral("#ff0000"));
  EXPECT_TRUE(controller_.noteTags(QStringLiteral("found")).isEmpty());

  EXPECT_EQ(controller_.filenamePreference(QStringLiteral("aliased")), QVariant(true));
  // Null means that there is no preference for this note, which a caller can tell apart from
  // false.
  EXPECT_TRUE(controller_.filenamePreference(QStringLiteral("todo")).isNull());

  EXPECT_EQ(controller_.noteSyncState(QStringLiteral("todo")), QVariant(true));
  // "found" has no entry in the fake, and its lookup was answered with false, so it is known to be
  // off. "nobody" is not in the tree and stays null.
  EXPECT_EQ(controller_.noteSyncState(QStringLiteral("found")), QVariant(false));
  EXPECT_TRUE(controller_.noteSyncState(QStringLiteral("nobody")).isNull());
  EXPECT_EQ(controller_.isSyncGloballyEnabled(), fake_.is_sync_enabled());

  const QVariantMap aliased = controller_.noteFields(QStringLiteral("aliased")).toMap();
  EXPECT_EQ(aliased.value(QStringLiteral("alias")), QStringLiteral("Nickname"));
  EXPECT_EQ(aliased.value(QStringLiteral("displayName")), QStringLiteral("Nickname"));
  // The menu offers "Remove Tracking" by it.
  EXPECT_EQ(controller_.noteFields(QStringLiteral("found")).toMap().value(QStringLiteral("origin")),
            QStringLiteral("discovered"));
  EXPECT_EQ(controller_.folderFields(QStringLiteral("acme")).toMap().value(QStringLiteral("name")),
            QStringLiteral("Acme"));
  // Ids are looked up by kind: a folder's id gives no note fields and a note's id no folder
  // fields, but null in both cases, not a map with empty values.
  EXPECT_TRUE(controller_.noteFields(QStringLiteral("acme")).isNull());
  EXPECT_TRUE(controller_.folderFields(QStringLiteral("todo")).isNull());
}

TEST_F(TreeMenuActionsTest, TheFilterBarsChipsAndRemovingOnePart) {
  const models::Workspace work{"w1", "Work", std::nullopt, "#00ff00", std::nullopt};
  const models::Tag urgent{"t1", "urgent", std::nullopt, std::nullopt, std::nullopt};
  fake_.workspace_note_ids["w1"] = {"todo"};
  load_all();
  EXPECT_TRUE(controller_.property("filterWorkspace").isNull());
  EXPECT_TRUE(controller_.property("filterTag").isNull());

  // One filter can hold a workspace and a tag together; the bar reads each part from its own
  // property and the two can be removed one at a time.
  controller_.set_active_filter(NoteFilter::for_workspace(work, urgent));
  const QVariantMap workspace_chip = controller_.property("filterWorkspace").toMap();
  EXPECT_EQ(workspace_chip.value(QStringLiteral("id")), QStringLiteral("w1"));
  EXPECT_EQ(workspace_chip.value(QStringLiteral("name")), QStringLiteral("Work"));
  EXPECT_EQ(workspace_chip.value(QStringLiteral("color")), QStringLiteral("#00ff00"));
  EXPECT_EQ(workspace_chip.value(QStringLiteral("isShared")), QVariant(false));
  EXPECT_EQ(workspace_chip.value(QStringLiteral("icon")), QStringLiteral("diamond.fill"));
  const QVariantMap tag_chip = controller_.property("filterTag").toMap();
  EXPECT_EQ(tag_chip.value(QStringLiteral("name")), QStringLiteral("urgent"));
  EXPECT_EQ(tag_chip.value(QStringLiteral("icon")), QStringLiteral("tag.fill"));
  // This tag has no colour, and the key is then left out of the map altogether. The workspace
  // above has one and carries it.
  EXPECT_FALSE(tag_chip.contains(QStringLiteral("color")));

  controller_.clearWorkspaceFilter();
  EXPECT_TRUE(controller_.property("filterWorkspace").isNull());
  EXPECT_EQ(controller_.property("filterTag").toMap().value(QStringLiteral("id")), QStringLiteral("t1"));
  // Taking away the workspace leaves a filter equal to one made for the tag alone, with nothing of
  // the workspace remaining in it.
  EXPECT_EQ(controller_.active_filter(), NoteFilter::for_tag(urgent));

  controller_.clearTagFilter();
  // With its last part removed the filter equals none(), the state without any filter.
  EXPECT_EQ(controller_.active_filter(), NoteFilter::none());
  EXPECT_TRUE(controller_.property("filterTag").isNull());
}

}  // namespace mw::test::tree_menu_actions_tests
