// The GitHub repository's name checks, the update check's messages and the
// reset after signing out: the cloud work forgotten, its queues' files
// emptied, the notebook, the open note and the mirror timer kept.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/auth_client.hpp"
#include "tests/desktop/state/sync/sync_test_support.hpp"
#include "tests/support/files.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using state::GitHubError;

// Runs the application state against a cloud emulator and checks it from several sides: the
// state's own getters, the core, the queue files and the emulator's rows. The fixture adds a
// reader for the linked repository and a way to end the user's sessions without telling the state.
// The sign-out tests share one course: sign in, put a note in the cloud, end the session, then
// check what is kept and what is dropped. Time is moved by hand, once the expected waits are
// pending, and work in the background is awaited with settle_until. The test of the update
// messages needs no fixture.
class AccountTest : public SyncSuiteHome {
 protected:
  // The repository the core holds, or none while it holds none.
  std::optional<ffi::FfiGitHubSyncStatus::Connected> linked_repository() {
    // A failed call and a status other than Connected both come back as nullopt. The failed call
    // also records a test failure, so two empty results that compare equal cannot hide it.
    auto status = wait(state_->core().github_get_status());
    EXPECT_TRUE(status) << status.error().description();
    if (!status) return std::nullopt;
    const auto* connected = std::get_if<ffi::FfiGitHubSyncStatus::Connected>(&status->value);
    if (connected == nullptr) return std::nullopt;
    return *connected;
  }

  // A sign-out on another device of the user: every session of the user
  // ends, this device's too.
  void sign_out_elsewhere() {
    // A second sign-in of the same user gives a session with tokens of its own. The logout is made
    // with those, so the state under test hears nothing of it and learns that its session is over
    // only when it next turns to the cloud.
    const cloud::Tokens other = sign_in();
    net::CurlHttpClient http;
    const supabase::AuthClient auth(http, supabase::AuthConfig{.url = emulator_.base_url(),
                                                               .anon_key = SecretString(emulator_.anon_key())});
    auto ended = auth.logout(SecretString(other.access_token), supabase::AuthClient::LogoutScope::global);
    // An ASSERT inside a helper returns from the helper alone: the test that called it runs on,
    // with the failure recorded.
    ASSERT_TRUE(ended) << ended.error().display();
    ASSERT_EQ(ended->status, 204);
  }
};

// One row of the table. A row sets either `linked` or `refused`: the loop looks at `linked` first
// and dereferences `refused` when it is empty, so a row with neither would read an empty optional.
struct RepositoryCase {
  const char* what;
  std::string owner;
  std::string repo;
  // Left empty it stands for main, as the first row shows.
  std::string branch;
  // What the core is to hold, or the refusal.
  std::optional<ffi::FfiGitHubSyncStatus::Connected> linked;
  std::optional<GitHubError> refused;
};

// last_sync stays empty because the test sets a repository without syncing with it.
ffi::FfiGitHubSyncStatus::Connected github_repository(std::string owner, std::string name, std::string branch) {
  return {.repo_owner = std::move(owner), .repo_name = std::move(name), .branch = std::move(branch), .last_sync = {}};
}

