// The tree's list model: a new row list reaches the list as the fewest
// changes, so the delegates of rows that stay keep their identity; checked
// under Qt's model tester, counting the signals a list view would see.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"
#include "desktop/views/tree/tree_row_model.hpp"

namespace mw::test::tree_row_model_tests {

using models::TreeItem;
using views::tree::IdSet;
using views::tree::TreeNode;
using views::tree::TreeOrder;
using views::tree::TreeRow;
using views::tree::TreeRowModel;

TreeItem folder_item(const std::string& id, const std::string& name, const std::string& parent = "root") {
  models::Directory directory;
  directory.id = id;
  directory.name = name;
  directory.parent_id = parent;
  return TreeItem::directory(directory);
}

// The folder id comes before the sort position here, so a test that sets a position has to name
// the folder too.
TreeItem note_item(const std::string& id, const std::string& name, const std::string& folder_id = "root",
                   std::int64_t sort_order = 0, bool pinned = false) {
  models::Note note;
  note.id = id;
  note.name = name;
  note.directory_id = folder_id;
  note.sort_order = sort_order;
  note.is_pinned = pinned;
  return TreeItem::note(note);
}

// Goes from items to rows in two steps: build_tree nests and sorts the items under "root", then
// flatten_rows lists the visible ones. Both need the expanded set, while only the second needs the
// loading set. Since siblings are sorted on the way, the order of the given items matters only for
// ties.
std::vector<TreeRow> rows_of(const std::vector<TreeItem>& items, const IdSet& expanded = {},
                             const IdSet& loading = {}) {
  const TreeOrder order(icu::Locale("en_US"));
  return views::tree::flatten_rows(views::tree::build_tree(items, "root", expanded, order), "", expanded, loading);
}

// Reads the ids through index() and data() as a view does, not from the model's stored rows, so it
// also exercises the role lookup.
std::vector<std::string> shown_ids(const TreeRowModel& model) {
  std::vector<std::string> ids;
  for (int row = 0; row < model.rowCount(); ++row) {
    ids.push_back(model.data(model.index(row), TreeRowModel::row_id_role).toString().toStdString());
  }
  return ids;
}

std::vector<std::string> ids_of(const std::vector<TreeRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id());
  return ids;
}

QVariantMap fields_at(const TreeRowModel& model, int row) {
  return model.data(model.index(row), TreeRowModel::fields_role).toMap();
}

// Every signal by which a list view learns of a change.
struct Signals {
  // A spy counts from the moment it is built. Create this after the rows a test starts from are
  // set, or their insert is counted as well.
  explicit Signals(TreeRowModel& model)
      : inserted(&model, &TreeRowModel::rowsInserted),
        removed(&model, &TreeRowModel::rowsRemoved),
        moved(&model, &TreeRowModel::rowsMoved),
        changed(&model, &TreeRowModel::dataChanged),
        reset(&model, &TreeRowModel::modelReset),
        layout(&model, &TreeRowModel::layoutChanged) {}

  // Checked next to a single count, this shows that nothing else was sent: one insert and a total
  // of 1 rule out a stray repaint or reset. The model's countChanged is not part of the sum, so
  // tests that care about it use a spy of their own.
  [[nodiscard]] qsizetype total() const {
    return inserted.count() + removed.count() + moved.count() + changed.count() + reset.count() + layout.count();
  }

  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy moved;
  QSignalSpy changed;
  QSignalSpy reset;
  QSignalSpy layout;
};

// A model already showing `rows`, watched by the tester.
struct Watched {
  // The tester is attached before the rows are set, so that first insert is checked too. In Fatal
  // mode a broken model rule ends the whole test program, not just the current test.
  explicit Watched(const std::vector<TreeRow>& rows)
      : tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {
    model.set_rows(rows);
  }
  // Must stay declared before the tester, which is given its address: members are built in this
  // order and destroyed in reverse, so the model outlives the tester.
  TreeRowModel model;
  QAbstractItemModelTester tester;
};

// Positions 1 to 3 agree with the alphabetical order and leave 0 free for a note that has to come
// first. Tests change a copy of this list.
const std::vector<TreeItem> three_notes = {note_item("a", "Apple", "root", 1), note_item("b", "Banana", "root", 2),
                                           note_item("c", "Cherry", "root", 3)};

