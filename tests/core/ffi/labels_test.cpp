// Tags and workspaces and the links of notes to them, as the application
// calls them: through the C entries, on a single-file notebook in a
// temporary home. What the two kinds share runs for both; their name and
// description rules, the tag links' limit and the notes of a workspace
// have tests of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiNote;
using ffi::FfiTag;
using ffi::FfiWorkspace;
using Text = std::optional<std::string>;

// Well-formed version 7 UUIDs that belong to no label or note here. They pass the format check, so
// the tests that use them reach the lookup itself.
constexpr std::string_view unknown_label_id = "01890f3c-0000-7000-8000-00000000abcd";
constexpr std::string_view unknown_note_id = "01890f3c-0000-7000-8000-00000000dcba";

// The count is of copies of the piece, not of bytes: 34 copies of a three-byte letter give 34
// characters in 102 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Holds the one column that updated_at() selects.
struct LabelUpdatedAtRow {
  std::string updated_at;
};
MW_RECORD(LabelUpdatedAtRow, MW_FIELD(updated_at));

// The nine C entries of one kind, by its names in the singular and plural.
#define MW_TEST_LABEL_ENTRIES(singular, plural)                   \
  static constexpr auto list = &mw_core_list_##plural;            \
  static constexpr auto get = &mw_core_get_##singular;            \
  static constexpr auto create = &mw_core_create_##singular;      \
  static constexpr auto update = &mw_core_update_##singular;      \
  static constexpr auto remove = &mw_core_delete_##singular;      \
  static constexpr auto of_note = &mw_core_get_note_##plural;     \
  static constexpr auto link = &mw_core_add_note_##singular;      \
  static constexpr auto unlink = &mw_core_remove_note_##singular; \
  static constexpr auto all_links = &mw_core_get_all_note_##plural;

// The C entries and records of one kind, and the answers in which the kinds
// differ.
struct TagEntries {
  using Record = FfiTag;
  using Association = ffi::FfiNoteTagAssociation;
  // Besides naming the table for the direct SQL in updated_at() and backdate(), this text names
  // the typed test suite and decides which noun the empty-name message is expected to carry.
  static constexpr std::string_view table = "Tag";
  MW_TEST_LABEL_ENTRIES(tag, tags)
  static const std::vector<FfiTag>& labels_of(const Association& association) { return association.tags; }
  // Takes the name as the refused call gave it, after trimming, not as the existing label spells
  // it: with "Work" stored, creating " work " is answered with 'work'.
  static std::string name_taken(std::string_view name) {
    return "file already exists: A tag with name '" + std::string(name) + "' already exists";
  }
  // A rename that changes only letter case keeps the stored spelling.
  static constexpr bool writes_case_only_rename = false;
};

struct WorkspaceEntries {
  using Record = FfiWorkspace;
  using Association = ffi::FfiNoteWorkspaceAssociation;
  static constexpr std::string_view table = "Workspace";
  MW_TEST_LABEL_ENTRIES(workspace, workspaces)
  static const std::vector<FfiWorkspace>& labels_of(const Association& association) { return association.workspaces; }
  // Unlike the tag's message, this one has no quotes around the name and no "file already exists"
  // in front.
  static std::string name_taken(std::string_view name) { return "workspace name already exists: " + std::string(name); }
  // The workspace store writes a change of letter case alone.
  static constexpr bool writes_case_only_rename = true;
};

#undef MW_TEST_LABEL_ENTRIES

// Does not open a notebook by itself, because one test needs the calls made while none is open.
// Tests directly on this fixture call open_notebook() when they want one; LabelKinds does so in
// SetUp().
class LabelBoundary : public BoundaryTest {
 protected:
  // Has to run before note_named(), which places its notes under root_; until then root_ is empty.
  void open_notebook() {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
  }

  // A note without a file, in the root.
  std::string note_named(const std::string& name) { return note_without_file(root_, name); }

  // The fatal assertion ends only this function, so the calling test goes on to its next line. On
  // code 1 the message shows the decoded error; for other codes it shows the raw bytes, since only
  // code 1 is read as an error here.
  static void expect_success(const Finished& finished, std::string_view what = "") {
    ASSERT_EQ(finished.code, 0) << what << ": " << (finished.code == 1 ? finished.error().display() : finished.bytes);
  }

  std::string root_;
};

// A name and how creating a label of it ends: its stored name, or the
// refusal's message.
struct LabelNameCase {
  std::string what;
  std::string name;
  // Decides which way the case is checked: with a value, the create must succeed and store exactly
  // this name; without one, it must fail with the refusal's message, and the refusal is unused
  // otherwise.
  std::optional<std::string> stored;
  std::string refusal;
};

