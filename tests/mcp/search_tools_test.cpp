/*
 * Tests note search at two levels. The SearchNotes tests seed notes, tags and workspaces straight
 * into the backend, then send JSON arguments to the search_notes tool and compare what it answers,
 * order included. The CollectAllNotes tests leave the tool out and call collect_all_notes on an
 * in-memory notebook, built just large enough to cross the walk's depth and count bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "mcp/tools/search.hpp"
#include "tests/mcp/support/tool_fixture.hpp"

// Its own namespace: the `json` below is nlohmann's and must not hide mw::json
// from the rest of mw::mcp::tools.
namespace mw::mcp::tools::search_tools_test {
namespace {

using nlohmann::json;
using test::ToolAnswer;

// Well-formed but never created, so it passes the UUID check and reaches the lookup; the answer is
// then an empty list, not a refusal.
constexpr const char* missing_id = "0190a3c4-0000-7000-8000-0000000000ff";

// Adds `count` notes named prefix0, prefix1, ... in one transaction.
std::vector<std::string> add_notes(local::LocalBackend& backend, const std::string& directory,
                                   const std::string& prefix, int count) {
  // One transaction around the loop spares a commit per note, which matters with up to 9999 of
  // them.
  EXPECT_TRUE(backend.db().storage().execute_sql("BEGIN IMMEDIATE").has_value());
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(backend.add_note({.directory_id = directory, .name = prefix + std::to_string(i)}).value().id);
  }
  EXPECT_TRUE(backend.db().storage().execute_sql("COMMIT").has_value());
  return ids;
}

// Keeps the answer's order, so comparing the result with a list checks order as well as content.
// Each element must have a name: operator[] on a const json does not add a missing key.
std::vector<std::string> names_in(const json& answer) {
  std::vector<std::string> names;
  for (const json& note : answer) names.push_back(note["name"]);
  return names;
}

class SearchNotes : public test::ToolTest {
 protected:
  std::string note(const std::string& directory, const std::string& name) {
    return with_db(
        [&](local::LocalBackend& b) { return b.add_note({.directory_id = directory, .name = name}).value().id; });
  }
  std::string directory(const std::string& parent, const std::string& name) {
    return with_db(
        [&](local::LocalBackend& b) { return b.add_directory({.parent_id = parent, .name = name}).value().id; });
  }
  // For calls expected to succeed; refusals go through call_raw.
  std::vector<std::string> found(const json& arguments) { return names_in(ok("search_notes", arguments)); }
};

TEST_F(SearchNotes, AnUnfilteredSearchWalksTheTreeAndAnswersSummaries) {
  const std::string plan = note(root_id(), "Project Plan");
  const std::string a = directory(root_id(), "a");
  const std::string b = directory(a, "b");
  // Deep is created before Middle but expected after it: the answer follows the walk, a
  // directory's own notes before those further down, not the order of creation.
  note(b, "Deep");
  note(a, "Middle");
  // The parameter hides the directory id b. ASSERT_TRUE needs a function returning void, and a
  // failure leaves only this lambda, not the test.
  with_db([&](local::LocalBackend& b) {
    ASSERT_TRUE(b.update_note_alias({.note_id = plan, .alias = "roadmap"}).has_value());
    ASSERT_TRUE(b.toggle_note_pin({.note_id = plan}).has_value());
  });

  const json all = ok("search_notes", json::object());
  EXPECT_EQ(names_in(all), (std::vector<std::string>{"Project Plan", "Middle", "Deep"}));
  // Read after the alias and the pin are set, so the version and time compared below include both
  // changes.
  const Note stored = with_db([&](local::LocalBackend& b) { return local::fetch_note(b, plan).value(); });
  // Compares the whole object: a member added to the summary fails here as surely as a missing
  // one.
  EXPECT_EQ(all[0], (json{{"alias", "roadmap"},
                          {"directory_id", root_id()},
                          {"id", plan},
                          {"is_pinned", true},
                          {"name", "Project Plan"},
                          {"updated_at", stored.updated_at},
                          {"version", stored.version_number}}));
  EXPECT_EQ(all[1]["alias"], nullptr);
  EXPECT_EQ(all[1]["is_pinned"], false);
}

TEST_F(SearchNotes, TheQueryMatchesNamesAndAliasesIgnoringCase) {
  const std::string plan = note(root_id(), "Project Plan");
  // É and é differ in their UTF-8 bytes (C3 89 and C3 A9), so the query ÉTÉ matches only if case
  // is folded beyond ASCII.
  const std::string summer = note(root_id(), "été");
  note(root_id(), "Groceries");
  with_db([&](local::LocalBackend& b) { ASSERT_TRUE(b.update_note_alias({.note_id = summer, .alias = "holiday"})); });
  struct Case {
    const char* query;
    std::vector<std::string> names;
  };
  // A query may span a space, as "PROJECT p" does. HOLI is found through the alias, yet the note
  // is answered by its name. An empty query filters nothing, and "*" is a plain character, not a
  // wildcard.
  const std::vector<Case> cases = {
      {"plan", {"Project Plan"}},
      {"PROJECT p", {"Project Plan"}},
      {"ÉTÉ", {"été"}},
      {"HOLI", {"été"}},
      {"", {"Project Plan", "été", "Groceries"}},
      {"content", {}},
      {"*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found({{"query", c.query}}), c.names) << c.query;
  // The longest query accepted; one character more is refused, as the refusals test shows.
  EXPECT_EQ(found({{"query", std::string(1000, 'x')}}), std::vector<std::string>{});
  EXPECT_EQ(ok("search_notes", {{"query", "plan"}})[0]["id"], plan);
}

TEST_F(SearchNotes, TheLimitIsClampedToOneThroughAThousand) {
  // One note more than the highest limit: with only 1000, a limit of 5000 would answer 1000 even
  // if it were not clamped.
  with_db([&](local::LocalBackend& b) { add_notes(b, b.root_id(), "n", 1001); });
  struct Case {
    json arguments;
    std::size_t count;
  };
  // The names run from n0 to n1000. "n10" matches twelve of them (n10, n100 to n109, n1000), so
  // the limit of 3 cuts; "n100" matches only n100 and n1000, so 500 leaves both.
  const std::vector<Case> cases = {
      {json::object(), 50},
      {{{"limit", 0}}, 1},
      {{{"limit", 7}}, 7},
      {{{"limit", 1000}}, 1000},
      {{{"limit", 5000}}, 1000},
      {{{"limit", 3}, {"query", "n10"}}, 3},
      {{{"limit", 500}, {"query", "n100"}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ok("search_notes", c.arguments).size(), c.count) << c.arguments.dump();
  // The limit cuts after the query: matches, not notes looked at.
  for (const std::string& name : found({{"limit", 3}, {"query", "N10"}})) EXPECT_TRUE(name.starts_with("n10")) << name;
}

TEST_F(SearchNotes, RefusalsBeforeTheDatabase) {
  struct Case {
    // Raw text, because the last case is an empty string, which is not JSON.
    std::string arguments;
    std::string text;  // the whole text, or a prefix ending in ": "
  };
  // The third case breaks two rules and gets the tag's message, so the ids are checked before the
  // query's length. A limit of -1 fails while the arguments are read, whereas 0 is accepted and
  // raised to 1.
  const std::vector<Case> cases = {
      {R"({"tag":"x"})", "Invalid parameters: tag is not a valid UUID: 'x'"},
      {R"({"workspace":"w"})", "Invalid parameters: workspace is not a valid UUID: 'w'"},
      {R"({"tag":"t","query":")" + std::string(1001, 'q') + "\"}", "Invalid parameters: tag is not a valid UUID: 't'"},
      {R"({"query":")" + std::string(1001, 'q') + "\"}", "Invalid parameters: Query must be at most 1000 characters"},
      {R"({"limit":-1})", "Serialization error: "},
      {R"({"limit":1.5})", "Serialization error: "},
      {R"({"limit":null})", "Serialization error: "},
      {"", "Serialization error: "},
  };
  for (const Case& c : cases) {
    ToolAnswer answer = call_raw("search_notes", c.arguments);
    EXPECT_TRUE(answer.is_error) << c.arguments;
    if (c.text.ends_with(": ")) {
      EXPECT_TRUE(answer.text.starts_with(c.text)) << answer.text;
    } else {
      EXPECT_EQ(answer.text, c.text);
    }
  }
}

TEST_F(SearchNotes, TagAndWorkspaceFiltersKeepTheTagLookupsOrder) {
  const std::string one = note(root_id(), "one");
  const std::string two = note(root_id(), "two");
  const std::string three = note(root_id(), "three");
  const auto [tag, workspace, empty_tag] = with_db([&](local::LocalBackend& b) {
    const std::string t = b.add_tag({.name = "t"}).value().id;
    const std::string w = b.add_workspace({.name = "w"}).value().id;
    const std::string e = b.add_tag({.name = "unused"}).value().id;
    // Tagged as three, one, two but created as one, two, three, so the two orders give different
    // lists.
    for (const std::string* id : {&three, &one, &two}) EXPECT_TRUE(b.add_note_tag({.note_id = *id, .tag_id = t}));
    for (const std::string* id : {&two, &three}) {
      EXPECT_TRUE(b.add_note_workspace({.note_id = *id, .workspace_id = w}));
    }
    return std::tuple{t, w, e};
  });
  // The order is the tag lookup's own; the workspace only filters it.
  const std::vector<std::string> tag_order = with_db([&](local::LocalBackend& b) {
    std::vector<std::string> names;
    // Held in a variable because value() on a temporary refers into it, and before C++23 a
    // range-for would not keep that temporary alive.
    const std::vector<Note> tagged = b.fetch_notes_by_tag({.tag_id = tag}).value();
    for (const Note& n : tagged) names.push_back(n.name);
    return names;
  });
  // The workspace holds two and three, so both filters together must give the tag's list without
  // "one", the rest in unchanged order.
  std::vector<std::string> both = tag_order;
  std::erase(both, "one");

  EXPECT_EQ(found({{"tag", tag}}), tag_order);
  EXPECT_EQ(tag_order.size(), 3u);
  EXPECT_EQ(found({{"workspace", workspace}}).size(), 2u);
  EXPECT_EQ(found({{"tag", tag}, {"workspace", workspace}}), both);
  EXPECT_EQ(found({{"tag", tag}, {"workspace", workspace}, {"query", "TW"}}), std::vector<std::string>{"two"});
  // A tag no note carries and an id that does not exist answer alike: an empty list, no error.
  EXPECT_EQ(found({{"tag", empty_tag}}), std::vector<std::string>{});
  EXPECT_EQ(found({{"tag", missing_id}}), std::vector<std::string>{});
  EXPECT_EQ(found({{"workspace", missing_id}, {"tag", tag}}), std::vector<std::string>{});
}

// The walk's bounds, on a notebook in memory (the same statements).
class CollectAllNotes : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so one test's notes never count towards
  // another's bounds.
  local::LocalBackend backend_{local::Db::memory().value()};
  std::string root_id() const { return backend_.root_id(); }
};

TEST_F(CollectAllNotes, ReadsDirectoriesDownToDepthOneHundred) {
  std::string parent = root_id();
  // Puts one note at each depth from 0 to 101. The walk reads depths 0 to 100, which makes 101
  // notes, and leaves out "at 101" without reporting an error.
  for (int depth = 0; depth <= 101; ++depth) {
    ASSERT_TRUE(backend_.add_note({.directory_id = parent, .name = "at " + std::to_string(depth)}).has_value());
    parent = backend_.add_directory({.parent_id = parent, .name = "d"}).value().id;
  }
  std::vector<Note> notes;
  ASSERT_TRUE(collect_all_notes(backend_, root_id(), 0, notes).has_value());
  ASSERT_EQ(notes.size(), max_search_depth + 1);
  EXPECT_EQ(notes.front().name, "at 0");
  EXPECT_EQ(notes.back().name, "at 100");
}

TEST_F(CollectAllNotes, StopsAtTenThousandNotes) {
  const std::string sub = backend_.add_directory({.parent_id = root_id(), .name = "sub"}).value().id;
  // With 9999 notes in the root, the cap of 10000 falls inside sub: sub0 is the last one taken,
  // sub1 to sub4 are dropped, and the walk still succeeds.
  add_notes(backend_, root_id(), "root", 9999);
  add_notes(backend_, sub, "sub", 5);
  std::vector<Note> notes;
  ASSERT_TRUE(collect_all_notes(backend_, root_id(), 0, notes).has_value());
  ASSERT_EQ(notes.size(), max_search_candidates);
  EXPECT_EQ(notes.back().name, "sub0");
}

TEST_F(CollectAllNotes, AFailedFetchEndsTheWalk) {
  std::vector<Note> notes;
  // The malformed id makes the first fetch fail, and the walk passes that error on instead of
  // answering an empty list.
  auto walked = collect_all_notes(backend_, "not-a-uuid", 0, notes);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().kind(), ErrorKind::Validation);
}

}  // namespace
}  // namespace mw::mcp::tools::search_tools_test