TEST(TreeRowModel, TheFirstRowsArriveAsOneInsertWithTheirRoles) {
  const std::vector<TreeItem> items = {folder_item("d", "Docs"), note_item("n", "plan.md", "d"),
                                       note_item("e", "todo.md", "root")};
  TreeRowModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Signals spies(model);
  QSignalSpy counted(&model, &TreeRowModel::countChanged);
  // With "d" expanded its note follows it directly, which gives d, n, e; the note "e" comes last
  // because folders precede notes among siblings.
  model.set_rows(rows_of(items, {"d"}));

  ASSERT_EQ(spies.inserted.count(), 1);
  EXPECT_EQ(spies.total(), 1);
  EXPECT_EQ(counted.count(), 1);
  EXPECT_EQ(shown_ids(model), (std::vector<std::string>{"d", "n", "e"}));
  const auto role = [&](int row, int which) { return model.data(model.index(row), which); };
  EXPECT_EQ(role(0, TreeRowModel::kind_role).toString(), QStringLiteral("directory"));
  EXPECT_EQ(role(1, TreeRowModel::kind_role).toString(), QStringLiteral("note"));
  EXPECT_EQ(role(0, TreeRowModel::depth_role).toInt(), 0);
  EXPECT_EQ(role(1, TreeRowModel::depth_role).toInt(), 1);
  EXPECT_EQ(fields_at(model, 0).value(QStringLiteral("name")).toString(), QStringLiteral("Docs"));
  EXPECT_EQ(fields_at(model, 1).value(QStringLiteral("name")).toString(), QStringLiteral("plan.md"));
  EXPECT_FALSE(fields_at(model, 1).value(QStringLiteral("isPinned")).toBool());

  // These names are what QML delegates bind to, so renaming one here means renaming it in the
  // delegates too.
  const auto names = model.roleNames();
  EXPECT_EQ(names.value(TreeRowModel::row_id_role), QByteArray("rowId"));
  EXPECT_EQ(names.value(TreeRowModel::kind_role), QByteArray("kind"));
  EXPECT_EQ(names.value(TreeRowModel::depth_role), QByteArray("depth"));
  EXPECT_EQ(names.value(TreeRowModel::fields_role), QByteArray("fields"));
}

TEST(TreeRowModel, AReloadWithTheSameRowsChangesNothing) {
  const std::vector<TreeItem> items = {folder_item("d", "Docs"), note_item("n", "plan.md", "d"),
                                       note_item("e", "todo.md", "root")};
  Watched watched(rows_of(items, {"d"}));
  Signals spies(watched.model);
  QSignalSpy counted(&watched.model, &TreeRowModel::countChanged);
  // The rows are built afresh from the same items, so they are equal in value but are different
  // objects. The model has to compare contents to stay silent.
  watched.model.set_rows(rows_of(items, {"d"}));
  EXPECT_EQ(spies.total(), 0);
  EXPECT_EQ(counted.count(), 0);
}

TEST(TreeRowModel, APinMovesTheOneNoteAndRepaintsOnlyIt) {
  Watched watched(rows_of(three_notes));
  // Qt keeps a persistent index on its row through inserts, moves and removals, and invalidates it
  // when the row is removed or the model is reset. Here it stands for a delegate that must
  // survive.
  const QPersistentModelIndex cherry(watched.model.index(2));
  const QPersistentModelIndex apple(watched.model.index(0));
  Signals spies(watched.model);

  auto pinned = three_notes;
  pinned[2] = note_item("c", "Cherry", "root", 3, true);
  watched.model.set_rows(rows_of(pinned));

  EXPECT_EQ(spies.moved.count(), 1);
  ASSERT_EQ(spies.changed.count(), 1);
  // One move and one repaint. Removing the note and inserting it again would show the same list
  // but would also add up differently by kind and lose the index held on Cherry.
  EXPECT_EQ(spies.total(), 2);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"c", "a", "b"}));
  // The moved row is the same row, now showing its pin.
  EXPECT_EQ(cherry.row(), 0);
  EXPECT_EQ(apple.row(), 1);
  // The spy stores a plain index, which does not follow later moves. Row 0 therefore shows that
  // the repaint was sent after the move from row 2, with the row already in its new place.
  EXPECT_EQ(spies.changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_EQ(spies.changed[0][1].value<QModelIndex>().row(), 0);
  EXPECT_TRUE(fields_at(watched.model, 0).value(QStringLiteral("isPinned")).toBool());
}

