// The sibling order of the sidebar tree: folders by collated name, then
// pinned notes, then the rest, each note group by sort position and then
// by display name, letter case ignored and ties kept in the given order.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"
#include "desktop/views/tree/model/tree_order.hpp"

namespace mw::test::tree_order_tests {

using models::TreeItem;
using views::tree::TreeNode;
using views::tree::TreeOrder;

// Only the id, name and parent are set; every other directory field keeps its default. The parent
// falls back to "root", so tests about sibling order can leave it out.
TreeItem folder(const std::string& id, const std::string& name, const std::string& parent = "root") {
  models::Directory directory;
  directory.id = id;
  directory.name = name;
  directory.parent_id = parent;
  return TreeItem::directory(directory);
}

// Gives a bare note for the functions that take notes rather than tree items, and for tests that
// need a folder other than "root". An alias of nullopt means none, which is not the same as an
// empty one: the cases below expect "" to be used as the name and to sort before "a".
models::Note plain_note(const std::string& id, const std::string& name, std::int64_t sort_order = 0,
                        bool pinned = false, std::optional<std::string> alias = std::nullopt,
                        const std::string& folder_id = "root") {
  models::Note note;
  note.id = id;
  note.name = name;
  note.sort_order = sort_order;
  note.is_pinned = pinned;
  note.alias = std::move(alias);
  note.directory_id = folder_id;
  return note;
}

// Takes no folder id, so these notes are all in "root". A test that needs another folder wraps
// plain_note itself.
TreeItem note(const std::string& id, const std::string& name, std::int64_t sort_order = 0, bool pinned = false,
              std::optional<std::string> alias = std::nullopt) {
  return TreeItem::note(plain_note(id, name, sort_order, pinned, std::move(alias)));
}

std::vector<std::string> ids_of(const std::vector<TreeItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

std::vector<std::string> ids_of(const std::vector<models::Note>& notes) {
  std::vector<std::string> ids;
  for (const auto& n : notes) ids.push_back(n.id);
  return ids;
}

// A fixed locale, so that the tables do not hang on the machine's.
TreeOrder english_order() { return TreeOrder(icu::Locale("en_US")); }

// Each case holds the answers for both directions. Two false answers mean a tie, as for "Notes"
// and "notes", and a tie is what lets the sort keep the given order.
TEST(TreeOrder, ComparesTextsAsTheLocaleCollatesThemIgnoringCase) {
  const auto order = english_order();
  const struct {
    const char* a;
    const char* b;
    bool a_first;
    bool b_first;
  } cases[] = {
      {"Alpha", "beta", true, false},
      {"alpha", "Beta", true, false},
      {"Notes", "notes", false, false},
      {"NOTES", "notes", false, false},
      {"", "a", true, false},
      {"same", "same", false, false},
      {"file2", "file10", false, true},                 // no numeric collation
      {"resume", "r\xC3\xA9sum\xC3\xA9", true, false},  // accents do count
      {"\xC3\xA9t\xC3\xA9", "zoo", true, false},        // an accented letter sorts with its base letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    // One false answer cannot tell "after" from "equal", so the pair is asked both ways: "file2"
    // before "file10" is false and the reverse is true, because "1" collates before "2", while
    // "same" gives false twice.
    EXPECT_EQ(order.text_precedes(c.a, c.b), c.a_first);
    EXPECT_EQ(order.text_precedes(c.b, c.a), c.b_first);
  }
}

TEST(TreeOrder, TheLocaleDecidesTheCollation) {
  // Swedish puts "ö" after "z"; German sorts it with "o".
  const std::string bird = "\xC3\xB6rn";
  // The same two strings get opposite answers, so the result can only come from the locale handed
  // to the constructor.
  EXPECT_TRUE(TreeOrder(icu::Locale("sv_SE")).text_precedes("zebra", bird));
  EXPECT_TRUE(TreeOrder(icu::Locale("de_DE")).text_precedes(bird, "zebra"));
}

TEST(TreeOrder, AServerLocaleStillIgnoresLetterCase) {
  // A C or POSIX environment; ICU's own POSIX collation ranks every capital first.
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US_POSIX"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Built without a locale, and both built and asked while the changed default is in force, so
  // that default is the one under test.
  const TreeOrder order;
  const bool alpha_first = order.text_precedes("alpha", "Beta");
  // True if either spelling comes before the other, so the false expected below means a tie in
  // both directions.
  const bool notes_first = order.text_precedes("Notes", "notes") || order.text_precedes("notes", "Notes");
  // The answers are already held in plain bools, so the default is restored before any of them is
  // checked and a failed expectation cannot leave it changed.
  icu::Locale::setDefault(before, status);
  EXPECT_TRUE(alpha_first);
  EXPECT_FALSE(notes_first);
}

// For a mixed pair both comparisons answer false, whatever the names. That says nothing about
// their places in a list: sorted_items still puts the folder first, so the grouping by kind has to
// be decided apart from these two comparisons.
TEST(TreeOrder, FolderAndNoteComparisonsAnswerOnlyForTheirOwnKind) {
  const auto order = english_order();
  const struct {
    const char* what;
    TreeItem a;
    TreeItem b;
    // The expected answers of folder_precedes(a, b) and note_precedes(a, b), asked in this
    // direction only. For the notes "abc" at 1 and "zed" at 0 the second is false, since 1 > 0
    // settles it before the names are looked at.
    bool folder_first;
    bool note_first;
  } cases[] = {
      {"folders by name", folder("1", "Alpha"), folder("2", "beta"), true, false},
      {"folders the other way", folder("2", "beta"), folder("1", "Alpha"), false, false},
      {"folders apart only in case", folder("1", "Notes"), folder("2", "notes"), false, false},
      {"a folder and a note", folder("1", "Alpha"), note("n", "Zeta"), false, false},
      {"a note and a folder", note("n", "Alpha"), folder("1", "Zeta"), false, false},
      {"smaller sort position", note("a", "zed", -5), note("b", "abc", 0), false, true},
      {"sort position before name", note("a", "abc", 1), note("b", "zed", 0), false, false},
      {"equal position, by name", note("a", "abc"), note("b", "Zed"), false, true},
      {"the alias is the name", note("a", "banana", 0, false, "apricot"), note("b", "banana"), false, true},
      {"an empty alias before a", note("a", "zzz", 0, false, ""), note("b", "a"), false, true},
      {"names apart only in case", note("a", "Plan"), note("b", "plan"), false, false},
      {"pin plays no part", note("a", "abc", 0, false), note("b", "abc", 0, true), false, false},
      {"a section header", TreeItem::section_header("s", "A", false), note("b", "b"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(order.folder_precedes(c.a, c.b), c.folder_first);
    EXPECT_EQ(order.note_precedes(c.a, c.b), c.note_first);
  }
}

// The group outranks the sort position, and the sort position outranks the name. So a pinned note
// at 100 is listed before an unpinned one at 0, but among pinned notes "z" at 0 comes before "a"
// at 100. Headers and buttons follow the notes in the order given.
TEST(TreeOrder, SiblingsComeOutFoldersThenPinnedThenTheRest) {
  const auto order = english_order();
  const struct {
    const char* what;
    std::vector<TreeItem> given;
    std::vector<std::string> listed;
  } cases[] = {
      {"nothing", {}, {}},
      {"one", {note("a", "a")}, {"a"}},
      {"beta and Alpha", {folder("beta", "beta"), folder("Alpha", "Alpha")}, {"Alpha", "beta"}},
      {"the folder Zeta before any note",
       {note("n1", "Alpha", -100, true), note("n2", "Aardvark"), folder("z", "Zeta")},
       {"z", "n1", "n2"}},
      {"pinned at 100 before unpinned at 0",
       {note("unpinned", "a", 0), note("pinned", "z", 100, true)},
       {"pinned", "unpinned"}},
      {"two pinned by sort position",
       {note("p100", "a", 100, true), note("p0", "z", 0, true), note("u", "m", -1)},
       {"p0", "p100", "u"}},
      {"-5 before 0", {note("zero", "a", 0), note("minus", "z", -5)}, {"minus", "zero"}},
      {"the alias apricot before banana", {note("b", "banana"), note("a", "zzz", 0, false, "apricot")}, {"a", "b"}},
      {"an empty alias before a", {note("a", "a"), note("blank", "zzz", 0, false, "")}, {"blank", "a"}},
      {"folders apart only in case keep their order", {folder("2", "notes"), folder("1", "Notes")}, {"2", "1"}},
      {"the same, listed the other way", {folder("1", "Notes"), folder("2", "notes")}, {"1", "2"}},
      {"notes apart only in case keep their order",
       {note("upper", "Plan.md", 3), note("lower", "plan.md", 3), note("first", "plan.md", 2)},
       {"first", "upper", "lower"}},
      {"other kinds after the notes",
       {TreeItem::section_header("header", "A", false), note("n", "z"), TreeItem::action_button("button", "B"),
        folder("f", "f")},
       {"f", "n", "header", "button"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The two cases with folders "notes" and "Notes" hold the same names in opposite orders and
    // must each come back unchanged. An unstable sort, or a tie broken by letter case, could
    // satisfy one of them but not both.
    EXPECT_EQ(ids_of(order.sorted_items(c.given)), c.listed);
  }
}

TEST(TreeOrder, SortedNodesKeepTheirChildren) {
  const auto order = english_order();
  auto zeta = TreeNode::of(folder("z", "Zeta"), 0, true);
  // The children go in as b, then a, against their name order, so that a sort reaching below the
  // top level would show.
  zeta.children.push_back(TreeNode::of(note("b", "b"), 1, false));
  zeta.children.push_back(TreeNode::of(note("a", "a"), 1, false));
  const auto sorted = order.sorted_nodes({TreeNode::of(note("n", "Alpha"), 0, false), zeta});
  ASSERT_EQ(sorted.size(), 2U);
  // Compared as a whole node and not just by id: zeta was given second and must come first, with
  // its children still b, then a.
  EXPECT_EQ(sorted[0], zeta);
  EXPECT_EQ(sorted[1].id, "n");
}

// A note belongs to a folder by its own directory_id, not by where its node hangs. "other" sits
// under c but names "x" and must be left out; "top" sits at the top level but names "c" and must
// be found.
TEST(TreeOrder, NotesOfAFolderAnywhereInTheTree) {
  // root > a > b > c, with the note three levels down.
  auto deep = TreeNode::of(TreeItem::note(plain_note("deep", "deep", 0, false, std::nullopt, "c")), 3, false);
  auto c = TreeNode::of(folder("c", "c", "b"), 2, true);
  // The tree is filled from the deepest folder upwards because each assignment copies the node: a
  // child added to c after c was put into b would not be seen from a.
  c.children = {deep, TreeNode::of(TreeItem::note(plain_note("other", "o", 0, false, std::nullopt, "x")), 3, false)};
  auto b = TreeNode::of(folder("b", "b", "a"), 1, true);
  b.children = {c};
  auto a = TreeNode::of(folder("a", "a"), 0, true);
  a.children = {b};
  const std::vector<TreeNode> nodes = {
      a, TreeNode::of(TreeItem::note(plain_note("top", "t", 0, false, std::nullopt, "c")), 0, false)};
  // The result follows the tree from top to bottom with children before later siblings, so "deep",
  // inside the first node, comes before "top", the second node.
  EXPECT_EQ(ids_of(views::tree::notes_in_folder("c", nodes)), (std::vector<std::string>{"deep", "top"}));
  EXPECT_TRUE(views::tree::notes_in_folder("nobody", nodes).empty());
}

// This order differs from that of sorted_items: a pinned note at 50 comes after a plain one at 10,
// because neither pin nor name counts. Notes at the same position stay as given, here "2" before
// "1", though the name of "1" would sort first.
TEST(TreeOrder, NotesToReorderGoBySortPositionAlone) {
  const struct {
    const char* what;
    std::vector<models::Note> given;
    std::vector<std::string> listed;
  } cases[] = {
      {"pin plays no part", {plain_note("pinned", "a", 50, true), plain_note("plain", "z", 10)}, {"plain", "pinned"}},
      {"nor the name", {plain_note("a", "a", 2), plain_note("z", "z", -1)}, {"z", "a"}},
      {"ties keep their order", {plain_note("2", "b", 1), plain_note("1", "a", 1)}, {"2", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids_of(views::tree::by_sort_order(c.given)), c.listed);
  }
}

}  // namespace mw::test::tree_order_tests
