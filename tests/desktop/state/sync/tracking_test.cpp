// Files found on disk made notes and only those pushed; a conflict merged
// by hand kept in the file and the cloud; and the workspace list that
// merges this notebook's workspaces with the teams' shared ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "desktop/services/notes/note_support.hpp"
#include "tests/desktop/state/sync/fake_teams.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Most helpers here wait for a call's answer, record a failure with EXPECT and hand back an empty
// value, so a test runs on after a failed helper instead of stopping in it.
class TrackingTest : public SyncHome {
 protected:
  // `fake_teams_` belongs to this class and is destroyed before the members of SyncHome, where
  // `state_` lives. Without this call the state would outlive the service that `teams_` points to.
  ~TrackingTest() override {
    // The state goes before the teams service it was given.
    end_state();
  }

  // A set, so that listings taken before and after a call compare equal whatever order the
  // notebook lists them in. A failed listing gives an empty set, with the test already marked
  // failed.
  std::set<std::string> root_note_ids() {
    auto listed = wait(state_->core().list_notes(root_id()));
    EXPECT_TRUE(listed) << listed.error().description();
    std::set<std::string> ids;
    if (listed) {
      for (const auto& note : *listed) ids.insert(note.id);
    }
    return ids;
  }
  // Takes the core to read from, so that the same helper serves this machine and device B.
  std::string text_of(bridge::MarblewickCore& core, const std::string& note_id) {
    auto text = wait(core.get_note_content(note_id));
    EXPECT_TRUE(text) << text.error().description();
    return text ? *text : std::string();
  }
  // `from` replaced by `to` in the note's text on that machine.
  void edit(bridge::MarblewickCore& core, const std::string& note_id, const std::string& from, const std::string& to) {
    // Only the first place where `from` stands is replaced. The ASSERTs leave this helper alone,
    // so the calling test goes on after a missing `from`, with the note unchanged.
    std::string text = text_of(core, note_id);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    auto written = wait(core.update_note_content(note_id, text));
    ASSERT_TRUE(written) << written.error().description();
  }
  fs::path file_of(const std::string& note_id) {
    // The path is asked for by device as well as by note. The answer has two layers: the call may
    // fail, or succeed and hold no path, and both come back as an empty path with the test failed.
    auto path = wait(state_->core().get_note_path(state_->settings_cache().device_id().value_or(""), note_id));
    EXPECT_TRUE(path && *path) << (path ? "no path" : path.error().description());
    return path && *path ? fs::path(**path) : fs::path();
  }
  std::string cloud_text(const std::string& note_id) {
    // A missing row, a row without content and a content that is no string all give the empty
    // string. That lets `settle_until` poll it before the note has reached the cloud.
    const auto row = cloud_note(note_id);
    if (row.is_null() || !row.contains("content") || !row["content"].is_string()) return {};
    return row["content"].get<std::string>();
  }
  std::vector<ffi::FfiConflictInfo> unresolved_conflicts() {
    auto listed = wait(state_->core().get_unresolved_conflicts());
    EXPECT_TRUE(listed) << listed.error().description();
    return listed ? *listed : std::vector<ffi::FfiConflictInfo>{};
  }

  // A note both devices hold, edited on each: B pushed first, A's push is
  // the conflict. Answers the note's id. `workspace`, when given, is named
  // in the hidden block of A's side.
  std::string conflicted_note(const std::string& workspace = {}) {
    // The order of steps makes the conflict: a shared text in the cloud, then B's edit pushed,
    // then A's edit made on the shared text and pushed last.
    const std::string id = new_cloud_note().id;
    // The lines are added behind whatever the new note already holds, so its hidden block stays.
    // Three lines give each side its own place to edit: B changes the first, A adds after the
    // last.
    auto written = wait(state_->core().update_note_content(id, text_of(state_->core(), id) + "one\ntwo\nthree\n"));
    EXPECT_TRUE(written) << written.error().description();
    wait(state_->note_pushes().push(id, state_->sync_session().generation()));
    // The shared text has to be in the cloud before B pulls, or B's edit below would find no
    // "one\n" to replace.
    EXPECT_NE(cloud_text(id).find("one\ntwo\nthree\n"), std::string::npos) << cloud_text(id);

    CloudDevice& b = device_b();
    auto pulled = wait(b.core.pull_all_notes_from_cloud());
    EXPECT_TRUE(pulled) << pulled.error().description();
    edit(b.core, id, "one\n", "B's line\n");
    // A call that succeeds can still answer with another outcome than Success, so both layers are
    // checked. From here the cloud holds "B's line\ntwo\nthree\n" at the end of the note.
    auto pushed = wait(b.core.sync_note_to_cloud(id));
    EXPECT_TRUE(pushed && std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));

