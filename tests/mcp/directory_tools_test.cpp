/*
 * Drives the directory tools through their JSON interface and checks the answers, the refusals and
 * the tree that is left behind. The fixture makes directories with create_directory and reads them
 * back either through list_directories or straight from the backend, so a tool's own answer is not
 * the only evidence of what it did. Refusals come in layers that the tests keep apart: unreadable
 * arguments, the tool's own checks of ids and names, the core's name rule, and rows that do not
 * exist. After a refusal the tests look at the tree again to see that nothing changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "tests/mcp/support/tool_fixture.hpp"

// Its own namespace: the `json` below is nlohmann's and must not hide mw::json
// from the rest of mw::mcp::tools.
namespace mw::mcp::tools::directory_tools_test {
namespace {

using nlohmann::json;
using test::ToolAnswer;

// Passes the UUID check but belongs to no row, so a call with it fails at the lookup and not at
// the argument check.
constexpr const char* missing_id = "0190a3c4-0000-7000-8000-000000000001";

// Works on the root directory the base fixture provides; root_id() is the parent of whatever is
// created without one.
class DirectoryTools : public test::ToolTest {
 protected:
  std::string make_directory(const std::string& name, const std::optional<std::string>& parent = std::nullopt) {
    json args = {{"name", name}};
    // With no parent the key is left out altogether, which makes the tool use the root.
    if (parent) args["parent_id"] = *parent;
    return ok("create_directory", args)["id"].get<std::string>();
  }

  // Keeps the order of the listing. Tests rely on new directories coming last: "top" is expected
  // before "kept", which is not alphabetical.
  std::vector<std::string> child_names(const std::string& parent) {
    std::vector<std::string> names;
    for (const json& child : ok("list_directories", {{"parent_id", parent}})) names.push_back(child["name"]);
    return names;
  }

  // Reads the row from the backend, not from a tool's answer. value() fails the test if the
  // directory does not exist.
  std::string parent_of(const std::string& id) {
    return with_db([&](local::LocalBackend& b) { return b.fetch_directory({.directory_id = id}).value().parent_id; });
  }
};

TEST_F(DirectoryTools, AnswersCarryExactlyTheirKeysInByteOrder) {
  ToolAnswer created = call("create_directory", json{{"name", "Projects"}});
  ASSERT_FALSE(created.is_error) << created.text;
  // Answers are indented by two spaces with keys in byte order, so created_at comes first.
  EXPECT_TRUE(created.text.starts_with("{\n  \"created_at\": ")) << created.text;
  const json directory = created.json();
  // Four keys: created_at, id, name and parent_id. Only the listing adds updated_at.
  EXPECT_EQ(directory.size(), 4u);
  EXPECT_EQ(directory["name"], "Projects");
  EXPECT_EQ(directory["parent_id"], root_id());
  EXPECT_TRUE(directory["created_at"].is_string());
  const std::string id = directory["id"];

  const json listed = ok("list_directories", json::object());
  ASSERT_EQ(listed.size(), 1u);
  // updated_at cannot be known beforehand, so it is copied from the answer itself. This comparison
  // then settles the set of keys and the other values, and the next check covers its type.
  EXPECT_EQ(listed[0], (json{{"created_at", directory["created_at"]},
                             {"id", id},
                             {"name", "Projects"},
                             {"parent_id", root_id()},
                             {"updated_at", listed[0]["updated_at"]}}));
  EXPECT_TRUE(listed[0]["updated_at"].is_string());

  EXPECT_EQ(ok("rename_directory", {{"directory_id", id}, {"name", "Work"}}), (json{{"id", id}, {"name", "Work"}}));
  // Without parent_id the target is the root, where the directory already is; such a move is
  // accepted.
  EXPECT_EQ(ok("move_directory", {{"directory_id", id}}), (json{{"id", id}, {"parent_id", root_id()}}));
  EXPECT_EQ(ok("delete_directory", {{"directory_id", id}}), (json{{"deleted", true}, {"id", id}}));
  // The root does not list itself, so a notebook with nothing else gives an empty array.
  EXPECT_EQ(call("list_directories", json::object()).text, "[]");
}

TEST_F(DirectoryTools, RefusalsBeforeTheDatabaseName) {
  struct Case {
    const char* tool;
    json arguments;
    std::string text;
  };
  const std::string name_rule = "Invalid parameters: Directory name must be 1-255 characters";
  // The order of checks shows in the mixed cases: a bad directory_id is reported before an empty
  // name, and an empty name before a directory that does not exist. Two dots are refused anywhere
  // in a name, as in "a..b", not only when they are the whole of it.
  const std::vector<Case> cases = {
      {"create_directory", {{"name", ""}}, name_rule},
      {"create_directory", {{"name", std::string(256, 'a')}}, name_rule},
      {"rename_directory", {{"directory_id", missing_id}, {"name", ""}}, name_rule},
      {"create_directory", {{"name", "a/b"}}, "Invalid parameters: name must not contain path separators"},
      {"create_directory", {{"name", "a\\b"}}, "Invalid parameters: name must not contain path separators"},
      {"rename_directory",
       {{"directory_id", missing_id}, {"name", "a..b"}},
       "Invalid parameters: name must not contain '..'"},
      {"create_directory",
       {{"name", "ok"}, {"parent_id", "up"}},
       "Invalid parameters: parent_id is not a valid UUID: 'up'"},
      {"list_directories", {{"parent_id", "nope"}}, "Invalid parameters: parent_id is not a valid UUID: 'nope'"},
      {"rename_directory",
       {{"directory_id", "x"}, {"name", ""}},
       "Invalid parameters: directory_id is not a valid UUID: 'x'"},
      {"delete_directory", {{"directory_id", "x"}}, "Invalid parameters: directory_id is not a valid UUID: 'x'"},
      {"move_directory",
       {{"directory_id", missing_id}, {"parent_id", "p"}},
       "Invalid parameters: parent_id is not a valid UUID: 'p'"},
      // Blank: passes the tool's checks, refused by the core's name rule.
      {"create_directory", {{"name", "   "}}, "Invalid input"},
      {"create_directory", {{"name", "tab\x01"}}, "Invalid input"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refused(c.tool, c.arguments), c.text) << c.tool << " " << c.arguments.dump();
  }
  // None of the refused creations left a directory behind.
  EXPECT_EQ(call("list_directories", json::object()).text, "[]");
  for (const char* tool : {"list_directories", "create_directory", "delete_directory"}) {
    // An empty string is not JSON, so the call fails while its arguments are parsed. This holds
    // for list_directories too, although its parent_id is optional.
    ToolAnswer answer = call_raw(tool, "");
    EXPECT_TRUE(answer.is_error);
    EXPECT_TRUE(answer.text.starts_with("Serialization error: ")) << answer.text;
  }
}

TEST_F(DirectoryTools, NamesAreCountedInCharactersAndStoredUntrimmed) {
  EXPECT_EQ(ok("create_directory", {{"name", std::string(255, 'a')}})["name"], std::string(255, 'a'));
  std::string wide;
  // Twice the limit when counted in bytes, so this name passes only if characters are counted.
  for (int i = 0; i < 255; ++i) wide += "\xc3\xa9";  // 510 bytes, 255 characters
  EXPECT_EQ(ok("create_directory", {{"name", wide}})["name"], wide);
  wide += "e";  // 256 characters
  EXPECT_EQ(refused("create_directory", {{"name", wide}}),
            "Invalid parameters: Directory name must be 1-255 characters");

  const std::string id = make_directory(" padded ");
  // The spaces at both ends are kept; neither the tool nor the core trims the name.
  EXPECT_EQ(child_names(root_id()).back(), " padded ");
  // Past the tool's own checks, a rename meets the core's name rule as a
  // new directory does.
  EXPECT_EQ(refused("rename_directory", {{"directory_id", id}, {"name", "  "}}), "Invalid input");
  // Control characters are refused by the core as well, and the check after this shows that the
  // old name is still in place.
  EXPECT_EQ(refused("rename_directory", {{"directory_id", id}, {"name", "bell\x07"}}), "Invalid input");
  EXPECT_EQ(child_names(root_id()).back(), " padded ");
  EXPECT_EQ(ok("rename_directory", {{"directory_id", id}, {"name", " still padded "}})["name"], " still padded ");
}

// A directory under a parent that does not exist would be cut off from the
// tree, and a change to one that does not exist would be reported as done:
// each is answered with the not-found error and changes nothing.
TEST_F(DirectoryTools, DirectoriesThatDoNotExistAreNotFound) {
  // A directory that does exist, so that in the fourth case only the new parent is missing.
  const std::string kept = make_directory("kept");
  const std::vector<std::pair<std::string, json>> cases = {
      {"create_directory", {{"name", "orphan"}, {"parent_id", missing_id}}},
      {"rename_directory", {{"directory_id", missing_id}, {"name", "x"}}},
      {"move_directory", {{"directory_id", missing_id}}},
      {"move_directory", {{"directory_id", kept}, {"parent_id", missing_id}}},
      {"delete_directory", {{"directory_id", missing_id}}},
  };
  for (const auto& [tool, arguments] : cases) {
    EXPECT_EQ(refused(tool, arguments), "Resource not found") << tool << " " << arguments.dump();
  }
  // Neither an "orphan" under the root nor a moved "kept": the failed calls left the tree as it
  // was.
  EXPECT_EQ(child_names(root_id()), std::vector<std::string>{"kept"});
  EXPECT_EQ(parent_of(kept), root_id());
  // A listing under a parent without children, or without a row, is empty.
  EXPECT_EQ(call("list_directories", json{{"parent_id", missing_id}}).text, "[]");
}

TEST_F(DirectoryTools, DeleteRemovesTheSubtreeAndItsNoteRowsButNotTheRoot) {
  const std::string top = make_directory("top");
  // A chain three deep, top > middle > bottom, so the deletion has to go past direct children to
  // reach the note.
  const std::string middle = make_directory("middle", top);
  const std::string bottom = make_directory("bottom", middle);
  const std::string kept = make_directory("kept");
  // Adds the note through the backend, as this test is about the rows in the database.
  const auto note_in = [&](const std::string& dir) {
    return with_db([&](local::LocalBackend& b) { return b.add_note({.directory_id = dir, .name = "n"}).value().id; });
  };
  const std::string deep_note = note_in(bottom);
  const std::string kept_note = note_in(kept);

  EXPECT_EQ(refused("delete_directory", {{"directory_id", root_id()}}),
            "Invalid parameters: the root directory cannot be removed");
  EXPECT_EQ(child_names(root_id()), (std::vector<std::string>{"top", "kept"}));

  ok("delete_directory", {{"directory_id", top}});
  EXPECT_EQ(child_names(root_id()), std::vector<std::string>{"kept"});
  with_db([&](local::LocalBackend& b) {
    // Only `top` was named in the call. `bottom` lies two levels below it and is gone with its
    // note, while the note in the sibling directory stays.
    EXPECT_FALSE(b.fetch_directory({.directory_id = bottom}).has_value());
    EXPECT_FALSE(local::fetch_note(b, deep_note).has_value());
    EXPECT_TRUE(local::fetch_note(b, kept_note).has_value());
  });
}

TEST_F(DirectoryTools, MovesThatWouldCloseALoopAreRefused) {
  const std::string a = make_directory("a");
  const std::string b = make_directory("b", a);
  const std::string c = make_directory("c", b);
  struct Case {
    std::string moved;
    std::string parent;
  };
  // The tree is a > b > c. The cases cover a directory moved into itself, under a grandchild,
  // under a direct child, and the root under its own descendant. Any of them would leave a ring
  // with no way up to the root.
  for (const Case& loop : {Case{a, a}, Case{a, c}, Case{b, c}, Case{root_id(), c}}) {
    EXPECT_EQ(refused("move_directory", {{"directory_id", loop.moved}, {"parent_id", loop.parent}}),
              "Invalid parameters: cannot move a directory into itself or one of its subdirectories")
        << loop.moved << " under " << loop.parent;
  }
  EXPECT_EQ(parent_of(a), root_id());
  EXPECT_EQ(parent_of(b), a);

  // Out of the subtree is fine, and without parent_id the root is used.
  EXPECT_EQ(ok("move_directory", {{"directory_id", c}, {"parent_id", a}})["parent_id"], a);
  EXPECT_EQ(parent_of(c), a);
  EXPECT_EQ(ok("move_directory", {{"directory_id", b}})["parent_id"], root_id());
  // b has left a, while c was moved directly under a before.
  EXPECT_EQ(parent_of(b), root_id());
  ok("delete_directory", {{"directory_id", a}});
  // Deleting a takes c with it but not b, so the subtree follows the present parents and not the
  // ones the directories were created under.
  EXPECT_EQ(child_names(root_id()), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace mw::mcp::tools::directory_tools_test