TEST_F(AccountTest, TheRepositoryIsTrimmedCheckedWholeAndHandedToTheCore) {
  start_signed_out();
  // With a token the core reports the repository it holds.
  auto stored = state_->core().github_store_token(SecretString("gho_0123456789abcdefghij"));
  ASSERT_TRUE(stored) << stored.error().description();
  // A token alone links no repository, so what the first row finds afterwards comes from its own
  // call.
  ASSERT_EQ(linked_repository(), std::nullopt);

  // The two sides of the length limit: 1 + 37 + 1 = 39 characters are accepted, 1 + 38 + 1 = 40
  // are refused. Both begin and end with a letter, so the length alone decides.
  const std::string owner_39 = "a" + std::string(37, 'b') + "c";
  const std::string owner_40 = "a" + std::string(38, 'b') + "c";
  const auto bad_owner = GitHubError::invalid_config("owner", "Invalid GitHub username format");
  const auto bad_name = GitHubError::invalid_config("name", "Invalid repository name format");
  // The rows share one state and run in order, so a refused row usually finds the repository of an
  // earlier accepted row still linked. They also fix the order of the checks: both fields are
  // tested for being empty before either format is looked at, so "-octocat" with an empty name
  // reports the name, while "-octocat" with "my notes" reports the owner. Spaces, tabs and the
  // wider Unicode spaces are trimmed, but a line break is not and makes the field invalid.
  const std::vector<RepositoryCase> cases = {
      {"spaces and tabs trimmed, no branch is main", "  \toctocat ", " notes\t", "",
       github_repository("octocat", "notes", "main"), std::nullopt},
      {"a leading hyphen", "-octocat", "notes", "main", std::nullopt, bad_owner},
      {"a trailing hyphen", "octocat-", "notes", "main", std::nullopt, bad_owner},
      {"39 characters", owner_39, "notes", "develop", github_repository(owner_39, "notes", "develop"), std::nullopt},
      {"40 characters", owner_40, "notes", "main", std::nullopt, bad_owner},
      {"owner and name empty: the owner's error", "", "", "main", std::nullopt,
       GitHubError::invalid_config("owner", "Repository owner cannot be empty")},
      {"no-break and ideographic spaces trimmed", "\u00A0octocat\u3000", "notes", "main",
       github_repository("octocat", "notes", "main"), std::nullopt},
      {"a line break before the owner", "\noctocat", "notes", "main", std::nullopt, bad_owner},
      {"a name of spaces only", "octocat", "   ", "main", std::nullopt,
       GitHubError::invalid_config("name", "Repository name cannot be empty")},
      {"an empty name before a wrong owner", "-octocat", "", "main", std::nullopt,
       GitHubError::invalid_config("name", "Repository name cannot be empty")},
      {"both wrong: the owner's error first", "-octocat", "my notes", "main", std::nullopt, bad_owner},
      {"an inner space in the name", "octocat", "my notes", "main", std::nullopt, bad_name},
      {"a line break after the name", "octocat", "repo\n", "main", std::nullopt, bad_name},
      {"dots, underscores and hyphens", "Octo-Cat9", "my.notes_v2-final", "work",
       github_repository("Octo-Cat9", "my.notes_v2-final", "work"), std::nullopt},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    // Read anew for each row, since an accepted row changes what a later refusal must leave in
    // place.
    const auto before = linked_repository();
    auto set = wait(state_->set_github_repo_config(one.owner, one.repo, one.branch));
    if (one.linked) {
      ASSERT_TRUE(set);
      EXPECT_EQ(linked_repository(), one.linked);
      continue;
    }
    ASSERT_FALSE(set);
    // The error is a variant. Another alternative gives null here, and the assert below stops the
    // test before the pointer is dereferenced.
    const auto* refusal = std::get_if<GitHubError>(&set.error());
    ASSERT_NE(refusal, nullptr) << "a refusal of the check, not the core's";
    EXPECT_EQ(*refusal, *one.refused);
    EXPECT_EQ(linked_repository(), before) << "nothing reached the core";
  }
}

TEST(UpdateCheckMessage, NamesTheReleaseOfEachAnswer) {
  using Result = ffi::FfiUpdateCheckResult;
  // The id appears in none of the expected messages; only the version is put into the text.
  const ffi::FfiAppRelease release{.id = "r1", .version = "0.2.0"};
  struct Case {
    Result result;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Result{Result::UpToDate{}}, "You're up to date!"},
      {Result{Result::UpdateAvailable{release}}, "Version 0.2.0 is available."},
      {Result{Result::CriticalUpdate{release}}, "Critical update 0.2.0 is available. Please update immediately."},
      {Result{Result::VersionYanked{release}}, "Your version has been recalled. Please update to 0.2.0."},
  };
  for (const auto& one : cases) {
    EXPECT_EQ(state::update_check_message(one.result), one.message);
  }
}