TEST(TreeRowModel, ARenameRepaintsTheOneRow) {
  Watched watched(rows_of(three_notes));
  Signals spies(watched.model);

  auto renamed = three_notes;
  // The sort position stays 2, so the new name cannot move the row and a repaint is all that is
  // left.
  renamed[1] = note_item("b", "Blueberry", "root", 2);
  watched.model.set_rows(rows_of(renamed));

  ASSERT_EQ(spies.changed.count(), 1);
  EXPECT_EQ(spies.total(), 1);
  EXPECT_EQ(spies.changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(spies.changed[0][1].value<QModelIndex>().row(), 1);
  // The third argument of dataChanged lists the roles that changed. Naming only the fields role
  // spares the bindings on id, kind and depth.
  EXPECT_EQ(spies.changed[0][2].value<QList<int>>(), QList<int>{TreeRowModel::fields_role});
  EXPECT_EQ(fields_at(watched.model, 1).value(QStringLiteral("name")).toString(), QStringLiteral("Blueberry"));
}

TEST(TreeRowModel, AChangeNoRowShowsRepaintsNothing) {
  Watched watched(rows_of(three_notes));
  Signals spies(watched.model);
  auto edited = three_notes;
  // A copy of the note, so three_notes is left as it was for the other tests.
  auto note = *edited[0].as_note();
  note.version_number = 7;
  note.sync = true;
  edited[0] = TreeItem::note(note);
  watched.model.set_rows(rows_of(edited));
  EXPECT_EQ(spies.total(), 0);
  // The model still holds the newer values.
  EXPECT_EQ(watched.model.rows()[0].as_node()->item, edited[0]);
}

TEST(TreeRowModel, ANoteAddedAtTheFrontIsOneInsert) {
  Watched watched(rows_of(three_notes));
  const QPersistentModelIndex apple(watched.model.index(0));
  Signals spies(watched.model);
  auto added = three_notes;
  // Added last to the items but given position 0, so sorting puts it before Apple at 1.
  added.push_back(note_item("z", "Zucchini", "root", 0));
  watched.model.set_rows(rows_of(added));

  ASSERT_EQ(spies.inserted.count(), 1);
  EXPECT_EQ(spies.total(), 1);
  // Arguments 1 and 2 of rowsInserted are the first and last new row, both included, so 0 and 0
  // mean a single row at the front.
  EXPECT_EQ(spies.inserted[0][1].toInt(), 0);
  EXPECT_EQ(spies.inserted[0][2].toInt(), 0);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"z", "a", "b", "c"}));
  EXPECT_EQ(apple.row(), 1);
}

TEST(TreeRowModel, ANoteRemovedFromTheMiddleIsOneRemoval) {
  Watched watched(rows_of(three_notes));
  const QPersistentModelIndex cherry(watched.model.index(2));
  Signals spies(watched.model);
  watched.model.set_rows(rows_of({three_notes[0], three_notes[2]}));

  ASSERT_EQ(spies.removed.count(), 1);
  EXPECT_EQ(spies.total(), 1);
  // The range is 1 to 1, only Banana's row. Cherry slides from row 2 to row 1 without any signal
  // of its own, which its persistent index confirms below.
  EXPECT_EQ(spies.removed[0][1].toInt(), 1);
  EXPECT_EQ(spies.removed[0][2].toInt(), 1);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cherry.row(), 1);
}

TEST(TreeRowModel, AFolderExpandedInsertsItsRowsAfterItAndCollapsedRemovesThem) {
  const std::vector<TreeItem> items = {folder_item("d", "Docs"), note_item("n1", "one.md", "d", 1),
                                       note_item("n2", "two.md", "d", 2), note_item("e", "todo.md", "root")};
  Watched watched(rows_of(items));
  ASSERT_EQ(shown_ids(watched.model), (std::vector<std::string>{"d", "e"}));
  const QPersistentModelIndex folder(watched.model.index(0));
  const QPersistentModelIndex todo(watched.model.index(1));
  Signals expanding(watched.model);
  watched.model.set_rows(rows_of(items, {"d"}));

  // Only the children arrive; the folder's own row stays as it was.
  ASSERT_EQ(expanding.inserted.count(), 1);
  // A total of 1 also means that opening the folder sends no repaint for the folder's own row.
  EXPECT_EQ(expanding.total(), 1);
  EXPECT_EQ(expanding.inserted[0][1].toInt(), 1);
  EXPECT_EQ(expanding.inserted[0][2].toInt(), 2);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"d", "n1", "n2", "e"}));
  EXPECT_EQ(folder.row(), 0);
  EXPECT_EQ(todo.row(), 3);

  // A second set of spies counts the collapse alone; the first keeps recording but is not read
  // again.
  Signals collapsing(watched.model);
  watched.model.set_rows(rows_of(items));
  ASSERT_EQ(collapsing.removed.count(), 1);
  EXPECT_EQ(collapsing.total(), 1);
  EXPECT_EQ(collapsing.removed[0][1].toInt(), 1);
  EXPECT_EQ(collapsing.removed[0][2].toInt(), 2);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(todo.row(), 1);
}

