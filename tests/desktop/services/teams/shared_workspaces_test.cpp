/*
 * Drives a team service's shared workspace calls against an emulated backend and checks both the
 * results and the requests that went out. The helpers build the starting state from the top down:
 * a team first, then a workspace, a note, and the link between them. Each coroutine is run to its
 * end by QCoro::waitFor, so the next line can already read the emulator's rows and journal. The
 * ada_ service acts as the team's owner, while bob_ shows what an outsider gets back. Request
 * counts matter as much as values here, which is why some tests clear the journal after their
 * setup.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/teams/team_service.hpp"
#include "tests/desktop/services/teams/teams_fixture.hpp"

namespace mw::services {
namespace {

using models::MarblewickError;
using Kind = models::MarblewickErrorKind;
using test::cloud::Fault;
using test_support::TeamServiceTest;

// Well-formed as an id, but no test here creates a row with it, so a call that uses it finds
// nothing.
constexpr std::string_view unknown_id = "00000000-0000-4000-8000-000000000001";
// One message covers both a missing row and a forbidden one. The tests compare it in full, so
// rewording it in the service fails them.
constexpr std::string_view workspace_missing = "Shared workspace not found or you don't have permission";
constexpr std::string_view link_missing = "Note is not in this shared workspace or you don't have permission";

// The description, so that a mismatch reads as text.
template <class T>
std::string failure_of(const CloudResult<T>& result) {
  return test_support::team_error_of(result).description();
}
template <class T>
Kind kind_of(const CloudResult<T>& result) {
  // Used where the kind alone is the promise and the message may vary.
  return test_support::team_error_of(result).kind;
}
// Builds the expected side through the same description() as failure_of, so a test pins the kind
// and the message without repeating how the two are joined.
std::string text(Kind kind, std::string_view message) {
  return MarblewickError{kind, std::string(message)}.description();
}

class SharedWorkspacesTest : public TeamServiceTest {
 protected:
  // Returns a value, so it can only use EXPECT: the ASSERT macros need a void function. After a
  // failed creation the caller carries on with an empty workspace, and its later checks fail too.
  models::SharedWorkspace workspace(const models::Team& team, std::string name,
                                    std::optional<std::string> description = std::nullopt) {
    auto made = QCoro::waitFor(
        ada_->create_shared_workspace(team.id, std::move(name), std::move(description), std::nullopt, std::nullopt));
    EXPECT_TRUE(made) << (made ? "" : made.error().full_description);
    return made ? *made : models::SharedWorkspace{};
  }

  // A note of Ada's; `deleted` tombstones it.
  std::string note(std::string name, bool deleted = false) {
    // The row goes straight into the emulator's table, not through the service, so making a note
    // adds nothing to what the service has sent.
    nlohmann::json row{{"user_id", user_id_},
                       {"directory_id", "00000000-0000-4000-8000-0000000000d1"},
                       {"name", std::move(name)},
                       {"content", "text"}};
    if (deleted) row["deleted_at"] = "2025-01-01T00:00:00.000Z";
    emulator_.seed("notes", nlohmann::json::array({row}));
    // The row was seeded without an id, so it is read back from the table. This relies on the
    // newest row being the last one.
    return emulator_.rows("notes").back()["id"].get<std::string>();
  }

  // The ASSERT leaves only this helper, not the test that called it, so a test goes on after a
  // failed link.
  void link(const models::SharedWorkspace& workspace, const std::string& note_id) {
    auto linked = QCoro::waitFor(ada_->add_note_to_shared_workspace(workspace.id, note_id));
    ASSERT_TRUE(linked) << linked.error().full_description;
  }

  // Keeps the order of the list, which the listing test depends on.
  std::vector<std::string> names(const std::vector<models::SharedWorkspace>& workspaces) {
    std::vector<std::string> found;
    for (const auto& workspace : workspaces) found.push_back(workspace.name);
    return found;
  }
};

TEST_F(SharedWorkspacesTest, ANewWorkspaceIsSentTrimmedWithoutABlankDescription) {
  const auto team = ada_team();
  // Three treatments in one call: the name is trimmed, a description of blanks counts as none, and
  // the colour passes through with its spaces.
  auto made = QCoro::waitFor(ada_->create_shared_workspace(team.id, " \tPlans \n", std::string("   "),
                                                           std::string(" #ff0000 "), std::nullopt));
  ASSERT_TRUE(made) << made.error().full_description;
  EXPECT_EQ(made->name, "Plans");
  EXPECT_EQ(made->team_id, team.id);
  EXPECT_EQ(made->description, std::nullopt);
  EXPECT_EQ(made->color, " #ff0000 ");
  EXPECT_EQ(made->created_by, user_id_);
  // Comparing the whole body also proves that the description and icon keys are left out rather
  // than sent as null.
  EXPECT_EQ(bodies_of("POST", "/rest/v1/shared_workspaces").back(),
            nlohmann::json({{"team_id", team.id}, {"name", "Plans"}, {"color", " #ff0000 "}}));

  auto described = QCoro::waitFor(
      ada_->create_shared_workspace(team.id, "Notes", std::string("  kept  "), std::nullopt, std::string("star")));
  ASSERT_TRUE(described) << described.error().full_description;
  EXPECT_EQ(described->description, "kept");
  EXPECT_EQ(described->icon, "star");

  // A name of white space alone is empty once trimmed, so it is refused as a validation error.
  EXPECT_EQ(failure_of(QCoro::waitFor(
                ada_->create_shared_workspace(team.id, " \n ", std::nullopt, std::nullopt, std::nullopt))),
            text(Kind::validation, "Workspace name cannot be empty"));
  // Still the two creations that succeeded: the refused name never became a request.
  EXPECT_EQ(requests_to("POST", "/rest/v1/shared_workspaces").size(), 2U);
}

TEST_F(SharedWorkspacesTest, ARefusedCreationIsAWriteErrorAndAnUnknownIdAFetchError) {
  const auto team = ada_team();
  // Bob is no member of Ada's team: the row rules refuse his workspace.
  const auto refused = failure_of(
      QCoro::waitFor(bob_->create_shared_workspace(team.id, "Mine", std::nullopt, std::nullopt, std::nullopt)));
  // Only the middle of the message is matched, because the text after it may differ with the
  // backend's answer.
  EXPECT_TRUE(refused.find(": Cannot create shared workspace: ") != std::string::npos) << refused;
  EXPECT_TRUE(emulator_.rows("shared_workspaces").empty());
  EXPECT_EQ(failure_of(QCoro::waitFor(ada_->fetch_shared_workspace(std::string(unknown_id)))),
            text(Kind::notFound, "Shared Workspace with ID '" + std::string(unknown_id) + "' not found"));

  const auto made = workspace(team, "Plans");
  auto read = QCoro::waitFor(ada_->fetch_shared_workspace(made.id));
  ASSERT_TRUE(read) << read.error().full_description;
  // Reading by id must give the same model as creating did, field for field.
  EXPECT_EQ(*read, made);
}

TEST_F(SharedWorkspacesTest, ATeamsWorkspacesAreListedByName) {
  const auto team = ada_team();
  // A second team of the same owner, left empty, shows that the list is filtered by team and not
  // by who may see it.
  const auto other = ada_team("Other");
  // Created as b, a, c, so neither the order of insertion nor its reverse would pass for sorting
  // by name.
  workspace(team, "b");
  workspace(team, "a");
  workspace(team, "c");
  auto listed = QCoro::waitFor(ada_->fetch_shared_workspaces(team.id));
  ASSERT_TRUE(listed) << listed.error().full_description;
  EXPECT_EQ(names(*listed), (std::vector<std::string>{"a", "b", "c"}));
  auto none = QCoro::waitFor(ada_->fetch_shared_workspaces(other.id));
  ASSERT_TRUE(none) << none.error().full_description;
  EXPECT_TRUE(none->empty());
}

TEST_F(SharedWorkspacesTest, AnUpdateSendsOnlyWhatIsGivenAndAsksForTheIdBack) {
  const auto team = ada_team();
  const auto made = workspace(team, "Plans", "first");
  // The new name is trimmed to "Later". The blank description is dropped from the body, so it does
  // not clear the stored one.
  ASSERT_TRUE(QCoro::waitFor(
      ada_->update_shared_workspace(made.id, std::string(" Later "), std::string("  "), std::nullopt, std::nullopt)));
  // With nothing to change, a request still goes out and carries only updated_at.
  ASSERT_TRUE(
      QCoro::waitFor(ada_->update_shared_workspace(made.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt)));
  const auto sent = requests_to("PATCH", "/rest/v1/shared_workspaces");
  ASSERT_EQ(sent.size(), 2U);
  const auto renamed = nlohmann::json::parse(sent[0].body);
  EXPECT_EQ(renamed.size(), 2U);
  EXPECT_EQ(renamed["name"], "Later");
  EXPECT_TRUE(renamed.contains("updated_at"));
  const auto bare = nlohmann::json::parse(sent[1].body);
  EXPECT_EQ(bare.size(), 1U);
  EXPECT_TRUE(bare.contains("updated_at"));
  // Asking for the id back shows which rows were touched, so a change that reached no row can be
  // told from one that worked.
  for (const auto& request : sent) EXPECT_NE(request.raw_query.find("select=id"), std::string::npos);

  auto read = QCoro::waitFor(ada_->fetch_shared_workspace(made.id));
  ASSERT_TRUE(read) << read.error().full_description;
  EXPECT_EQ(read->name, "Later");
  // The first text survives, since a blank description means no change.
  EXPECT_EQ(read->description, "first");

  EXPECT_EQ(failure_of(QCoro::waitFor(
                ada_->update_shared_workspace(made.id, std::string(" "), std::nullopt, std::nullopt, std::nullopt))),
            text(Kind::validation, "Workspace name cannot be empty"));
  EXPECT_EQ(requests_to("PATCH", "/rest/v1/shared_workspaces").size(), 2U);
}

TEST_F(SharedWorkspacesTest, ChangesThatReachNoRowAreNotFound) {
  const auto team = ada_team();
  const auto made = workspace(team, "Plans");
  const std::string missing = text(Kind::notFound, workspace_missing);
  // Bob's update, an unknown id, Bob's delete and a repeated delete must all read the same, so the
  // answer does not reveal whether the workspace exists.
  EXPECT_EQ(failure_of(QCoro::waitFor(
                bob_->update_shared_workspace(made.id, std::string("Mine"), std::nullopt, std::nullopt, std::nullopt))),
            missing);
  EXPECT_EQ(failure_of(QCoro::waitFor(ada_->update_shared_workspace(std::string(unknown_id), std::nullopt, std::nullopt,
                                                                    std::nullopt, std::nullopt))),
            missing);
  EXPECT_EQ(failure_of(QCoro::waitFor(bob_->delete_shared_workspace(made.id))), missing);
  // This success also shows that Bob's attempt just before it left the row in place.
  ASSERT_TRUE(QCoro::waitFor(ada_->delete_shared_workspace(made.id)));
  EXPECT_EQ(failure_of(QCoro::waitFor(ada_->delete_shared_workspace(made.id))), missing);
  for (const auto& request : requests_to("DELETE", "/rest/v1/shared_workspaces")) {
    EXPECT_NE(request.raw_query.find("select=id"), std::string::npos);
  }
}

TEST_F(SharedWorkspacesTest, LinksAreAddedReadAndRemovedOnce) {
  const auto team = ada_team();
  const auto made = workspace(team, "Plans");
  const auto kept = note("kept");
  const auto gone = note("gone", true);
  // The kept note is linked first, because the body check below takes the first request and the id
  // check expects this order.
  link(made, kept);
  link(made, gone);
  EXPECT_EQ(bodies_of("POST", "/rest/v1/shared_workspace_notes").front(),
            nlohmann::json({{"workspace_id", made.id}, {"note_id", kept}}));
  // The same link again fails as the backend answers.
  EXPECT_FALSE(QCoro::waitFor(ada_->add_note_to_shared_workspace(made.id, kept)));

  auto ids = QCoro::waitFor(ada_->fetch_shared_workspace_note_ids(made.id));
  ASSERT_TRUE(ids) << ids.error().full_description;
  // The ids come from the links alone, so the tombstoned note is still among them.
  EXPECT_EQ(*ids, (std::vector<std::string>{kept, gone}));
  // The tombstoned note is linked, but not handed out.
  auto notes = QCoro::waitFor(ada_->fetch_shared_workspace_notes(made.id));
  ASSERT_TRUE(notes) << notes.error().full_description;
  ASSERT_EQ(notes->size(), 1U);
  EXPECT_EQ(notes->front().id, kept);

  const std::string missing = text(Kind::notFound, link_missing);
  // The note itself exists here; only its link is missing, and that is enough for the error.
  EXPECT_EQ(failure_of(QCoro::waitFor(ada_->remove_note_from_shared_workspace(made.id, note("never linked")))),
            missing);
  ASSERT_TRUE(QCoro::waitFor(ada_->remove_note_from_shared_workspace(made.id, kept)));
  // The first removal took the link away, so the same call now finds nothing to remove.
  EXPECT_EQ(failure_of(QCoro::waitFor(ada_->remove_note_from_shared_workspace(made.id, kept))), missing);
  for (const auto& request : requests_to("DELETE", "/rest/v1/shared_workspace_notes")) {
    // The query is decoded first, since the comma between the two columns may be sent
    // percent-encoded.
    const auto query = test::cloud::form_decode(request.raw_query);
    EXPECT_NE(query.find("select=workspace_id,note_id"), std::string::npos) << query;
  }
}

TEST_F(SharedWorkspacesTest, AWorkspaceWithoutLinksCostsOneRequest) {
  const auto team = ada_team();
  const auto made = workspace(team, "Empty");
  // Creating the team and the workspace already sent requests, so they are dropped before
  // counting.
  emulator_.journal().clear();
  auto notes = QCoro::waitFor(ada_->fetch_shared_workspace_notes(made.id));
  ASSERT_TRUE(notes) << notes.error().full_description;
  EXPECT_TRUE(notes->empty());
  // The single request reads the links. With no note ids to look up, the read of the notes is
  // skipped.
  EXPECT_EQ(sent().size(), 1U);
}

TEST_F(SharedWorkspacesTest, ANotesWorkspacesAreReadInOneRequestAfterItsLinks) {
  const auto team = ada_team();
  const auto first = workspace(team, "First");
  const auto second = workspace(team, "Second");
  // Must stay out of the result, which shows that the workspaces are chosen by link and not by
  // team.
  workspace(team, "Unlinked");
  const auto linked = note("linked");
  const auto alone = note("alone");
  link(first, linked);
  link(second, linked);

  emulator_.journal().clear();
  auto none = QCoro::waitFor(ada_->fetch_shared_workspaces_for_note(alone));
  ASSERT_TRUE(none) << none.error().full_description;
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(sent().size(), 1U);

  emulator_.journal().clear();
  auto holding = QCoro::waitFor(ada_->fetch_shared_workspaces_for_note(linked));
  ASSERT_TRUE(holding) << holding.error().full_description;
  auto found = names(*holding);
  // Sorted here because this test makes no promise about the order of the workspaces.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"First", "Second"}));
  const auto reads = sent();
  ASSERT_EQ(reads.size(), 2U);
  EXPECT_EQ(reads[0].path, "/rest/v1/shared_workspace_notes");
  EXPECT_EQ(reads[1].path, "/rest/v1/shared_workspaces");
  // Both ids must share one filter, so two workspaces cost one read and not two. Either order of
  // the ids is accepted.
  const bool in_link_order = reads[1].query.find("id=in.(" + first.id + "," + second.id + ")") != std::string::npos ||
                             reads[1].query.find("id=in.(" + second.id + "," + first.id + ")") != std::string::npos;
  EXPECT_TRUE(in_link_order) << reads[1].query;
}

TEST_F(SharedWorkspacesTest, ANotesWorkspacesAreReadAgainAfterAServerFailure) {
  const auto team = ada_team();
  const auto made = workspace(team, "Plans");
  const auto linked = note("linked");
  link(made, linked);
  // Only the first read of the workspaces fails. The read of the links before it succeeds, so the
  // failure falls in the middle of an attempt.
  emulator_.add_fault(Fault{.method = "GET", .path = "/rest/v1/shared_workspaces", .nth = 1, .status = 503});
  // Setup may have waited as well, so only waits recorded after this point are compared.
  const auto waits_before = sleeper_.waits().size();
  auto holding = QCoro::waitFor(ada_->fetch_shared_workspaces_for_note(linked));
  ASSERT_TRUE(holding) << holding.error().full_description;
  EXPECT_EQ(names(*holding), (std::vector<std::string>{"Plans"}));
  const auto waits = sleeper_.waits();
  // Exactly one wait of one second: the first attempt fails, the second succeeds, and no further
  // wait follows.
  EXPECT_EQ(
      std::vector<std::chrono::nanoseconds>(waits.begin() + static_cast<std::ptrdiff_t>(waits_before), waits.end()),
      (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1)}));
  // The whole attempt ran again: the links were read twice.
  EXPECT_EQ(requests_to("GET", "/rest/v1/shared_workspace_notes").size(), 2U);
}

TEST_F(SharedWorkspacesTest, WithoutAClientNothingIsSentAndNothingAwaited) {
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  CloudTeamService service(unconfigured, *ada_notes_);
  emulator_.journal().clear();
  const auto waits_before = sleeper_.waits().size();
  EXPECT_EQ(kind_of(QCoro::waitFor(service.fetch_shared_workspaces_for_note(std::string(unknown_id)))),
            Kind::notInitialized);
  // The name is blank too, yet the answer is notInitialized and not validation: the check for a
  // client comes first.
  EXPECT_EQ(
      kind_of(QCoro::waitFor(service.create_shared_workspace("t", " ", std::nullopt, std::nullopt, std::nullopt))),
      Kind::notInitialized);
  EXPECT_EQ(kind_of(QCoro::waitFor(service.fetch_shared_workspace_notes(std::string(unknown_id)))),
            Kind::notInitialized);
  // A missing client is not retried, so no new wait is recorded.
  EXPECT_EQ(sleeper_.waits().size(), waits_before);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mw::services