// Runs the same tests over both kinds, with Kind supplying the C entries, the record types and the
// expected differences. As the base depends on a template parameter, typed tests reach its members
// through this->, and the static checks through LabelBoundary::.
template <class Kind>
class LabelKinds : public LabelBoundary {
 protected:
  using Record = typename Kind::Record;

  // A fresh notebook for each test, so the tests can compare whole lists and counts without
  // clearing up first.
  void SetUp() override { open_notebook(); }

  // The name is passed as plain text because it is required, while the other three go through
  // value(), which keeps an absent text apart from an empty one. The finished call is returned
  // unchecked, so refusals can be examined too.
  Finished create(std::string_view name, const Text& description = {}, const Text& color = {}, const Text& icon = {}) {
    return finish_buffer(Kind::create(core(), text(name), value(description), value(color), value(icon)));
  }
  // For steps that must succeed: checks the answer and decodes the record. Tests that expect a
  // refusal use create() instead.
  Record created(std::string_view name, const Text& description = {}, const Text& color = {}, const Text& icon = {}) {
    const Finished finished = create(name, description, color, icon);
    expect_success(finished, name);
    return finished.value<Record>();
  }
  Finished get(std::string_view id) { return finish_buffer(Kind::get(core(), text(id))); }
  // Here the name is optional as well, unlike in create(): an absent one means the label keeps its
  // name.
  Finished update(std::string_view id, const Text& name, const Text& description = {}, const Text& color = {},
                  const Text& icon = {}) {
    return finish_buffer(Kind::update(core(), text(id), value(name), value(description), value(color), value(icon)));
  }
  Record updated(std::string_view id, const Text& name, const Text& description = {}, const Text& color = {},
                 const Text& icon = {}) {
    const Finished finished = update(id, name, description, color, icon);
    expect_success(finished, id);
    return finished.value<Record>();
  }
  Finished remove(std::string_view id) { return finish_void(Kind::remove(core(), text(id))); }
  Finished of_note(std::string_view note_id) { return finish_buffer(Kind::of_note(core(), text(note_id))); }
  Finished link(std::string_view note_id, std::string_view id) {
    return finish_void(Kind::link(core(), text(note_id), text(id)));
  }
  Finished unlink(std::string_view note_id, std::string_view id) {
    return finish_void(Kind::unlink(core(), text(note_id), text(id)));
  }

  std::vector<Record> listed() {
    const Finished finished = finish_buffer(Kind::list(core()));
    expect_success(finished, "list");
    return finished.value<std::vector<Record>>();
  }
  // Keeps the order of the answer. A test that expects several names sorts them first or compares
  // only their number, so no order is promised for the labels of one note.
  std::vector<std::string> names_of_note(std::string_view note_id) {
    const Finished finished = of_note(note_id);
    expect_success(finished, note_id);
    std::vector<std::string> names;
    for (const Record& label : finished.value<std::vector<Record>>()) names.push_back(label.name);
    return names;
  }
  // Every association as note id to its labels' names, in the order given;
  // also checks that no note comes twice.
  std::map<std::string, std::vector<std::string>> all_links() {
    const Finished finished = finish_buffer(Kind::all_links(core()));
    expect_success(finished, "all links");
    std::map<std::string, std::vector<std::string>> by_note;
    for (const auto& association : finished.value<std::vector<typename Kind::Association>>()) {
      std::vector<std::string> names;
      for (const Record& label : Kind::labels_of(association)) names.push_back(label.name);
      // emplace reports false when the note id is already in the map, which is how a note given in
      // two associations is noticed.
      EXPECT_TRUE(by_note.emplace(association.note_id, std::move(names)).second) << association.note_id;
    }
    return by_note;
  }

  // The cases run one after another in the same notebook, so accepted names must differ by more
  // than letter case. Otherwise a later case would be refused as taken rather than judged by its
  // own rule.
  void expect_names(std::span<const LabelNameCase> cases) {
    for (const LabelNameCase& c : cases) {
      const Finished finished = create(c.name);
      if (c.stored) {
        expect_success(finished, c.what);
        EXPECT_EQ(finished.value<Record>().name, *c.stored) << c.what;
      } else {
        expect_failure(finished, FfiErrorKind::InvalidInput, c.refusal, c.what);
      }
    }
  }