    // This machine has not pulled B's push, so its side becomes "one\ntwo\nthree\nA's line\n",
    // still with the old first line.
    edit(state_->core(), id, "three\n", "three\nA's line\n");
    if (!workspace.empty()) {
      // The block's own lines, the workspace after the line naming the note.
      std::string local = text_of(state_->core(), id);
      const auto id_at = local.find(id);
      EXPECT_NE(id_at, std::string::npos) << local;
      if (id_at != std::string::npos) {
        // When the id stands on the text's first line, `rfind` finds no newline and answers npos.
        // Adding 1 wraps that to 0, the start of the text.
        const auto line_at = local.rfind('\n', id_at) + 1;
        const auto line_end = local.find('\n', id_at) + 1;
        // The leading spaces of the id's line are copied, so that the new key sits at the same
        // level of the block. With two spaces and "Garden" the lines put in are "  workspaces:"
        // and "  - Garden".
        const std::string indent = local.substr(line_at, local.find_first_not_of(' ', line_at) - line_at);
        local.insert(line_end, indent + "workspaces:\n" + indent + "- " + workspace + "\n");
        EXPECT_TRUE(wait(state_->core().update_note_content(id, local)));
      }
    }
    // This push carries a text based on the version before B's, which is what raises the conflict.
    // The checks after it make sure a test starts from a conflict the state has noticed, not just
    // from two differing texts.
    wait(state_->note_pushes().push(id, state_->sync_session().generation()));
    EXPECT_TRUE(state_->show_conflict_resolution_ui());
    EXPECT_EQ(state_->last_sync_error(),
              std::optional<std::string>("A sync conflict was detected. Please resolve it."));
    return id;
  }

  // Keeps the order of the items, since the tests compare the sorting too.
  std::vector<std::string> names_of(const std::vector<models::WorkspaceDisplayItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name);
    return names;
  }

  // Used only by the tests that point `teams_` at it before they start the state.
  FakeTeams fake_teams_;
};

TEST_F(TrackingTest, TrackingFoundFilesPushesOnlyTheNotesItMade) {
  start_signed_in();
  // A note that exists before the tracking, to show later that tracking does not push the whole
  // folder again.
  const std::string earlier = new_cloud_note().id;
  const std::set<std::string> before = root_note_ids();
  const std::vector<std::string> files = {note_file("Groceries"), note_file("Ideas")};
  write_file(files[0], "milk\neggs\n");
  write_file(files[1], "a kite that flies itself\n");
  // Making the earlier note caused requests of its own. They are dropped here so that the push
  // counts below cover the tracking alone.
  emulator_.journal().clear();

  auto tracked = wait(state_->track_discovered_files(files, ffi::FfiInjectionMethod::Frontmatter, root_id()));
  ASSERT_TRUE(tracked) << tracked.error().description();
  EXPECT_EQ(tracked->success_count, 2U);

  std::vector<std::string> made;
  // The tracking's answer is used only for its count, so the new ids are found as those missing
  // from the listing taken before.
  for (const auto& id : root_note_ids()) {
    if (!before.contains(id)) made.push_back(id);
  }
  ASSERT_EQ(made.size(), 2U);
  // Both conditions are needed: the pushes can be idle because none has begun, and a note can be
  // in the cloud while another push for it still runs.
  ASSERT_TRUE(settle_until([&] {
    return pushes_idle() && std::ranges::all_of(made, [&](const std::string& id) { return !cloud_text(id).empty(); });
  }));
  // Gives a surplus push time to show up before the attempts are counted; without it, a second
  // push that came late would be missed.
  settle();
  for (const auto& id : made) {
    SCOPED_TRACE(id);
    EXPECT_EQ(push_attempts(id), 1U);
  }
  EXPECT_EQ(push_attempts(earlier), 0U) << "a note there before is not pushed again";
  // The ids say nothing about which file a note came from, so each file's text is looked for in
  // all the notes made.
  std::set<std::string> texts;
  for (const auto& id : made) texts.insert(cloud_text(id));
  EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& t) { return t.find("milk\neggs") != t.npos; }));
  EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& t) { return t.find("a kite") != t.npos; }));
  for (const auto& id : made) {
    EXPECT_TRUE(std::ranges::any_of(files, [&](const std::string& f) {
      return read_file(f).find(id) != std::string::npos;
    })) << "the note's id is written into its file";
  }
}

