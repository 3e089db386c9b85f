// The hosted client's tags and workspaces and the links of notes to them,
// on the emulator. The two labels share one shape and one set of steps, so
// each behaviour is one typed test over both sides.

#include <gtest/gtest.h>

#include <set>

#include "core/security/uuid.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;
using testing::upper_case;

// Runs one set of typed tests twice, once against the client's tag calls and once against its
// workspace calls. Two structs of static forwarders give both sides the same function names, plus
// the table, column and noun that expected texts are built from, and the fixture template reaches
// the client through whichever struct it is given. A test lets the emulator work on its own rows
// or sets up a reply with answer_next, then compares the result, the request lines from sent() and
// sometimes the log. The expectations rely on sent() returning just the requests since its
// previous call, so moving a call or a check shifts what later checks see.
struct Tags {
  using Record = TagData;
  static constexpr const char* table = "tags";
  static constexpr const char* links = "note_tags";
  static constexpr const char* column = "tag_id";
  // Goes into expected messages and log fields, where the plural is made by adding "s": "tag"
  // gives "Failed to fetch tags" and fetch_tags_failed.
  static constexpr const char* word = "tag";

  // Fields left at nullopt do not reach the request body as nulls; the first test's expected body
  // has no description or icon key.
  static Result<TagData> add(SupabaseClient& c, std::string name, std::optional<std::string> description = {},
                             std::optional<std::string> color = {}, std::optional<std::string> icon = {}) {
    return c.add_tag({.name = name, .description = description, .color = color, .icon = icon});
  }
  static Result<std::vector<TagData>> all(SupabaseClient& c) { return c.fetch_tags({}); }
  static Result<TagData> one(SupabaseClient& c, std::string id) { return c.fetch_tag({.tag_id = id}); }
  // A nullopt here means leave the stored value alone, not clear it: passing just a name sends a
  // body with just a name.
  static Result<TagData> update(SupabaseClient& c, std::string id, std::optional<std::string> name,
                                std::optional<std::string> color) {
    return c.update_tag({.tag_id = id, .name = name, .color = color});
  }
  static Result<void> remove(SupabaseClient& c, std::string id) { return c.remove_tag({.tag_id = id}); }
  static Result<void> link(SupabaseClient& c, std::string note, std::string label) {
    return c.add_note_tag({.note_id = note, .tag_id = label});
  }
  // Both ids go into the filter of the DELETE, so the note's other labels keep their links.
  static Result<void> unlink(SupabaseClient& c, std::string note, std::string label) {
    return c.remove_note_tag({.note_id = note, .tag_id = label});
  }
  static Result<std::vector<TagData>> of_note(SupabaseClient& c, std::string note) {
    return c.fetch_note_tags({.note_id = note});
  }
  static Result<std::vector<Note>> notes_of(SupabaseClient& c, std::string label) {
    return c.fetch_notes_by_tag({.tag_id = label});
  }
  // The key is the note id. A note without links has no entry at all, rather than an empty list.
  static Result<std::map<std::string, std::vector<TagData>>> grouped(SupabaseClient& c) {
    return c.fetch_all_note_tags({});
  }
};

// Must offer the same member names and parameter order as Tags, because the test bodies are
// compiled once for each struct. Where the two sides behave differently, as in their refusal
// texts, the difference belongs in RefusalCase and not here.
struct Workspaces {
  using Record = WorkspaceData;
  static constexpr const char* table = "workspaces";
  static constexpr const char* links = "note_workspaces";
  static constexpr const char* column = "workspace_id";
  static constexpr const char* word = "workspace";