  // The change time, which the records do not carry.
  std::string updated_at(const std::string& id) {
    // Stays empty if the query or the decoding fails, because the assertions inside the lambda end
    // only the lambda. The test is marked as failed by then.
    std::string at;
    on_notebook([&](local::LocalBackend& notebook) {
      auto result = notebook.db().storage().execute(
          local::sql::select({"updated_at"}).from(std::string(Kind::table)).where(local::sql::eq("id", id)).build());
      ASSERT_TRUE(result) << result.error().display();
      auto row = local::sql::one_row_of<LabelUpdatedAtRow>(*result);
      ASSERT_TRUE(row) << row.error().display();
      at = row->updated_at;
    });
    return at;
  }
  // A change time long past, so that any write of the row shows.
  void backdate(const std::string& id) {
    // Writes the row by SQL rather than through the C entries, which offer no way in these tests
    // to set a change time.
    on_notebook([&](local::LocalBackend& notebook) {
      auto result = notebook.db().storage().execute(local::sql::update(std::string(Kind::table))
                                                        .set("updated_at", std::string(old_stored_time))
                                                        .where(local::sql::eq("id", id))
                                                        .build());
      ASSERT_TRUE(result) << result.error().display();
    });
    // An update whose condition matches no row is no SQL error, so the time is read back to prove
    // that the row was really changed.
    ASSERT_EQ(updated_at(id), old_time);
  }

  // Stored with nine digits of fraction but read back without the zero fraction. Comparisons
  // therefore use old_time, while this form is only for writing.
  static constexpr std::string_view old_stored_time = "2001-02-03T04:05:06.000000000Z";
  static constexpr std::string_view old_time = "2001-02-03T04:05:06Z";  // as read back
};

using Kinds = ::testing::Types<TagEntries, WorkspaceEntries>;
// GoogleTest asks this class for the name of each typed suite, so results are listed under Tag and
// Workspace instead of under an index.
class KindNames {
 public:
  template <class Kind>
  static std::string GetName(int) {
    return std::string(Kind::table);
  }
};
TYPED_TEST_SUITE(LabelKinds, Kinds, KindNames);

TYPED_TEST(LabelKinds, NamesAreStoredTrimmedAndUniqueIgnoringLetterCase) {
  const auto made = this->created("  Work  ");
  EXPECT_TRUE(is_uuid_v7(made.id)) << made.id;
  EXPECT_EQ(made.name, "Work");
  const Finished read = this->get(made.id);
  LabelBoundary::expect_success(read);
  // Compares whole records, so the answer to the create must already hold all that a later read
  // returns.
  EXPECT_EQ(read.template value<typename TestFixture::Record>(), made);

  // Trimming comes first and then the comparison without letter case: " work " becomes "work",
  // which collides with the stored "Work".
  LabelBoundary::expect_failure(this->create(" work "), FfiErrorKind::DatabaseError, TypeParam::name_taken("work"));
  // Letter case beyond ASCII is folded too.
  this->created("\u00dcberblick");
  LabelBoundary::expect_failure(this->create("\u00fcBERBLICK"), FfiErrorKind::DatabaseError,
                                TypeParam::name_taken("\u00fcBERBLICK"));
  // Blanks are trimmed to nothing and refused by validation. A name that is empty from the start
  // gets another answer, "missing required field", which the last two tests cover.
  LabelBoundary::expect_failure(
      this->create("   "), FfiErrorKind::InvalidInput,
      "validation error: " + std::string(TypeParam::table == "Tag" ? "tag" : "workspace") + " name cannot be empty");
  const auto all = this->listed();
  // Five creates were tried and three refused, so exactly two labels may remain; a refusal that
  // still wrote its row would show here.
  EXPECT_EQ(all.size(), 2U);
  EXPECT_NE(std::ranges::find(all, made), all.end());
}

TYPED_TEST(LabelKinds, AnAbsentTextStaysAbsentAndAnEmptyOneEmpty) {
  const auto bare = this->created("Bare");
  EXPECT_EQ(bare.description, std::nullopt);
  EXPECT_EQ(bare.color, std::nullopt);
  EXPECT_EQ(bare.icon, std::nullopt);

  // The empty texts must come back as empty strings and not turn into absent ones, or a caller
  // could no longer tell the two apart.
  const auto empty = this->created("Empty", "", "", "");
  EXPECT_EQ(empty.description, "");
  EXPECT_EQ(empty.color, "");
  EXPECT_EQ(empty.icon, "");

  const auto full = this->created("Full", "about", "#ff0000", "star");
  EXPECT_EQ(full.description, "about");
  EXPECT_EQ(full.color, "#ff0000");
  EXPECT_EQ(full.icon, "star");
  // Given texts are written, even empty ones; absent ones keep their value.
  const auto changed = this->updated(full.id, std::nullopt, std::nullopt, "");
  EXPECT_EQ(changed.name, "Full");
  EXPECT_EQ(changed.description, "about");
  EXPECT_EQ(changed.color, "");
  EXPECT_EQ(changed.icon, "star");
}