TEST(TreeRowModel, PlaceholdersShowTheirKindAndFolder) {
  const std::vector<TreeItem> items = {folder_item("d", "Docs")};
  // The folder is both expanded and loading, and has no children yet, so flatten_rows puts a
  // placeholder one level below it.
  Watched watched(rows_of(items, {"d"}, {"d"}));
  ASSERT_EQ(shown_ids(watched.model), (std::vector<std::string>{"d", "loading-d"}));
  const auto& model = watched.model;
  EXPECT_EQ(model.data(model.index(1), TreeRowModel::kind_role).toString(), QStringLiteral("loading"));
  EXPECT_EQ(model.data(model.index(1), TreeRowModel::depth_role).toInt(), 1);
  EXPECT_EQ(fields_at(model, 1).value(QStringLiteral("parentId")).toString(), QStringLiteral("d"));

  // The folder turned out empty: the loading row gives way to the empty one.
  Signals spies(watched.model);
  watched.model.set_rows(rows_of(items, {"d"}));
  // The two placeholders have different ids, "loading-d" and "empty-d", so they are different rows
  // to the model: one goes and one comes, with no repaint in place.
  EXPECT_EQ(spies.removed.count(), 1);
  EXPECT_EQ(spies.inserted.count(), 1);
  EXPECT_EQ(spies.total(), 2);
  ASSERT_EQ(shown_ids(watched.model), (std::vector<std::string>{"d", "empty-d"}));
  EXPECT_EQ(model.data(model.index(1), TreeRowModel::kind_role).toString(), QStringLiteral("empty"));
}

TEST(TreeRowModel, AFailedFetchReplacesTheLoadingRowWithItsOwnKind) {
  const std::vector<TreeItem> items = {folder_item("d", "Docs")};
  Watched watched(rows_of(items, {"d"}, {"d"}));
  const IdSet expanded = {"d"};
  const IdSet failed = {"d"};
  const TreeOrder order(icu::Locale("en_US"));

  // Written out in full because rows_of has no way to pass failed folders. The braces hold the
  // expanded, loading and failed sets in that order; loading is empty here, as the fetch is over.
  watched.model.set_rows(views::tree::flatten_rows(views::tree::build_tree(items, "root", expanded, order), "",
                                                   {expanded, IdSet{}, failed}));

  const auto& model = watched.model;
  ASSERT_EQ(shown_ids(model), (std::vector<std::string>{"d", "failed-d"}));
  EXPECT_EQ(model.data(model.index(1), TreeRowModel::kind_role).toString(), QStringLiteral("failed"));
  EXPECT_EQ(model.data(model.index(1), TreeRowModel::depth_role).toInt(), 1);
  EXPECT_EQ(fields_at(model, 1).value(QStringLiteral("parentId")).toString(), QStringLiteral("d"));
}

TEST(TreeRowModel, AFolderThatMovesTakesItsRowsAlongInOneMove) {
  const std::vector<TreeItem> items = {folder_item("a", "Alpha"), note_item("a1", "one.md", "a"),
                                       note_item("a2", "two.md", "a"), folder_item("b", "Beta"),
                                       folder_item("c", "Gamma")};
  Watched watched(rows_of(items, {"a"}));
  ASSERT_EQ(shown_ids(watched.model), (std::vector<std::string>{"a", "a1", "a2", "b", "c"}));
  Signals spies(watched.model);
  auto renamed = items;
  renamed[0] = folder_item("a", "Omega");
  // Omega sorts after Beta and Gamma, so a, a1, a2, b, c becomes b, c, a, a1, a2.
  watched.model.set_rows(rows_of(renamed, {"a"}));

  // Neighbouring rows that move together must go as one block. Moved one at a time, even the
  // shorter side, b and c, would take two moves.
  EXPECT_EQ(spies.moved.count(), 1);
  // Only the renamed folder is repainted; its notes change place but keep their fields and depth.
  EXPECT_EQ(spies.changed.count(), 1);
  EXPECT_EQ(spies.total(), 2);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"b", "c", "a", "a1", "a2"}));
}