  static Result<WorkspaceData> add(SupabaseClient& c, std::string name, std::optional<std::string> description = {},
                                   std::optional<std::string> color = {}, std::optional<std::string> icon = {}) {
    return c.add_workspace({.name = name, .description = description, .color = color, .icon = icon});
  }
  static Result<std::vector<WorkspaceData>> all(SupabaseClient& c) { return c.fetch_workspaces({}); }
  static Result<WorkspaceData> one(SupabaseClient& c, std::string id) {
    return c.fetch_workspace({.workspace_id = id});
  }
  static Result<WorkspaceData> update(SupabaseClient& c, std::string id, std::optional<std::string> name,
                                      std::optional<std::string> color) {
    return c.update_workspace({.workspace_id = id, .name = name, .color = color});
  }
  static Result<void> remove(SupabaseClient& c, std::string id) { return c.remove_workspace({.workspace_id = id}); }
  static Result<void> link(SupabaseClient& c, std::string note, std::string label) {
    return c.add_note_workspace({.note_id = note, .workspace_id = label});
  }
  static Result<void> unlink(SupabaseClient& c, std::string note, std::string label) {
    return c.remove_note_workspace({.note_id = note, .workspace_id = label});
  }
  static Result<std::vector<WorkspaceData>> of_note(SupabaseClient& c, std::string note) {
    return c.fetch_note_workspaces({.note_id = note});
  }
  static Result<std::vector<Note>> notes_of(SupabaseClient& c, std::string label) {
    return c.fetch_notes_by_workspace({.workspace_id = label});
  }
  static Result<std::map<std::string, std::vector<WorkspaceData>>> grouped(SupabaseClient& c) {
    return c.fetch_all_note_workspaces({});
  }
};

// The typed tests derive from this template with a dependent type, so they have to write this->
// before inherited members; without it the names are not looked up in the base class.
template <class Side>
class CloudLabels : public SignedInCloud {
 protected:
  using Record = typename Side::Record;

  // Uses EXPECT and not ASSERT because a fatal assertion can only return from a void function. The
  // error text is read only when the check fails, so a successful result is never asked for its
  // error.
  Record label(std::string name) {
    auto made = Side::add(*client, std::move(name));
    EXPECT_TRUE(made) << made.error().display();
    // After a failure the test goes on with an empty record, whose blank id will make later steps
    // fail as well; the first reported failure is the one to read.
    return made.value_or(Record{});
  }
  Note note(std::string name) {
    auto made = client->add_note({.directory_id = root(), .name = std::move(name)});
    EXPECT_TRUE(made) << made.error().display();
    return made.value_or(Note{});
  }
  // The ASSERT leaves this helper, not the calling test. A failed link marks the test as failed,
  // but its remaining lines still run.
  void linked(const Note& n, const Record& l) { ASSERT_TRUE(Side::link(*client, n.id, l.id)); }
  // "<table>?id=in.(...)" split into its ids, for the lists whose order is the client's.
  static std::multiset<std::string> in_list(const std::string& line) {
    std::multiset<std::string> ids;
    // The list starts four characters after the match, past "in.(". In "GET t?id=in.(a,b)" the
    // match is at 9 and the bracket closes at 16, so the text taken starts at 13 and is 16 - 9 - 4
    // = 3 long: "a,b".
    const auto open = line.find("in.(");
    // A line without a list gives an empty set, which differs from an empty list "in.()": that one
    // yields a single empty string.
    if (open == std::string::npos) return ids;
    std::string rest = line.substr(open + 4, line.find(')', open) - open - 4);
    // For "a,b" the first pass takes "a" and moves to 2, the second finds no comma, takes "b" up
    // to the end at 3 and moves to 4, which ends the loop.
    for (std::size_t at = 0; at <= rest.size();) {
      // The min turns "no more commas" into the end of the text. Without it the next line would
      // add one to npos, wrap round to 0 and start again without end.
      const auto comma = std::min(rest.find(',', at), rest.size());
      ids.insert(rest.substr(at, comma - at));
      at = comma + 1;
    }
    return ids;
  }
  // This and the next three return std::string so that tests can write "GET " + table(); two plain
  // character pointers cannot be added.
  std::string word() { return Side::word; }
  std::string table() { return Side::table; }
  std::string links() { return Side::links; }
  std::string column() { return Side::column; }
};

using Sides = ::testing::Types<Tags, Workspaces>;
class SideNames {
 public:
  // GoogleTest calls this with the index of the type and puts the answer in the suite name, so
  // results read CloudLabels/tags instead of CloudLabels/0.
  template <class T>
  static std::string GetName(int) {
    return T::table;
  }
};
TYPED_TEST_SUITE(CloudLabels, Sides, SideNames);