TYPED_TEST(LabelKinds, AnUpdateWithNothingGivenChangesNothing) {
  const auto made = this->created("Steady", "about", "#00ff00", "leaf");
  // The record carries no change time, so comparing records alone would miss a write of the same
  // values. With the time set back, such a write shows in the last check.
  this->backdate(made.id);
  EXPECT_EQ(this->updated(made.id, std::nullopt), made);
  EXPECT_EQ(this->updated_at(made.id), TestFixture::old_time);
}

TYPED_TEST(LabelKinds, ADescriptionOnlyUpdateKeepsTheNameAndMovesTheChangeTime) {
  const auto made = this->created("Reading", "before", "#0000ff");
  this->backdate(made.id);
  // Only the description is given, so the name rule and the uniqueness check must not get in the
  // way of a label keeping its own name.
  const auto changed = this->updated(made.id, std::nullopt, "after");
  EXPECT_EQ(changed.id, made.id);
  EXPECT_EQ(changed.name, "Reading");
  EXPECT_EQ(changed.description, "after");
  EXPECT_EQ(changed.color, "#0000ff");
  // The counterpart of the test above: a real change must move the time away from the backdated
  // one.
  EXPECT_NE(this->updated_at(made.id), TestFixture::old_time);
  EXPECT_EQ(this->get(made.id).template value<typename TestFixture::Record>(), changed);
}

TYPED_TEST(LabelKinds, RenamesAreTrimmedCheckedAndKeptUnique) {
  const auto first = this->created("First");
  const auto second = this->created("Second");
  EXPECT_EQ(this->updated(first.id, "  Renamed ").name, "Renamed");
  // Renaming to the current name must succeed, so the uniqueness check may not count the label as
  // its own rival.
  EXPECT_EQ(this->updated(first.id, "Renamed").name, "Renamed");
  // "SECOND" differs from the other label's name only in letter case and is still taken.
  LabelBoundary::expect_failure(this->update(first.id, "SECOND"), FfiErrorKind::DatabaseError,
                                TypeParam::name_taken("SECOND"));
  // The label that owns the name must come through the refused rename unchanged.
  EXPECT_EQ(this->get(second.id).template value<typename TestFixture::Record>(), second);
  // The label is stored as "Renamed" at this point. A workspace becomes "RENAMED", while a tag
  // accepts the call and answers with the old spelling.
  EXPECT_EQ(this->updated(first.id, "RENAMED").name, TypeParam::writes_case_only_rename ? "RENAMED" : "Renamed");
  // A refused rename writes none of the other fields given with it.
  ASSERT_EQ(this->update(first.id, "bad!name", "never").code, 1);
  // The create gave no description, so it must still be absent; "never" here would mean the fields
  // were written before the name was judged.
  EXPECT_EQ(this->get(first.id).template value<typename TestFixture::Record>().description, std::nullopt);
}

TYPED_TEST(LabelKinds, UnknownIdsAreNotFoundOrChangeNothing) {
  const auto kept = this->created("Kept");
  const std::string note = this->note_named("Linked");
  LabelBoundary::expect_success(this->link(note, kept.id));
  // An unknown id is reported as a database error with this text. Only get and update answer so;
  // delete and both unlinks succeed without doing anything.
  const std::string not_found = "row conversion: not found";
  LabelBoundary::expect_failure(this->get(unknown_label_id), FfiErrorKind::DatabaseError, not_found, "get");
  LabelBoundary::expect_failure(this->update(unknown_label_id, "Other"), FfiErrorKind::DatabaseError, not_found,
                                "update");
  LabelBoundary::expect_success(this->remove(unknown_label_id), "delete");
  LabelBoundary::expect_success(this->unlink(note, unknown_label_id), "unlink an unknown label");
  LabelBoundary::expect_success(this->unlink(unknown_note_id, kept.id), "unlink an unknown note");
  // Asking for the labels of an unknown note gives an empty list, not an error.
  EXPECT_TRUE(this->names_of_note(unknown_note_id).empty());
  // Each unlink above had one real id and one unknown id. The real link must survive both, so a
  // link goes only when note and label match together.
  EXPECT_EQ(this->names_of_note(note), std::vector<std::string>{"Kept"});
  EXPECT_EQ(this->listed(), std::vector<typename TestFixture::Record>{kept});
}

