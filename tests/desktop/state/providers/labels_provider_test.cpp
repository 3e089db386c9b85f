// Tags, workspaces and the note details sheet as the views ask for them:
// each change lands in the notebook and its published list first, and
// signed in it reaches the cloud emulator afterwards (or its retry queue
// when the cloud refuses); a note's label link is followed by the note's
// own push; a team's shared workspace goes to the team service alone; an
// unknown workspace is refused after one reload; the details sheet answers
// from the loaded tree where it can.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "tests/desktop/state/providers/recording_teams.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace labels_provider_test {

using state::AppState;

// Well formed, and the id of nothing here or in the cloud.
const std::string unknown_id = "01a2c70b-0000-7000-8000-000000000000";

// The application in state_ and the cloud in emulator_ come from the base. A typical test changes
// something through labels(), then reads it back at three places: core() for the notebook,
// notebook_index() for the published list and emulator_ for the cloud. The first two can be
// checked as soon as wait() returns. The cloud needs settle_until, because the push runs on after
// the view's call has been answered.
class LabelsProviderTest : public SyncHome {
 protected:
  // The cloud's row of a label, or null.
  cloud::Row cloud_row(std::string_view table, const std::string& id) {
    // A linear search by id. Null stands both for a row that has not arrived yet and for one that
    // has been deleted, so a test of a deletion has to see the row present first.
    for (auto& row : emulator_.rows(table)) {
      if (row["id"] == id) return row;
    }
    // Callers use this null as a condition to wait for: unequal to null after a creation, equal to
    // null after a deletion.
    return nullptr;
  }
  // Both ids must match in the same row. The label's column differs by table: "tag_id" in
  // note_tags, "workspace_id" in note_workspaces.
  bool cloud_link(std::string_view table, std::string_view label_column, const std::string& note_id,
                  const std::string& label_id) {
    for (auto& row : emulator_.rows(table)) {
      if (row["note_id"] == note_id && row[std::string(label_column)] == label_id) return true;
    }
    return false;
  }
  // Both halves are needed. A link push is followed by a push of its note, so the label orders
  // alone being finished does not mean that the traffic has stopped.
  bool labels_idle() const { return state_->label_orders().none_running() && pushes_idle(); }

