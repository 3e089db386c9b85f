// What the sidebar tree's sheets, alerts and drops do to the notebook, as
// the user meets it: a rename shows at once and goes back when refused, a
// move shows at once and loads the tree again, a folder never moves into
// itself, the delete and sync alerts act on what they showed, a new note is
// selected, and a drop only counts when it brings the drag this tree
// started. Every change waits for the ones before it.

#include <gtest/gtest.h>

#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "desktop/views/tree/note_tree_controller.hpp"
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

namespace mw::test::tree_actions_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::TreeItem;
using views::sheets::NoteAliasSheet;
using views::sheets::RenameSheetController;
using views::tree::NoteTreeController;
using views::tree::NoteTreeProviders;
using views::tree::TreeOwnerCallbacks;
using views::tree::TreeSheet;
using Texts = std::vector<std::string>;

// Drops carry ids, which are UUIDs.
const std::string work = "11111111-1111-4111-8111-111111111111";
const std::string clients = "22222222-2222-4222-8222-222222222222";
const std::string acme = "33333333-3333-4333-8333-333333333333";
const std::string books = "44444444-4444-4444-8444-444444444444";
const std::string note_a = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
const std::string note_b = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
const std::string note_c = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
const std::string pinned = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
const std::string in_books = "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee";

QString q(const std::string& text) { return QString::fromStdString(text); }

// Builds on note_named and sets only the name and position. The default folder "root" has to match
// the id the fixture gives fake_.root, or the note would hang under a folder the tree does not
// have.
TreeItem note_at(const std::string& id, const std::string& name, std::int64_t sort_order,
                 const std::string& folder_id = "root") {
  models::Note made = note_named(id, folder_id);
  made.name = name;
  made.sort_order = sort_order;
  return TreeItem::note(made);
}

// Wraps the text in a validation error, the one kind these tests refuse with. It goes to
// answer_oldest to refuse a request already waiting, or to fake_.fail, set up beforehand, so that
// answer_all then refuses the named call.
MarblewickError refused(std::string why) { return MarblewickError{MarblewickErrorKind::validation, std::move(why)}; }

// Joins the real NoteTreeController to a fake notebook that holds its answers back until a test
// releases them. That gives each test three moments to look at: what shows before an answer, what
// is waiting (waiting_texts), and what was asked in total (record_texts). A call enters the record
// when it is asked, so a test can check that nothing was sent without answering anything.
class TreeActionsTest : public ::testing::Test {
 protected:
  // One fake stands in for all three providers, so their calls land in a single record and their
  // order can be compared. The owner callback writes into that record too, which lets a test place
  // the owner's selection among the notebook calls. It captures `this`, so the fixture must not be
  // copied.
  TreeActionsTest()
      : controller_(
            NoteTreeProviders{fake_, fake_, fake_}, [](const std::string&) { return true; },
            TreeOwnerCallbacks{.on_select_note = [this](const models::Note& chosen) {
              selected_by_owner_.push_back(chosen.id);
              fake_.note("owner selects " + chosen.id);
            }}) {
    fake_.root.id = "root";
    fake_.root.name = "Notes";
    // Work/Clients/Acme, Books, and three notes at the top level.
    fake_.items = {folder_item(work, "Work"),          folder_item(clients, "Clients", work),
                   folder_item(acme, "Acme", clients), folder_item(books, "Books"),
                   note_at(note_a, "A.md", 0),         note_at(note_b, "B.md", 1000),
                   note_at(note_c, "C.md", 2000)};
    // The pinned note sits at the top level beside A, B and C and counts as one of the siblings
    // when ReorderDropTest numbers the folder anew.
    models::Note top = note_named(pinned, "root");
    top.is_pinned = true;
    fake_.items.push_back(TreeItem::note(top));
    fake_.items.push_back(note_at(in_books, "Read.md", 0, books));
  }
  // Requests may still be waiting when a test ends, as after the second try in the failed create
  // test. The destructor's body runs before the members go, so these last answers reach a
  // controller that still exists.
  ~TreeActionsTest() override { fake_.answer_all(); }
  TreeActionsTest(const TreeActionsTest&) = delete;
  TreeActionsTest& operator=(const TreeActionsTest&) = delete;

  // The full load and every lookup after it answered; the record starts
  // afresh.
  void load_all() {
    // The order matters: answering lets the load run to its end, and clearing last drops the
    // load's own calls from the record. A test that calls this twice therefore counts only what
    // came after the second call.
    controller_.reload();
    fake_.answer_all();
    fake_.clear_record();
  }