TEST(TreeRowModel, RowsAllReplacedAreOneRemovalAndOneInsert) {
  Watched watched(rows_of(three_notes));
  Signals spies(watched.model);
  const std::vector<TreeItem> others = {note_item("x", "Xylophone"), note_item("y", "Yarrow")};
  watched.model.set_rows(rows_of(others));
  // No id is shared between the lists, so the three old rows leave as one range and the two new
  // ones arrive as another. Even a full replacement is not a reset.
  EXPECT_EQ(spies.removed.count(), 1);
  EXPECT_EQ(spies.inserted.count(), 1);
  EXPECT_EQ(spies.total(), 2);
  EXPECT_EQ(shown_ids(watched.model), (std::vector<std::string>{"x", "y"}));

  Signals emptied(watched.model);
  // An empty list is an ordinary removal of both rows.
  watched.model.set_rows({});
  EXPECT_EQ(emptied.removed.count(), 1);
  EXPECT_EQ(emptied.total(), 1);
  EXPECT_EQ(watched.model.rowCount(), 0);
}

TEST(TreeRowModel, RowsRepeatingAnIdAreShownByAReset) {
  // Built directly, without build_tree, so that the same row can be handed over twice.
  const TreeRow row = TreeRow::node(TreeNode::of(note_item("a", "Apple"), 0, false));
  Watched watched(std::vector<TreeRow>{});
  Signals spies(watched.model);
  // With two rows called "a" an id no longer picks out one row, so changes cannot be matched and
  // the model starts over.
  watched.model.set_rows({row, row});
  EXPECT_EQ(spies.reset.count(), 1);
  EXPECT_EQ(watched.model.rowCount(), 2);
  // Matching by id resumes once the ids are unique again.
  Signals after(watched.model);
  watched.model.set_rows({row});
  // This step still resets although the new list is unique, because the rows being replaced repeat
  // an id. Only the next call has unique ids on both sides, and it sends nothing.
  EXPECT_EQ(after.reset.count(), 1);
  Signals again(watched.model);
  watched.model.set_rows({row});
  EXPECT_EQ(again.total(), 0);
}

// Shuffles with rows dropped and added: whatever the change, the model ends
// showing the new rows, every row that stayed keeps its persistent index,
// and no signal is a reset.
TEST(TreeRowModel, AnyChangeEndsWithTheNewRowsAndKeepsEveryStayingRow) {
  // The generator yields the same numbers for the same seed, and the trace names the seed, so a
  // failing shuffle can be run again.
  for (const std::uint32_t seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<TreeRow> before;
    for (int i = 0; i < 40; ++i) {
      const std::string id = "n" + std::to_string(i);
      // Rows are made directly, not through rows_of, because TreeOrder would sort them and undo
      // the shuffle.
      before.push_back(TreeRow::node(TreeNode::of(note_item(id, id), 0, false)));
    }
    Watched watched(before);
    std::vector<std::unique_ptr<QPersistentModelIndex>> kept;
    for (int row = 0; row < watched.model.rowCount(); ++row) {
      // The index at kept[i] starts on the row before[i]; the check at the end relies on this
      // pairing.
      kept.push_back(std::make_unique<QPersistentModelIndex>(watched.model.index(row)));
    }

    std::vector<TreeRow> after;
    for (const auto& row : before) {
      // Drops about one row in four, so removals are mixed with the moves and inserts.
      if (random() % 4 != 0) after.push_back(row);
    }
    std::shuffle(after.begin(), after.end(), random);
    for (int i = 0; i < 10; ++i) {
      const std::string id = "new" + std::to_string(i);
      // The + 1 allows a place after the last row as well, and keeps the divisor above zero should
      // no row be left.
      const auto at = static_cast<std::ptrdiff_t>(random() % (after.size() + 1));
      after.insert(after.begin() + at, TreeRow::node(TreeNode::of(note_item(id, id), 0, false)));
    }

    Signals spies(watched.model);
    watched.model.set_rows(after);
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(spies.layout.count(), 0);
    EXPECT_EQ(shown_ids(watched.model), ids_of(after));
    // Equal ids are not enough: the stored rows must match the new ones in full.
    EXPECT_EQ(watched.model.rows(), after);
    const auto after_ids = ids_of(after);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::string id = before[i].id();
      const auto found = std::find(after_ids.begin(), after_ids.end(), id);
      if (found == after_ids.end()) {
        // A dropped row must take its index with it; one that is still valid would point at some
        // other row.
        EXPECT_FALSE(kept[i]->isValid()) << id;
      } else {
        // Catches a staying row that was removed and inserted again: the list would look right,
        // but its index would be invalid and report row -1.
        EXPECT_EQ(kept[i]->row(), found - after_ids.begin()) << id;
      }
    }
  }
}

}  // namespace mw::test::tree_row_model_tests