// The journal positions used below count from the first request: 0 is the add, 1 and 2 the reads,
// 3 and 4 the rename with its re-read, 5 and 6 the empty update with its re-read. A call put in
// between moves them.
TYPED_TEST(CloudLabels, ALabelIsCreatedReadChangedAndRemoved) {
  auto made = TypeParam::add(*this->client, "work", std::nullopt, "#ff0000");
  ASSERT_TRUE(made) << made.error().display();
  const std::string id = made->id;
  // Compared as raw text, so the order of the keys and the absence of unset fields are checked
  // too. The id is already in the request, and the created label comes back with the same one.
  EXPECT_EQ(this->last_raw_body(),
            R"({"id":")" + id + R"(","name":"work","color":"#ff0000","user_id":")" + this->user_id() + R"("})");
  EXPECT_EQ(made->description, std::nullopt);
  EXPECT_EQ(TypeParam::all(*this->client).value(), std::vector<typename TypeParam::Record>{*made});
  // The id is passed in upper case, while the request list below expects it in lower case: the
  // client normalises it before it builds the filter.
  EXPECT_EQ(TypeParam::one(*this->client, upper_case(id)).value(), *made);

  auto renamed = TypeParam::update(*this->client, upper_case(id), "job", std::nullopt);
  ASSERT_TRUE(renamed) << renamed.error().display();
  EXPECT_EQ(renamed->name, "job");
  // The colour was not named in the update, so it has to survive it.
  EXPECT_EQ(renamed->color, "#ff0000");
  EXPECT_EQ(this->emulator.journal().requests().at(3).body, R"({"name":"job"})");
  // An update that changes nothing is not short-circuited: it still sends a PATCH, with an empty
  // object, and then reads the label back.
  ASSERT_TRUE(TypeParam::update(*this->client, id, std::nullopt, std::nullopt));
  EXPECT_EQ(this->emulator.journal().requests().at(5).body, "{}");
  ASSERT_TRUE(TypeParam::remove(*this->client, upper_case(id)));

  const std::string t = this->table();
  // The links are deleted before the label itself. This has to be checked before the next read,
  // which would add a line of its own.
  EXPECT_EQ(this->sent(), (std::vector<std::string>{
                              "POST " + t,
                              "GET " + t + "?select=*",
                              "GET " + t + "?id=eq." + id,
                              "PATCH " + t + "?id=eq." + id,
                              "GET " + t + "?id=eq." + id,
                              "PATCH " + t + "?id=eq." + id,
                              "GET " + t + "?id=eq." + id,
                              "DELETE " + this->links() + "?" + this->column() + "=eq." + id,
                              "DELETE " + t + "?id=eq." + id,
                          }));
  EXPECT_TRUE(TypeParam::all(*this->client).value().empty());
  // Of an id that names nothing: removal succeeds, the re-read of an update does not.
  ASSERT_TRUE(TypeParam::remove(*this->client, id));
  // The message repeats the id as the caller spelled it, although the filter is sent in lower
  // case.
  EXPECT_EQ(TypeParam::update(*this->client, upper_case(id), "x", std::nullopt).error().display(),
            "not found: " + this->word() + " " + upper_case(id));
  // A malformed id is a validation error, kept apart from a well-formed id that finds no row.
  EXPECT_EQ(TypeParam::one(*this->client, "nope").error().kind(), ErrorKind::Validation);
}

TYPED_TEST(CloudLabels, RepliesAndRefusalsAreTheLabelsOwn) {
  const std::string t = this->table();
  const std::string w = this->word();
  // Two rows for a lookup by id: the client takes the first and does not compare its id with the
  // one asked for. One row has a null user_id and the other has none, and both are accepted.
  this->answer_next("GET", t, 200,
                    R"([{"id":"first","name":"a","created_at":"c","updated_at":"u","user_id":null},)"
                    R"({"id":"second","name":"b","created_at":"c","updated_at":"u"}])");
  const std::string id = upper_case(security::generate_uuid_v7());
  EXPECT_EQ(TypeParam::one(*this->client, id).value().id, "first");
  // A success status with no row in it still counts as a failed add, since there is no record to
  // return.
  this->answer_next("POST", t, 201, "[]");
  EXPECT_EQ(TypeParam::add(*this->client, "x").error().display(), "supabase: no " + w + " returned");

  // Starts after the two replies above, so lines() is compared with the five refusals below and
  // nothing earlier.
  test::LogCapture log;
  this->answer_next("GET", t, 500);
  EXPECT_EQ(TypeParam::one(*this->client, id).error().display(), "supabase: Failed to fetch " + w);
  // The refusal is reported from the PATCH itself, in the words for updating and not those for
  // fetching, so the re-read plays no part.
  this->answer_next("PATCH", t, 409);
  EXPECT_EQ(TypeParam::update(*this->client, id, "x", std::nullopt).error().display(),
            "supabase: Failed to update " + w);
  // The fault waits on the label's own table. The DELETE on the link table comes first and passes
  // it by, so it is the second DELETE that is refused.
  this->answer_next("DELETE", t, 403);
  EXPECT_EQ(TypeParam::remove(*this->client, id).error().display(), "supabase: Failed to remove " + w);
  this->answer_next("POST", t, 409);
  EXPECT_EQ(TypeParam::add(*this->client, "x").error().display(), "supabase: Failed to add " + w);
  this->answer_next("GET", t, 500);
  EXPECT_EQ(TypeParam::all(*this->client).error().display(), "supabase: Failed to fetch " + w + "s");
  const std::string c = this->column();
  // The status stands in the log and not in the returned error. Ids are logged as the caller gave
  // them, here in upper case, and the add and the list of labels have no id to name. Lines must
  // stay in the order of the calls above.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "error Failed to fetch " + w + " error_type=fetch_" + w +
                                 "_failed status_code=500 Internal Server Error " + c + "=" + id,
                             "error Failed to update " + w + " in Supabase error_type=update_" + w +
                                 "_failed status_code=409 Conflict " + c + "=" + id,
                             "error Failed to remove " + w + " error_type=remove_" + w +
                                 "_failed status_code=403 Forbidden " + c + "=" + id,
                             "error Failed to add " + w + " error_type=add_" + w + "_failed status_code=409 Conflict",
                             "error Failed to fetch " + w + "s error_type=fetch_" + w +
                                 "s_failed status_code=500 Internal Server Error",
                         }));
}

