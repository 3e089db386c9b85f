// The tag and workspace tools behave alike; one table of the two groups
// drives the shared tests, and each group's own rules are data of its row.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/security/validation.hpp"
#include "tests/mcp/support/tool_fixture.hpp"

// Its own namespace: the `json` below is nlohmann's and must not hide mw::json
// from the rest of mw::mcp::tools.
namespace mw::mcp::tools::label_tools_test {
namespace {

using nlohmann::json;
using test::ToolAnswer;

// Runs one set of tests over two groups of tools, with the differences between tags and workspaces
// held as data: tool names, argument keys, refusal texts and two flags. Tests call the tools
// through the fixture and read link rows or stored times straight from the database where an
// answer does not show them. The fixture adds one note before a test begins, since linking needs a
// note that exists. A parameterized test reaches its row through group(); the limit on tag links
// has a fixture of its own, as it is tested for tags alone.
constexpr const char* note_id = "0190a3c4-0000-7000-8000-00000000000a";
// Well formed, so it passes the UUID check and a refusal has to come from the lookup. It names
// nothing until the tag limit test adds a note under it.
constexpr const char* missing_id = "0190a3c4-0000-7000-8000-0000000000ff";

// The note's rows in a link table, duplicates included (the operations
// answer each linked label once).
std::uint64_t link_rows(local::LocalBackend& backend, const std::string& table, const std::string& note) {
  // A table name cannot be bound as a parameter, so it is joined into the text and callers pass a
  // fixed name; the note's id is bound.
  auto counted = backend.db().storage().execute(
      local::sql::Statement{"SELECT COUNT(*) FROM " + table + " WHERE note_id = ?", {local::sql::Value(note)}});
  EXPECT_TRUE(counted) << counted.error();
  // COUNT(*) yields one row even when nothing matches, so the first cell is there whenever the
  // query succeeded. A failed query has been reported above and counts as 0.
  return counted ? static_cast<std::uint64_t>(counted->rows()->rows.at(0).at(0).integer) : 0;
}

// The cast to unsigned char is needed because toupper is undefined for negative values. Digits and
// hyphens pass unchanged, so "0190a3c4-" becomes "0190A3C4-" and still names the same UUID.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The tools link only notes that exist; `note_id` names one.
class LabelToolTest : public test::ToolTest {
 protected:
  // The base set-up comes first, because adding the note already uses the database.
  void SetUp() override {
    ToolTest::SetUp();
    add_note(note_id);
  }
  // Takes the id from the caller so that a test can name the note beforehand. The assertion leaves
  // just the lambda when it fails; the test is marked as failed but goes on.
  void add_note(const std::string& id) {
    with_db([&](local::LocalBackend& b) {
      auto added = b.add_note_with_id(
          {.note_id = id, .directory_id = b.root_id(), .name = "note", .origin = NoteOrigin::Discovered});
      ASSERT_TRUE(added) << added.error();
    });
  }
};

// The two rows below fill these fields by position. A new field has to go into both rows at the
// same place, and two strings swapped by mistake would still compile.
struct Group {
  std::string label;  // for test names
  std::string list, create, update, remove, link, unlink;
  std::string id_key;
  // The refusal for a name outside 1 to 255 characters. Names that pass this length check can
  // still break the core's stricter rule, which answers "Invalid input".
  std::string name_rule;
  // The keys that carry true in the answers to a link and an unlink.
  std::string linked_key, unlinked_key;
  std::string name_taken;
  // Whether a rename that changes only letter case is stored.
  bool stores_case_only_rename;
  // Whether the core's name rule allows a space inside a name.
  bool allows_spaces;
  // The link rows of a note.
  std::function<std::uint64_t(local::LocalBackend&, const std::string&)> count_links;
  // The stored `updated_at` of a label.
  std::function<std::string(local::LocalBackend&, const std::string&)> updated_at;
};

// Test names and failure messages show the group by its label.
void PrintTo(const Group& group, std::ostream* out) { *out << group.label; }

// With both flags false, renaming "Alpha" to "ALPHA" is accepted but answers "Alpha", and the name
// "two words" is refused.
const Group tags{
    "Tags",
    "list_tags",
    "create_tag",
    "update_tag",
    "delete_tag",
    "tag_note",
    "untag_note",
    "tag_id",
    "Invalid parameters: Tag name must be 1-255 characters",
    "tagged",
    "untagged",
    "Resource already exists",
    false,
    false,
    [](local::LocalBackend& b, const std::string& note) { return link_rows(b, "NoteTag", note); },
    [](local::LocalBackend& b, const std::string& id) { return b.fetch_tag({.tag_id = id}).value().updated_at; }};

// With both flags true, the same rename answers "ALPHA" and "two words" is a valid name. A taken
// name also has a wording of its own here.
const Group workspaces{
    "Workspaces",
    "list_workspaces",
    "create_workspace",
    "update_workspace",
    "delete_workspace",
    "assign_workspace",
    "unassign_workspace",
    "workspace_id",
    "Invalid parameters: Workspace name must be 1-255 characters",
    "assigned",
    "unassigned",
    "A workspace with this name already exists",
    true,
    true,
    [](local::LocalBackend& b, const std::string& note) { return link_rows(b, "NoteWorkspace", note); },
    [](local::LocalBackend& b, const std::string& id) {
      return b.fetch_workspace({.workspace_id = id}).value().updated_at;
    }};

class LabelTools : public LabelToolTest, public ::testing::WithParamInterface<Group> {
 protected:
  const Group& group() const { return GetParam(); }

