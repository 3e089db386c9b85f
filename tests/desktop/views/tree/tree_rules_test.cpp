// The tree's rules for its own actions, without Qt: where a reordered note
// lands, what a drop means, the names new items are created with, and the
// words of the delete and sync confirmations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_confirmations.hpp"
#include "desktop/views/tree/model/tree_drops.hpp"
#include "desktop/views/tree/model/tree_item_names.hpp"
#include "desktop/views/tree/model/tree_reorder.hpp"

namespace mw::test::tree_rules_tests {

using models::Note;
using models::TreeItem;
using views::tree::AlertTexts;
using views::tree::DropDecision;
using views::tree::DropKind;

constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// Builds a note whose name follows from its id, so a case needs only an id and a position. The
// folder defaults to "root", the parent id this test uses for everything at the top of the tree.
// The drop and confirmation fixtures further down build on it too, so a change here reaches them.
Note sibling(const std::string& id, std::int64_t sort_order, const std::string& folder_id = "root") {
  Note note;
  note.id = id;
  note.name = id + ".md";
  note.directory_id = folder_id;
  note.sort_order = sort_order;
  return note;
}

using Writes = std::vector<std::pair<std::string, std::int64_t>>;

// The folder's notes in position order once the writes are made; a note
// written that was not among them joins them.
std::vector<std::pair<std::string, std::int64_t>> after_writes(const std::vector<Note>& siblings,
                                                               const Writes& writes) {
  std::vector<std::pair<std::string, std::int64_t>> notes;
  for (const auto& note : siblings) notes.emplace_back(note.id, note.sort_order);
  for (const auto& [id, position] : writes) {
    // The search goes by id, because a plan may write to a note that is already listed (the moved
    // one, or any neighbour during renumbering) as well as to one coming from another folder.
    // Appending without this check would list a moved note twice.
    const auto known = std::find_if(notes.begin(), notes.end(), [&](const auto& note) { return note.first == id; });
    if (known == notes.end()) {
      notes.emplace_back(id, position);
    } else {
      known->second = position;
    }
  }
  // The sort has to be stable: notes left on equal positions keep their input order, so the
  // resulting order is the same on every run. It would not reveal a tie by itself, which is why
  // the reorder test counts distinct positions separately.
  std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return notes;
}

// One reorder: the folder before it, the move asked for, and both the exact plan and the order
// that results from it.
struct ReorderCase {
  std::string what;
  std::vector<Note> siblings;
  std::string moved;
  // The note to land in front of; no value means the end of the folder.
  std::optional<std::string> before;
  // Compared as a sequence, so the order of the writes counts as well as their content. Empty
  // means that nothing may be stored.
  Writes writes;
  // True when the expected plan gives the whole folder fresh positions instead of writing one
  // position for the moved note.
  bool renumbered;
  std::vector<std::string> order;
};

TEST(TreeReorderTest, PlacesTheNoteJustBeforeItsTargetAndNeverLetsTwoNotesShareAPosition) {
  // The moved note is left out before neighbours are compared. Between A at 0 and B at 1000 it
  // gets the midpoint 500; before a first note at 0 it gets 0 - 1000 = -1000; after a last note at
  // 1000 it gets 2000. With neighbours at 5 and 6 no whole number lies between, so the folder is
  // numbered 0, 1000, 2000 in the new order. Notes that already hold their new number are not
  // written: with all three at 0, A stays and only C and B appear. Stepping 1000 beyond either
  // 64-bit limit would overflow, so those cases renumber too.
  const std::vector<ReorderCase> cases = {
      {"into the middle of a gap",
       {sibling("A", 0), sibling("B", 1000), sibling("C", 2000)},
       "C",
       "B",
       {{"C", 500}},
       false,
       {"A", "C", "B"}},
      {"before the first note",
       {sibling("A", 0), sibling("B", 1000), sibling("C", 2000)},
       "C",
       "A",
       {{"C", -1000}},
       false,
       {"C", "A", "B"}},
      {"where it already is, still written",
       {sibling("A", 0), sibling("B", 1000), sibling("C", 2000)},
       "A",
       "B",
       {{"A", 0}},
       false,
       {"A", "B", "C"}},
      {"no gap left: the folder numbered anew",
       {sibling("A", 5), sibling("B", 6), sibling("C", 7)},
       "C",
       "B",
       {{"A", 0}, {"C", 1000}, {"B", 2000}},
       true,
       {"A", "C", "B"}},
      {"equal positions: the folder numbered anew",
       {sibling("A", 0), sibling("B", 0), sibling("C", 0)},
       "C",
       "B",
       {{"C", 1000}, {"B", 2000}},
       true,
       {"A", "C", "B"}},
      {"before a first note at the lowest position",
       {sibling("A", lowest), sibling("B", 0), sibling("C", 10)},
       "C",
       "A",
       {{"C", 0}, {"A", 1000}, {"B", 2000}},
       true,
       {"C", "A", "B"}},
      {"after a last note at the highest position",
       {sibling("A", 0), sibling("C", 5), sibling("B", highest)},
       "C",
       std::nullopt,
       {{"B", 1000}, {"C", 2000}},
       true,
       {"A", "B", "C"}},
      {"between the lowest and the highest position",
       {sibling("A", lowest), sibling("B", highest), sibling("C", highest)},
       "C",
       "B",
       {{"C", -1}},
       false,
       {"A", "C", "B"}},
      {"in a gap just below the highest position",
       {sibling("A", highest - 2), sibling("B", highest), sibling("C", highest)},
       "C",
       "B",
       {{"C", highest - 1}},
       false,
       {"A", "C", "B"}},
      {"at the end",
       {sibling("A", 0), sibling("C", 1), sibling("B", 1000)},
       "C",
       std::nullopt,
       {{"C", 2000}},
       false,
       {"A", "B", "C"}},
      {"a note from elsewhere placed among them",
       {sibling("A", 0), sibling("B", 1000)},
       "X",
       "B",
       {{"X", 500}},
       false,
       {"A", "X", "B"}},
      {"dropped on itself", {sibling("A", 0), sibling("B", 1000)}, "B", "B", {{"B", 1000}}, false, {"A", "B"}},
      {"before a note the folder does not hold",
       {sibling("A", 0), sibling("B", 1000)},
       "B",
       "Z",
       {},
       false,
       {"A", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = views::tree::plan_reorder(c.siblings, c.moved, c.before);
    EXPECT_EQ(plan.writes, c.writes);
    EXPECT_EQ(plan.renumbered, c.renumbered);

    std::vector<std::string> order;
    // A set drops duplicates, so it ends up smaller than the order list as soon as two notes share
    // a position.
    std::set<std::int64_t> positions;
    for (const auto& [id, position] : after_writes(c.siblings, plan.writes)) {
      order.push_back(id);
      positions.insert(position);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(positions.size(), order.size()) << "two notes share a position";
  }
}

// Ids as the notebook gives them.
const std::string folder_p = "1f000000-0000-4000-8000-000000000001";  // Projects, at the top
const std::string folder_q = "1f000000-0000-4000-8000-000000000002";  // in Projects
const std::string folder_r = "1f000000-0000-4000-8000-000000000003";  // in Q, two levels below Projects
const std::string folder_o = "1f000000-0000-4000-8000-000000000004";  // Other, at the top
const std::string note_1 = "2a000000-0000-4000-8000-000000000001";    // at the top
const std::string note_2 = "2a000000-0000-4000-8000-000000000002";    // at the top
const std::string note_3 = "2a000000-0000-4000-8000-000000000003";    // in Projects
const std::string note_4 = "2a000000-0000-4000-8000-000000000004";    // in R
// It has the same shape as the note ids above, so a drop that uses it comes to nothing because the
// lookup finds no item, not because the text fails to look like an id.
const std::string missing = "2a000000-0000-4000-8000-0000000000ff";   // in no list

// The parent id is the only link between folders: the items form a flat list, and nesting is found
// by following parents from one to the next.
TreeItem folder(const std::string& id, const std::string& name, const std::string& parent) {
  models::Directory directory;
  directory.id = id;
  directory.name = name;
  directory.parent_id = parent;
  return TreeItem::directory(directory);
}

// Every note made here sits at position 0, so no expected drop decision can depend on positions.
TreeItem note_in(const std::string& id, const std::string& folder_id) {
  return TreeItem::note(sibling(id, 0, folder_id));
}

// The tree the drop cases run on: Projects holds Q and note_3, Q holds R, and R holds note_4;
// Other, note_1 and note_2 lie at the top. The section header is a row that is neither note nor
// folder, and so no valid target.
std::vector<TreeItem> drop_items() {
  return {folder(folder_p, "Projects", "root"),
          folder(folder_q, "Q", folder_p),
          folder(folder_r, "R", folder_q),
          folder(folder_o, "Other", "root"),
          note_in(note_1, "root"),
          note_in(note_2, "root"),
          note_in(note_3, folder_p),
          note_in(note_4, folder_r),
          TreeItem::section_header("header", "Pinned", false)};
}

std::string upper(std::string text) {
  // The parameter is an unsigned char because std::toupper is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The text is what the drop delivers, the target is the id of the row under it, and dragged is the
// id the tree remembers from the start of its own drag, or no value when none is under way.
struct DropCase {
  std::string what;
  std::string text;
  std::string target;
  std::optional<std::string> dragged;
  // The values in order: the kind, the dragged id, the id of the destination (a folder, or the
  // sibling for a reorder), the refusal message, a flag that is true here only for accepted moves
  // dropped directly on a folder row, and the folder of a reorder.
  DropDecision decision;
};

TEST(TreeDropTest, DecidesFromTheTwoItemsAndTakesOnlyThisTreesDrag) {
  // A default-constructed decision stands for a drop with no effect and no message, unlike a
  // refusal, which carries a text for the user.
  const DropDecision nothing{};
  const std::string itself(views::tree::cannot_move_into_itself);
  const std::string subfolder(views::tree::cannot_move_into_subfolder);
  // A note as target stands for its folder, except when a note is dropped on a sibling, which
  // means reordering. Thus Projects dropped on note_3 resolves to Projects itself and is refused
  // with a message, while Projects dropped on its own row does nothing. Dropped on note_4 it
  // resolves to R, whose parents lead through Q back to Projects, hence the subfolder message. The
  // delivered text must match the remembered drag after trimming and regardless of letter case,
  // and the decision carries the id in the tree's own spelling.
  const std::vector<DropCase> cases = {
      {"note onto a folder", note_1, folder_p, note_1, {DropKind::move_note_to_folder, note_1, folder_p, "", true, ""}},
      {"note onto a sibling", note_1, note_2, note_1, {DropKind::reorder_note, note_1, note_2, "", false, "root"}},
      {"note onto a note of another folder",
       note_1,
       note_3,
       note_1,
       {DropKind::move_note_to_folder, note_1, folder_p, "", false, ""}},
      {"note onto its own folder's row",
       note_3,
       folder_p,
       note_3,
       {DropKind::move_note_to_folder, note_3, folder_p, "", true, ""}},
      {"folder onto a folder",
       folder_q,
       folder_o,
       folder_q,
       {DropKind::move_folder_to_folder, folder_q, folder_o, "", true, ""}},
      {"folder onto a note of a folder not below it",
       folder_o,
       note_3,
       folder_o,
       {DropKind::move_folder_to_folder, folder_o, folder_p, "", false, ""}},
      {"folder onto a note lying in it",
       folder_p,
       note_3,
       folder_p,
       {DropKind::refuse, folder_p, folder_p, itself, false, ""}},
      {"folder onto a folder two levels down",
       folder_p,
       folder_r,
       folder_p,
       {DropKind::refuse, folder_p, folder_r, subfolder, false, ""}},
      {"folder onto its direct subfolder",
       folder_p,
       folder_q,
       folder_p,
       {DropKind::refuse, folder_p, folder_q, subfolder, false, ""}},
      {"folder onto a note in a subfolder",
       folder_p,
       note_4,
       folder_p,
       {DropKind::refuse, folder_p, folder_r, subfolder, false, ""}},
      {"text with white space and line breaks around the id",
       " \n\t" + note_1 + "\r\n ",
       folder_p,
       note_1,
       {DropKind::move_note_to_folder, note_1, folder_p, "", true, ""}},
      {"the id in capitals",
       upper(note_1),
       folder_p,
       note_1,
       {DropKind::move_note_to_folder, note_1, folder_p, "", true, ""}},
      {"folder onto itself", folder_p, folder_p, folder_p, nothing},
      {"note onto itself", note_1, note_1, note_1, nothing},
      {"onto an empty folder's placeholder", note_1, "empty-" + folder_o, note_1, nothing},
      {"onto a loading placeholder", note_1, "loading-" + folder_o, note_1, nothing},
      {"onto a section header", note_1, "header", note_1, nothing},
      {"no drag of this tree under way", note_1, folder_p, std::nullopt, nothing},
      {"another node's id than the drag's", note_2, folder_p, note_1, nothing},
      {"nothing readable, a drag remembered", "", folder_p, note_1, nothing},
      {"plain text from another application", "hello", folder_p, note_1, nothing},
      {"an id no item of the tree has", missing, folder_p, missing, nothing},
      {"onto a row the tree no longer has", note_1, missing, note_1, nothing},
  };
  const auto items = drop_items();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::tree::decide_drop(c.text, c.target, items, c.dragged), c.decision);
  }
}

// P and Q name each other as parent, so a walk upward from P never reaches the top. Moving Other
// into P finds neither Other nor an end, and the check must still stop and allow the move. Moving
// Q into P meets Q as P's direct parent and is refused.
TEST(TreeDropTest, AFolderCheckEndsOnALoopOfParents) {
  const std::vector<TreeItem> items = {folder(folder_p, "P", folder_q), folder(folder_q, "Q", folder_p),
                                       folder(folder_o, "Other", "root")};
  EXPECT_EQ(views::tree::folder_move_refusal(folder_o, folder_p, items), std::nullopt);
  EXPECT_EQ(views::tree::folder_move_refusal(folder_q, folder_p, items),
            std::string(views::tree::cannot_move_into_subfolder));
}

// The same typed text is judged twice, as a note and as a folder, since the added extension can
// change the outcome. Each result is either the final name or a validation error.
struct NameCase {
  std::string typed;
  std::expected<std::string, models::MarblewickError> note;
  std::expected<std::string, models::MarblewickError> folder;
};

TEST(TreeItemNamesTest, TrimsAddsTheNoteExtensionAndRefusesNamesThatLeaveTheFolder) {
  // Returns std::unexpected rather than a full result, so that one value can fill either column of
  // a case and also be compared with a result directly.
  const auto refused = [](const char* message) {
    return std::unexpected(
        models::MarblewickError{.kind = models::MarblewickErrorKind::validation, .payload = std::string(message)});
  };
  // A blank name is an error with an empty message, which sets it apart from names refused with a
  // reason.
  const auto blank = refused("");
  // The typed text is trimmed first, then a bare "." or ".." is refused with its own message
  // before the general check for "..". That check covers the finished file name: "Ideas." is a
  // valid folder, but as a note it would become "Ideas..md" and is refused. The extension is
  // matched by exact case, so "Ideas.MD" becomes "Ideas.MD.md". The name with a null character is
  // built with an explicit length of 3, because a plain literal would end at the null.
  const std::vector<NameCase> cases = {
      {"  Ideas  ", "Ideas.md", "Ideas"},
      {"Ideas.md", "Ideas.md", "Ideas.md"},
      {"Ideas.MD", "Ideas.MD.md", "Ideas.MD"},
      {"Archive.md", "Archive.md", "Archive.md"},
      {"\tIdeas\xC2\xA0", "Ideas.md", "Ideas"},    // a tab and a no-break space
      {"\xE3\x80\x80Ideas", "Ideas.md", "Ideas"},  // an ideographic space
      {"Wait...", refused(R"(A name cannot contain "..".)"), refused(R"(A name cannot contain "..".)")},
      {"a..b", refused(R"(A name cannot contain "..".)"), refused(R"(A name cannot contain "..".)")},
      {"Ideas.", refused(R"(A name cannot contain "..".)"), "Ideas."},
      {"v1.2", "v1.2.md", "v1.2"},
      {"Caf\xC3\xA9 ", "Caf\xC3\xA9.md", "Caf\xC3\xA9"},
      {"a/b", refused(R"(A name cannot contain "/".)"), refused(R"(A name cannot contain "/".)")},
      {" /etc", refused(R"(A name cannot contain "/".)"), refused(R"(A name cannot contain "/".)")},
      {"..", refused(R"(A name cannot be "." or "..".)"), refused(R"(A name cannot be "." or "..".)")},
      {" . ", refused(R"(A name cannot be "." or "..".)"), refused(R"(A name cannot be "." or "..".)")},
      {std::string("a\0b", 3), refused("A name cannot contain a null character."),
       refused("A name cannot contain a null character.")},
      {"", blank, blank},
      {" \t\xC2\xA0 ", blank, blank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(views::tree::note_file_name(c.typed), c.note);
    EXPECT_EQ(views::tree::folder_name(c.typed), c.folder);
    // Ties the two functions together: a name counts as blank exactly when the note name fails
    // with the empty message. Names refused for a reason, such as "a/b", are not blank.
    EXPECT_EQ(views::tree::is_blank_name(c.typed), c.note == blank);
  }
}

TEST(TreeItemNamesTest, DroppedTextLosesLineBreaksAsWellNamesKeepThem) {
  // The last three bytes are the UTF-8 form of U+2028, the line separator, which counts as a line
  // break here.
  EXPECT_EQ(views::tree::trimmed_white_space("\r\n\t id \n\xE2\x80\xA8"), "id");
  // The leading line break is not trimmed and so also shields the space behind it; at the other
  // end the tab and the space before it both go.
  EXPECT_EQ(views::tree::trimmed_name("\n id \t"), "\n id");
}

// The file name is fixed so that the cases differ only in alias and origin. The alias is optional
// because a missing one and an empty one lead to different texts.
Note alerted_note(std::optional<std::string> alias, models::NoteOrigin origin) {
  Note note = sibling("n", 0);
  note.name = "ideas.md";
  note.alias = std::move(alias);
  note.origin = origin;
  return note;
}

// The expected texts are the title, the message and the label of the confirming button, in that
// order.
struct DeleteAlertCase {
  std::string what;
  std::optional<TreeItem> item;
  AlertTexts texts;
};

TEST(TreeConfirmationsTest, DeleteSaysWhatBecomesOfTheFiles) {
  using models::NoteOrigin;
  // The origin decides what is promised: only a created note is deleted from disk, while
  // discovered and configured notes just stop being tracked and keep their file. The quoted name
  // is the alias whenever one is set, even an empty one, which yields "" instead of falling back
  // to "ideas.md". Without an item the message is empty, but title and button still have words.
  const std::vector<DeleteAlertCase> cases = {
      {"a folder",
       folder("f", "Projects", "root"),
       {"Delete Folder?",
        "This will remove \"Projects\" and everything in it from the notebook. The files will remain on disk.",
        "Delete"}},
      {"a created note without alias",
       TreeItem::note(alerted_note(std::nullopt, NoteOrigin::created)),
       {"Permanently Delete File?", "This will permanently delete \"ideas.md\" from disk.", "Delete"}},
      {"a created note with an alias",
       TreeItem::note(alerted_note("Plan", NoteOrigin::created)),
       {"Permanently Delete File?", "This will permanently delete \"Plan\" from disk.", "Delete"}},
      {"a discovered note with an alias",
       TreeItem::note(alerted_note("Plan", NoteOrigin::discovered)),
       {"Remove Tracking?", "This will stop tracking \"Plan\". The file will remain on disk.", "Remove"}},
      {"a note from the configuration",
       TreeItem::note(alerted_note(std::nullopt, NoteOrigin::tomlConfig)),
       {"Remove Tracking?", "This will stop tracking \"ideas.md\". The file will remain on disk.", "Remove"}},
      {"a note with an empty alias",
       TreeItem::note(alerted_note("", NoteOrigin::created)),
       {"Permanently Delete File?", "This will permanently delete \"\" from disk.", "Delete"}},
      {"another kind of item",
       TreeItem::action_button("new", "New Note"),
       {"Delete?", "Are you sure you want to delete \"New Note\"?", "Delete"}},
      {"no item", std::nullopt, {"Delete?", "", "Delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::tree::delete_alert_texts(c.item), c.texts);
  }
}

// The flag is the state being switched to, not the current one: true asks about uploading, false
// about keeping the note on this device.
struct SyncAlertCase {
  std::string what;
  std::optional<Note> note;
  bool sync_on;
  AlertTexts texts;
};

TEST(TreeConfirmationsTest, SyncSaysWhereTheNoteWillLive) {
  using models::NoteOrigin;
  // As with deletion, an alias that is set replaces the file name even when empty. Without a note
  // the title turns neutral and the message is empty, yet the button still follows the flag:
  // "Sync" for on, "Keep Local" for off.
  const std::vector<SyncAlertCase> cases = {
      {"turning sync on",
       alerted_note(std::nullopt, NoteOrigin::created),
       true,
       {"Sync to Cloud?", "This will upload \"ideas.md\" to the cloud and sync it across your devices.", "Sync"}},
      {"keeping a note local, by its alias",
       alerted_note("Plan", NoteOrigin::discovered),
       false,
       {"Keep Local Only?",
        "This will remove \"Plan\" from the cloud and keep it only on this device. The local file will not be "
        "deleted.",
        "Keep Local"}},
      {"an empty alias",
       alerted_note("", NoteOrigin::created),
       true,
       {"Sync to Cloud?", "This will upload \"\" to the cloud and sync it across your devices.", "Sync"}},
      {"no note, sync on", std::nullopt, true, {"Change Sync?", "", "Sync"}},
      {"no note, sync off", std::nullopt, false, {"Change Sync?", "", "Keep Local"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(views::tree::sync_alert_texts(c.note, c.sync_on), c.texts);
  }
}

}  // namespace mw::test::tree_rules_tests