// Deleting the links is best effort: its refusal neither stops the removal nor shows in the
// result. The price is a link row whose label no longer exists, a case the grouping test below
// covers.
TYPED_TEST(CloudLabels, RemovalGoesOnWhenItsLinksAreRefused) {
  const auto l = this->label("doomed");
  const Note n = this->note("n");
  this->linked(n, l);
  this->answer_next("DELETE", this->links(), 500);
  ASSERT_TRUE(TypeParam::remove(*this->client, l.id));
  EXPECT_TRUE(this->emulator.rows(this->table()).empty());
  EXPECT_EQ(this->emulator.rows(this->links()).size(), 1u);  // the refused links stay
}

TYPED_TEST(CloudLabels, LinksAreLookedUpFromEitherEnd) {
  const auto work = this->label("work");
  const auto home = this->label("home");
  const Note plan = this->note("plan");
  const Note list = this->note("list");
  // Gets no link, so that it can serve as the empty case for the lookup and must stay out of the
  // groups.
  const Note bare = this->note("bare");
  this->linked(plan, work);
  this->linked(plan, home);
  // The ids go out as given.
  ASSERT_TRUE(TypeParam::link(*this->client, upper_case(list.id), work.id));
  // Parsed before comparing, so unlike the raw body check in the first test the order of the keys
  // does not matter here.
  EXPECT_EQ(this->last_body(),
            nlohmann::json::parse(R"({"note_id":")" + upper_case(list.id) + R"(",")" + this->column() + R"(":")" +
                                  work.id + R"(","user_id":")" + this->user_id() + R"("})"));
  // Drops the requests of the setup, so the first sent() below begins with the lookup.
  this->emulator.journal().clear();

  // The lookup is two requests: the links of the note, then the labels those links name. The note
  // id is upper case in the call and lower case in the filter.
  EXPECT_EQ(TypeParam::of_note(*this->client, upper_case(plan.id)).value().size(), 2u);
  auto lines = this->sent();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GET " + this->links() + "?note_id=eq." + plan.id);
  EXPECT_TRUE(lines[1].starts_with("GET " + this->table() + "?id=in.(")) << lines[1];
  EXPECT_EQ(this->in_list(lines[1]), (std::multiset<std::string>{work.id, home.id}));

  // No links: one request, nothing more.
  EXPECT_TRUE(TypeParam::of_note(*this->client, bare.id).value().empty());
  EXPECT_EQ(this->sent(), std::vector<std::string>{"GET " + this->links() + "?note_id=eq." + bare.id});

  auto notes = TypeParam::notes_of(*this->client, upper_case(work.id));
  ASSERT_TRUE(notes) << notes.error().display();
  EXPECT_EQ(notes->size(), 2u);
  lines = this->sent();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GET " + this->links() + "?" + this->column() + "=eq." + work.id);
  // Soft-deleted notes are filtered out by the server through the last part of the query, and the
  // columns are named one by one instead of with a star.
  EXPECT_TRUE(lines[1].ends_with(")&select=" + std::string(note_select_list) + "&deleted_at=is.null")) << lines[1];
  EXPECT_EQ(this->in_list(lines[1]), (std::multiset<std::string>{plan.id, list.id}));

  auto grouped = TypeParam::grouped(*this->client);
  ASSERT_TRUE(grouped) << grouped.error().display();
  // Two groups from three notes, because the note without links gets no key.
  EXPECT_EQ(grouped->size(), 2u);
  EXPECT_EQ(grouped->at(plan.id).size(), 2u);
  EXPECT_EQ(grouped->at(list.id), std::vector<typename TypeParam::Record>{work});
  lines = this->sent();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GET " + this->links() + "?select=*");
  // Three links carry two distinct labels, work being on both notes, so the second request must
  // list two ids and not three.
  EXPECT_EQ(this->in_list(lines[1]), (std::multiset<std::string>{work.id, home.id}));  // each id once

  // A removed note leaves its links behind, never itself.
  ASSERT_TRUE(this->client->soft_delete_note(list.id));
  // With list deleted, plan is the one note left under work, so the first note of the root
  // directory has to be that same note.
  EXPECT_EQ(TypeParam::notes_of(*this->client, work.id).value(),
            (std::vector<Note>{this->client->fetch_notes({.directory_id = this->root()}).value().at(0)}));

  ASSERT_TRUE(TypeParam::unlink(*this->client, upper_case(plan.id), upper_case(home.id)));
  // Looks at the last line alone, since the soft delete and the reads above are in the same batch.
  // Unlike linking, unlinking puts both ids in lower case.
  EXPECT_EQ(this->sent().back(),
            "DELETE " + this->links() + "?note_id=eq." + plan.id + "&" + this->column() + "=eq." + home.id);
  EXPECT_EQ(TypeParam::of_note(*this->client, plan.id).value(), std::vector<typename TypeParam::Record>{work});
  ASSERT_TRUE(TypeParam::unlink(*this->client, plan.id, home.id));  // gone already: still a success
  // The label id is checked for its form even though the note id before it is valid.
  EXPECT_EQ(TypeParam::unlink(*this->client, plan.id, "x").error().kind(), ErrorKind::Validation);
  // Plan still has its link to work, so its group must survive the loss of the other one.
  EXPECT_TRUE(TypeParam::grouped(*this->client).value().contains(plan.id));
}