TEST_F(TrackingTest, TrackingWhileDisconnectedMakesTheNotesAndPushesNone) {
  start_signed_in();
  // The session stays signed in and only the connection flag is turned off, so it is the flag that
  // has to hold the pushes back.
  state_->set_is_supabase_connected(false);
  const std::string file = note_file("Offline");
  write_file(file, "written on the train\n");
  const std::set<std::string> before = root_note_ids();
  emulator_.journal().clear();

  auto tracked = wait(state_->track_discovered_files({file}, ffi::FfiInjectionMethod::Frontmatter, root_id()));
  ASSERT_TRUE(tracked) << tracked.error().description();
  EXPECT_EQ(tracked->success_count, 1U);
  // The note is made in the notebook all the same; being disconnected affects the cloud side only.
  EXPECT_EQ(root_note_ids().size(), before.size() + 1);
  // A push started by mistake would run after the answer, so the journal is read only once things
  // have settled.
  settle();
  EXPECT_TRUE(rest_requests().empty()) << "nothing asked of the cloud: " << ::testing::PrintToString(rest_requests());
}

TEST_F(TrackingTest, TrackingWithoutADeviceIdFailsAndTouchesNothing) {
  start_signed_out();
  // A device that never got an id (its registration failed).
  state_->settings_cache().forget_device_id();
  const std::string file = note_file("Loose");
  write_file(file, "found on disk\n");
  const std::set<std::string> before = root_note_ids();

  auto tracked = wait(state_->track_discovered_files({file}, ffi::FfiInjectionMethod::Frontmatter, root_id()));
  ASSERT_FALSE(tracked);
  // The wording is checked so that a failure for some other reason does not pass for the missing
  // id.
  EXPECT_NE(tracked.error().description().find("No device ID available"), std::string::npos)
      << tracked.error().description();
  // Compared whole, not searched: writing an id into the front of the file would already change
  // it. Together with the unchanged listing this shows the refusal comes before either the file or
  // the notebook is touched.
  EXPECT_EQ(read_file(file), "found on disk\n");
  EXPECT_EQ(root_note_ids(), before);
}