TEST_F(AccountTest, SignOutForgetsTheCloudWorkAndKeepsTheNotebookAndItsMirrorTimer) {
  start_signed_in();
  auto created = wait(state_->create_untitled_note(state_->root_directory()->id));
  ASSERT_TRUE(created) << created.error().description();
  const std::string note_id = created->id;
  // The push that the creation started must be over before the fault is set. Otherwise the fault
  // could hit that push instead of the edit's.
  ASSERT_TRUE(settle_until([&] { return cloud_note(note_id).is_object() && state_->note_pushes().none_running(); }));
  wait(state_->open_note(note_id));
  ASSERT_TRUE(state_->can_save());

  // A push of the open note that fails queues it and arms the retry timer.
  fail_rest("PATCH", "notes");
  const std::string typed = open_text(*state_) + "Typed while the cloud failed.\n";
  save_as_editor(*state_, typed);
  advance_when_waiting(500ms, 2);
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().notes().contains(note_id); })) << log_.text();
  // The fault has done its work once the note is queued; left on, it would also fail later
  // requests.
  clear_faults();
  // From here each thing the reset must clear is first given a value of its own, so that the
  // checks after it cannot pass on a state that was empty all along.
  state_->push_queues().notes().set("0190a0a0-0000-7000-8000-000000000002", 2);
  state_->push_queues().deletions().set("0190a0a0-0000-7000-8000-000000000003", 1);
  state_->push_queues().folders_and_labels().set("tag:0190a0a0-0000-7000-8000-000000000004", 3);
  state_->set_permanently_failed_sync_notes({{"0190a0a0-0000-7000-8000-000000000005", "503"}});
  state_->push_queues().give_up_deletion("0190a0a0-0000-7000-8000-000000000006", "503");
  state_->set_show_sync_exhaustion_alert(true);
  // The attempts and the back-off are moved on, so that the 0 attempts and the 30 s interval
  // expected later are the reset's work.
  for (int i = 0; i < 3; ++i) (void)state_->sync_session().next_retry();
  state_->push_queues().back_off(2);
  state_->set_last_sync_error(std::string("Sync failed: 503"));
  state_->set_consecutive_sync_failures(4);
  state_->settings_cache().skip_next_display_mode_save();
  ASSERT_TRUE(state_->push_queues().retry_timer().has_value());
  ASSERT_TRUE(state_->settings_cache().user_settings().has_value());
  // These pointers belong to the present state. The checks after make_state() therefore go through
  // state_ again instead of using them.
  const std::vector<const state::RetryQueue*> queues = {
      &state_->push_queues().notes(), &state_->push_queues().deletions(), &state_->push_queues().folders_and_labels()};
  // In the same order as `queues`, because the loops pair the two lists by index.
  const std::vector<fs::path> files = {config_dir() / "sync-retry-queue.json",
                                       config_dir() / "deletion-retry-queue.json",
                                       config_dir() / "directory-sync-retry-queue.json"};
  for (std::size_t i = 0; i < queues.size(); ++i) {
    ASSERT_EQ(queues[i]->file(), files[i]);
    // Something must be on disk beforehand, or the "{}" found after the reset would not show that
    // the file was emptied.
    ASSERT_NE(read_file(files[i]), "{}");
  }
  // The switch is this machine's choice too: it outlives the session.
  ASSERT_TRUE(wait(state_->set_sync_enabled(false)));
  // Taken just before the reset, which must raise it by exactly one.
  const int generation = state_->sync_session().generation();
  // Drops the calls made since the sign-in, so that the list compared below holds the reset's
  // alone.
  feeds_.calls.clear();

  auto signed_out = wait(state_->reset_after_sign_out());
  ASSERT_TRUE(signed_out) << signed_out.error().description();

  for (std::size_t i = 0; i < queues.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    EXPECT_TRUE(queues[i]->empty());
    EXPECT_EQ(read_file(files[i]), "{}");
    // Mode 0600: rewriting the file must not open it to the group or to others.
    EXPECT_EQ(fs::status(files[i]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(state_->pending_retry_count(), 0);
  EXPECT_TRUE(state_->permanently_failed_sync_notes().empty());
  EXPECT_TRUE(state_->push_queues().given_up_deletions().empty());
  EXPECT_FALSE(state_->show_sync_exhaustion_alert());
  EXPECT_EQ(state_->sync_exhaustion_message(), "");
  // Passes both when the timer is gone and when it is still held but cancelled.
  EXPECT_FALSE(state_->push_queues().retry_timer().has_value() && !state_->push_queues().retry_timer()->is_cancelled());
  EXPECT_EQ(state_->push_queues().retry_interval(), 30s);
  EXPECT_EQ(state_->sync_session().retry_attempts(), 0);
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  // The cloud's row is forgotten for this machine's copy of it.
  ASSERT_TRUE(state_->settings_cache().user_settings().has_value());
  EXPECT_EQ(state_->settings_cache().user_settings()->auto_sync, false);
  EXPECT_FALSE(state_->is_sync_enabled());
  EXPECT_FALSE(state_->settings_cache().is_display_mode_save_skipped());
  EXPECT_TRUE(state_->note_pushes().none_running());
  EXPECT_EQ(state_->sync_session().generation(), generation + 1);
  EXPECT_FALSE(state_->is_supabase_connected());
  EXPECT_FALSE(state_->sync_session().is_initial_sync_complete());
  // The whole list is compared, so a second disconnect or a new connection during the reset would
  // fail here too.
  EXPECT_EQ(feeds_.calls, std::vector<std::string>{"disconnect_all"});
  EXPECT_EQ(pings_stopped_, 1);

  // The open note stays open, and the editor still saves it.
  EXPECT_EQ(state_->selected_note_id(), note_id);
  EXPECT_TRUE(state_->can_save());
  // With the session gone this save is a local one, and it must raise no error.
  const std::string edited = open_text(*state_) + "Written after signing out.\n";
  save_as_editor(*state_, edited);
  EXPECT_EQ(state_->error_message(), std::nullopt);

  // The mirror timer is still there and still runs: its next wait starts
  // when the clock reaches the current one's end.
  ASSERT_TRUE(state_->mirror_syncs().timer().has_value());
  EXPECT_FALSE(state_->mirror_syncs().timer()->is_cancelled());
  // Counted before the clock moves: the timer may start its next wait at once, and a count taken
  // afterwards could already include it, leaving settle_until to wait for a start that had passed.
  const int waits_started = sleeper_.started();
  advance_when_waiting(5s, 1);
  EXPECT_TRUE(settle_until([&] { return sleeper_.started() > waits_started; }));

  // Nothing of the queues comes back with the next start.
  make_state();
  // A new state takes its queues from the files. Had the reset emptied only the memory, the
  // entries would be back here.
  EXPECT_TRUE(state_->push_queues().notes().empty());
  EXPECT_TRUE(state_->push_queues().deletions().empty());
  EXPECT_TRUE(state_->push_queues().folders_and_labels().empty());
}

TEST_F(AccountTest, ASignOutElsewhereShowsThisDeviceSignedOutAndItsEditGoesUpAfterTheNextSignIn) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  wait(state_->open_note(note.id));
  ASSERT_TRUE(state_->can_save());

  sign_out_elsewhere();
  const std::string edited = open_text(*state_) + "Written after the sign-out elsewhere.\n";
  save_as_editor(*state_, edited);
  ASSERT_EQ(state_->error_message(), std::nullopt) << "the local save works";
  // The debounce's wait and the mirror timer's.
  advance_when_waiting(500ms, 2);
  // The edit's push is what finds the session ended; the local save before it had already
  // succeeded.
  ASSERT_TRUE(settle_until([&] { return state_->cloud_session_ended(); })) << log_.text();
  EXPECT_FALSE(state_->is_supabase_connected()) << "still shown signed in";
  // No Sync Error whose Retry cannot work, and nothing given up.
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  // An ended session is not counted against the note: it stays queued instead of joining the notes
  // given up.
  EXPECT_TRUE(state_->permanently_failed_sync_notes().empty());
  EXPECT_FALSE(state_->show_sync_exhaustion_alert());
  EXPECT_TRUE(state_->push_queues().notes().contains(note.id)) << "the edit waits";
  // Only the last call is looked at, because the list still holds those made since the sign-in.
  EXPECT_EQ(feeds_.calls.back(), "disconnect_all");
  EXPECT_EQ(cloud_note(note.id)["content"].get<std::string>().find("Written after"), std::string::npos);

  // A sign-in, as the main window makes it, and the sync the shell starts.
  connect_state();
  EXPECT_FALSE(state_->cloud_session_ended());
  state_->start_initial_sync();
  // The text arriving and the queue entry going are awaited apart: the sync sends the text, while
  // the entry stays until a later retry pass.
  ASSERT_TRUE(settle_until([&] {
    return cloud_note(note.id)["content"].get<std::string>().find("Written after the sign-out elsewhere.") !=
           std::string::npos;
  })) << log_.text();
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  // The queue's entry goes with the retry pass the sync armed as it ended.
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); })) << log_.text();
  ASSERT_TRUE(state_->push_queues().retry_timer().has_value());
  // Two waits are to be pending before the clock moves by 30 s, the interval the retry starts
  // from.
  advance_when_waiting(30s, 2);
  EXPECT_TRUE(settle_until([&] { return state_->push_queues().notes().empty(); })) << log_.text();
}