TYPED_TEST(CloudLabels, GroupsFollowTheLinksAsTheServerListsThem) {
  const auto a = this->label("a");
  const auto b = this->label("b");
  // No note rows exist for these ids. Grouping works from the link rows and the labels alone and
  // does not ask whether a note exists.
  const std::string n1 = security::generate_uuid_v7();
  const std::string n2 = security::generate_uuid_v7();
  const std::string lost = security::generate_uuid_v7();
  const std::string c = this->column();
  // Creating the two labels has filled the journal; once it is cleared, position 0 is the link
  // request and position 1 the label request.
  this->emulator.journal().clear();
  // The same label twice for one note, and a link whose label is gone.
  this->answer_next("GET", this->links(), 200,
                    "[" + nlohmann::json{{"note_id", n1}, {c, b.id}}.dump() + "," +
                        nlohmann::json{{"note_id", n1}, {c, a.id}}.dump() + "," +
                        nlohmann::json{{"note_id", n1}, {c, b.id}}.dump() + "," +
                        nlohmann::json{{"note_id", n2}, {c, lost}}.dump() + "]");
  auto grouped = TypeParam::grouped(*this->client);
  ASSERT_TRUE(grouped) << grouped.error().display();
  // The group keeps the order and the repeats of the links: b, a, b. The second note's only label
  // is gone, so the note is missing from the map instead of having an empty list.
  EXPECT_EQ(*grouped, (std::map<std::string, std::vector<typename TypeParam::Record>>{{n1, {b, a, b}}}));
  const auto lines = this->sent();
  // Four links name three distinct ids, and each is asked for once. The id of the lost label is
  // sent too, since only the reply shows that it has no row.
  EXPECT_EQ(this->in_list(lines.at(1)), (std::multiset<std::string>{a.id, b.id, lost}));

  // The one-note lookup sends a repeated id as often as it comes.
  this->answer_next("GET", this->links(), 200,
                    "[" + nlohmann::json{{c, upper_case(a.id)}}.dump() + "," + nlohmann::json{{c, a.id}}.dump() + "]");
  // The id goes out twice, but the server answers with one row, so the result holds the label
  // once. Grouping differs, as it builds its lists from the links.
  EXPECT_EQ(TypeParam::of_note(*this->client, n1).value(), std::vector<typename TypeParam::Record>{a});
  EXPECT_EQ(this->in_list(this->sent().at(1)), (std::multiset<std::string>{a.id, a.id}));
}