TEST_F(TrackingTest, AHandMergedConflictEndsInTheFileAndTheCloud) {
  start_signed_in();
  const std::string id = conflicted_note();
  const auto conflicts = unresolved_conflicts();
  ASSERT_EQ(conflicts.size(), 1U);
  ASSERT_EQ(conflicts.front().note_id, id);
  // Holds both edits, B's first line and this machine's last one, so it equals neither side and
  // cannot turn up by keeping one of them.
  const std::string merged = "B's line\ntwo\nthree\nA's line\n";

  auto saved = wait(state_->note_history().save_merged_content(conflicts.front().id, merged));
  ASSERT_TRUE(saved) << saved.error().description();

  const std::string file = read_file(file_of(id));
  // Both positions are kept, because the order matters below: the block with the id has to stand
  // in front of the merged text.
  const auto body_at = file.find(merged);
  ASSERT_NE(body_at, std::string::npos) << "the merge is in the file, not the conflict's stored text: " << file;
  const auto id_at = file.find(id);
  ASSERT_NE(id_at, std::string::npos) << "the file keeps the note's id: " << file;
  EXPECT_LT(id_at, body_at) << file;
  EXPECT_TRUE(unresolved_conflicts().empty());

  // The file is checked at once, but the cloud is polled, as the merge may reach it after the save
  // has answered.
  ASSERT_TRUE(settle_until([&] { return cloud_text(id).find(merged) != std::string::npos && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(id);
  // The list was already empty before the push. It is read again after settling, since a push
  // still based on the old version would meet B's text and raise a second conflict.
  settle();
  EXPECT_TRUE(unresolved_conflicts().empty()) << "the merge's push is no new conflict";
  EXPECT_NE(read_file(file_of(id)).find(merged), std::string::npos);
}

// The merge editor shows the sides without the block the display hides; a
// merge typed there is stored with that block back, the note's id and the
// block's workspaces with it.
TEST_F(TrackingTest, AMergeTypedOverTheShownSidesKeepsTheHiddenBlockOfTheNote) {
  start_signed_in();
  // This machine's side names a workspace in its hidden block.
  const std::string id = conflicted_note("Garden");
  const auto listed = wait(state_->note_history().fetch_unresolved_conflicts());
  ASSERT_TRUE(listed && listed->size() == 1U);

  // Does what the merge editor does with a side: the stored text goes in, and the part a person
  // sees comes out without the block.
  const std::string shown = services::notes::display_form(listed->front().local_content).display;
  EXPECT_EQ(shown.find(id), std::string::npos) << "the hidden block is shown: " << shown;
  // Built on the shown text, so it carries neither the id nor the workspace. If the file has them
  // afterwards, the save put them back.
  const std::string merged = "B's line\n" + shown;
  auto saved = wait(state_->note_history().save_merged_content(listed->front().id, merged));
  ASSERT_TRUE(saved) << saved.error().description();

  const std::string file = read_file(file_of(id));
  EXPECT_NE(file.find(id), std::string::npos) << file;
  EXPECT_NE(file.find("- Garden"), std::string::npos) << "the block's workspaces went with the merge: " << file;
  EXPECT_NE(file.find(merged), std::string::npos) << file;
  // Stricter than the searches above: hiding the block again has to give exactly the typed merge,
  // so nothing may be added to or lost from the visible text.
  EXPECT_EQ(services::notes::display_form(file).display, merged) << file;
  EXPECT_TRUE(unresolved_conflicts().empty());
}

TEST_F(TrackingTest, KeepingThisMachinesSideKeepsWhatWasSavedAfterTheConflictEverywhere) {
  start_signed_in();
  const std::string id = conflicted_note();
  const auto conflicts = unresolved_conflicts();
  ASSERT_EQ(conflicts.size(), 1U);
  // Saves go on after the push met the conflict.
  edit(state_->core(), id, "A's line\n", "A's line\nsaved later\n");

  // The side the push met ends with "A's line\n"; the note now ends with "A's line\nsaved
  // later\n". Finding the later line in the file and in the cloud shows that the note as it stands
  // was kept, not the side as it was at the conflict.
  auto resolved =
      wait(state_->note_history().resolve_conflict(conflicts.front().id, models::ConflictResolution::keepLocal));
  ASSERT_TRUE(resolved) << resolved.error().description();
  EXPECT_NE(read_file(file_of(id)).find("A's line\nsaved later\n"), std::string::npos) << read_file(file_of(id));
  ASSERT_TRUE(settle_until([&] { return cloud_text(id).find("saved later") != std::string::npos && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(id);
  // As with a hand merge, a push with a stale version would show only now, as a new conflict.
  settle();
  EXPECT_TRUE(unresolved_conflicts().empty()) << "the later saves' push is no new conflict";
}

TEST_F(TrackingTest, AHandMergeThatCannotBeWrittenLeavesTheConflictAndTheFile) {
  start_signed_in();
  const std::string id = conflicted_note();
  const auto conflicts = unresolved_conflicts();
  ASSERT_EQ(conflicts.size(), 1U);
  // Both copies are taken after the conflict and before the refused save, so that they can be
  // compared whole below.
  const std::string file_before = read_file(file_of(id));
  const std::string cloud_before = cloud_text(id);

  // The notebook refuses this text (it holds a NUL byte).
  auto saved =
      wait(state_->note_history().save_merged_content(conflicts.front().id, std::string("B's line\n\0two\n", 14)));
  // The length is given because a string made from the literal alone would end at the NUL. It
  // counts 9 bytes for "B's line\n", 1 for the NUL and 4 for "two\n", which makes 14.
  ASSERT_FALSE(saved);
  settle();
  ASSERT_EQ(unresolved_conflicts().size(), 1U) << "the conflict waits for a merge that can be saved";
  EXPECT_EQ(read_file(file_of(id)), file_before);
  EXPECT_EQ(cloud_text(id), cloud_before);
  ASSERT_TRUE(cloud_note(id).is_object());

  // The next merge that can be written settles it.
  const std::string merged = "B's line\ntwo\nthree\nA's line\n";
  // The same conflict id is used again, so the refused save must have left the conflict open and
  // still usable.
  auto again = wait(state_->note_history().save_merged_content(conflicts.front().id, merged));
  ASSERT_TRUE(again) << again.error().description();
  EXPECT_TRUE(unresolved_conflicts().empty());
  EXPECT_NE(read_file(file_of(id)).find(merged), std::string::npos);
  ASSERT_TRUE(settle_until([&] { return cloud_text(id).find(merged) != std::string::npos && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(id);
}

// A sealed note's conflict while the vault is locked: merging it by hand is
// refused before its sides are shown or anything is written, and waits for
// the unlock, as keeping a side does.
TEST_F(TrackingTest, AMergeOfASealedNoteWhileTheVaultIsLockedIsRefusedBeforeAnythingIsWritten) {
  start_signed_in();
  // The conflict is made before encryption is set up, because the helper edits and compares plain
  // text.
  const std::string id = conflicted_note();
  const auto conflicts = unresolved_conflicts();
  ASSERT_EQ(conflicts.size(), 1U);
  const SecretString password("correct horse battery");
  auto set_up = wait(state_->core().setup_encryption(password));
  ASSERT_TRUE(set_up) << set_up.error().description();
  ASSERT_TRUE(wait(state_->core().lock_vault()));
  settle();
  // Read after the set-up and the lock, so that whatever those two do to the file is not taken for
  // a write by the merge.
  const std::string file_before = read_file(file_of(id));

  // This is the question to ask before the sides are shown. The save below has to refuse by itself
  // with the same kind, so that a caller who skips the question still writes nothing.
  auto may = wait(state_->note_history().may_merge(conflicts.front().id));
  ASSERT_FALSE(may) << "the sides would be shown sealed";
  EXPECT_EQ(may.error().kind, models::MarblewickErrorKind::vaultLocked);
  auto saved = wait(state_->note_history().save_merged_content(conflicts.front().id, "B's line\ntwo\nthree\n"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, models::MarblewickErrorKind::vaultLocked);
  settle();
  EXPECT_EQ(read_file(file_of(id)), file_before) << "written before the refusal";
  EXPECT_EQ(unresolved_conflicts().size(), 1U) << "the conflict waits for the unlock";

  ASSERT_TRUE(wait(state_->core().unlock_vault(password)));
  // The same conflict may be merged once the vault is open; nothing else has to be done to it
  // first.
  auto now = wait(state_->note_history().may_merge(conflicts.front().id));
  EXPECT_TRUE(now) << now.error().description();
}

TEST_F(TrackingTest, AMergeForAnUnknownConflictFailsAndWritesNothing) {
  start_signed_in();
  const std::string id = new_cloud_note().id;
  const std::string file_before = read_file(file_of(id));
  const std::string cloud_before = cloud_text(id);
  // The note's own first push is dropped from the count, so any attempt seen below would come from
  // the failed save.
  emulator_.journal().clear();

  // The id has the form of a real one, so the failure comes from there being no such conflict.
  auto saved =
      wait(state_->note_history().save_merged_content("6c0a3d2e-1f4b-4c5d-8e9f-0a1b2c3d4e5f", "not to be written\n"));
  EXPECT_FALSE(saved);
  settle();
  EXPECT_EQ(read_file(file_of(id)), file_before);
  EXPECT_EQ(cloud_text(id), cloud_before);
  EXPECT_EQ(push_attempts(id), 0U);
}

TEST_F(TrackingTest, TheWorkspaceListMergesTheTeamsSharedOnesSortedByNameWhateverTheCase) {
  fake_teams_.add_team("team-1", "Design", {"alpha"});
  fake_teams_.add_team("team-2", "Ops", {"beta"});
  teams_ = &fake_teams_;
  start_signed_in();
  // "Beta" differs from the second team's "beta" only in case. Sorted by bytes, the capital would
  // put it before "alpha", so the expected order holds only when case is ignored.
  auto made = wait(state_->core().create_workspace("Beta", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(made) << made.error().description();

  auto listed = wait(state_->list_workspaces_for_current_user());
  ASSERT_TRUE(listed) << listed.error().description();
  // Names equal but for case keep their order: this notebook's first.
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"alpha", "Beta", "beta"}))
      << "asked: " << ::testing::PrintToString(fake_teams_.calls);
  // Stops the test here on a wrong count, as the lines below index the list directly.
  ASSERT_EQ(listed->size(), 3U);
  EXPECT_TRUE((*listed)[0].is_shared);
  EXPECT_EQ((*listed)[0].team_id, std::optional<std::string>("team-1"));
  EXPECT_EQ((*listed)[0].description, std::optional<std::string>("shared by Design"));
  EXPECT_FALSE((*listed)[1].is_shared);
  // The id tells this notebook's "Beta" from the team's "beta", which a comparison of names
  // without case could not.
  EXPECT_EQ((*listed)[1].id, made->id);
  EXPECT_EQ((*listed)[1].team_id, std::nullopt);
  EXPECT_TRUE((*listed)[2].is_shared);
  EXPECT_EQ((*listed)[2].team_id, std::optional<std::string>("team-2"));
}

TEST_F(TrackingTest, ATeamReadThatFailsFailsTheListUnlessNoCloudClientOrUserIsThere) {
  fake_teams_.add_team("team-1", "Design", {"alpha"});
  fake_teams_.add_team("team-2", "Ops", {"gamma"});
  teams_ = &fake_teams_;
  start_signed_in();
  ASSERT_TRUE(wait(state_->core().create_workspace("Beta", std::nullopt, std::nullopt, std::nullopt)));

  using Kind = models::MarblewickErrorKind;
  // A failure can be set in two places: on reading the list of teams, or on reading the second
  // team's workspaces after the teams were read.
  struct Case {
    std::string name;
    std::optional<services::CloudFailure> teams_failure;
    std::optional<services::CloudFailure> second_team_failure;
    // None: the list fails.
    std::optional<std::vector<std::string>> names;
  };
  // An offline failure in either place fails the whole list, so a shortened list is not taken for
  // the full one. With no client or nobody signed in, only what that read would have given is left
  // out: without a client for the second team, "alpha" and "Beta" stay and "gamma" goes.
  const std::vector<Case> cases = {
      {"every read answers", std::nullopt, std::nullopt, std::vector<std::string>{"alpha", "Beta", "gamma"}},
      {"the teams' read offline", offline_failure(), std::nullopt, std::nullopt},
      {"no cloud client for the teams", team_failure(Kind::notInitialized), std::nullopt,
       std::vector<std::string>{"Beta"}},
      {"nobody signed in for the teams", team_failure(Kind::authentication, "Not logged in"), std::nullopt,
       std::vector<std::string>{"Beta"}},
      {"the second team's workspaces offline", std::nullopt, offline_failure(), std::nullopt},
      {"no cloud client for the second team", std::nullopt, team_failure(Kind::notInitialized),
       std::vector<std::string>{"alpha", "Beta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_teams_.teams_failure = c.teams_failure;
    // One state and one fake serve every case, so the failures of the case before have to go.
    // `emplace` would also leave an entry already under "team-2" as it was.
    fake_teams_.shared_failures.clear();
    if (c.second_team_failure) fake_teams_.shared_failures.emplace("team-2", *c.second_team_failure);

    auto listed = wait(state_->list_workspaces_for_current_user());
    if (!c.names) {
      EXPECT_FALSE(listed) << "listed: " << (listed ? listed->size() : 0U);
      continue;
    }
    ASSERT_TRUE(listed) << listed.error().description();
    EXPECT_EQ(names_of(*listed), *c.names);
  }
}

}  // namespace
}  // namespace mw::test