  // Where the first request to `path` stands in the journal; none when
  // there was none.
  std::optional<std::size_t> first_request_to(const std::vector<Request>& requests, const std::string& path) {
    // The result is an index so that two of them can be compared for order, which has a meaning
    // only within one and the same vector. Tests therefore take a single copy of rest_requests()
    // and search that.
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].path == path) return i;
    }
    return std::nullopt;
  }
  // The first push of the note: a push starts by asking whether the cloud
  // holds the note deleted.
  std::optional<std::size_t> first_note_push(const std::vector<Request>& requests, const std::string& note_id) {
    // All four conditions are needed: other GETs may go to the notes table, and other notes may be
    // pushed in the same stretch of the journal. The id is looked for as "eq." and the id, the
    // form of an equality filter in the query.
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].method == "GET" && requests[i].path == "/rest/v1/notes" &&
          requests[i].query.find("deleted_at=not.is.null") != std::string::npos &&
          requests[i].query.find("eq." + note_id) != std::string::npos) {
        return i;
      }
    }
    return std::nullopt;
  }

  // Setup for tests that need a tag the cloud already holds. It returns once the row is there and
  // the pushes are idle, so a journal cleared afterwards does not pick up late requests of the
  // creation.
  models::Tag cloud_tag(const std::string& name) {
    auto created = wait(state_->labels().create_tag(name, std::nullopt));
    EXPECT_TRUE(created) << created.error().description();
    // The helper returns a value, and a fatal gtest assertion works only in a function returning
    // void. So the failure is recorded with EXPECT and an empty tag is handed back, and the
    // calling test runs on.
    if (!created) return {};
    EXPECT_TRUE(settle_until([&] { return cloud_row("tags", created->id) != nullptr && labels_idle(); }));
    return *created;
  }
  // The workspace counterpart of cloud_tag, with the same guarantee on return: row in the cloud,
  // pushes idle. A failed creation gives an empty workspace and a recorded failure.
  models::Workspace cloud_workspace(const std::string& name) {
    auto created = wait(state_->labels().create_workspace(name, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(created) << created.error().description();
    if (!created) return {};
    EXPECT_TRUE(settle_until([&] { return cloud_row("workspaces", created->id) != nullptr && labels_idle(); }));
    return *created;
  }

  // Asks the core and not labels(), so the answer is what the notebook itself holds, independent
  // of the provider under test.
  std::vector<models::Workspace> core_workspaces_of(const std::string& note_id) {
    auto listed = wait(state_->core().get_note_workspaces(note_id));
    EXPECT_TRUE(listed) << listed.error().description();
    // A failed read gives an empty list too. The EXPECT above has then already failed the test, so
    // a caller that expects no workspaces cannot pass because of a read error.
    return listed ? state::converted_rows(*listed) : std::vector<models::Workspace>{};
  }
  // The expected display rows of a note's local workspaces, in the core's order. Shared workspaces
  // are missing here by design, and a test that expects them appends them itself.
  std::vector<models::WorkspaceDisplayItem> local_rows_of(const std::string& note_id) {
    std::vector<models::WorkspaceDisplayItem> rows;
    for (const auto& workspace : core_workspaces_of(note_id))
      rows.push_back(models::WorkspaceDisplayItem::from(workspace));
    return rows;
  }

  // A team of the user that shares one workspace.
  models::SharedWorkspace share_workspace(const std::string& id, const std::string& name) {
    // The team is added once, however many workspaces are shared. The application learns of the
    // new one only at its next load of the workspace list: called before the start it is known
    // from the beginning, called after the start it is still unknown.
    if (teams_fake_.teams.empty()) teams_fake_.teams.push_back(models::Team{.id = "team-1", .name = "Writers"});
    const models::SharedWorkspace shared{.id = id, .team_id = "team-1", .name = name, .description = "the team's"};
    teams_fake_.shared_by_team["team-1"].push_back(shared);
    return shared;
  }

  // Has no effect until a test points teams_ at it, which must happen before the application is
  // started. Tests that leave teams_ alone run without a team service.
  RecordingTeams teams_fake_;
  // Debug level is needed because the lines about failed link pushes are logged as debug; at a
  // higher level the tests counting them would find none.
  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

// One tag goes through creation, update and deletion. After each step the notebook and the list
// are checked at once, and the cloud after a wait.
TEST_F(LabelsProviderTest, ATagsChangesReachTheCoreItsListAndTheCloud) {
  start_signed_in();
  auto created = wait(state_->labels().create_tag("Errands", "#ff0000"));
  ASSERT_TRUE(created) << created.error().description();
  auto stored = wait(state_->core().get_tag(created->id));
  ASSERT_TRUE(stored) << stored.error().description();
  // Comparing with the row read back from the core shows that the returned tag is the stored one,
  // and not a copy put together from the arguments.
  EXPECT_EQ(*created, bridge::to_model(*stored)) << "the tag as the core made it, with the core's id";
  EXPECT_EQ(created->name, "Errands");
  EXPECT_EQ(created->color, std::optional<std::string>("#ff0000"));
  EXPECT_EQ(created->description, std::nullopt);
  EXPECT_EQ(created->icon, std::nullopt);
  EXPECT_TRUE(state_->notebook_index().tag(created->id).has_value()) << "the tag list shows it at once";
  // Waiting for idleness as well as for the row keeps the creation's push from overlapping the
  // update below.
  ASSERT_TRUE(settle_until([&] { return cloud_row("tags", created->id) != nullptr && labels_idle(); }));
  EXPECT_EQ(cloud_row("tags", created->id)["name"], "Errands");

  // A description set elsewhere stays: the view never sends one.
  ASSERT_TRUE(wait(state_->core().update_tag(created->id, std::nullopt, "kept", std::nullopt, std::nullopt)));
  // The provider takes name, color and icon, while the core's call above also takes a description,
  // between name and color. The provider must pass the description on as left out, or "kept" would
  // be lost.
  auto updated = wait(state_->labels().update_tag(created->id, "Errands", "#00ff00", "star"));
  ASSERT_TRUE(updated) << updated.error().description();
  stored = wait(state_->core().get_tag(created->id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(
      bridge::to_model(*stored),
      (models::Tag{.id = created->id, .name = "Errands", .description = "kept", .color = "#00ff00", .icon = "star"}));
  EXPECT_EQ(state_->notebook_index().tag(created->id).value().icon, std::optional<std::string>("star"));
  // The row has existed since the creation, so its presence would prove nothing here; the new
  // color is what shows that the update has arrived.
  ASSERT_TRUE(settle_until([&] { return cloud_row("tags", created->id)["color"] == "#00ff00" && labels_idle(); }));
  EXPECT_EQ(cloud_row("tags", created->id)["icon"], "star");

  auto deleted = wait(state_->labels().delete_tag(created->id));
  ASSERT_TRUE(deleted) << deleted.error().description();
  // The core answers a read of a deleted tag with an error, so the result itself must be false.
  EXPECT_FALSE(wait(state_->core().get_tag(created->id)));
  EXPECT_FALSE(state_->notebook_index().tag(created->id).has_value());
  ASSERT_TRUE(settle_until([&] { return cloud_row("tags", created->id) == nullptr && labels_idle(); }));
  // An empty retry queue shows that the pushes succeeded directly and that none was put aside for
  // later.
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

// The same course as for a tag, with two differences: the provider's workspace calls do take a
// description, and a workspace can be local or shared.
TEST_F(LabelsProviderTest, AWorkspacesChangesReachTheCoreItsListAndTheCloud) {
  start_signed_in();
  auto created = wait(state_->labels().create_workspace("Projects", "what I build", "#123456", "hammer"));
  ASSERT_TRUE(created) << created.error().description();
  auto stored = wait(state_->core().get_workspace(created->id));
  ASSERT_TRUE(stored) << stored.error().description();
  EXPECT_EQ(*created, bridge::to_model(*stored));
  EXPECT_EQ(
      *created,
      (models::Workspace{
          .id = created->id, .name = "Projects", .description = "what I build", .color = "#123456", .icon = "hammer"}));
  ASSERT_TRUE(state_->notebook_index().workspace(created->id).has_value()) << "the workspace list shows it at once";
  // A workspace made through the provider is a local one. This answer decides whether later calls
  // go to the core or to the team service.
  EXPECT_FALSE(state_->labels().is_shared_workspace(created->id));
  ASSERT_TRUE(settle_until([&] { return cloud_row("workspaces", created->id) != nullptr && labels_idle(); }));
  EXPECT_EQ(cloud_row("workspaces", created->id)["description"], "what I build");

  auto updated = wait(state_->labels().update_workspace(created->id, "Projects", std::nullopt, "#654321", std::nullopt));
  ASSERT_TRUE(updated) << updated.error().description();
  stored = wait(state_->core().get_workspace(created->id));
  ASSERT_TRUE(stored);
  EXPECT_EQ(
      bridge::to_model(*stored),
      (models::Workspace{
          .id = created->id, .name = "Projects", .description = "what I build", .color = "#654321", .icon = "hammer"}))
      << "what the view leaves out stays";
  EXPECT_EQ(state_->notebook_index().workspace(created->id).value().color, std::optional<std::string>("#654321"));
  // Waits for the changed value, since the row itself was there before the update.
  ASSERT_TRUE(
      settle_until([&] { return cloud_row("workspaces", created->id)["color"] == "#654321" && labels_idle(); }));

  auto deleted = wait(state_->labels().delete_workspace(created->id));
  ASSERT_TRUE(deleted) << deleted.error().description();
  EXPECT_FALSE(wait(state_->core().get_workspace(created->id)));
  EXPECT_FALSE(state_->notebook_index().workspace(created->id).has_value());
  // Null now means deleted: the same row was seen in the cloud earlier in this test.
  ASSERT_TRUE(settle_until([&] { return cloud_row("workspaces", created->id) == nullptr && labels_idle(); }));
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

// A renamed label's push pairs it with its own cloud row, not with a new
// insert under the id that row already holds.
TEST_F(LabelsProviderTest, ARenamedLabelReachesTheCloud) {
  // Both labels are brought fully into the cloud first. Without those rows a rename would reach it
  // as a plain first insert, and the pairing would not be tested.
  start_signed_in();
  const models::Tag tag = cloud_tag("Errands");
  const models::Workspace workspace = cloud_workspace("Projects");
  ASSERT_TRUE(wait(state_->labels().update_tag(tag.id, "Chores", std::nullopt, std::nullopt)));
  ASSERT_TRUE(wait(state_->labels().update_workspace(workspace.id, "Archive", std::nullopt, std::nullopt, std::nullopt)));
  // The two pushes may finish in either order, so a single wait covers both names and the
  // idleness.
  EXPECT_TRUE(settle_until([&] {
    return cloud_row("tags", tag.id)["name"] == "Chores" &&
           cloud_row("workspaces", workspace.id)["name"] == "Archive" && labels_idle();
  })) << log_.text();
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

// The core is asked directly first, to learn its own errors. The same requests then go through the
// provider, whose errors must equal those after conversion.
TEST_F(LabelsProviderTest, TheCoresRefusalReachesTheViewUnchangedAndNothingIsPushed) {
  start_signed_in();
  (void)cloud_tag("Errands");
  // Differs from the stored "Errands" only in its first letter's case, and the core still counts
  // it as a duplicate. Calling the core directly also leaves the provider and its pushes out of
  // it.
  const auto refused_by_core = wait(state_->core().create_tag("errands", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_FALSE(refused_by_core);
  const auto missing_in_core =
      wait(state_->core().update_workspace(unknown_id, "Projects", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_FALSE(missing_in_core);
  // Drops the requests made by cloud_tag, so whatever the journal holds at the end comes from the
  // two refused calls.
  emulator_.journal().clear();

  auto refused = wait(state_->labels().create_tag("errands", "#ff0000"));
  ASSERT_FALSE(refused);
  // Compares the whole error, not just its kind. The text check below also pins the wording that
  // the user gets to see.
  EXPECT_EQ(refused.error(), bridge::to_model(refused_by_core.error()));
  EXPECT_NE(refused.error().description().find("A tag with name 'errands' already exists"), std::string::npos)
      << refused.error().description();
  auto missing = wait(state_->labels().update_workspace(unknown_id, "Projects", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), bridge::to_model(missing_in_core.error()));
  // That nothing is sent cannot be waited for as a condition, so a stray push is given time to
  // show up before the journal is read.
  settle();
  EXPECT_TRUE(rest_requests().empty()) << "a refused change is not told to the cloud";
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

// The view's call has to succeed although the cloud refuses: the change is already in the
// notebook, and only its push is left to be tried again.
TEST_F(LabelsProviderTest, ALabelPushTheCloudRefusesIsQueued) {
  // One row per kind of label. The change returns the new label's id, or an empty string when the
  // creation failed, which the loop turns into a fatal failure.
  struct Case {
    std::string table;
    std::function<std::string(AppState&)> change;  // the label's id
    // Tags and workspaces share one retry queue, and the prefix tells them apart: a tag is queued
    // under "tag:" followed by its id.
    std::string key_prefix;
  };
  const std::vector<Case> cases = {
      {"tags",
       [](AppState& s) {
         auto made = wait(s.labels().create_tag("Queued-tag", std::nullopt));
         EXPECT_TRUE(made) << "the view's call succeeds: " << made.error().description();
         return made ? made->id : std::string();
       },
       "tag:"},
      {"workspaces",
       [](AppState& s) {
         auto made = wait(s.labels().create_workspace("Queued workspace", std::nullopt, std::nullopt, std::nullopt));
         EXPECT_TRUE(made) << "the view's call succeeds: " << made.error().description();
         return made ? made->id : std::string();
       },
       "workspace:"},
  };
  start_signed_in();
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.table);
    // The fault applies to the path of this one table and stays until clear_faults below.
    emulator_.add_fault(cloud::Fault{.path = "/rest/v1/" + failing.table, .status = 503});
    const std::string id = failing.change(*state_);
    ASSERT_FALSE(id.empty());
    // The entry appears only after the cloud's refusal has come back, later than the view's
    // answer, so it has to be waited for.
    EXPECT_TRUE(settle_until([&] {
      return state_->push_queues().folders_and_labels().contains(failing.key_prefix + id);
    })) << log_.text();
    // One refused push counts as one attempt; a 2 would mean that the push had been repeated
    // already.
    EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(failing.key_prefix + id), 1);
    EXPECT_EQ(cloud_row(failing.table, id), nullptr);
    // Lifts the refusal before the next case sets its own.
    emulator_.journal().clear_faults();
  }
}

// Two different reasons for not pushing, no session and sync switched off, must give the same
// result: the whole series of changes works locally, with no request and nothing queued.
TEST_F(LabelsProviderTest, WithoutPushesTheChangesStayLocalAndNothingIsQueued) {
  struct Case {
    std::string name;
    // Keeps the names of the two cases apart, for example "Local-signed-out" and "Local-sync-off".
    // The core refuses a tag name that is already taken.
    std::string key;  // for the labels' names
    std::function<void()> start;
  };
  const std::vector<Case> cases = {
      {"signed out", "signed-out", [this] { start_signed_out(); }},
      {"automatic sync off", "sync-off",
       [this] {
         start_signed_in();
         // A fatal failure here leaves only the lambda, not the test.
         ASSERT_TRUE(wait(state_->set_sync_enabled(false)));
       }},
  };
  for (const auto& without : cases) {
    SCOPED_TRACE(without.name);
    without.start();
    ASSERT_TRUE(state_);
    auto note = wait(state_->create_untitled_note(root_id()));
    ASSERT_TRUE(note) << note.error().description();
    // Lets whatever the start and the new note have set off finish before the journal is cleared,
    // so that the requests counted later can only come from the label calls.
    settle_until([&] { return pushes_idle(); });
    emulator_.journal().clear();

    auto tag = wait(state_->labels().create_tag("Local-" + without.key, std::nullopt));
    ASSERT_TRUE(tag) << tag.error().description();
    ASSERT_TRUE(wait(state_->labels().update_tag(tag->id, "Renamed-" + without.key, "#ff0000", std::nullopt)));
    ASSERT_TRUE(wait(state_->labels().add_tag(note->id, tag->id)));
    auto workspace = wait(state_->labels().create_workspace("Local " + without.key, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(workspace) << workspace.error().description();
    ASSERT_TRUE(
        wait(state_->labels().update_workspace(workspace->id, "Renamed " + without.key, "d", std::nullopt, std::nullopt)));
    ASSERT_TRUE(wait(state_->labels().add_workspace(note->id, workspace->id)));

    // Read from the core, to show that the update and the link really took place locally. Without
    // this, "no requests" would also hold if the calls had done nothing.
    auto tags = wait(state_->core().get_note_tags(note->id));
    ASSERT_TRUE(tags);
    EXPECT_EQ(state::converted_rows(*tags),
              std::vector<models::Tag>{bridge::to_model(*wait(state_->core().get_tag(tag->id)))});
    EXPECT_EQ(core_workspaces_of(note->id).size(), 1U);

    // Unlinking and deleting are covered too, and the links go before their labels so that each
    // removal has something to remove.
    ASSERT_TRUE(wait(state_->labels().remove_tag(note->id, tag->id)));
    ASSERT_TRUE(wait(state_->labels().remove_workspace(note->id, workspace->id)));
    ASSERT_TRUE(wait(state_->labels().delete_tag(tag->id)));
    ASSERT_TRUE(wait(state_->labels().delete_workspace(workspace->id)));
    settle();
    // The streamed front() is evaluated only when the expectation fails, and then there is at
    // least one request to show.
    EXPECT_TRUE(rest_requests().empty()) << rest_requests().front();
    EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
    EXPECT_TRUE(state_->push_queues().notes().empty());
  }
}

// The cases run in order on one note and one pair of labels, and each starts from the links the
// previous one left behind. Reordering them changes what linked_after has to be.
TEST_F(LabelsProviderTest, ALinkPushIsFollowedByThePushOfTheNoteAlsoWhenTheLinkPushFails) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  const models::Tag tag = cloud_tag("Linked-tag");
  const models::Workspace workspace = cloud_workspace("Linked workspace");
  struct Case {
    std::string name;
    std::string link_table;
    bool link_fails;
    std::function<state::ProviderResult<void>(AppState&)> change;
    // Whether the cloud holds the link afterwards.
    bool linked_after;
    std::string label_column;
    std::string label_id;
    // The start of the expected log line, level first. Empty when the link push succeeds, and then
    // the log is not checked.
    std::string failure_line;
  };
  const std::string n = note.id;
  const std::vector<Case> cases = {
      {"a tag added", "note_tags", false, [&](AppState& s) { return wait(s.labels().add_tag(n, tag.id)); }, true, "tag_id",
       tag.id, ""},
      {"a tag removed", "note_tags", false, [&](AppState& s) { return wait(s.labels().remove_tag(n, tag.id)); }, false, "tag_id",
       tag.id, ""},
      {"a tag added, the cloud refusing", "note_tags", true, [&](AppState& s) { return wait(s.labels().add_tag(n, tag.id)); },
       false, "tag_id", tag.id, "debug Tag link push failed for note " + n},
      {"a workspace added", "note_workspaces", false,
       [&](AppState& s) { return wait(s.labels().add_workspace(n, workspace.id)); }, true, "workspace_id", workspace.id, ""},
      {"a workspace removed, the cloud refusing", "note_workspaces", true,
       [&](AppState& s) { return wait(s.labels().remove_workspace(n, workspace.id)); }, true, "workspace_id", workspace.id,
       "debug Workspace unlink push failed for note " + n},
  };
  for (const auto& linking : cases) {
    SCOPED_TRACE(linking.name);
    emulator_.journal().clear();
    // Only the link table refuses. The note's own push uses other paths and must still get
    // through.
    if (linking.link_fails) emulator_.add_fault(cloud::Fault{.path = "/rest/v1/" + linking.link_table, .status = 503});
    const auto changed = linking.change(*state_);
    ASSERT_TRUE(changed) << changed.error().description();
    // The push of the note is the last step of the chain, so waiting for it and for idleness means
    // that the link request has been made as well.
    ASSERT_TRUE(settle_until([&] { return first_note_push(rest_requests(), n).has_value() && pushes_idle(); }))
        << "the note is pushed after its link";
    // One copy serves both searches, so the two positions can be compared.
    const auto requests = rest_requests();
    const auto link = first_request_to(requests, "/rest/v1/" + linking.link_table);
    ASSERT_TRUE(link.has_value()) << "the link was told to the cloud";
    EXPECT_LT(*link, *first_note_push(requests, n)) << "the link first, the note after it";
    EXPECT_EQ(cloud_link(linking.link_table, linking.label_column, n, linking.label_id), linking.linked_after);
    if (!linking.failure_line.empty()) {
      // Exactly one line: the failure is reported once and the link push is not repeated.
      EXPECT_EQ(log_.lines_starting(linking.failure_line).size(), 1U) << log_.text();
    }
    // The note's own push succeeded, so the note is not waiting for a retry even where its link
    // was refused.
    EXPECT_FALSE(state_->push_queues().notes().contains(n));
    EXPECT_TRUE(state_->push_queues().folders_and_labels().empty()) << "a link push's failure is not queued";
    emulator_.journal().clear_faults();
  }
}

// A label made and given to a note at once: the link waits for the
// label's own push, so the cloud holds both.
TEST_F(LabelsProviderTest, ALinkMadeWhileItsLabelIsBeingPushedFollowsThatPush) {
  // Unlike the tests that use cloud_tag, this one does not wait for the cloud between creating the
  // labels and linking them; that gap is what it is about.
  start_signed_in();
  const models::Note note = new_cloud_note();
  // Removes the requests of the note's own creation, so the first request to each table found
  // below belongs to the labels made here.
  emulator_.journal().clear();
  auto tag = wait(state_->labels().create_tag("Fresh", std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  auto workspace = wait(state_->labels().create_workspace("Fresh space", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(workspace) << workspace.error().description();
  ASSERT_TRUE(wait(state_->labels().add_tag(note.id, tag->id)));
  ASSERT_TRUE(wait(state_->labels().add_workspace(note.id, workspace->id)));

  // Waits for the links, the last things to arrive, and for idleness, so the copy of the journal
  // taken next is complete.
  ASSERT_TRUE(settle_until([&] {
    return cloud_link("note_tags", "tag_id", note.id, tag->id) &&
           cloud_link("note_workspaces", "workspace_id", note.id, workspace->id) && labels_idle();
  })) << log_.text();
  const auto requests = rest_requests();
  // The order is checked for each kind of label separately. Nothing is claimed about tags against
  // workspaces, whose pushes are independent here.
  EXPECT_LT(*first_request_to(requests, "/rest/v1/tags"), *first_request_to(requests, "/rest/v1/note_tags"));
  EXPECT_LT(*first_request_to(requests, "/rest/v1/workspaces"),
            *first_request_to(requests, "/rest/v1/note_workspaces"));
  // Links held back for their label must be released once its push is done; one left over would
  // mean that it had been forgotten.
  EXPECT_TRUE(state_->label_orders().no_links_waiting());
}

TEST_F(LabelsProviderTest, ALinkPushStartedBeforeASignOutsGenerationChangePushesNoNote) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  const models::Tag tag = cloud_tag("Before-sign-out");
  // Written straight to the core, which starts no push. The test then starts the link push itself
  // and can change the generation right after it.
  ASSERT_TRUE(wait(state_->core().add_note_tag(note.id, tag.id)));
  emulator_.journal().clear();

  // Started by hand and not awaited, so the generation changes while this push is still on its
  // way.
  state_->label_orders().push_link(state::LabelLink::add_tag, note.id, tag.id);
  // What a sign-out does to work started before it, before that work
  // could go on.
  state_->sync_session().next_generation();
  ASSERT_TRUE(settle_until([&] { return cloud_link("note_tags", "tag_id", note.id, tag.id); }))
      << "the link push was already under way";
  // Gives a wrongly continued note push time to reach the journal before its absence is checked.
  settle();
  EXPECT_FALSE(first_note_push(rest_requests(), note.id).has_value()) << "the note push of the old session stops";
  EXPECT_TRUE(state_->note_pushes().none_running());
}

// A shared workspace belongs to a team and has no row in the notebook. Adding, listing and
// removing must each turn into one call of the team service, with the arguments in its order:
// workspace first, then note.
TEST_F(LabelsProviderTest, ASharedWorkspaceGoesToTheTeamServiceAndNeverToTheCore) {
  // Must come before the start, which loads the workspace list and asks the team service for the
  // shared ones.
  teams_ = &teams_fake_;
  const models::SharedWorkspace shared = share_workspace("shared-plans", "Team plans");
  // An id the notebook has no note for. It must still be returned, which shows that the ids are
  // not filtered against local notes.
  teams_fake_.shared_note_ids = {"note-only-in-the-cloud"};
  start_signed_in();
  ASSERT_TRUE(state_->labels().is_shared_workspace(shared.id)) << "the start-up's workspace load listed it";
  const models::Note note = new_cloud_note();
  teams_fake_.shared_note_ids.push_back(note.id);
  // Both records are emptied, because the start has already called the team service and the new
  // note has already been pushed.
  emulator_.journal().clear();
  teams_fake_.calls.clear();

  auto added = wait(state_->labels().add_workspace(note.id, shared.id));
  ASSERT_TRUE(added) << added.error().description();
  auto ids = wait(state_->labels().fetch_note_ids_in_workspace(shared.id));
  ASSERT_TRUE(ids) << ids.error().description();
  EXPECT_EQ(*ids, (std::vector<std::string>{"note-only-in-the-cloud", note.id})) << "the team's ids as they are";
  auto removed = wait(state_->labels().remove_workspace(note.id, shared.id));
  ASSERT_TRUE(removed) << removed.error().description();

  // Failures are keyed by the method's name, so from here on each removal is refused with this
  // error, whose text must reach the view.
  teams_fake_.failing.emplace(
      "remove_note_from_shared_workspace",
      services::CloudFailure::of(models::MarblewickError{
          models::MarblewickErrorKind::notFound, "Note is not in this shared workspace or you don't have permission"}));
  auto refused = wait(state_->labels().remove_workspace(note.id, shared.id));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description(),
            "Not found: Note is not in this shared workspace or you don't have permission");

  // The removal is listed twice because it was called twice, once accepted and once refused. No
  // reload comes before the calls: the workspace was already in the list.
  EXPECT_EQ(teams_fake_.calls, (std::vector<std::string>{
                                   "add_note_to_shared_workspace " + shared.id + " " + note.id,
                                   "fetch_shared_workspace_note_ids " + shared.id,
                                   "remove_note_from_shared_workspace " + shared.id + " " + note.id,
                                   "remove_note_from_shared_workspace " + shared.id + " " + note.id,
                               }));
  EXPECT_TRUE(core_workspaces_of(note.id).empty()) << "the notebook holds no link to a shared workspace";
  settle();
  EXPECT_TRUE(rest_requests().empty()) << "nothing pushed: " << rest_requests().front();
}

// The list says that the workspace is shared, but there is nobody to ask. The calls must report
// this and not fall back to the core, which knows no such id.
TEST_F(LabelsProviderTest, ASharedWorkspaceWithoutATeamServiceIsNotInitialized) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  // A row the list could hold only with a team service: its absence is
  // what the call must answer.
  state_->notebook_index().replace_workspaces(
      {models::WorkspaceDisplayItem{.id = "shared-x", .name = "Theirs", .is_shared = true, .team_id = "t"}});
  emulator_.journal().clear();
  // Both calls are made while the list of results is built, before the loop body runs for the
  // first time.
  for (const auto& outcome :
       {wait(state_->labels().add_workspace(note.id, "shared-x")), wait(state_->labels().remove_workspace(note.id, "shared-x"))}) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, models::MarblewickErrorKind::notInitialized);
  }
  // The read has a different result type and so cannot join the loop above, but it must refuse in
  // the same way.
  auto ids = wait(state_->labels().fetch_note_ids_in_workspace("shared-x"));
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().kind, models::MarblewickErrorKind::notInitialized);
  EXPECT_TRUE(core_workspaces_of(note.id).empty());
  settle();
  EXPECT_TRUE(rest_requests().empty());
}

// An id missing from the list may be newly made, so the list is loaded once more before the call
// is refused. The count matters: with no reload new workspaces would be turned away, and with
// repeated ones each wrong id would cost more requests.
TEST_F(LabelsProviderTest, AnUnknownWorkspaceIsRefusedAfterExactlyOneReload) {
  teams_ = &teams_fake_;
  // Gives the user a team, so that a reload is visible in the recorded calls as fetch_teams
  // followed by one fetch for team-1.
  share_workspace("shared-known", "Known");
  start_signed_in();
  const models::Note note = new_cloud_note();
  struct Case {
    std::string name;
    // The three calls return different types. Each is reduced to its error, or to nothing when the
    // call was wrongly accepted.
    std::function<std::optional<models::MarblewickError>(AppState&)> run;
  };
  const std::string n = note.id;
  const std::vector<Case> cases = {
      {"added",
       [&](AppState& s) -> std::optional<models::MarblewickError> {
         auto got = wait(s.labels().add_workspace(n, unknown_id));
         return got ? std::nullopt : std::optional(got.error());
       }},
      {"removed",
       [&](AppState& s) -> std::optional<models::MarblewickError> {
         auto got = wait(s.labels().remove_workspace(n, unknown_id));
         return got ? std::nullopt : std::optional(got.error());
       }},
      {"its notes listed",
       [&](AppState& s) -> std::optional<models::MarblewickError> {
         auto got = wait(s.labels().fetch_note_ids_in_workspace(unknown_id));
         return got ? std::nullopt : std::optional(got.error());
       }},
  };
  for (const auto& unknown : cases) {
    SCOPED_TRACE(unknown.name);
    emulator_.journal().clear();
    teams_fake_.calls.clear();
    const auto refused = unknown.run(*state_);
    ASSERT_TRUE(refused.has_value()) << "an id that is no workspace is refused";
    EXPECT_EQ(refused->kind, models::MarblewickErrorKind::notFound);
    EXPECT_NE(refused->description().find(unknown_id), std::string::npos) << refused->description();
    // Exactly one pair of loading calls, and no call that adds, removes or lists notes: the
    // unknown id itself is not passed on to the team service.
    EXPECT_EQ(teams_fake_.calls, (std::vector<std::string>{"fetch_teams", "fetch_shared_workspaces team-1"}))
        << "the list was reloaded once";
    EXPECT_TRUE(core_workspaces_of(n).empty());
    settle();
    EXPECT_TRUE(rest_requests().empty()) << "nothing told to the cloud: " << rest_requests().front();
  }
}

// The other outcome of the reload: the id turns up, and the call that caused the reload goes
// through without being repeated by the view. Tested for a shared and for a local workspace.
TEST_F(LabelsProviderTest, AWorkspaceTheReloadBringsInIsUsed) {
  teams_ = &teams_fake_;
  start_signed_in();
  const models::Note note = new_cloud_note();

  // Shared with the user since the list was loaded.
  const models::SharedWorkspace shared = share_workspace("shared-new", "New for the team");
  teams_fake_.calls.clear();
  auto added = wait(state_->labels().add_workspace(note.id, shared.id));
  ASSERT_TRUE(added) << added.error().description();
  // The order shows the course of the call: reload first, then the addition sent to the team
  // service, because the fresh list marks the workspace as shared.
  EXPECT_EQ(teams_fake_.calls, (std::vector<std::string>{"fetch_teams", "fetch_shared_workspaces team-1",
                                                         "add_note_to_shared_workspace " + shared.id + " " + note.id}));
  EXPECT_TRUE(state_->labels().is_shared_workspace(shared.id));

  // Made in the notebook by another part of the application.
  auto local = wait(state_->core().create_workspace("Made elsewhere", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(local) << local.error().description();
  auto linked = wait(state_->labels().add_workspace(note.id, local->id));
  ASSERT_TRUE(linked) << linked.error().description();
  // Just the local workspace. The shared one added before must not have left a link in the
  // notebook.
  EXPECT_EQ(core_workspaces_of(note.id), std::vector<models::Workspace>{bridge::to_model(*local)});
}

// Shared workspaces are an extra: they are listed when there are both a session and a working team
// service, and otherwise the local ones are returned alone. Only a failing service is worth a
// warning.
TEST_F(LabelsProviderTest, ANotesWorkspaceItemsAreItsLocalOnesThenTheSharedOnesTheCloudCanName) {
  struct Case {
    std::string name;
    bool team_service;
    bool signed_in;
    bool team_fails;
    bool lists_shared;
  };
  const std::vector<Case> cases = {
      {"no session", true, false, false, false},
      {"no team service", false, true, false, false},
      {"signed in with a team service", true, true, false, true},
      {"the team service failing", true, true, true, false},
  };
  // "B shared" stands before "A shared" on purpose. The expected rows keep this order, so sorting
  // them by name would fail the test.
  teams_fake_.shared_for_note = {
      models::SharedWorkspace{.id = "shared-b", .team_id = "team-1", .name = "B shared", .color = "#0000ff"},
      models::SharedWorkspace{.id = "shared-a", .team_id = "team-2", .name = "A shared"},
  };
  // Made signed out, so that no push of them is under way when the
  // application restarts for the next case.
  start_signed_out();
  // The note and its two local workspaces are made once and stay in the notebook across the
  // restarts below.
  auto note = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(note) << note.error().description();
  for (const std::string name : {"Zeta", "Alpha"}) {
    auto workspace = wait(state_->labels().create_workspace(name, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(workspace) << workspace.error().description();
    ASSERT_TRUE(wait(state_->labels().add_workspace(note->id, workspace->id)));
  }
  for (const auto& listing : cases) {
    SCOPED_TRACE(listing.name);
    // Set before the start of each case, because the application takes up its team service when it
    // starts.
    teams_ = listing.team_service ? &teams_fake_ : nullptr;
    // The failure of one case must not carry over into the next.
    teams_fake_.failing.clear();
    if (listing.team_fails) {
      teams_fake_.failing.emplace("fetch_shared_workspaces_for_note", offline_failure());
    }
    if (listing.signed_in) {
      start_signed_in();
    } else {
      start_signed_out();
    }
    // The start loads the workspace list through the same fake, and those calls are not the ones
    // to be counted.
    teams_fake_.calls.clear();
    const std::string warning = "warning Could not read the shared workspaces of note " + note->id;
    // The captured log runs through all the cases, so the warnings of this case are the difference
    // between the counts before and after the call.
    const std::size_t warned_before = log_.lines_starting(warning).size();

    auto items = wait(state_->labels().fetch_workspace_items_for_note(note->id));
    ASSERT_TRUE(items) << "never an error for want of shared ones: " << items.error().description();
    // Built from the core after the restart. The two rows required next rule out a match between
    // two empty lists.
    std::vector<models::WorkspaceDisplayItem> expected = local_rows_of(note->id);
    ASSERT_EQ(expected.size(), 2U);
    if (listing.lists_shared) {
      expected.push_back(models::WorkspaceDisplayItem{
          .id = "shared-b", .name = "B shared", .color = "#0000ff", .is_shared = true, .team_id = "team-1"});
      expected.push_back(
          models::WorkspaceDisplayItem{.id = "shared-a", .name = "A shared", .is_shared = true, .team_id = "team-2"});
    }
    EXPECT_EQ(*items, expected);
    // Only this kind of call is picked out, so other traffic with the team service does not
    // disturb the check.
    const auto asked = teams_fake_.calls_of("fetch_shared_workspaces_for_note");
    if (listing.team_service && listing.signed_in) {
      EXPECT_EQ(asked, std::vector<std::string>{"fetch_shared_workspaces_for_note " + note->id});
    } else {
      EXPECT_TRUE(asked.empty()) << "no cloud to ask";
    }
    EXPECT_EQ(log_.lines_starting(warning).size() - warned_before, listing.team_fails ? 1U : 0U) << log_.text();
    // A signed-in start may have set off pushes, which have to end before the next case restarts
    // the application.
    ASSERT_TRUE(settle_until([&] { return labels_idle(); }));
  }
}

// The names are created out of alphabetical order, and the provider's lists are compared with the
// core's own, element by element. Any reordering on the way to the view would show.
TEST_F(LabelsProviderTest, TheReadsGiveTheCoresListsInItsOrder) {
  start_signed_out();
  auto note = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(note) << note.error().description();
  for (const std::string name : {"Zinc", "Argon", "Neon"}) ASSERT_TRUE(wait(state_->labels().create_tag(name, std::nullopt)));
  for (const std::string name : {"Yard", "Attic"}) {
    ASSERT_TRUE(wait(state_->labels().create_workspace(name, std::nullopt, std::nullopt, std::nullopt)));
  }
  const auto tags = wait(state_->core().list_tags());
  const auto workspaces = wait(state_->core().list_workspaces());
  ASSERT_TRUE(tags && workspaces);
  // The last tag and the first workspace are linked, one out of several each, so a read that
  // ignored the note and returned all labels would fail.
  ASSERT_TRUE(wait(state_->labels().add_tag(note->id, tags->back().id)));
  ASSERT_TRUE(wait(state_->labels().add_workspace(note->id, workspaces->front().id)));

  auto all_tags = wait(state_->labels().fetch_all_tags());
  ASSERT_TRUE(all_tags) << all_tags.error().description();
  EXPECT_EQ(*all_tags, state::converted_rows(*tags));
  auto note_tags = wait(state_->labels().fetch_tags_for_note(note->id));
  ASSERT_TRUE(note_tags);
  EXPECT_EQ(*note_tags, std::vector<models::Tag>{bridge::to_model(tags->back())});

  auto all_workspaces = wait(state_->labels().fetch_all_workspaces());
  ASSERT_TRUE(all_workspaces);
  EXPECT_EQ(*all_workspaces, state::converted_rows(*workspaces));
  auto note_workspaces = wait(state_->labels().fetch_workspaces_for_note(note->id));
  ASSERT_TRUE(note_workspaces);
  EXPECT_EQ(*note_workspaces, std::vector<models::Workspace>{bridge::to_model(workspaces->front())});
  auto items = wait(state_->labels().fetch_workspace_items());
  ASSERT_TRUE(items);
  // The display rows are compared with those the application itself lists for the user, which ties
  // both ways of asking to one result.
  const auto listed = wait(state_->list_workspaces_for_current_user());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*items, *listed);
  EXPECT_EQ(items->size(), 2U);

  // A note that does not exist has no tags; the read gives an empty list and not an error.
  auto none = wait(state_->labels().fetch_tags_for_note(unknown_id));
  ASSERT_TRUE(none) << none.error().description();
  EXPECT_TRUE(none->empty());
}

// The sheet's folder lookup has three outcomes, tested in turn: found in the loaded tree, found by
// asking the core, and found nowhere.
TEST_F(LabelsProviderTest, TheFolderOfTheDetailsSheetComesFromTheLoadedTreeFirst) {
  start_signed_out();
  auto gone = wait(state_->core().create_directory(root_id(), "Gone since the load"));
  ASSERT_TRUE(gone) << gone.error().description();
  ASSERT_TRUE(wait(state_->load_tree()));
  ASSERT_TRUE(state_->notebook_index().folder(gone->id).has_value());
  // A copy taken while the index has the folder, to compare with later when the core can no longer
  // supply it.
  const models::Directory cached = state_->notebook_index().folder(gone->id).value();
  // Deleted in the core directly, so the published tree keeps its old row. Only then can an answer
  // be traced to the tree and not to the core.
  ASSERT_TRUE(wait(state_->core().delete_directory(gone->id)));
  auto tree = wait(state_->core().get_tree(root_id()));
  ASSERT_TRUE(tree);
  // Confirms that the core's tree has really lost the folder, without which the next check would
  // prove nothing.
  for (const auto& item : *tree) {
    const auto* directory = std::get_if<ffi::FfiTreeItem::Directory>(&item.value);
    ASSERT_FALSE(directory != nullptr && directory->directory.id == gone->id) << "the core no longer has it";
  }

  auto from_cache = wait(state_->note_details().fetch_directory(gone->id));
  ASSERT_TRUE(from_cache) << from_cache.error().description();
  EXPECT_EQ(*from_cache, std::optional<models::Directory>(cached)) << "answered without asking the core";

  // Kept in a variable before the loaded tree is emptied, so the id asked for below does not
  // depend on that tree.
  const std::string root = root_id();
  // Nothing of the tree loaded: the root too is asked of the core.
  state_->notebook_index().replace_tree({});
  auto root_read = wait(state_->core().get_root_directory());
  ASSERT_TRUE(root_read);
  auto the_root = wait(state_->note_details().fetch_directory(root));
  ASSERT_TRUE(the_root) << the_root.error().description();
  EXPECT_EQ(*the_root, std::optional<models::Directory>(bridge::to_model(*root_read)));

  // Made through the core, which does not update the published tree; the loop checks this before
  // each lookup.
  auto unseen = wait(state_->core().create_directory(root_id(), "Made after the load"));
  ASSERT_TRUE(unseen);
  // One level deeper, so the search in the core has to go beyond the folders directly under the
  // root.
  auto nested = wait(state_->core().create_directory(unseen->id, "Nested after the load"));
  ASSERT_TRUE(nested);
  for (const auto& made : {*unseen, *nested}) {
    ASSERT_FALSE(state_->notebook_index().folder(made.id).has_value());
    auto from_tree = wait(state_->note_details().fetch_directory(made.id));
    ASSERT_TRUE(from_tree) << from_tree.error().description();
    EXPECT_EQ(*from_tree, std::optional<models::Directory>(bridge::to_model(made)));
  }

  // Two layers: the call succeeds, and the optional inside it is empty. The sheet can so tell "no
  // such folder" from a failed read.
  auto unknown = wait(state_->note_details().fetch_directory(unknown_id));
  ASSERT_TRUE(unknown) << "a folder that is nowhere is no error: " << unknown.error().description();
  EXPECT_EQ(*unknown, std::nullopt);
}

// Paths are recorded per device and note, so the answer depends on two things, the device id in
// the settings and the record under it. Lacking either gives an empty path and not an error.
TEST_F(LabelsProviderTest, ANotesPathIsThisDevicesAndNoneWithoutADevice) {
  start_signed_out();
  auto note = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(note) << note.error().description();
  ASSERT_TRUE(state_->settings_cache().device_id());
  // The expected path is read from the core under the same device id that the provider has to use.
  auto recorded = wait(state_->core().get_note_path(*state_->settings_cache().device_id(), note->id));
  ASSERT_TRUE(recorded) << recorded.error().description();
  ASSERT_TRUE(recorded->has_value()) << "a new note's file is recorded for this device";

  auto path = wait(state_->note_details().note_path(note->id));
  ASSERT_TRUE(path) << path.error().description();
  EXPECT_EQ(*path, *recorded);
  // The device is known but the note has no record: the first way to an empty answer.
  auto unrecorded = wait(state_->note_details().note_path(unknown_id));
  ASSERT_TRUE(unrecorded) << unrecorded.error().description();
  EXPECT_EQ(*unrecorded, std::nullopt);

  // The note and its recorded path are unchanged, so the empty answer below can only come from the
  // missing device id.
  state_->settings_cache().forget_device_id();
  auto without_device = wait(state_->note_details().note_path(note->id));
  ASSERT_TRUE(without_device) << without_device.error().description();
  EXPECT_EQ(*without_device, std::nullopt);
}

}  // namespace labels_provider_test
}  // namespace mw::test