TYPED_TEST(LabelKinds, IdsThatAreNoUuidsAreInvalidInput) {
  const auto kept = this->created("Kept");
  const std::string note = this->note_named("Linked");
  for (const std::string_view bad : {std::string_view("not-a-uuid"), std::string_view("")}) {
    // The calls that take two ids get one bad id and one real one, once in each position, so the
    // refusal can only come from the bad one. All eight calls are made before the first result is
    // checked.
    const std::pair<std::string, Finished> calls[] = {
        {"get", this->get(bad)},
        {"update", this->update(bad, "Other")},
        {"delete", this->remove(bad)},
        {"of note", this->of_note(bad)},
        {"link a bad note", this->link(bad, kept.id)},
        {"link a bad label", this->link(note, bad)},
        {"unlink a bad note", this->unlink(bad, kept.id)},
        {"unlink a bad label", this->unlink(note, bad)},
    };
    for (const auto& [what, finished] : calls) {
      // Fatal, because the error can be decoded only when the call ended with code 1.
      ASSERT_EQ(finished.code, 1) << what << " '" << bad << "'";
      const ffi::FfiError error = finished.error();
      EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput) << what << ": " << error.display();
      // Only the start is compared; the rest of the message is left open.
      EXPECT_TRUE(error.message.starts_with("validation error: invalid UUID format")) << what << ": " << error.message;
    }
  }
  // None of the calls may have had an effect: no link was made, and the label was neither renamed
  // nor deleted.
  EXPECT_TRUE(this->names_of_note(note).empty());
  EXPECT_EQ(this->listed(), std::vector<typename TestFixture::Record>{kept});
}

// Linking a pair again is accepted and kept as a second link. The two listings treat it
// differently, and one unlink has to clear both.
TYPED_TEST(LabelKinds, APairLinkedTwiceIsListedOnceForTheNoteTwiceInAllAndUnlinkedAtOnce) {
  const auto label = this->created("Twice");
  const auto other = this->created("Once");
  const std::string note = this->note_named("Doubled");
  LabelBoundary::expect_success(this->link(note, label.id));
  LabelBoundary::expect_success(this->link(note, other.id));
  LabelBoundary::expect_success(this->link(note, label.id));

  auto of_note = this->names_of_note(note);
  std::ranges::sort(of_note);
  EXPECT_EQ(of_note, (std::vector<std::string>{"Once", "Twice"}));
  // The three links appear in the order they were made, with the repeated one in its own place
  // instead of merged with the first.
  const std::map<std::string, std::vector<std::string>> twice = {{note, {"Twice", "Once", "Twice"}}};
  EXPECT_EQ(this->all_links(), twice);

  LabelBoundary::expect_success(this->unlink(note, label.id));
  // One unlink removed both links of the pair and left the other label alone.
  EXPECT_EQ(this->names_of_note(note), std::vector<std::string>{"Once"});
  const std::map<std::string, std::vector<std::string>> once = {{note, {"Once"}}};
  EXPECT_EQ(this->all_links(), once);
}

TYPED_TEST(LabelKinds, AllLinksGiveEachNoteItsLabelsInLinkOrder) {
  EXPECT_TRUE(this->all_links().empty());
  const auto a = this->created("Alpha");
  const auto b = this->created("Beta");
  const auto c = this->created("Gamma");
  const std::string first = this->note_named("First");
  const std::string second = this->note_named("Second");
  const std::string unlinked = this->note_named("Unlinked");
  // Links to the two notes are interleaved, and the labels of First are linked as Gamma, Alpha,
  // Beta. Neither sorting by name nor by creation would give that order, so only link order
  // passes.
  for (const auto& [note, label] : {std::pair{first, c.id}, std::pair{second, a.id}, std::pair{first, a.id},
                                    std::pair{second, b.id}, std::pair{first, b.id}}) {
    LabelBoundary::expect_success(this->link(note, label));
  }
  // The third note has no entry: a note without labels is left out instead of coming with an empty
  // list.
  const std::map<std::string, std::vector<std::string>> expected = {{first, {"Gamma", "Alpha", "Beta"}},
                                                                    {second, {"Alpha", "Beta"}}};
  EXPECT_EQ(this->all_links(), expected);
  EXPECT_TRUE(this->names_of_note(unlinked).empty());
}