  json create(const json& arguments) { return ok(group().create, arguments); }
  std::string create_named(const std::string& name) { return create({{"name", name}})["id"]; }
  // Takes the arguments by value, so the id is added to a copy. An empty object therefore becomes
  // a request that holds the id and no change.
  json update(const std::string& id, json arguments) {
    arguments[group().id_key] = id;
    return ok(group().update, arguments);
  }
  json link_arguments(const std::string& note, const std::string& label) {
    return {{"note_id", note}, {group().id_key, label}};
  }
  // Counts stored rows, which shows a doubled link that an answer listing labels would hide.
  std::uint64_t links_of(const std::string& note) {
    return with_db([&](local::LocalBackend& b) { return group().count_links(b, note); });
  }
};

TEST_P(LabelTools, AnswersCarryExactlyTheirKeys) {
  // An empty argument text is no JSON, yet the list tool accepts it; the other tools refuse the
  // same text.
  EXPECT_EQ(call_raw(group().list, "").text, "[]");
  ToolAnswer created = call(group().create, json{{"name", "  alpha  "}});
  ASSERT_FALSE(created.is_error) << created.text;
  // Compares the raw text, because equality of parsed JSON would ignore key order and indentation.
  // Fields that were not given appear as null instead of being left out.
  EXPECT_TRUE(
      created.text.starts_with("{\n  \"color\": null,\n  \"description\": null,\n  \"icon\": null,\n  \"id\": "))
      << created.text;
  const json label = created.json();
  const std::string id = label["id"];
  // The name was sent with two spaces on either side and comes back trimmed.
  EXPECT_EQ(label,
            (json{{"color", nullptr}, {"description", nullptr}, {"icon", nullptr}, {"id", id}, {"name", "alpha"}}));
  EXPECT_TRUE(security::validate_uuid(id).has_value());

  // list ignores its arguments, whatever they are.
  EXPECT_EQ(ok(group().list, "not an object"), json::array({label}));

  const json full = create({{"name", "beta"}, {"color", "#ff0000"}, {"description", "d"}, {"icon", "star"}});
  EXPECT_EQ(full,
            (json{{"color", "#ff0000"}, {"description", "d"}, {"icon", "star"}, {"id", full["id"]}, {"name", "beta"}}));
  // Setting the icon leaves the name as it was and the other fields null.
  EXPECT_EQ(update(id, {{"icon", "i"}}),
            (json{{"color", nullptr}, {"description", nullptr}, {"icon", "i"}, {"id", id}, {"name", "alpha"}}));

  EXPECT_EQ(ok(group().link, link_arguments(note_id, id)),
            (json{{group().linked_key, true}, {"note_id", note_id}, {group().id_key, id}}));
  EXPECT_EQ(ok(group().unlink, link_arguments(note_id, id)),
            (json{{group().unlinked_key, true}, {"note_id", note_id}, {group().id_key, id}}));
  EXPECT_EQ(ok(group().remove, {{group().id_key, id}}), (json{{"deleted", true}, {"id", id}}));
  // "alpha" is gone, so "beta" alone remains, with the fields it was created with.
  EXPECT_EQ(ok(group().list, json::object()), json::array({full}));
}

// Several updates name missing_id together with a bad field. If the database were asked first,
// they would answer "Resource not found"; the field's own message shows that the checks run before
// it.
TEST_P(LabelTools, RefusalsBeforeTheDatabaseName) {
  const Group& g = group();
  struct Case {
    std::string tool;
    json arguments;
    std::string text;
  };
  const std::string bad_id = "Invalid parameters: " + g.id_key + " is not a valid UUID: 'x'";
  // The lengths lie one past their limits: 256, 51 and 501. Rows with two faults fix the order of
  // the checks: an update with id "x" and an empty name complains about the id, and a link with
  // note "n" and label "x" complains about the note.
  const std::vector<Case> cases = {
      {g.create, {{"name", ""}}, g.name_rule},
      {g.create, {{"name", std::string(256, 'a')}}, g.name_rule},
      {g.update, {{g.id_key, missing_id}, {"name", ""}}, g.name_rule},
      {g.create, {{"name", "a/b"}}, "Invalid parameters: name must not contain path separators"},
      {g.update, {{g.id_key, missing_id}, {"name", "a..b"}}, "Invalid parameters: name must not contain '..'"},
      {g.create,
       {{"name", "n"}, {"color", std::string(51, 'c')}},
       "Invalid parameters: color must be at most 50 characters"},
      {g.create,
       {{"name", "n"}, {"icon", std::string(51, 'i')}},
       "Invalid parameters: icon must be at most 50 characters"},
      {g.create,
       {{"name", "n"}, {"description", std::string(501, 'd')}},
       "Invalid parameters: description must be at most 500 characters"},
      // color before icon before description
      {g.update,
       {{g.id_key, missing_id}, {"description", std::string(501, 'd')}, {"icon", std::string(51, 'i')}},
       "Invalid parameters: icon must be at most 50 characters"},
      {g.update, {{g.id_key, "x"}, {"name", ""}}, bad_id},
      {g.remove, {{g.id_key, "x"}}, bad_id},
      {g.link, {{"note_id", "n"}, {g.id_key, "x"}}, "Invalid parameters: note_id is not a valid UUID: 'n'"},
      {g.unlink, {{"note_id", note_id}, {g.id_key, "x"}}, bad_id},
  };
  for (const Case& c : cases) EXPECT_EQ(refused(c.tool, c.arguments), c.text) << c.tool << " " << c.arguments.dump();
  // The list tool is left out because it ignores its arguments. The others have to parse them, and
  // an empty text fails there.
  for (const std::string& tool : {g.create, g.update, g.remove, g.link, g.unlink}) {
    ToolAnswer answer = call_raw(tool, "");
    EXPECT_TRUE(answer.is_error);
    EXPECT_TRUE(answer.text.starts_with("Serialization error: ")) << tool << ": " << answer.text;
  }
  // The list is still empty, so none of the refused creations left a row behind.
  EXPECT_EQ(call_raw(g.list, "").text, "[]");
}

// Covers the second layer of name checks. A name of 101 letters passes the limit of 255 and is
// then refused by the core with "Invalid input", while 100 letters are accepted; three spaces
// likewise pass the first check by their count.
TEST_P(LabelTools, TheCoreNameRulesAndUniquenessHold) {
  const Group& g = group();
  create_named("Planning");
  EXPECT_EQ(refused(g.create, {{"name", "PLANNING"}}), g.name_taken);
  // Uniqueness is tested on the trimmed name without regard to case, so " planning " meets
  // "Planning".
  EXPECT_EQ(refused(g.create, {{"name", " planning "}}), g.name_taken);
  EXPECT_EQ(refused(g.create, {{"name", std::string(101, 'a')}}), "Invalid input");
  EXPECT_EQ(refused(g.create, {{"name", "   "}}), "Invalid input");
  EXPECT_EQ(refused(g.create, {{"name", "v1.0"}}), "Invalid input");
  EXPECT_EQ(create({{"name", "with-hyphen_and_underscore"}})["name"], "with-hyphen_and_underscore");
  EXPECT_EQ(create({{"name", std::string(100, 'b')}})["name"], std::string(100, 'b'));
  EXPECT_EQ(create({{"name", "desc"}, {"description", std::string(500, 'd')}})["description"], std::string(500, 'd'));
  if (g.allows_spaces) {
    EXPECT_EQ(create({{"name", "two words"}})["name"], "two words");
  } else {
    EXPECT_EQ(refused(g.create, {{"name", "two words"}}), "Invalid input");
  }
}

TEST_P(LabelTools, UpdateChangesOnlyWhatIsGiven) {
  const Group& g = group();
  const json original = create({{"name", "Alpha"}, {"color", "red"}, {"description", "first"}});
  const std::string id = original["id"];
  const std::string other = create_named("Beta");
  // Reads the time from the database, as the tools' answers carry no such field.
  const auto stored_updated_at = [&] { return with_db([&](local::LocalBackend& b) { return g.updated_at(b, id); }); };
  const std::string before = stored_updated_at();

  EXPECT_EQ(update(id, json::object()), original);
  // A null counts as not given: the color stays "red" and is not cleared.
  EXPECT_EQ(update(id, {{"color", nullptr}, {"icon", nullptr}}), original);
  // Neither of the two updates above changed anything, so the stored time must not have moved.
  EXPECT_EQ(stored_updated_at(), before);

  // An empty string, unlike null, is a value and replaces "red".
  EXPECT_EQ(update(id, {{"color", ""}})["color"], "");
  EXPECT_EQ(update(id, {{"description", "it's 'quoted'"}})["description"], "it's 'quoted'");
  EXPECT_EQ(update(id, {{"name", "ALPHA"}})["name"], g.stores_case_only_rename ? "ALPHA" : "Alpha");
  // "beta" belongs to the other label, stored as "Beta"; case does not make it free.
  EXPECT_EQ(refused(g.update, {{g.id_key, id}, {"name", "beta"}}), g.name_taken);
  EXPECT_EQ(update(id, {{"name", " Gamma "}})["name"], "Gamma");
  EXPECT_EQ(refused(g.update, {{g.id_key, missing_id}, {"color", "blue"}}), "Resource not found");

  const json listed = ok(g.list, json::object());
  ASSERT_EQ(listed.size(), 2u);
  // "Gamma" stands before "Beta", so the list is not sorted by name; here it follows the order of
  // creation.
  EXPECT_EQ(listed[0],
            (json{{"color", ""}, {"description", "it's 'quoted'"}, {"icon", nullptr}, {"id", id}, {"name", "Gamma"}}));
  EXPECT_EQ(listed[1]["id"], other);
}

TEST_P(LabelTools, LinksAreNotDeduplicated) {
  const Group& g = group();
  const std::string id = create_named("linked");
  ok(g.link, link_arguments(note_id, id));
  ok(g.link, link_arguments(note_id, id));
  // The second link succeeds and adds a second row, and one unlink then removes both.
  EXPECT_EQ(links_of(note_id), 2u);
  ok(g.unlink, link_arguments(note_id, id));
  EXPECT_EQ(links_of(note_id), 0u);
  ok(g.unlink, link_arguments(note_id, id));  // nothing left: still fine
}

// A change to a label or a link with a note that does not exist would be
// reported as made and then show nowhere: each is the not-found error, and
// nothing is written.
TEST_P(LabelTools, LabelsAndNotesThatDoNotExistAreNotFound) {
  const Group& g = group();
  const std::string id = create_named("kept");
  // The second row gives an id and no field to change: even an update with nothing to do must find
  // its label first.
  const std::vector<std::pair<std::string, json>> cases = {
      {g.update, {{g.id_key, missing_id}, {"name", "renamed"}}},
      {g.update, {{g.id_key, missing_id}}},
      {g.remove, {{g.id_key, missing_id}}},
      {g.link, link_arguments(missing_id, id)},
      {g.link, link_arguments(note_id, missing_id)},
      {g.unlink, link_arguments(missing_id, id)},
      {g.unlink, link_arguments(note_id, missing_id)},
  };
  for (const auto& [tool, arguments] : cases) {
    EXPECT_EQ(refused(tool, arguments), "Resource not found") << tool << " " << arguments.dump();
  }
  // Counts the rows directly, since a stray link to a missing note would show in no listing.
  EXPECT_EQ(links_of(missing_id), 0u);
  EXPECT_EQ(links_of(note_id), 0u);
  const json listed = ok(g.list, json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "kept");
}

TEST_P(LabelTools, DeleteTakesTheLinksAlongAndIdsAreEchoedAsSent) {
  const Group& g = group();
  const std::string id = create_named("doomed");
  ok(g.link, link_arguments(note_id, id));
  EXPECT_EQ(ok(g.remove, {{g.id_key, id}})["deleted"], true);
  // The delete has to remove the link row too, or it would be left pointing at a label that is
  // gone.
  EXPECT_EQ(links_of(note_id), 0u);
  EXPECT_EQ(refused(g.remove, {{g.id_key, id}}), "Resource not found");

  // The ids are sent in upper case. The tools must still find the rows, and the answers repeat the
  // spelling of the request, not the stored one.
  const std::string label = upper(create_named("shouted"));
  const std::string upper_note = upper(note_id);
  EXPECT_EQ(ok(g.link, link_arguments(upper_note, label)),
            (json{{g.linked_key, true}, {"note_id", upper_note}, {g.id_key, label}}));
  EXPECT_EQ(ok(g.unlink, link_arguments(upper_note, label))[g.id_key], label);
  EXPECT_EQ(ok(g.remove, {{g.id_key, label}}), (json{{"deleted", true}, {"id", label}}));
}

// The label becomes the end of the test's name, so it has to be unique among the rows and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Groups, LabelTools, ::testing::Values(tags, workspaces),
                         [](const ::testing::TestParamInfo<Group>& info) { return info.param.label; });

class TagTools : public LabelToolTest {};

// The limit belongs to the note, not to the tag: the tag refused here as the 51st link goes onto a
// second note without trouble.
TEST_F(TagTools, ANoteTakesAtMostFiftyTagLinks) {
  std::vector<std::string> tag_ids;
  for (int i = 0; i < 50; ++i) {
    tag_ids.push_back(ok("create_tag", {{"name", "t" + std::to_string(i)}})["id"]);
    ok("tag_note", {{"note_id", note_id}, {"tag_id", tag_ids.back()}});
  }
  const std::string next = ok("create_tag", {{"name", "next"}})["id"];
  EXPECT_EQ(refused("tag_note", {{"note_id", note_id}, {"tag_id", next}}), "Invalid input");
  add_note(missing_id);
  ok("tag_note", {{"note_id", missing_id}, {"tag_id", next}});  // another note has room

  // Taking one link away leaves 49, so the same tag now fits and the count ends at 50 again.
  ok("untag_note", {{"note_id", note_id}, {"tag_id", tag_ids.front()}});
  EXPECT_EQ(ok("tag_note", {{"note_id", note_id}, {"tag_id", next}})["tagged"], true);
  EXPECT_EQ(with_db([](local::LocalBackend& b) { return link_rows(b, "NoteTag", note_id); }), 50u);
}

}  // namespace
}  // namespace mw::mcp::tools::label_tools_test