// A deletion as the first thing after a sign-out elsewhere says Signed Out
// as a push does, and reaches the cloud after the next sign-in.
TEST_F(AccountTest, ADeletionAfterASignOutElsewhereShowsThisDeviceSignedOutAndGoesUpAfterTheNextSignIn) {
  start_signed_in();
  const models::Note note = new_cloud_note();

  sign_out_elsewhere();
  // The deletion succeeds on this device even though the cloud refuses the session.
  auto deleted = wait(state_->delete_note(note.id));
  ASSERT_TRUE(deleted) << deleted.error().description();
  // The clock is not advanced here, unlike after an edit: the deletion turns to the cloud without
  // a debounce.
  ASSERT_TRUE(settle_until([&] { return state_->cloud_session_ended(); })) << log_.text();
  EXPECT_FALSE(state_->is_supabase_connected()) << "still shown signed in";
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
  EXPECT_TRUE(state_->push_queues().deletions().contains(note.id)) << "the deletion waits";
  // The cloud's row is still undeleted, so the queued entry is all that carries the deletion over
  // to the next sign-in.
  EXPECT_TRUE(cloud_note(note.id)["deleted_at"].is_null());

  connect_state();
  state_->start_initial_sync();
  // Both are awaited together with the clock left alone: the sync itself marks the row deleted and
  // clears the queue, with no retry pass needed as for the edit.
  EXPECT_TRUE(settle_until([&] {
    return !cloud_note(note.id)["deleted_at"].is_null() && state_->push_queues().deletions().empty();
  })) << log_.text();
}

}  // namespace
}  // namespace mw::test