TYPED_TEST(CloudLabels, AStoredIdThatIsNoUuidFailsTheLookupAfterItsFirstRequest) {
  const std::string c = this->column();
  const std::string note = security::generate_uuid_v7();
  const std::string label = security::generate_uuid_v7();
  // The lookup is kept as a function so that it runs inside the loop, after its faulty reply has
  // been set up.
  const struct {
    std::string name;
    std::string links;
    std::function<Error()> lookup;
  } cases[] = {
      {"of a note", "[" + nlohmann::json{{c, "bad"}}.dump() + "]",
       [&] { return TypeParam::of_note(*this->client, note).error(); }},
      {"of a label", R"([{"note_id":"bad"}])", [&] { return TypeParam::notes_of(*this->client, label).error(); }},
      {"grouped", "[" + nlohmann::json{{"note_id", note}, {c, "bad"}}.dump() + "]",
       [&] { return TypeParam::grouped(*this->client).error(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    this->answer_next("GET", this->links(), 200, k.links);
    const Error error = k.lookup();
    EXPECT_EQ(error.kind(), ErrorKind::Validation);
    // The message quotes the offending stored value, which tells it apart from a complaint about
    // the caller's own id.
    EXPECT_NE(error.display().find("got 'bad'"), std::string::npos) << error.display();
    // The ids from the links are checked before the second request is built, so a bad one never
    // gets into a filter.
    EXPECT_EQ(this->sent().size(), 1u);
  }
}

// Lets lookups with different result types share one Result<void> variable in the table test
// below; an error is moved across and a value is dropped.
template <class T>
Result<void> without_value(Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

// What each side says when a lookup or a change is refused: the tag side
// logs most refusals, the workspace side answers most with the status.
struct RefusalCase {
  // The part before a comma selects the call, and what follows says which request is refused: "of
  // note, labels" runs the "of note" lookup.
  std::string_view name;
  std::string_view method;
  bool second;  // the refusal hits the second request of a lookup
  // Without the "supabase: " prefix, which the test adds.
  std::string_view tag_error;
  // Without the leading level and the trailing status and note id, which the test adds as well.
  std::string_view tag_log;  // empty: no log line
  std::string_view workspace_error;
  std::string_view workspace_log;
};

TYPED_TEST(CloudLabels, EachRefusalIsReportedInItsOwnWords) {
  const auto l = this->label("l");
  const Note n = this->note("n");
  // The link is needed by the cases that refuse a second request: a note or label without links is
  // answered after the first, and the fault would never be reached.
  this->linked(n, l);
  // In upper case, so that the log line shows whether the note id is repeated as given.
  const std::string upper = upper_case(n.id);
  const RefusalCase cases[] = {
      {"of note", "GET", false, "Failed to fetch note tags",
       "Failed to fetch note tags error_type=fetch_note_tags_failed", "fetch note workspaces failed: 409 Conflict", ""},
      {"of note, labels", "GET", true, "Failed to batch-fetch tags",
       "Failed to batch-fetch tags for note error_type=batch_fetch_tags_failed", "Failed to batch-fetch workspaces",
       "Failed to batch-fetch workspaces for note error_type=batch_fetch_workspaces_failed"},
      {"grouped", "GET", false, "Failed to fetch all note tags",
       "Failed to fetch all note tags error_type=fetch_all_note_tags_failed", "Failed to fetch all note workspaces",
       "Failed to fetch all note workspaces error_type=fetch_all_note_workspaces_failed"},
      {"grouped, labels", "GET", true, "Failed to batch-fetch tags",
       "Failed to batch-fetch tags error_type=batch_fetch_tags_failed", "Failed to batch-fetch workspaces",
       "Failed to batch-fetch workspaces error_type=batch_fetch_workspaces_failed"},
      {"notes of", "GET", false, "fetch notes by tag failed: 409 Conflict", "",
       "fetch notes by workspace failed: 409 Conflict", ""},
      {"notes of, notes", "GET", true, "batch fetch notes by tag failed: 409 Conflict", "",
       "batch fetch notes by workspace failed: 409 Conflict", ""},
      {"link", "POST", false, "Failed to add note tag", "Failed to add note tag error_type=add_note_tag_failed",
       "add note workspace failed: 409 Conflict", ""},
      {"unlink", "DELETE", false, "Failed to remove note tag",
       "Failed to remove note tag error_type=remove_note_tag_failed", "remove note workspace failed: 409 Conflict", ""},
  };
  const bool tags = std::is_same_v<TypeParam, Tags>;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no comma find gives npos, and substr then keeps the whole name.
    const std::string_view name = c.name.substr(0, c.name.find(','));
    // The fault is aimed by table: the first request of a lookup reads the links, the second reads
    // the notes for "notes of" and the labels otherwise. A fault on the second table lets the
    // first request through.
    const std::string target = !c.second ? this->links() : name == "notes of" ? "notes" : this->table();
    this->answer_next(std::string(c.method), target, 409);
    test::LogCapture log;
    // Starts out as a success, so a case whose name matches no branch fails the ASSERT below
    // instead of passing unnoticed.
    Result<void> outcome;
    if (name == "of note") outcome = without_value(TypeParam::of_note(*this->client, upper));
    if (name == "grouped") outcome = without_value(TypeParam::grouped(*this->client));
    if (name == "notes of") outcome = without_value(TypeParam::notes_of(*this->client, l.id));
    if (name == "link") outcome = TypeParam::link(*this->client, upper, l.id);
    if (name == "unlink") outcome = TypeParam::unlink(*this->client, upper, l.id);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), "supabase: " + std::string(tags ? c.tag_error : c.workspace_error));
    const std::string_view line = tags ? c.tag_log : c.workspace_log;
    // The note id is logged when the call was given a note and its first request was refused. "of
    // note, labels" fails on the second request, and its line goes without the id.
    const bool names_note = !c.second && (name == "of note" || name == "link" || name == "unlink");
    // An empty expected line means that nothing may be logged, so silence is checked as strictly
    // as the wording.
    EXPECT_EQ(log.lines(), line.empty()
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"error " + std::string(line) + " status_code=409 Conflict" +
                                                          (names_note ? " note_id=" + upper : "")});
    // Keeps a fault that its case did not use from hitting the next one.
    this->emulator.journal().clear_faults();
  }
}

}  // namespace
}  // namespace mw::supabase