TYPED_TEST(LabelKinds, ADeletedLabelLeavesEveryNote) {
  const auto gone = this->created("Gone");
  const auto stays = this->created("Stays");
  const std::string first = this->note_named("First");
  const std::string second = this->note_named("Second");
  for (const std::string& note : {first, second}) {
    LabelBoundary::expect_success(this->link(note, gone.id));
    LabelBoundary::expect_success(this->link(note, stays.id));
  }
  // The label is deleted while both notes still link to it, so its links have to go with it.
  LabelBoundary::expect_success(this->remove(gone.id));

  LabelBoundary::expect_failure(this->get(gone.id), FfiErrorKind::DatabaseError, "row conversion: not found");
  EXPECT_EQ(this->listed(), std::vector<typename TestFixture::Record>{stays});
  for (const std::string& note : {first, second}) {
    EXPECT_EQ(this->names_of_note(note), std::vector<std::string>{"Stays"}) << note;
  }
  // Checked besides the listings per note, since a link left behind could show in one listing and
  // not in the other.
  const std::map<std::string, std::vector<std::string>> expected = {{first, {"Stays"}}, {second, {"Stays"}}};
  EXPECT_EQ(this->all_links(), expected);
  // Deleting it again is no error.
  LabelBoundary::expect_success(this->remove(gone.id));
}

// Fixes the kind to tags for rules that workspaces do not share. With the kind fixed the base is
// no longer dependent, so these tests call its members without this->.
class TagBoundary : public LabelKinds<TagEntries> {};

TEST_F(TagBoundary, NamesFollowTheTagRule) {
  const std::string invalid = "validation error: tag name contains invalid character ";
  const std::string allowed = ": only alphanumeric, hyphen, and underscore allowed";
  // An empty pair of braces in the third place means no stored name, so that case expects the
  // refusal. The lengths of 100 and 101 stand on either side of the limit.
  const LabelNameCase cases[] = {
      {"a space between letters", "a b", {}, invalid + "' '" + allowed},
      {"a full stop", "v1.2", {}, invalid + "'.'" + allowed},
      {"accents, digits, hyphen, underscore", "Caf\u00e9-\u00dcber_42", "Caf\u00e9-\u00dcber_42", ""},
      {"letters of another script", "\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e", ""},
      {"100 one-byte characters", repeated("a", 100), repeated("a", 100), ""},
      {"101 one-byte characters",
       repeated("b", 101),
       {},
       "validation error: tag name exceeds maximum length of 100 characters (got 101)"},
      // The store counts characters, not bytes: 34 letters of three bytes are
      // 34 characters.
      {"34 three-byte letters", repeated("\u65e5", 34), repeated("\u65e5", 34), ""},
      {"101 three-byte letters",
       repeated("\u6708", 101),
       {},
       "validation error: tag name exceeds maximum length of 100 characters (got 101)"},
      {"a control character", "bell\x07here", {}, "validation error: tag name contains invalid control characters"},
  };
  expect_names(cases);
  const auto renamed = created("Plain");
  // A rename is held to the same character rule as a create, with the same message, and must leave
  // the old name in place.
  expect_failure(update(renamed.id, "a b"), FfiErrorKind::InvalidInput, invalid + "' '" + allowed);
  EXPECT_EQ(get(renamed.id).value<FfiTag>().name, "Plain");
}

TEST_F(TagBoundary, ANoteCarriesAtMostFiftyTagLinks) {
  const std::string note = note_named("Busy");
  const std::string other_note = note_named("Calm");
  std::vector<std::string> tags;
  // One tag more than a note may carry: tag0 to tag49 fill the note, and tag50 is the one refused.
  for (std::size_t i = 0; i < 51; ++i) tags.push_back(created("tag" + std::to_string(i)).id);
  for (std::size_t i = 0; i < 50; ++i) expect_success(link(note, tags[i]), tags[i]);

  expect_failure(link(note, tags[50]), FfiErrorKind::InvalidInput,
                 "validation error: note already has the maximum of 50 tags");
  // The refused link must not have been written.
  EXPECT_EQ(names_of_note(note).size(), 50U);
  // The limit is the note's own.
  expect_success(link(other_note, tags[50]));

  // Removing a link frees its place: 50 less one plus one is 50 again, so the next link, for tag0,
  // is refused like the first.
  expect_success(unlink(note, tags[0]));
  expect_success(link(note, tags[50]));
  EXPECT_EQ(names_of_note(note).size(), 50U);
  expect_failure(link(note, tags[0]), FfiErrorKind::InvalidInput,
                 "validation error: note already has the maximum of 50 tags");
}

class WorkspaceBoundary : public LabelKinds<WorkspaceEntries> {};

// Differs from the tag rule in allowing a space inside the name; the refusal's list of allowed
// characters names it too. The length limit of 100 is the same.
TEST_F(WorkspaceBoundary, NamesFollowTheWorkspaceRule) {
  const LabelNameCase cases[] = {
      {"two words", "Deep Work", "Deep Work", ""},
      {"accents, digits, hyphen, underscore", "Caf\u00e9 \u00dcber-42_x", "Caf\u00e9 \u00dcber-42_x", ""},
      {"a full stop",
       "a.b",
       {},
       "validation error: workspace name contains invalid character '.': only alphanumeric, hyphen, underscore, "
       "and space allowed"},
      {"100 one-byte characters", repeated("w", 100), repeated("w", 100), ""},
      {"101 one-byte characters",
       repeated("x", 101),
       {},
       "validation error: workspace name exceeds maximum length of 100 characters (got 101)"},
  };
  expect_names(cases);
}