  // The cached note or folder with `id`, as a menu would hand it over.
  [[nodiscard]] TreeItem item(const std::string& id) const {
    for (const auto& each : controller_.all_cached_tree_items()) {
      if (each.id() == id) return each;
    }
    // The function returns a value, so the fatal ASSERT macros cannot be used here. The failure is
    // recorded and a made-up note is returned, which lets the test run on to its end and fail
    // there.
    ADD_FAILURE() << id << " is not in the tree";
    return TreeItem::note(note_named(id));
  }
  // Folders give no note and are passed over. Tests often dereference the result at once, which is
  // sound only for an id the tree holds at that point; where the item may be gone they ask
  // has_value() first.
  [[nodiscard]] std::optional<models::Note> cached_note(const std::string& id) const {
    for (const auto& item : controller_.all_cached_tree_items()) {
      if (auto found = item.as_note(); found && found->id == id) return found;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::optional<models::Directory> cached_folder(const std::string& id) const {
    for (const auto& item : controller_.all_cached_tree_items()) {
      if (auto found = item.as_directory(); found && found->id == id) return found;
    }
    return std::nullopt;
  }
  // Reads the name through the same calls the rows use, not from the cached items: first as a
  // note, then as a folder. An id that is neither gives an empty string, since an invalid QVariant
  // turns into an empty map.
  [[nodiscard]] std::string shown_name(const std::string& id) const {
    QVariant fields = controller_.noteFields(q(id));
    if (!fields.isValid()) fields = controller_.folderFields(q(id));
    return fields.toMap().value(QStringLiteral("name")).toString().toStdString();
  }
  // Full loads since load_all.
  [[nodiscard]] long reloads() const {
    const Texts record = fake_.record_texts();
    return std::ranges::count(record, std::string("load_full_tree()"));
  }
  [[nodiscard]] std::string drop_error() const { return controller_.property("dropError").toString().toStdString(); }
  // Asks the property each time, because it turns null once the sheet closes. The result is then
  // null as well, so a test checks it or has just opened the sheet.
  [[nodiscard]] RenameSheetController* rename_sheet() const {
    return qobject_cast<RenameSheetController*>(controller_.property("renameSheet").value<QObject*>());
  }

  // Must stay above controller_. Members are built in this order and destroyed in reverse, so the
  // fake and the list of selections exist before the controller that reaches them and are still
  // there while it is destroyed.
  FakeTreeProviders fake_;
  std::vector<std::string> selected_by_owner_;
  NoteTreeController controller_;
};

// Renames, of a note and of a folder.
struct RenameCase {
  const char* label;
  std::string id;
  // The provider call expected for this kind of item. It serves both to build the expected text,
  // such as "rename_note(<id>, Renamed)", and to pick the waiting request to answer.
  const char* call;
  TreeSheet sheet;
  std::string old_name;
};

class RenameTest : public TreeActionsTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, ShowsTheNewNameAtOnceAndTheOldOneAgainWhenRefused) {
  const RenameCase& each = GetParam();
  load_all();
  controller_.start_rename(item(each.id));
  RenameSheetController* sheet = rename_sheet();
  ASSERT_NE(sheet, nullptr);

  // The spaces are there to be trimmed: both the row and the request must carry "Renamed".
  // Trimming for only one of them would make the tree show a name the notebook does not have.
  sheet->set_name(QStringLiteral("  Renamed  "));
  sheet->save();
  EXPECT_EQ(shown_name(each.id), "Renamed") << "shown before the notebook answers";
  EXPECT_EQ(fake_.waiting_texts(), Texts{std::string(each.call) + "(" + each.id + ", Renamed)"});

  fake_.answer_oldest(each.call, refused("taken"));
  EXPECT_EQ(shown_name(each.id), each.old_name);
  // The sheet stays open, saying why, and nothing was loaded again.
  EXPECT_TRUE(controller_.showing(each.sheet));
  // It has to be the same object, not a new sheet: the pointer is used again below, and the name
  // typed into it must survive the refusal.
  ASSERT_EQ(rename_sheet(), sheet);
  EXPECT_FALSE(sheet->error_message().isEmpty());
  EXPECT_EQ(reloads(), 0);

