/*
 * Exercises the workspace service against the cloud emulator, checking results, stored rows and
 * the exact requests. Rows are seeded straight into the emulator's tables, a call goes through the
 * service, and the journal shows what was sent while the sleeper shows whether a retry waited. The
 * tests separate the operations that are tried again after a server failure from those that must
 * be sent once, and an empty answer from a failed one. Reads that combine two tables, or personal
 * and shared workspaces, are also checked for order and for which failure is reported.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/workspaces/workspace_service.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services::test_support {
namespace {

using test::cloud::Fault;
using Kind = models::MarblewickErrorKind;

constexpr const char* workspaces_path = "/rest/v1/workspaces";
constexpr const char* links_path = "/rest/v1/note_workspaces";
constexpr const char* shared_path = "/rest/v1/shared_workspaces";
// The query of a full list. The personal and the shared tables are both read with it, so the
// server does the sorting of each list.
constexpr const char* by_name = "select=*&order=name.asc.nullslast";

// An id of its own for each number; no notes row is needed behind it.
std::string some_id(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

// The optional values are positional, in the order description, color, icon: giving only an icon
// takes two nullopt before it.
models::Workspace workspace(std::string id, std::string name, std::optional<std::string> description = std::nullopt,
                            std::optional<std::string> color = std::nullopt,
                            std::optional<std::string> icon = std::nullopt) {
  return models::Workspace{std::move(id), std::move(name), std::move(description), std::move(color), std::move(icon)};
}

// Builds the service over the signed-in manager of the base fixture and adds helpers that seed
// tables directly, so seeding does not depend on the operations under test.
class WorkspaceServiceTest : public SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    service_.emplace(*manager_);
    // Cleared last, so that the requests a test counts begin with its own.
    emulator_.journal().clear();
  }

  WorkspaceService& service() { return *service_; }

  std::string seed_workspace(const std::string& name, nlohmann::json more = nlohmann::json::object()) {
    more["name"] = name;
    // The signed-in user owns the row unless the test names another owner, which is how a row of
    // somebody else is made.
    if (!more.contains("user_id")) more["user_id"] = user_id_;
    emulator_.seed("workspaces", nlohmann::json::array({more}));
    // The emulator assigns the id, and the newest row is the last one. The id has to be read
    // before anything else is seeded into the table.
    return emulator_.rows("workspaces").back()["id"].get<std::string>();
  }
  // Neither id has to belong to an existing row, so a test can link to a workspace that is
  // missing.
  void seed_link(const std::string& note, const std::string& workspace) {
    emulator_.seed("note_workspaces",
                   nlohmann::json::array({{{"note_id", note}, {"workspace_id", workspace}, {"user_id", user_id_}}}));
  }
  // A team the user belongs to; its id.
  std::string seed_team() {
    emulator_.seed("teams", nlohmann::json::array({{{"name", "crew"}, {"owner_id", user_id_}}}));
    const std::string team = emulator_.rows("teams").back()["id"].get<std::string>();
    emulator_.seed("team_members",
                   nlohmann::json::array({{{"team_id", team}, {"user_id", user_id_}, {"role", "owner"}}}));
    return team;
  }
  std::string seed_shared(const std::string& team, const std::string& name) {
    emulator_.seed("shared_workspaces", nlohmann::json::array({{{"team_id", team}, {"name", name}}}));
    return emulator_.rows("shared_workspaces").back()["id"].get<std::string>();
  }
  // Keeps the table's order, so comparisons with a list also check the order in which links were
  // written.
  std::vector<std::string> links_of(const std::string& note) {
    std::vector<std::string> ids;
    for (const auto& row : emulator_.rows("note_workspaces")) {
      if (row["note_id"] == note) ids.push_back(row["workspace_id"].get<std::string>());
    }
    return ids;
  }

  std::optional<WorkspaceService> service_;
};

// ---- reads ----------------------------------------------------------------

TEST_F(WorkspaceServiceTest, WithoutWorkspacesEveryListIsEmptyAfterTheFewestRequests) {
  // One id serves as a note and, in the last call, as a workspace. With empty tables it matches
  // nothing in either role.
  const std::string note = some_id(1);
  auto all = wait(service().fetch_workspaces());
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_TRUE(all->empty());
  auto once = wait(service().fetch_workspaces_without_retry());
  ASSERT_TRUE(once) << failure_text(once);
  EXPECT_TRUE(once->empty());
  auto items = wait(service().fetch_workspace_items());
  ASSERT_TRUE(items) << failure_text(items);
  EXPECT_TRUE(items->empty());
  auto for_note = wait(service().fetch_workspaces_for_note(note));
  ASSERT_TRUE(for_note) << failure_text(for_note);
  EXPECT_TRUE(for_note->empty());
  auto links = wait(service().fetch_all_note_workspaces());
  ASSERT_TRUE(links) << failure_text(links);
  EXPECT_TRUE(links->empty());
  auto notes = wait(service().fetch_note_ids(note));
  ASSERT_TRUE(notes) << failure_text(notes);
  EXPECT_TRUE(notes->empty());

  const auto requests = sent();
  // Six calls make seven requests because only the merged list needs two. The two reads that start
  // from links stop after an empty link list instead of asking for workspaces.
  ASSERT_EQ(requests.size(), 7U);
  EXPECT_EQ(requests[0], (Sent{"GET", workspaces_path, by_name, ""}));
  EXPECT_EQ(requests[1], (Sent{"GET", workspaces_path, by_name, ""}));
  // The two halves of the merged list, in either order.
  EXPECT_EQ(sent_to("GET", shared_path), 1U);
  EXPECT_EQ(std::vector<Sent>(requests.begin() + 4, requests.end()),
            (std::vector<Sent>{
                {"GET", links_path, "select=workspace_id&note_id=eq." + note, ""},
                {"GET", links_path, "select=*", ""},
                {"GET", links_path, "select=note_id&workspace_id=eq." + note, ""},
            }));
}

TEST_F(WorkspaceServiceTest, WorkspacesComeByNameWithTheirOptionalFields) {
  // Seeded against the alphabet, so a list in table order would fail.
  const std::string work = seed_workspace("work", {{"color", "#ff0000"}, {"description", "paid"}});
  const std::string home = seed_workspace("home", {{"icon", "house"}});

  auto all = wait(service().fetch_workspaces());
  ASSERT_TRUE(all) << failure_text(all);
  const std::vector<models::Workspace> expected = {workspace(home, "home", std::nullopt, std::nullopt, "house"),
                                                   workspace(work, "work", "paid", "#ff0000")};
  EXPECT_EQ(*all, expected);
  auto once = wait(service().fetch_workspaces_without_retry());
  ASSERT_TRUE(once) << failure_text(once);
  EXPECT_EQ(*once, expected);
  // The single read must give the same fields as the list, hence the comparison with the list's
  // first entry.
  auto one = wait(service().fetch_workspace(home));
  ASSERT_TRUE(one) << failure_text(one);
  EXPECT_EQ(*one, expected[0]);
}

TEST_F(WorkspaceServiceTest, AMissingWorkspaceIsNotFoundAfterOneRequest) {
  const std::string absent = some_id(7);
  const auto error = error_of(wait(service().fetch_workspace(absent)));
  EXPECT_EQ(error.kind, Kind::notFound);
  EXPECT_EQ(error.payload, "Workspace with ID '" + absent + "' not found");
  // An empty answer is final. It becomes notFound without a second try.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", workspaces_path, "select=*&id=eq." + absent, ""}}));
}

TEST_F(WorkspaceServiceTest, ARowWithoutItsNameFailsTheWholeList) {
  seed_workspace("work");
  // The answer holds one complete row and one without a name. Dropping the bad row would make a
  // workspace silently vanish from the list, so the whole read has to fail.
  emulator_.add_fault(Fault{.method = "GET",
                            .path = workspaces_path,
                            .nth = 1,
                            .status = 200,
                            .body = R"([{"id":")" + some_id(1) + R"(","name":"a"},{"id":")" + some_id(2) + R"("}])"});
  EXPECT_FALSE(wait(service().fetch_workspaces()));
}

TEST_F(WorkspaceServiceTest, FindingByNameTakesTheNameLiterallyIgnoringCaseAndSkipsDeletedOnes) {
  // The near misses come first, so the server's first match is the wrong
  // one wherever the name's characters could act as wildcards.
  const std::string anything = seed_workspace("anything");
  // In an SQL pattern a percent sign matches any text and an underscore any one character.
  // Unescaped, the query "%" would find "anything" first, and "a_b" would find "axb", which is
  // seeded before it.
  const std::string percent = seed_workspace("%");
  const std::string axb = seed_workspace("axb");
  const std::string underscore = seed_workspace("a_b");
  const std::string star = seed_workspace("a*b");
  const std::string slash = seed_workspace("a\\b");
  // The deleted row precedes the live one of the same name, so a search that forgets the deletion
  // filter returns the wrong id.
  seed_workspace("Work", {{"deleted_at", "2025-01-01T00:00:00.000Z"}});
  const std::string work = seed_workspace("Work");
  seed_workspace("Gone", {{"deleted_at", "2025-01-01T00:00:00.000Z"}});
  struct Case {
    std::string query;
    std::optional<std::string> found;
  };
  // The queries without a result matter as much as the hits: "_" and "a%" would match something as
  // patterns, "wor" is only part of a name, and "gone" exists only as a deleted row.
  const std::vector<Case> cases = {
      {"%", percent},      {"a_b", underscore},   {"A_B", underscore},    {"a*b", star},          {"a\\b", slash},
      {"axb", axb},        {"work", work},        {"WORK", work},         {"_", std::nullopt},    {"a%", std::nullopt},
      {"*", std::nullopt}, {"wor", std::nullopt}, {"gone", std::nullopt}, {"anything", anything},
  };
  for (const auto& c : cases) {
    auto named = wait(service().fetch_workspace_named(c.query));
    ASSERT_TRUE(named) << c.query << ": " << failure_text(named);
    // A name that is not found is a success holding nothing, unlike the read by id, which reports
    // notFound. The outer result therefore has to be checked before the inner optional.
    EXPECT_EQ(named.value() ? std::optional(named.value()->id) : std::nullopt, c.found) << c.query;
  }
}

TEST_F(WorkspaceServiceTest, FindingByNameSendsTheEscapedNameOnce) {
  // Only the requests matter here. Nothing is seeded, so each search comes back empty.
  for (const std::string name : {"Work", "%", "a_b", "a\\b"}) (void)wait(service().fetch_workspace_named(name));
  // The literals double each backslash: on the wire the percent sign is sent as \%, and the single
  // backslash in the last name as two.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", workspaces_path, "select=*&name=ilike.Work&deleted_at=is.null&limit=1", ""},
                        {"GET", workspaces_path, "select=*&name=ilike.\\%&deleted_at=is.null&limit=1", ""},
                        {"GET", workspaces_path, "select=*&name=ilike.a\\_b&deleted_at=is.null&limit=1", ""},
                        {"GET", workspaces_path, "select=*&name=ilike.a\\\\b&deleted_at=is.null&limit=1", ""},
                    }));
  emulator_.journal().clear();
  emulator_.add_fault(Fault{.method = "GET", .path = workspaces_path, .nth = 1, .status = 503});
  // The failure is of the kind that other reads try again, but this lookup reports it after one
  // request and no wait.
  EXPECT_EQ(error_of(wait(service().fetch_workspace_named("work"))).kind, Kind::network);
  EXPECT_EQ(sent().size(), 1U);
  EXPECT_TRUE(sleeper_.waits().empty());
}

// ---- writes ---------------------------------------------------------------

TEST_F(WorkspaceServiceTest, CreatingSendsOnlyTheFieldsGiven) {
  // The fields not given must be missing from the body altogether, not sent as null.
  auto plain = wait(service().create_workspace("work", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(plain) << failure_text(plain);
  // An empty description counts as given and is sent as an empty string, and the spaces around the
  // name are kept. The service does not tidy its input.
  auto styled = wait(service().create_workspace(" home ", "", "#00ff00", "house"));
  ASSERT_TRUE(styled) << failure_text(styled);

  const auto rows = emulator_.rows("workspaces");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(*plain, workspace(rows[0]["id"].get<std::string>(), "work"));
  EXPECT_EQ(*styled, workspace(rows[1]["id"].get<std::string>(), " home ", "", "#00ff00", "house"));
  // The bodies name no owner, so the user id is not something the caller or the service supplies.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"POST", workspaces_path, "select=*", R"({"name":"work"})"},
                        {"POST", workspaces_path, "select=*",
                         R"({"name":" home ","description":"","color":"#00ff00","icon":"house"})"},
                    }));
}

TEST_F(WorkspaceServiceTest, ARefusedInsertIsACreateError) {
  emulator_.add_fault(Fault{.method = "POST",
                            .path = workspaces_path,
                            .nth = 1,
                            .status = 409,
                            .body = R"({"code":"23505","message":"duplicate key value violates unique constraint"})"});
  const auto duplicate = error_of(wait(service().create_workspace("work", std::nullopt, std::nullopt, std::nullopt)));
  // The server's code for a broken unique constraint becomes a fixed text, with a prefix saying
  // which operation failed. The server's own message does not reach the caller.
  EXPECT_EQ(duplicate.kind, Kind::database);
  EXPECT_EQ(duplicate.payload, "Cannot create workspace: duplicate entry");
  EXPECT_TRUE(emulator_.rows("workspaces").empty());
}

// The insert has no id of its own: sent again after a lost answer, it
// could make a second workspace.
TEST_F(WorkspaceServiceTest, ALostInsertIsNotSentAgain) {
  // The row is stored and then the answer is cut off, the case in which the client cannot tell
  // success from failure.
  emulator_.add_fault(
      Fault{.method = "POST", .path = workspaces_path, .nth = 1, .kind = Fault::Kind::cut_after_commit});
  const auto lost = error_of(wait(service().create_workspace("work", std::nullopt, std::nullopt, std::nullopt)));
  EXPECT_EQ(lost.kind, Kind::network);
  EXPECT_EQ(sent().size(), 1U);
  // The caller sees a network error although the workspace exists, so such an error does not prove
  // that nothing was created.
  EXPECT_EQ(emulator_.rows("workspaces").size(), 1U) << "the lost insert landed once";
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(WorkspaceServiceTest, AnUpdateWritesTheNameAndOnlyTheFieldsGiven) {
  const std::string id = seed_workspace("work", {{"description", "kept"}, {"color", "#111111"}, {"icon", "box"}});
  // Absent values mean "leave as it is", so the three other columns must survive the rename.
  ASSERT_TRUE(wait(service().update_workspace(id, "renamed", std::nullopt, std::nullopt, std::nullopt)));
  auto row = emulator_.rows("workspaces").at(0);
  EXPECT_EQ(row["name"], "renamed");
  EXPECT_EQ(row["description"], "kept");
  EXPECT_EQ(row["color"], "#111111");
  EXPECT_EQ(row["icon"], "box");

  // An empty string is a value to write, which makes it the way to clear a description.
  ASSERT_TRUE(wait(service().update_workspace(id, "renamed", "", "#222222", "folder")));
  row = emulator_.rows("workspaces").at(0);
  EXPECT_EQ(row["description"], "");
  EXPECT_EQ(row["icon"], "folder");

  const auto requests = sent();
  ASSERT_EQ(requests.size(), 2U);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "PATCH");
    // Asking for the id of the changed rows is what lets the service notice an update that matched
    // none.
    EXPECT_EQ(request.query, "select=id&id=eq." + id);
  }
  const auto first = nlohmann::ordered_json::parse(requests[0].body);
  const auto second = nlohmann::ordered_json::parse(requests[1].body);
  // Parsed and not compared as text, since updated_at depends on when the call ran. The two keys
  // are the name and that time.
  EXPECT_EQ(first.size(), 2U);
  EXPECT_EQ(first["name"], "renamed");
  EXPECT_TRUE(first["updated_at"].get<std::string>().ends_with("Z"));
  // The name, the three optional fields and the time make five.
  EXPECT_EQ(second.size(), 5U);
}

// Nothing changed is a failure: an update or removal that found no row
// (gone, or not the user's to change) must not read as done.
TEST_F(WorkspaceServiceTest, AWriteThatChangesNoRowIsNotFound) {
  const std::string mine = seed_workspace("work");
  const std::string note = some_id(1);
  // A link that does exist, so that the removal below fails because of the workspace asked for and
  // not because the note has no links at all.
  seed_link(note, mine);
  emulator_.auth().add_user("bob@example.com", "another long password");
  auto bob = emulator_.auth().sign_in("bob@example.com", "another long password");
  ASSERT_TRUE(bob);
  // Owned by a second user. The signed-in user may not change it, and the server answers as if no
  // row matched.
  const std::string theirs = seed_workspace("theirs", {{"user_id", bob->user_id}});
  const std::string absent = some_id(9);
  // One text covers both causes, because an empty answer does not tell a missing row from one the
  // user may not change.
  const std::string workspace_message = "Not found: Workspace not found or you don't have permission";

  struct Case {
    std::string name;
    std::function<CloudResult<void>()> run;
    std::string message;
  };
  // The cases capture by reference and return the bare result, so the loop can check updates,
  // deletions and link removals in the same way.
  const std::vector<Case> cases = {
      {"update of a missing row",
       [&] { return wait(service().update_workspace(absent, "x", std::nullopt, std::nullopt, std::nullopt)); },
       workspace_message},
      {"update of another user's row",
       [&] { return wait(service().update_workspace(theirs, "x", std::nullopt, std::nullopt, std::nullopt)); },
       workspace_message},
      {"delete of a missing row", [&] { return wait(service().delete_workspace(absent)); }, workspace_message},
      {"delete of another user's row", [&] { return wait(service().delete_workspace(theirs)); }, workspace_message},
      {"removal of a missing link", [&] { return wait(service().remove_note(note, absent)); },
       "Not found: Note is not in this workspace or you don't have permission"},
  };
  for (const auto& c : cases) {
    const auto error = error_of(c.run());
    EXPECT_EQ(error.kind, Kind::notFound) << c.name;
    EXPECT_EQ(error.description(), c.message) << c.name;
  }
  // Both rows are still there, and the second, in seeding order, keeps its name: the refused
  // update had no effect.
  EXPECT_EQ(emulator_.rows("workspaces").size(), 2U);
  EXPECT_EQ(emulator_.rows("workspaces").at(1)["name"], "theirs");
  EXPECT_TRUE(sleeper_.waits().empty()) << "a missing row is an answer, asked once";
}

TEST_F(WorkspaceServiceTest, DeletingRemovesOnlyTheRowAndSendsNothingForItsLinks) {
  const std::string id = seed_workspace("work");
  const std::string kept = seed_workspace("home");
  const std::string note = some_id(1);
  // Gives the deleted workspace a link, so there is something the service could be tempted to
  // clean up itself.
  seed_link(note, id);
  ASSERT_TRUE(wait(service().delete_workspace(id)));

  const auto rows = emulator_.rows("workspaces");
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows.front()["id"], kept);
  // A single request, naming only the workspace. The returned id shows that a row was really
  // removed.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"DELETE", workspaces_path, "select=id&id=eq." + id, ""}}));
  // Deleting is not idempotent for the caller: the second call matches no row and is an error,
  // whereas adding the same link twice succeeds.
  EXPECT_EQ(error_of(wait(service().delete_workspace(id))).kind, Kind::notFound) << "already gone";
}

// ---- a note's workspaces --------------------------------------------------

TEST_F(WorkspaceServiceTest, LinkingIsIdempotentAndUnlinkingTakesOnlyThatLink) {
  const std::string note = some_id(1);
  const std::string work = seed_workspace("work");
  const std::string home = seed_workspace("home");
  // Another note in the same workspace. A removal that filtered on the workspace alone would take
  // this link too.
  seed_link(some_id(2), work);

  ASSERT_TRUE(wait(service().add_note(note, work)));
  ASSERT_TRUE(wait(service().add_note(note, work))) << "written again, not refused";
  ASSERT_TRUE(wait(service().add_note(note, home)));
  // Three calls leave two links, because the repeated one did not add a row.
  EXPECT_EQ(links_of(note), (std::vector<std::string>{work, home}));
  const std::string body = R"({"note_id":")" + note + R"(","workspace_id":")" + work + R"("})";
  EXPECT_EQ(sent().at(0), (Sent{"POST", links_path, "", body}));

  auto notes = wait(service().fetch_note_ids(work));
  ASSERT_TRUE(notes) << failure_text(notes);
  EXPECT_EQ(*notes, (std::vector<std::string>{some_id(2), note}));

  emulator_.journal().clear();
  ASSERT_TRUE(wait(service().remove_note(note, work)));
  EXPECT_EQ(links_of(note), (std::vector<std::string>{home}));
  EXPECT_EQ(links_of(some_id(2)), (std::vector<std::string>{work}));
  // Both ids are in the filter: the note alone would also drop its link to home, the workspace
  // alone the other note's link.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"DELETE", links_path, "select=note_id&note_id=eq." + note + "&workspace_id=eq." + work, ""}}));
}

TEST_F(WorkspaceServiceTest, ANotesWorkspacesAreReadByTheirIdsAndAGoneOneYieldsNothing) {
  const std::string note = some_id(1);
  const std::string work = seed_workspace("work");
  const std::string home = seed_workspace("home");
  // Not linked to the note, so it must not turn up in the result.
  seed_workspace("other");
  const std::string gone = some_id(99);
  seed_link(note, home);
  seed_link(note, gone);
  seed_link(note, work);

  auto found = wait(service().fetch_workspaces_for_note(note));
  ASSERT_TRUE(found) << failure_text(found);
  // The links were made to home first and work second, yet work comes first: the result follows
  // the order of the workspaces answered, not that of the links.
  EXPECT_EQ(*found, (std::vector<models::Workspace>{workspace(work, "work"), workspace(home, "home")}));
  // All linked ids go into one request, in link order and with the missing one included. The
  // server returns no row for it, which is not treated as an error.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", links_path, "select=workspace_id&note_id=eq." + note, ""},
                        {"GET", workspaces_path, "select=*&id=in.(" + home + "," + gone + "," + work + ")", ""},
                    }));
}

TEST_F(WorkspaceServiceTest, EveryNotesWorkspacesComeInLinkOrderWithoutLinksToMissingWorkspaces) {
  const std::string work = seed_workspace("work", {{"color", "#ff0000"}});
  const std::string home = seed_workspace("home");
  seed_link(some_id(1), work);
  // The only link of the second note leads nowhere, so that note must disappear from the result,
  // while the first note merely loses one of its three.
  seed_link(some_id(2), some_id(98));
  seed_link(some_id(1), some_id(99));
  seed_link(some_id(3), home);
  seed_link(some_id(1), home);

  auto all = wait(service().fetch_all_note_workspaces());
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_EQ(*all, (std::vector<models::NoteWorkspaceAssociation>{
                      {some_id(1), {workspace(work, "work", std::nullopt, "#ff0000"), workspace(home, "home")}},
                      {some_id(3), {workspace(home, "home")}},
                  }))
      << "the note whose only link is to a missing workspace is absent";
  // Two requests serve any number of notes: all links and all workspaces are read once and joined
  // in memory.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", links_path, "select=*", ""}, {"GET", workspaces_path, by_name, ""}}));
}

// ---- shared workspaces and the merged list -------------------------------

TEST_F(WorkspaceServiceTest, SharedWorkspacesComeByNameWithTheirTeam) {
  const std::string team = seed_team();
  // One time has no fraction and the other has milliseconds. Both forms must be readable in the
  // same row.
  emulator_.seed("shared_workspaces", nlohmann::json::array({{{"team_id", team},
                                                              {"name", "plans"},
                                                              {"color", "#00ff00"},
                                                              {"created_by", user_id_},
                                                              {"created_at", "2025-01-02T03:04:05Z"},
                                                              {"updated_at", "2025-01-02T03:04:05.678Z"}}}));
  const std::string plans = emulator_.rows("shared_workspaces").back()["id"].get<std::string>();
  const std::string archive = seed_shared(team, "archive");

  auto shared = wait(service().fetch_shared_workspace_records());
  ASSERT_TRUE(shared) << failure_text(shared);
  ASSERT_EQ(shared->size(), 2U);
  // The second one seeded comes first, since the list is sorted by name. Its index in the result
  // is not its index in the table.
  EXPECT_EQ((*shared)[0].id, archive);
  const auto& first = (*shared)[1];
  EXPECT_EQ(first.id, plans);
  EXPECT_EQ(first.team_id, team);
  EXPECT_EQ(first.name, "plans");
  EXPECT_EQ(first.color, "#00ff00");
  EXPECT_EQ(first.created_by, user_id_);
  // Compared in formatted form, with both sides going through the same formatter.
  EXPECT_EQ(models::format_date(first.created_at), models::format_date(*models::read_date("2025-01-02T03:04:05Z")));
  EXPECT_EQ(first.updated_at, *models::read_date("2025-01-02T03:04:05.678Z"));
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", shared_path, by_name, ""}}));
}

TEST_F(WorkspaceServiceTest, TheMergedListSortsByNameIgnoringCaseAndKeepsPersonalFirstAmongEquals) {
  const std::string team = seed_team();
  // The shared rows are seeded first and the personal ones in falling order, so neither the
  // seeding order nor the order of the ids yields the expected list by accident.
  const std::string shared_alpha = seed_shared(team, "Alpha");
  const std::string shared_beta = seed_shared(team, "beta");
  const std::string gamma = seed_workspace("gamma");
  const std::string beta = seed_workspace("Beta");
  const std::string alpha = seed_workspace("alpha");

  auto items = wait(service().fetch_workspace_items());
  ASSERT_TRUE(items) << failure_text(items);
  // Holds only the fields the merge decides on. The defaulted comparison lets the whole list be
  // checked at once, order included.
  struct Seen {
    std::string id;
    std::string name;
    bool is_shared;
    std::optional<std::string> team_id;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& item : *items) seen.push_back(Seen{item.id, item.name, item.is_shared, item.team_id});
  // Ignoring case, "alpha" equals "Alpha" and "Beta" equals "beta", and in both pairs the personal
  // one leads. A comparison by bytes would put the capitalised names first.
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {alpha, "alpha", false, std::nullopt},
                      {shared_alpha, "Alpha", true, team},
                      {beta, "Beta", false, std::nullopt},
                      {shared_beta, "beta", true, team},
                      {gamma, "gamma", false, std::nullopt},
                  }));
}

TEST_F(WorkspaceServiceTest, TheMergedListFailsWithTheFirstFailureInJoinOrder) {
  const std::string team = seed_team();
  seed_shared(team, "plans");
  seed_workspace("work");
  // The personal half fails for good; the shared one would be tried again
  // after a server failure, but is stopped instead.
  emulator_.add_fault(Fault{.method = "GET",
                            .path = workspaces_path,
                            .nth = 1,
                            .status = 400,
                            .body = R"({"code":"42501","message":"personal refused"})"});
  emulator_.add_fault(Fault{.method = "GET", .path = shared_path, .nth = 1, .status = 503});
  const auto personal = error_of(wait(service().fetch_workspace_items()));
  // The personal half is joined first, so its error is the one returned although the shared half
  // failed as well.
  EXPECT_NE(personal.description().find("personal refused"), std::string::npos) << personal.description();
  // The shared request did go out, but no second one followed and nothing waited: once the
  // personal half has failed for good, the other half's retry would be wasted.
  EXPECT_EQ(sent_to("GET", shared_path), 1U);
  EXPECT_TRUE(sleeper_.waits().empty());

  emulator_.journal().clear();
  // The faults have to be dropped as well as the journal, so that in the second part the personal
  // half succeeds and the shared one alone decides the error.
  emulator_.journal().clear_faults();
  emulator_.add_fault(Fault{.method = "GET",
                            .path = shared_path,
                            .nth = 1,
                            .status = 400,
                            .body = R"({"code":"42501","message":"shared refused"})"});
  const auto shared = error_of(wait(service().fetch_workspace_items()));
  EXPECT_NE(shared.description().find("shared refused"), std::string::npos) << shared.description();
}

// ---- retries and the missing client ---------------------------------------

TEST_F(WorkspaceServiceTest, RetriedOperationsAreTriedAgainAfterAServerFailure) {
  const std::string note = some_id(1);
  const std::string work = seed_workspace("work");
  const std::string team = seed_team();
  seed_shared(team, "plans");
  seed_link(note, work);
  // The path in each entry is where the failure is placed. For the two reads that start from links
  // it is the second request, so a failure halfway must be retried too. The removal of the link
  // and then of the workspace come last, because earlier entries need both rows. Creating and
  // finding by name are left out: other tests hold them to a single request.
  expect_tried_again_after_server_failures({
      {"fetch_workspaces", "GET", workspaces_path, [&] { return wait(service().fetch_workspaces()).has_value(); }},
      {"fetch_workspace", "GET", workspaces_path, [&] { return wait(service().fetch_workspace(work)).has_value(); }},
      {"update_workspace", "PATCH", workspaces_path,
       [&] {
         // Keeps the name unchanged, so the update leaves the row as the later entries expect it.
         return wait(service().update_workspace(work, "work", std::nullopt, std::nullopt, std::nullopt)).has_value();
       }},
      {"fetch_note_ids", "GET", links_path, [&] { return wait(service().fetch_note_ids(work)).has_value(); }},
      {"fetch_workspaces_for_note", "GET", workspaces_path,
       [&] { return wait(service().fetch_workspaces_for_note(note)).has_value(); }},
      {"add_note", "POST", links_path, [&] { return wait(service().add_note(note, work)).has_value(); }},
      {"fetch_all_note_workspaces", "GET", workspaces_path,
       [&] { return wait(service().fetch_all_note_workspaces()).has_value(); }},
      {"fetch_shared_workspace_records", "GET", shared_path,
       [&] { return wait(service().fetch_shared_workspace_records()).has_value(); }},
      {"fetch_workspace_items", "GET", shared_path,
       [&] { return wait(service().fetch_workspace_items()).has_value(); }},
      {"remove_note", "DELETE", links_path, [&] { return wait(service().remove_note(note, work)).has_value(); }},
      {"delete_workspace", "DELETE", workspaces_path,
       [&] { return wait(service().delete_workspace(work)).has_value(); }},
  });
}

TEST_F(WorkspaceServiceTest, WithoutAClientEveryOperationIsNotInitializedAndSendsNothing) {
  // This manager is never given a client. It shares the fixture's clock, sleeper and worker, so a
  // retry that waited would show up in the same sleeper the test inspects.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  // Declared after its manager and thus destroyed before it, which keeps the manager alive for as
  // long as the service uses it.
  WorkspaceService offline(unconfigured);
  const std::string id = some_id(1);
  // Includes the operations that normally retry and those that do not, since a missing client must
  // end both kinds at once.
  const std::vector<std::function<models::MarblewickError()>> runs = {
      [&] { return error_of(wait(offline.fetch_workspaces())); },
      [&] { return error_of(wait(offline.fetch_workspace(id))); },
      [&] { return error_of(wait(offline.fetch_workspace_named("work"))); },
      [&] { return error_of(wait(offline.create_workspace("work", std::nullopt, std::nullopt, std::nullopt))); },
      [&] { return error_of(wait(offline.update_workspace(id, "work", std::nullopt, std::nullopt, std::nullopt))); },
      [&] { return error_of(wait(offline.delete_workspace(id))); },
      [&] { return error_of(wait(offline.fetch_note_ids(id))); },
      [&] { return error_of(wait(offline.fetch_workspaces_for_note(id))); },
      [&] { return error_of(wait(offline.add_note(id, id))); },
      [&] { return error_of(wait(offline.remove_note(id, id))); },
      [&] { return error_of(wait(offline.fetch_all_note_workspaces())); },
      [&] { return error_of(wait(offline.fetch_workspaces_without_retry())); },
      [&] { return error_of(wait(offline.fetch_shared_workspace_records())); },
      [&] { return error_of(wait(offline.fetch_workspace_items())); },
  };
  // The index is printed on failure because the entries carry no names.
  for (std::size_t n = 0; n < runs.size(); ++n) EXPECT_EQ(runs[n]().kind, Kind::notInitialized) << n;
  EXPECT_TRUE(sent().empty());
  // Waiting could not bring a client into being, so notInitialized must not be handled like a
  // passing network failure.
  EXPECT_TRUE(sleeper_.waits().empty());
}

}  // namespace
}  // namespace mw::services::test_support