TEST_F(WorkspaceBoundary, DescriptionsHoldAtMostFiveHundredBytesAndMayHoldLineBreaks) {
  struct DescriptionCase {
    std::string what;
    std::string description;
    // Picks the check: an accepted description must come back unchanged, line breaks included, and
    // the others must fail with the one too_long message.
    bool accepted;
  };
  const std::string too_long =
      "validation error: workspace description exceeds maximum length of 500 characters (got 501)";
  const DescriptionCase cases[] = {
      {"empty", "", true},
      {"500 one-byte characters", repeated("d", 500), true},
      {"501 one-byte characters", repeated("d", 501), false},
      {"line breaks and tabs", "first line\nsecond\tcolumn\r\nthird", true},
  };
  // Numbers the names from "Space 0" to "Space 3", so no create can be refused because its name is
  // taken.
  int made = 0;
  for (const DescriptionCase& c : cases) {
    const Finished finished = create("Space " + std::to_string(made++), c.description);
    if (c.accepted) {
      expect_success(finished, c.what);
      EXPECT_EQ(finished.value<FfiWorkspace>().description, c.description) << c.what;
    } else {
      expect_failure(finished, FfiErrorKind::InvalidInput, too_long, c.what);
    }
  }
  // A refused create leaves nothing behind.
  EXPECT_EQ(listed().size(), 3U);

  const auto space = created("Described", "short");
  backdate(space.id);
  // The new name is valid on its own, so the description alone causes the refusal. The checks that
  // follow show that the name was not written either and the row was not touched.
  expect_failure(update(space.id, "Renamed", repeated("e", 501)), FfiErrorKind::InvalidInput, too_long);
  EXPECT_EQ(get(space.id).value<FfiWorkspace>(), space);
  EXPECT_EQ(updated_at(space.id), old_time);
  EXPECT_EQ(updated(space.id, std::nullopt, "line\nbreak\ttab").description, "line\nbreak\ttab");
}

TEST_F(WorkspaceBoundary, ANoteMayBeInManyMoreThanFiftyWorkspaces) {
  const std::string note = note_named("Everywhere");
  // 60 links go past the 50 at which a note's tags stop, so a limit shared by both kinds would
  // fail here.
  for (int i = 0; i < 60; ++i) expect_success(link(note, created("space" + std::to_string(i)).id));
  EXPECT_EQ(names_of_note(note).size(), 60U);
  const auto all = all_links();
  // All the links belong to one note and must come together under a single entry, not spread over
  // several.
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all.at(note).size(), 60U);
}

TEST_F(WorkspaceBoundary, TheNotesOfAWorkspaceComeEachOnce) {
  // Sorts the names, so the tests below check which notes come and how often, but not their order.
  const auto notes_of = [&](std::string_view workspace_id) {
    const Finished finished = finish_buffer(mw_core_get_workspace_notes(core(), text(workspace_id)));
    expect_success(finished, workspace_id);
    std::vector<std::string> names;
    for (const FfiNote& note : finished.value<std::vector<FfiNote>>()) names.push_back(note.name);
    std::ranges::sort(names);
    return names;
  };
  // An unknown workspace gives an empty list, the same answer as a workspace without notes.
  EXPECT_TRUE(notes_of(unknown_label_id).empty());
  const auto space = created("Project");
  EXPECT_TRUE(notes_of(space.id).empty());

  const std::string first = note_named("First");
  const std::string second = note_named("Second");
  const std::string outside = note_named("Outside");
  expect_success(link(first, space.id));
  expect_success(link(second, space.id));
  // Links the first note a second time; it must still be listed once.
  expect_success(link(first, space.id));
  expect_success(link(outside, created("Elsewhere").id));
  EXPECT_EQ(notes_of(space.id), (std::vector<std::string>{"First", "Second"}));

  // Removes the note through the notebook without unlinking it first. The workspace must stop
  // listing it all the same.
  on_notebook([&](local::LocalBackend& notebook) {
    auto removed = notebook.remove_note({.note_id = second});
    ASSERT_TRUE(removed) << removed.error().display();
  });
  EXPECT_EQ(notes_of(space.id), std::vector<std::string>{"First"});

  // Called directly because notes_of expects success, and a malformed id must fail, unlike an
  // unknown one.
  const Finished bad = finish_buffer(mw_core_get_workspace_notes(core(), text("not-a-uuid")));
  ASSERT_EQ(bad.code, 1);
  EXPECT_EQ(bad.error().kind, FfiErrorKind::InvalidInput);
}