  // Saved again without typing, so the sheet sends the name it kept. Once this save is answered
  // the sheet is closed and the pointer is not touched again.
  sheet->save();
  fake_.answer_oldest(each.call);
  EXPECT_EQ(shown_name(each.id), "Renamed");
  EXPECT_FALSE(controller_.showing(each.sheet)) << "a successful save closes the sheet";
  EXPECT_EQ(controller_.property("renameSheet").value<QObject*>(), nullptr);
  EXPECT_EQ(reloads(), 0) << "a rename needs no reload";
}

// The label becomes the last part of the test's name. GoogleTest takes only letters, digits and
// underscores there and wants each name once within the suite, which holds for the other label
// lists below too.
INSTANTIATE_TEST_SUITE_P(Items, RenameTest,
                         ::testing::Values(RenameCase{"Note", note_a, "rename_note", TreeSheet::note_rename, "A.md"},
                                           RenameCase{"Folder", work, "rename_directory", TreeSheet::directory_rename,
                                                      "Work"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A folder moved into itself or below itself, by the move sheet or by a
// drop: "Cannot Move" with the reason, nothing sent, the tree as it was.
struct CycleCase {
  const char* label;
  // Chooses the way in: true drags the folder and drops it, false goes through the move sheet.
  // Both must end in the same message.
  bool by_drop;
  // acme lies in clients, which lies in work. Moving work there would leave the three folders
  // hanging from each other and cut off from the root, so the check has to climb all the parents,
  // not just the first.
  std::string destination;
  const char* message;
};

class FolderCycleTest : public TreeActionsTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(FolderCycleTest, IsRefusedWithCannotMoveAndSendsNothing) {
  const CycleCase& each = GetParam();
  load_all();
  if (each.by_drop) {
    controller_.dragStarted(q(work));
    // The drop returns true although the move is refused. It was this tree's own drag, so it
    // counts as taken, and the reason reaches the user through dropError.
    EXPECT_TRUE(controller_.performDrop(q(work), q(each.destination)));
  } else {
    controller_.start_move(item(work));
    controller_.moveItemTo(q(each.destination));
    EXPECT_FALSE(controller_.showing(TreeSheet::move));
  }
  EXPECT_EQ(drop_error(), each.message);
  EXPECT_TRUE(fake_.record().empty()) << "nothing sent, nothing loaded";
  EXPECT_EQ(cached_folder(work)->parent_id, "root");

  controller_.dismissDropError();
  EXPECT_EQ(drop_error(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FolderCycleTest,
    ::testing::Values(CycleCase{"SheetIntoItself", false, work, "Cannot move folder into itself"},
                      CycleCase{"SheetTwoLevelsDown", false, acme, "Cannot move folder into its own subfolder"},
                      CycleCase{"DropTwoLevelsDown", true, acme, "Cannot move folder into its own subfolder"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TreeActionsTest, AMoveOfAnItemGoneFromTheNotebookSaysSoAndLoadsAgain) {
  load_all();
  controller_.start_move(item(note_b));
  // Another window deleted it while the sheet was open.
  std::erase_if(fake_.items, [](const TreeItem& item) { return item.id() == note_b; });
  load_all();

  // The sheet still holds the item it was opened with, but the load just above took that item out
  // of the cache. The controller has to notice this before sending: move_note is never asked, and
  // the one reload counted below comes from this call.
  controller_.moveItemTo(q(work));
  EXPECT_EQ(drop_error(), "This item is no longer in the notebook");
  fake_.answer_all();
  EXPECT_EQ(fake_.count("move_note"), 0U);
  EXPECT_EQ(reloads(), 1) << "the tree is loaded again";
}

// A move from the sheet is undone locally when refused and reports through has_error(), with no
// reload. A later move that succeeds clears that error. A failed drop reports elsewhere, see
// AFailedDropMoveGoesBackAndShowsCannotMove.
TEST_F(TreeActionsTest, AMoveShowsAtOnceThenLoadsAndAFailureMovesItBack) {
  load_all();
  controller_.start_move(item(note_b));
  controller_.moveItemTo(q(books));
  EXPECT_FALSE(controller_.showing(TreeSheet::move));
  EXPECT_EQ(cached_note(note_b)->directory_id, books);
  EXPECT_EQ(fake_.waiting_texts(), Texts{"move_note(" + note_b + ", " + books + ")"});

  fake_.answer_oldest("move_note", refused("locked"));
  EXPECT_EQ(cached_note(note_b)->directory_id, "root");
  EXPECT_TRUE(controller_.has_error());
  EXPECT_EQ(reloads(), 0);

  controller_.start_move(item(note_b));
  controller_.moveItemTo(q(books));
  fake_.answer_all();
  EXPECT_FALSE(controller_.has_error());
  EXPECT_EQ(cached_note(note_b)->directory_id, books) << "as the notebook now has it";
  EXPECT_EQ(reloads(), 1);
}

// Showing a change and sending it are separate steps: both changes are in the cache at once, while
// the second request is held until the first is answered. Sending both together would let the
// notebook take them in either order.
TEST_F(TreeActionsTest, TwoActionsInFlightReachTheNotebookOneAfterTheOther) {
  load_all();
  controller_.start_rename(item(note_a));
  rename_sheet()->set_name(QStringLiteral("First"));
  rename_sheet()->save();
  controller_.start_move(item(note_c));
  controller_.moveItemTo(q(books));
  // Both show at once; only the first is asked yet.
  EXPECT_EQ(shown_name(note_a), "First");
  EXPECT_EQ(cached_note(note_c)->directory_id, books);
  EXPECT_EQ(fake_.waiting_texts(), Texts{"rename_note(" + note_a + ", First)"});

  fake_.answer_oldest("rename_note");
  EXPECT_EQ(fake_.waiting_texts(), Texts{"move_note(" + note_c + ", " + books + ")"});
  fake_.answer_all();
  const Texts record = fake_.record_texts();
  ASSERT_GE(record.size(), 3U);
  // Cuts the record to its first three calls, which the size check above makes valid. With the
  // root fetch in third place, the reload the move asks for starts only after both writes.
  const Texts sent(record.begin(), record.begin() + 3);
  EXPECT_EQ(sent, (Texts{"rename_note(" + note_a + ", First)", "move_note(" + note_c + ", " + books + ")",
                         "fetch_root_directory()"}));
}

// In RenameTest the refused rename was the only change, so the old name could simply be put back.
// Here note_c's move was shown after it, and a tree kept from before the rename would lack that
// move. Loading from the notebook gives both the old name and the new place.
TEST_F(TreeActionsTest, ARefusedRenameAfterAnotherChangeLoadsTheTreeRatherThanUndo) {
  load_all();
  controller_.start_rename(item(note_a));
  rename_sheet()->set_name(QStringLiteral("First"));
  rename_sheet()->save();
  controller_.start_move(item(note_c));
  controller_.moveItemTo(q(books));

  // The refusal must not stop the queue: the move behind it is still sent and carried out, or the
  // reloaded tree would show note_c at the top level.
  fake_.answer_oldest("rename_note", refused("taken"));
  fake_.answer_all();
  // The notebook's names and places, the move kept.
  EXPECT_EQ(shown_name(note_a), "A.md");
  EXPECT_EQ(cached_note(note_c)->directory_id, books);
  EXPECT_FALSE(controller_.has_error()) << "the sheet told of the failure";
}

TEST_F(TreeActionsTest, TheSyncAlertSendsTheStateItShowedEvenWhenTheNotebookChangedSince) {
  // Set before load_all, because the sync states are looked up as part of that load. The alert
  // then opens on a note known to be synced.
  fake_.sync_flags[note_a] = true;
  load_all();
  controller_.request_sync_toggle(*cached_note(note_a));
  EXPECT_EQ(controller_.property("syncButtonText").toString(), QStringLiteral("Keep Local"));
  EXPECT_EQ(controller_.property("syncAlertTitle").toString(), QStringLiteral("Keep Local Only?"));

  // Turned off elsewhere: a toggle now would upload it.
  fake_.sync_flags[note_a] = false;
  // The value sent was fixed when the alert opened: synced was true, so false is sent. Working it
  // out now from the changed flag would turn false into true, the opposite of what the button
  // said.
  controller_.confirmSyncChange();
  EXPECT_FALSE(controller_.showing(TreeSheet::sync_confirmation));
  EXPECT_EQ(fake_.waiting_texts(), Texts{"set_note_sync(" + note_a + ", false)"});
  fake_.answer_all();
  EXPECT_FALSE(fake_.sync_flags[note_a]);
  EXPECT_EQ(controller_.note_sync_state(note_a), std::optional<bool>(false));
  EXPECT_FALSE(controller_.sync_confirmation_note().has_value());
}

TEST_F(TreeActionsTest, AFailedSyncChangeShowsTheErrorAndKeepsTheKnownState) {
  load_all();
  fake_.fail("set_note_sync", refused("offline"));
  controller_.request_sync_toggle(*cached_note(note_b));
  controller_.confirmSyncChange();
  fake_.answer_all();
  EXPECT_TRUE(controller_.has_error());
  // The optional tells "known to be off" from "not known". After a failure the state has to stay
  // at the known false, neither jumping to the wanted value nor being forgotten.
  EXPECT_EQ(controller_.note_sync_state(note_b), std::optional<bool>(false));
}

TEST_F(TreeActionsTest, TheSyncAlertsCancelSendsNothing) {
  load_all();
  controller_.request_sync_toggle(*cached_note(note_b));
  controller_.cancelSyncChange();
  // Confirming after the cancel is deliberate: the cancel has to drop the pending change itself,
  // not just hide the alert, so a late confirm finds nothing to send.
  controller_.confirmSyncChange();
  fake_.answer_all();
  EXPECT_EQ(fake_.count("set_note_sync"), 0U);
  EXPECT_FALSE(controller_.showing(TreeSheet::sync_confirmation));
}

// The delete alert acts on the item it was opened for.
struct DeleteCase {
  const char* label;
  std::string id;
  const char* title;
  const char* call;
};

class DeleteTest : public TreeActionsTest, public ::testing::WithParamInterface<DeleteCase> {};

// The alert keeps its own item apart from context_item(), which any later menu action overwrites.
// Reading context_item() on confirm would delete note_c here, and the last check guards against
// that. For the folder a single delete_directory request is expected, with none for the folders
// inside it.
TEST_P(DeleteTest, DeletesTheItemTheAlertOpenedOnThoughContextItemChanged) {
  const DeleteCase& each = GetParam();
  load_all();
  controller_.confirm_delete(item(each.id));
  // A later menu action records another item.
  controller_.start_rename(item(note_c));
  // A fatal check, since the test proves nothing unless the context item really moved on to
  // another note.
  ASSERT_EQ(controller_.context_item()->id(), note_c);

  EXPECT_EQ(controller_.property("deleteAlertTitle").toString(), QString::fromUtf8(each.title));
  controller_.confirmDelete();
  EXPECT_FALSE(controller_.showing(TreeSheet::delete_confirmation));
  EXPECT_EQ(fake_.waiting_texts(), Texts{std::string(each.call) + "(" + each.id + ")"});
  fake_.answer_all();
  EXPECT_FALSE(cached_note(each.id).has_value() || cached_folder(each.id).has_value()) << "gone after the reload";
  EXPECT_TRUE(cached_note(note_c).has_value());
}

INSTANTIATE_TEST_SUITE_P(Items, DeleteTest,
                         ::testing::Values(DeleteCase{"Folder", work, "Delete Folder?", "delete_directory"},
                                           DeleteCase{"Note", note_a, "Permanently Delete File?", "delete_note"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TreeActionsTest, AFailedDeleteKeepsTheItemAndShowsTheError) {
  load_all();
  fake_.fail("delete_note", refused("locked"));
  controller_.confirm_delete(item(note_a));
  controller_.confirmDelete();
  fake_.answer_all();
  EXPECT_TRUE(controller_.has_error());
  EXPECT_TRUE(cached_note(note_a).has_value());
  EXPECT_EQ(reloads(), 0);
}

// Typed "  Ideas  " becomes "Ideas.md": trimmed, then given the ending. The steps after the answer
// have an order: the note is selected, the owner is told, and only then does the reload begin.
TEST_F(TreeActionsTest, ANewNoteIsMadeInTheFolderSelectedAndTheTreeLoaded) {
  load_all();
  controller_.prepare_create_note(work);
  controller_.set_new_item_name(QStringLiteral("  Ideas  "));
  EXPECT_TRUE(controller_.property("canCreateItem").toBool());
  controller_.createItem();
  EXPECT_TRUE(controller_.property("isCreatingItem").toBool());
  EXPECT_FALSE(controller_.property("canCreateItem").toBool()) << "no second create while one runs";
  EXPECT_EQ(fake_.waiting_texts(), Texts{"create_note(" + work + ", Ideas.md, )"});

  fake_.answer_oldest("create_note");
  // Only create_note has been answered, so the selection comes from that answer and not from the
  // reload. The empty fallback keeps a missing selection from throwing and lets the check below
  // report it.
  const std::string made = controller_.selected_item_id().value_or("");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(selected_by_owner_, Texts{made});
  EXPECT_FALSE(controller_.showing(TreeSheet::create_note));
  EXPECT_EQ(controller_.new_item_name(), QString());
  EXPECT_FALSE(controller_.property("isCreatingItem").toBool());
  const Texts record = fake_.record_texts();
  ASSERT_GE(record.size(), 3U);
  const Texts order(record.begin(), record.begin() + 3);
  EXPECT_EQ(order, (Texts{"create_note(" + work + ", Ideas.md, )", "owner selects " + made, "fetch_root_directory()"}));
  fake_.answer_all();
  EXPECT_EQ(cached_note(made)->directory_id, work);
  EXPECT_EQ(cached_note(made)->name, "Ideas.md");
}

// Folders and notes treat the name differently: "Archive.md" goes out as typed, as a folder name.
// No parent given means the root folder, hence "root" in the request.
TEST_F(TreeActionsTest, ANewFolderKeepsItsNameAndSelectsNothing) {
  load_all();
  controller_.prepare_create_folder(std::nullopt);
  controller_.set_new_item_name(QStringLiteral("Archive.md"));
  controller_.createItem();
  EXPECT_EQ(fake_.waiting_texts(), Texts{"create_directory(root, Archive.md)"});
  fake_.answer_all();
  EXPECT_FALSE(controller_.selected_item_id().has_value());
  EXPECT_TRUE(selected_by_owner_.empty());
  EXPECT_FALSE(controller_.showing(TreeSheet::create_directory));
}

TEST_F(TreeActionsTest, AFailedCreateKeepsTheSheetOpenWithTheMessageAndTheName) {
  load_all();
  controller_.prepare_create_note(std::nullopt);
  controller_.set_new_item_name(QStringLiteral("Ideas"));
  controller_.createItem();
  fake_.answer_oldest("create_note", refused("a note of that name exists"));

  EXPECT_TRUE(controller_.showing(TreeSheet::create_note));
  EXPECT_EQ(controller_.new_item_name(), QStringLiteral("Ideas"));
  EXPECT_FALSE(controller_.property("createItemError").toString().isEmpty());
  EXPECT_FALSE(controller_.property("isCreatingItem").toBool());
  EXPECT_TRUE(controller_.property("canCreateItem").toBool()) << "the user can try again";
  EXPECT_EQ(reloads(), 0);

  // A second try clears the message first.
  controller_.createItem();
  // The second request is still unanswered at this point, so it was starting the try that cleared
  // the message, not its outcome.
  EXPECT_EQ(controller_.property("createItemError").toString(), QString());
}

// Names refused before the notebook is asked, and the create sheet opened
// before the tree loaded.
struct CreateRefusal {
  const char* label;
  // False leaves the tree unloaded, so there is no root folder yet to create in. That case types
  // "Ideas", a name accepted elsewhere, so only the missing load can be the reason.
  bool loaded;
  const char* typed;
  const char* message;  // null: any message
};

class CreateRefusalTest : public TreeActionsTest, public ::testing::WithParamInterface<CreateRefusal> {};

// createItem() is called directly, without asking canCreateItem, so it has to check for itself. A
// refusal leaves the sheet open with the text exactly as typed, ready to be corrected.
TEST_P(CreateRefusalTest, SaysWhyAndAsksNothing) {
  const CreateRefusal& each = GetParam();
  if (each.loaded) load_all();
  controller_.prepare_create_note(std::nullopt);
  controller_.set_new_item_name(QString::fromUtf8(each.typed));
  controller_.createItem();
  const QString shown = controller_.property("createItemError").toString();
  if (each.message != nullptr) {
    EXPECT_EQ(shown, QString::fromUtf8(each.message));
  } else {
    EXPECT_FALSE(shown.isEmpty());
  }
  EXPECT_EQ(fake_.count("create_note"), 0U);
  EXPECT_FALSE(controller_.property("isCreatingItem").toBool());
  EXPECT_EQ(controller_.new_item_name(), QString::fromUtf8(each.typed));
  EXPECT_TRUE(controller_.showing(TreeSheet::create_note));
}

INSTANTIATE_TEST_SUITE_P(
    Names, CreateRefusalTest,
    ::testing::Values(CreateRefusal{"BeforeTheLoad", false, "Ideas", "Please wait for notes to load"},
                      CreateRefusal{"Slash", true, "a/b", nullptr}, CreateRefusal{"DotDot", true, "..", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TreeActionsTest, TheCreateHintAsksToWaitUntilThereIsAFolderToCreateIn) {
  controller_.prepare_create_note(std::nullopt);
  controller_.set_new_item_name(QStringLiteral("Ideas"));
  EXPECT_EQ(controller_.property("createItemHint").toString(), QStringLiteral("Please wait for notes to load"));
  EXPECT_FALSE(controller_.property("canCreateItem").toBool());
  load_all();
  controller_.prepare_create_note(std::nullopt);
  controller_.set_new_item_name(QStringLiteral("Ideas"));
  EXPECT_EQ(controller_.property("createItemHint").toString(), QString());
  EXPECT_TRUE(controller_.property("canCreateItem").toBool());
}

// Drops that move: onto a folder's row (which opens), or onto a note of
// another folder (which stays as it was).
struct MoveDrop {
  const char* label;
  std::string dragged;
  std::string row;
  const char* call;
  // Differs from `row` when the drop lands on a note: the target is then the folder that note lies
  // in. Dropping note_a on in_books asks for move_note(note_a, books).
  std::string destination;
  bool opens;
};

class MoveDropTest : public TreeActionsTest, public ::testing::WithParamInterface<MoveDrop> {};

TEST_P(MoveDropTest, ShowsTheMoveAtOnceSendsItAndLoadsAgain) {
  const MoveDrop& each = GetParam();
  load_all();
  // Needed before the drop: performDrop acts only while a drag of this tree is under way and the
  // dropped text names the dragged item. IdleDropTest shows what happens otherwise.
  controller_.dragStarted(q(each.dragged));
  controller_.dropEntered(q(each.row));
  EXPECT_EQ(controller_.property("dropTargetId").toString(), q(each.row));
  // The text as a drop brings it, white space around the id.
  EXPECT_TRUE(controller_.performDrop(q("  " + each.dragged + "\n"), q(each.row)));
  EXPECT_EQ(controller_.property("dropTargetId").toString(), QString()) << "the highlight goes with the drop";
  // Looks the id up as a note first, then as a folder, so the same checks serve both kinds. It
  // reads the cache afresh on each call, once before the answer and once after the reload.
  const auto parent_of = [this](const std::string& id) {
    if (auto found = cached_note(id)) return found->directory_id;
    return cached_folder(id)->parent_id;
  };
  EXPECT_EQ(parent_of(each.dragged), each.destination) << "shown at once";
  EXPECT_EQ(controller_.isExpanded(q(each.destination)), each.opens);
  EXPECT_EQ(fake_.waiting_texts(), Texts{std::string(each.call) + "(" + each.dragged + ", " + each.destination + ")"});
  fake_.answer_all();
  EXPECT_EQ(reloads(), 1);
  EXPECT_EQ(parent_of(each.dragged), each.destination) << "as the notebook now has it";
}

INSTANTIATE_TEST_SUITE_P(
    Drops, MoveDropTest,
    ::testing::Values(MoveDrop{"NoteOntoFolder", note_a, work, "move_note", work, true},
                      MoveDrop{"FolderOntoFolder", books, work, "move_directory", work, true},
                      MoveDrop{"NoteOntoNoteElsewhere", note_a, in_books, "move_note", books, false},
                      MoveDrop{"FolderOntoNoteElsewhere", work, in_books, "move_directory", books, false}),
    [](const auto& info) { return std::string(info.param.label); });

// Only the move is undone. The folder opened by the drop stays open, and the failure goes to
// dropError, since has_error() is left for failures not told by an alert of their own.
TEST_F(TreeActionsTest, AFailedDropMoveGoesBackAndShowsCannotMove) {
  load_all();
  fake_.fail("move_note", refused("locked"));
  controller_.dragStarted(q(note_a));
  controller_.performDrop(q(note_a), q(work));
  fake_.answer_all();
  EXPECT_EQ(cached_note(note_a)->directory_id, "root");
  EXPECT_FALSE(drop_error().empty());
  EXPECT_FALSE(controller_.has_error()) << "the tree stays, under the alert";
  EXPECT_TRUE(controller_.isExpanded(q(work)));
}

// A note dropped onto a sibling goes before it; with no room left, the
// folder's notes (the pinned one at 0 among them) are numbered anew, each
// that moves written in order.
struct ReorderCase {
  const char* label;
  std::int64_t a;
  std::int64_t b;
  std::int64_t c;
  Texts writes;
};

class ReorderDropTest : public TreeActionsTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(ReorderDropTest, WritesThePlannedPositionsThenLoads) {
  const ReorderCase& each = GetParam();
  // The indexes follow the order in which the constructor fills the list: four folders at 0 to 3,
  // then A, B and C. Adding an item before them there would overwrite the wrong ones here. They
  // are replaced before load_all, so the controller reads the new positions.
  fake_.items[4] = note_at(note_a, "A.md", each.a);
  fake_.items[5] = note_at(note_b, "B.md", each.b);
  fake_.items[6] = note_at(note_c, "C.md", each.c);
  load_all();
  controller_.dragStarted(q(note_c));
  // Both notes lie in the root folder, so this is a change of order and not a move: C has to end
  // up directly before B.
  EXPECT_TRUE(controller_.performDrop(q(note_c), q(note_b)));
  fake_.answer_all();
  // The reload writes its own calls into the record, so only the reorder requests are picked out,
  // in the order they were sent.
  Texts sent;
  for (const auto& text : fake_.record_texts()) {
    if (text.starts_with("reorder_note")) sent.push_back(text);
  }
  EXPECT_EQ(sent, each.writes);
  EXPECT_EQ(reloads(), 1);
  EXPECT_LT(cached_note(note_a)->sort_order, cached_note(note_c)->sort_order);
  EXPECT_LT(cached_note(note_c)->sort_order, cached_note(note_b)->sort_order);
}

// In the gap, C lands halfway between A at 0 and B at 1000, so one write of 500 is enough. With A
// at 5 and B at 6 no whole number lies between, so the order pinned, A, C, B is numbered 0, 1000,
// 2000, 3000. B is written too, though it was not dragged, because its old 6 would now put it
// before A.
INSTANTIATE_TEST_SUITE_P(
    Positions, ReorderDropTest,
    ::testing::Values(ReorderCase{"InTheGap", 0, 1000, 2000, {"reorder_note(" + note_c + ", 500)"}},
                      ReorderCase{"NoGapLeft",
                                  5,
                                  6,
                                  7,
                                  // The pinned note keeps 0, so it is not written.
                                  {"reorder_note(" + note_a + ", 1000)", "reorder_note(" + note_c + ", 2000)",
                                   "reorder_note(" + note_b + ", 3000)"}}),
    [](const auto& info) { return std::string(info.param.label); });

// As with a failed drop move, the failure is told through dropError, and a refused write starts no
// reload.
TEST_F(TreeActionsTest, AFailedReorderShowsCannotMove) {
  load_all();
  fake_.fail("reorder_note", refused("locked"));
  controller_.dragStarted(q(note_c));
  controller_.performDrop(q(note_c), q(note_b));
  fake_.answer_all();
  EXPECT_FALSE(drop_error().empty());
  EXPECT_EQ(reloads(), 0);
}

// Drops that change nothing: the drag was over, the text came from
// elsewhere, or no drag of this tree is under way.
struct IdleDrop {
  const char* label;
  // Empty means dragStarted is never called. The dropped text is then a real note id, which shows
  // that a valid id alone is not enough to move anything.
  std::optional<std::string> dragged;
  // Ends the drag before the drop arrives. The text may still match the dragged note, so the
  // controller must forget the drag when it ends and not rely on comparing ids.
  bool ended;
  std::string text;
};

class IdleDropTest : public TreeActionsTest, public ::testing::WithParamInterface<IdleDrop> {};

TEST_P(IdleDropTest, DoesNothing) {
  const IdleDrop& each = GetParam();
  load_all();
  if (each.dragged) controller_.dragStarted(q(*each.dragged));
  if (each.ended) controller_.dragEnded();
  controller_.performDrop(q(each.text), q(work));
  fake_.answer_all();
  EXPECT_TRUE(fake_.record().empty());
  EXPECT_EQ(cached_note(note_a)->directory_id, "root");
  EXPECT_EQ(drop_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Drops, IdleDropTest,
                         ::testing::Values(IdleDrop{"StaleDrag", note_a, true, note_a},
                                           IdleDrop{"NoTextAfterACancel", note_a, true, ""},
                                           IdleDrop{"TextFromElsewhere", note_a, false, "Hello"},
                                           IdleDrop{"NoDragOfThisTree", std::nullopt, false, note_a}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TreeActionsTest, APinnedNoteCannotBeDraggedButOthersCan) {
  load_all();
  EXPECT_FALSE(controller_.canDrag(q(pinned)));
  EXPECT_TRUE(controller_.canDrag(q(note_a)));
  EXPECT_TRUE(controller_.canDrag(q(work)));
}

// Enter and exit can arrive crossed: the new row is entered before the old one is left. An exit
// therefore clears the highlight only when it names the current target; clearing it regardless
// would leave books unlit while the drag is over it.
TEST_F(TreeActionsTest, ALateExitFromTheRowLeftLeavesTheNewHighlight) {
  controller_.dropEntered(q(work));
  controller_.dropEntered(q(books));
  controller_.dropExited(q(work));
  EXPECT_EQ(controller_.property("dropTargetId").toString(), q(books));
  controller_.dropExited(q(books));
  EXPECT_EQ(controller_.property("dropTargetId").toString(), QString());
}

// The sheet stays up until the notebook has answered. After answer_all the property is null, so
// `sheet` must not be used any more, and the alias is read back from the cached note instead.
TEST_F(TreeActionsTest, TheAliasSheetStoresTheAliasThenLoadsAndCloses) {
  load_all();
  controller_.show_alias_editor(*cached_note(note_a));
  auto* sheet = qobject_cast<NoteAliasSheet*>(controller_.property("aliasSheet").value<QObject*>());
  ASSERT_NE(sheet, nullptr);
  sheet->set_alias(QStringLiteral("Plan"));
  sheet->save();
  EXPECT_EQ(fake_.waiting_texts(), Texts{"set_note_alias(" + note_a + ", Plan)"});
  fake_.answer_all();
  EXPECT_FALSE(controller_.showing(TreeSheet::alias));
  EXPECT_EQ(controller_.property("aliasSheet").value<QObject*>(), nullptr);
  EXPECT_EQ(cached_note(note_a)->alias, std::optional<std::string>("Plan"));
}

}  // namespace mw::test::tree_actions_tests