// Every method while no notebook is open.
TEST_F(LabelBoundary, WithoutANotebookOnlyAnEmptyNameIsJudged) {
  // Both ids are well-formed, so a refusal below cannot be about their format.
  const std::string some = std::string(unknown_label_id);
  const std::string note = std::string(unknown_note_id);
  const Text absent;
  // Nine entries for each kind and the one for a workspace's notes. The creates carry a valid
  // name, since an empty one would be answered differently, as the loop at the end shows.
  const std::pair<std::string, Finished> calls[] = {
      {"list_tags", finish_buffer(mw_core_list_tags(core()))},
      {"get_tag", finish_buffer(mw_core_get_tag(core(), text(some)))},
      {"create_tag",
       finish_buffer(mw_core_create_tag(core(), text("Name"), value(absent), value(absent), value(absent)))},
      {"update_tag", finish_buffer(mw_core_update_tag(core(), text(some), value(Text("Name")), value(absent),
                                                      value(absent), value(absent)))},
      {"delete_tag", finish_void(mw_core_delete_tag(core(), text(some)))},
      {"get_note_tags", finish_buffer(mw_core_get_note_tags(core(), text(note)))},
      {"add_note_tag", finish_void(mw_core_add_note_tag(core(), text(note), text(some)))},
      {"remove_note_tag", finish_void(mw_core_remove_note_tag(core(), text(note), text(some)))},
      {"get_all_note_tags", finish_buffer(mw_core_get_all_note_tags(core()))},
      {"list_workspaces", finish_buffer(mw_core_list_workspaces(core()))},
      {"get_workspace", finish_buffer(mw_core_get_workspace(core(), text(some)))},
      {"create_workspace",
       finish_buffer(mw_core_create_workspace(core(), text("Name"), value(absent), value(absent), value(absent)))},
      {"update_workspace", finish_buffer(mw_core_update_workspace(core(), text(some), value(Text("Name")),
                                                                  value(absent), value(absent), value(absent)))},
      {"delete_workspace", finish_void(mw_core_delete_workspace(core(), text(some)))},
      {"get_note_workspaces", finish_buffer(mw_core_get_note_workspaces(core(), text(note)))},
      {"add_note_workspace", finish_void(mw_core_add_note_workspace(core(), text(note), text(some)))},
      {"remove_note_workspace", finish_void(mw_core_remove_note_workspace(core(), text(note), text(some)))},
      {"get_all_note_workspaces", finish_buffer(mw_core_get_all_note_workspaces(core()))},
      {"get_workspace_notes", finish_buffer(mw_core_get_workspace_notes(core(), text(some)))},
  };
  for (const auto& [method, finished] : calls) {
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error().kind, FfiErrorKind::NotInitialized) << method;
    EXPECT_EQ(finished.error().display(), "Backend not initialized") << method;
  }
  // An empty name is refused as invalid input instead of as a missing notebook, so that check
  // comes before the look for the notebook. Both entries have the same signature, which lets one
  // loop call them.
  for (const auto create : {&mw_core_create_tag, &mw_core_create_workspace}) {
    expect_failure(finish_buffer(create(core(), text(""), value(Text("about")), value(absent), value(absent))),
                   FfiErrorKind::InvalidInput, "missing required field");
  }
}

// The empty name is refused before the notebook too, and writes nothing.
TEST_F(LabelBoundary, AnEmptyNameIsAMissingFieldWithANotebookOpen) {
  // Needed here because this fixture starts without a notebook; the lists at the end can be read
  // only with one open.
  open_notebook();
  const Text absent;
  expect_failure(finish_buffer(mw_core_create_tag(core(), text(""), value(absent), value(absent), value(absent))),
                 FfiErrorKind::InvalidInput, "missing required field", "tag");
  expect_failure(finish_buffer(mw_core_create_workspace(core(), text(""), value(absent), value(absent), value(absent))),
                 FfiErrorKind::InvalidInput, "missing required field", "workspace");
  // Both lists have to be empty, which shows that the refused creates stored no nameless label.
  EXPECT_TRUE(finish_buffer(mw_core_list_tags(core())).value<std::vector<FfiTag>>().empty());
  EXPECT_TRUE(finish_buffer(mw_core_list_workspaces(core())).value<std::vector<FfiWorkspace>>().empty());
}

}  // namespace
}  // namespace mw::test
