// The running shell signed in to the hosted backend's emulator, with a
// second device of the same user: what the shell itself makes carries the
// other device's changes into this notebook, lets the connection go at
// sign-out, syncs once when Cloud Sync is turned on, and follows the
// application's lifecycle (coming to the front, a wake from sleep, the
// windows that show one note, the tray's ping switch, the avatar).

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_file_watcher.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/windows/ping/settings_state.hpp"
#include "tests/desktop/app/quick_items.hpp"
#include "tests/desktop/app/signed_in_shell.hpp"
#include "tests/desktop/bridge_support/cloud_device.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/loopback_server.hpp"

namespace mw::test {
namespace {

// The avatar test hashes this same address as a literal, so a change here has to be made there
// too.
constexpr const char* live_email = "grace@example.com";
constexpr const char* live_password = "a long enough passphrase";
// An upper bound and not a delay: each wait ends as soon as its condition holds.
constexpr int patience_ms = 30000;

// An empty part is found in any text, which joins("") relies on to count every join.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two machines share one emulated backend: the shell under test, and a bare core that plays the
// other device. Tests change something on one side and poll the other until it arrives.
class LiveShellTest : public SignedInShellHome {
 protected:
  LiveShellTest() : SignedInShellHome(live_email, live_password) {}
  ~LiveShellTest() override {
    // The destructor's body runs before members and base classes are destroyed, so the second
    // device can still reach the emulator. The result is dropped, since a test that already ended
    // has no use for it.
    if (device_b_) (void)wait(device_b_->core.disconnect_supabase());
  }

  // Started, the notebook open and level with the cloud, the feeds open.
  void start_live() {
    start_signed_in_shell();
    window_ = shell_->main_window();
    // Waiting for the finished initial sync keeps its pull from being mistaken for the change a
    // test is about to cause.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return state().is_initialized() && state().is_supabase_connected() &&
                 state().sync_session().is_initial_sync_complete();
        },
        patience_ms))
        << state().last_sync_error().value_or("no sync error");
  }

  // Another machine of the same user, signed in with a session of its own.
  CloudDevice& device_b() {
    // Made and signed in on the first call; later calls return the same device. If the sign-in
    // fails, the failure is recorded and the device stays as it is, signed out, also for later
    // calls.
    if (!device_b_) {
      device_b_.emplace("Laptop B");
      auto tokens = emulator_.auth().sign_in(email_, live_password);
      EXPECT_TRUE(tokens);
      if (!tokens) return *device_b_;
      // The expiry is in whole seconds since the epoch, one hour ahead: at 1700000000 it becomes
      // 1700003600.
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      const auto expires_at =
          static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 3600);
      auto connected = wait(device_b_->core.connect_supabase(
          emulator_.base_url(), emulator_.anon_key(), SecretString(tokens->access_token),
          SecretString(tokens->refresh_token), tokens->user_id, tokens->email, expires_at));
      EXPECT_TRUE(connected) << connected.error().description();
    }
    return *device_b_;
  }
  // The second device has to hold a note before it can rename, edit or delete it, so tests call
  // this after the note has reached the cloud.
  void b_pulls() {
    auto pulled = wait(device_b().core.pull_all_notes_from_cloud());
    ASSERT_TRUE(pulled) << pulled.error().description();
  }

  // A note made here with New Note, once the cloud has it.
  std::string new_note_in_the_cloud() {
    // The command returns no id, so it is read from the selection that New Note leaves behind.
    QCoro::waitFor(shell_->commands().create_note());
    const auto id = state().selected_note_id();
    EXPECT_TRUE(id.has_value()) << "New Note opened no note";
    if (!id) return {};
    // A timeout is recorded but the id is still returned: a non-empty id means the note was made,
    // not that it was pushed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cloud_row(*id).is_object(); }, patience_ms)) << "the note was not pushed";
    return *id;
  }
  // Gives a JSON null when the table has no such row, so callers test is_object() before using the
  // result.
  nlohmann::json cloud_row(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  // Reads the rows the tree currently holds, not the database, and passes over rows that are not
  // notes. Empty means the tree does not show the note.
  std::string name_in_tree(const std::string& note_id) {
    for (const auto& item : state().tree_items()->rows()) {
      if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == note_id) {
        return row->note.name;
      }
    }
    return {};
  }
  // The note's file on this machine, as it is on disk.
  std::string file_text(const std::string& note_id) {
    // The placeholders go into the failure messages and tell a missing device id or path from a
    // file that lacks the text.
    if (!state().settings_cache().device_id()) return "<no device>";
    auto path = wait(state().core().get_note_path(*state().settings_cache().device_id(), note_id));
    // Two layers are checked: the call may fail, or succeed without a path for this device. Only
    // then is the inner value taken with **path.
    if (!path || !*path) return "<no path>";
    std::ifstream in(**path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Client frames joining a channel whose topic holds `topic_part`.
  std::size_t joins(const std::string& topic_part) {
    // The match is made on the frame's whole payload and not on a parsed topic, so a table name
    // inside the join's body counts too. Tests take a count beforehand and look for growth.
    std::size_t count = 0;
    for (const auto& frame : emulator_.journal().frames()) {
      if (frame.from_client && contains(frame.payload, "\"phx_join\"") && contains(frame.payload, topic_part)) {
        ++count;
      }
    }
    return count;
  }

  // Signed in as the sign-in screen leaves it: the session stored, the
  // client holding it, the main window told.
  void sign_in_as_the_screen_does() {
    auto tokens = emulator_.auth().sign_in(email_, live_password);
    ASSERT_TRUE(tokens);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Here the expiry follows the lifetime the server stated, unlike the fixed hour used for the
    // second device.
    ASSERT_TRUE(session_store().store_tokens(AuthTokens{
        .access_token = SecretString(tokens->access_token),
        .refresh_token = SecretString(tokens->refresh_token),
        .user_id = tokens->user_id,
        .email = tokens->email,
        .expires_at = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() +
                                                 tokens->expires_in)}));
    // If configuring fails, the ASSERT returns before the window is told, so the shell does not
    // hear of a sign-in the client lacks.
    ASSERT_TRUE(QCoro::waitFor(shell_->cloud()->configure(
        services::CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())})));
    shell_->main_window_objects().content().account_signed_in(QString::fromStdString(email_));
  }
  // Each click brings up the item that the next one needs, so the order is fixed. The sign-out
  // itself runs on after the last click, and callers wait for its end.
  void sign_out_in_the_window() {
    click("accountAvatarButton");
    click("signOutButton");
    click("signOutAlertButtonSignOut");
  }

  // Acts on window_, which must belong to the running shell: start_live() sets it, and a test that
  // starts the shell in another way sets it itself before clicking.
  void click(const char* name) { click_shown(window_, name); }
  void open_sync_settings() {
    press(window_, Qt::Key_Comma, Qt::ControlModifier);
    click("settingsTab_Sync");
    // The switch appears some time after the tab is chosen, and flip_cloud_sync() needs it on
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown_item(window_, "cloudSyncSwitch") != nullptr; }, patience_ms));
  }
  // The Sync pane's switch flipped and the flip confirmed.
  void flip_cloud_sync() {
    click("cloudSyncSwitch");
    click("syncConfirmationAlertButtonConfirm");
  }

  // Empty until device_b() is first called, so tests that need a single machine open no second
  // session.
  std::optional<CloudDevice> device_b_;
  // Belongs to the shell and ends with it, so it is taken again after a restart.
  QQuickWindow* window_ = nullptr;
};

// Another device's change of the open note reaches its editor as the state
// wrote it, not read again by the editor; another program's write after it
// still reaches the editor.
TEST_F(LiveShellTest, AnotherDevicesChangeReachesTheOpenEditorWithoutAReadAndALaterOutsideWriteIsRead) {
  start_live();
  const std::string id = new_note_in_the_cloud();
  ASSERT_FALSE(id.empty());
  auto* editor =
      qobject_cast<views::editor::NoteEditorController*>(shell_->main_window_objects().detail().editor());
  ASSERT_NE(editor, nullptr);
  // The first load has to be over before the spy below starts counting, and the watcher must have
  // its file, or the outside write at the end would go unseen.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto* watcher = editor->findChild<state::NoteFileWatcher*>();
        return !editor->is_loading() && watcher != nullptr && !watcher->file().empty();
      },
      patience_ms))
      << "the editor does not watch the note's file";
  const std::filesystem::path file = editor->findChild<state::NoteFileWatcher*>()->file();
  // Created after the first load, so any count above zero is a load caused by what follows.
  QSignalSpy loads(editor, &views::editor::NoteEditorController::isLoadingChanged);

  b_pulls();
  CloudDevice& b = device_b();
  auto text = wait(b.core.get_note_content(id));
  ASSERT_TRUE(text) << text.error().description();
  // The line is added to the text B pulled, so the rest of the note stays as it was.
  ASSERT_TRUE(wait(b.core.update_note_content(id, *text + "written on B\n")));
  auto pushed = wait(b.core.sync_note_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  // A sync can end without an error and still not be a success, so the kind of result is checked
  // as well.
  ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->content().contains(QStringLiteral("written on B")); }, patience_ms))
      << "the editor shows: " << editor->content().toStdString();
  // The text has already arrived at this point, so a count of zero shows that it came without
  // another load.
  EXPECT_EQ(loads.count(), 0) << "the editor loaded the note again";
  EXPECT_FALSE(editor->has_unsaved_changes());
  const auto version = wait(state().core().get_note(id));
  ASSERT_TRUE(version) << version.error().description();
  // The editor's copy of the note must have moved on along with the text, to the version the core
  // now holds.
  EXPECT_EQ(editor->current_note().version_number, version->version_number);

  // Another program appends to the file.
  {
    std::ofstream out(file, std::ios::app);
    out << "from another program\n";
  }
  // Looks for both lines in a row, so the outside write must have been read without losing B's
  // line.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return editor->content().contains(QStringLiteral("written on B\nfrom another program")); }, patience_ms))
      << "the editor shows: " << editor->content().toStdString();
}

TEST_F(LiveShellTest, ANoteRenamedAndEditedOnAnotherDeviceReachesTheTreeAndTheFile) {
  start_live();
  // The state's feeds are the shell's own service: its ten tables are open.
  const auto status = wait(shell_->cloud()->realtime().status());
  // Looks for five of the feeds by name; further channels in the list do not matter.
  for (const char* feed : {"notes", "directories", "tags", "workspaces", "team_invitations"}) {
    EXPECT_NE(std::ranges::find(status.channels, feed), status.channels.end())
        << feed << " is not open: " << ::testing::PrintToString(status.channels);
  }

  const std::string id = new_note_in_the_cloud();
  ASSERT_FALSE(id.empty());
  b_pulls();
  CloudDevice& b = device_b();
  auto renamed = wait(b.core.rename_note(id, "Renamed on B"));
  ASSERT_TRUE(renamed) << renamed.error().description();
  auto text = wait(b.core.get_note_content(id));
  ASSERT_TRUE(text) << text.error().description();
  ASSERT_TRUE(wait(b.core.update_note_content(id, *text + "written on B\n")));
  // A single push carries both the new name and the new text.
  auto pushed = wait(b.core.sync_note_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));

  // The tree and the file are polled separately, since one can be up to date before the other.
  EXPECT_TRUE(QTest::qWaitFor([&] { return name_in_tree(id) == "Renamed on B"; }, patience_ms))
      << "the tree shows " << name_in_tree(id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return contains(file_text(id), "written on B"); }, patience_ms))
      << "the file holds: " << file_text(id);
}

TEST_F(LiveShellTest, SigningOutLeavesNoRealtimeConnectionOpen) {
  start_live();
  // Without a connection seen first, the count of zero after the sign-out would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([this] { return emulator_.realtime_sessions() > 0; }, patience_ms));

  sign_out_in_the_window();
  // The reset after the sign-out ends with the feeds forgotten.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return !state().is_supabase_connected() && !state().sync_session().is_initial_sync_complete(); },
      patience_ms));
  EXPECT_TRUE(QTest::qWaitFor([this] { return emulator_.realtime_sessions() == 0; }, patience_ms))
      << emulator_.realtime_sessions() << " realtime connections still open";
  // The service is asked as well as the emulator: the connection may be gone while the client
  // still remembers channels to join.
  const auto status = wait(shell_->cloud()->realtime().status());
  EXPECT_TRUE(status.channels.empty()) << ::testing::PrintToString(status.channels);
}

TEST_F(LiveShellTest, TurningCloudSyncOnPullsOnceAndOpensTheFeeds) {
  start_live();
  open_sync_settings();
  flip_cloud_sync();
  // The shell starts with sync on, so it is switched off first and the restart below begins from
  // the stored setting.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !state().is_sync_enabled(); }, patience_ms));
  // Started again with sync off: no initial sync, no feeds.
  shell_.reset();
  engine_.reset();
  start_signed_in_shell();
  // The old pointer went with the old shell.
  window_ = shell_->main_window();
  // Does not wait for the initial sync as start_live() does, because with sync off none is run and
  // the wait would time out.
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return state().is_initialized() && state().is_supabase_connected(); }, patience_ms));
  ASSERT_FALSE(state().is_sync_enabled());
  EXPECT_FALSE(state().sync_session().is_initial_sync_complete());

  int pulls = 0;
  // Connected before the switch is flipped, so the first pull is counted. A cleared phase is an
  // empty optional and compares unequal, so only changes to the pulling text add to the count.
  QObject::connect(&state(), &state::AppState::syncPhaseChanged, &state(), [this, &pulls] {
    if (state().sync_phase() == std::optional<std::string>("Pulling notes...")) ++pulls;
  });
  open_sync_settings();
  flip_cloud_sync();
  // The count is read only when no sync is active and the indicator has gone, which gives a second
  // pull started by the same flip time to show itself.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        return state().is_sync_enabled() && state().sync_session().is_initial_sync_complete() &&
               state().active_sync_count() == 0 && shown_item(window_, "syncingIndicator") == nullptr;
      },
      patience_ms));
  EXPECT_EQ(pulls, 1) << "turning Cloud Sync on pulled " << pulls << " times";
}

TEST_F(LiveShellTest, ASignInOnceTheNotebookIsOpenBringsItLevelAndOpensTheFeeds) {
  // The shared session is gone before the start: the shell starts signed out.
  ASSERT_TRUE(session_store().clear_tokens());
  start_signed_in_shell();
  ASSERT_TRUE(QTest::qWaitFor([this] { return state().is_initialized(); }, patience_ms));
  ASSERT_FALSE(state().is_supabase_connected());
  // A note another device left in the cloud.
  CloudDevice& b = device_b();
  auto root = wait(b.core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  const auto b_file = b.notes_folder() / "From B.md";
  // The folder is made first, since the note's file is to lie inside it.
  std::filesystem::create_directories(b.notes_folder());
  auto made = wait(b.core.create_note(root->id, "From B", b_file.string()));
  ASSERT_TRUE(made) << made.error().description();
  auto pushed = wait(b.core.sync_note_to_cloud(made->id));
  ASSERT_TRUE(pushed) << pushed.error().description();

  sign_in_as_the_screen_does();

  // The finished sync is awaited before the channels are listed, so the list is not read halfway
  // through the sign-in.
  EXPECT_TRUE(QTest::qWaitFor([this] { return state().sync_session().is_initial_sync_complete(); }, patience_ms))
      << state().last_sync_error().value_or("no sync error");
  EXPECT_TRUE(QTest::qWaitFor([&] { return name_in_tree(made->id) == "From B"; }, patience_ms))
      << "B's note was not pulled";
  const auto status = wait(shell_->cloud()->realtime().status());
  EXPECT_NE(std::ranges::find(status.channels, "notes"), status.channels.end())
      << ::testing::PrintToString(status.channels);
}

TEST_F(LiveShellTest, SignedInAgainAfterASignOutTheFeedsAndTheirRecoveryComeBack) {
  start_live();
  sign_out_in_the_window();
  // The reset must have ended before the next sign-in. Otherwise the completed flag left from the
  // first session could satisfy the later wait at once.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return !state().is_supabase_connected() && !state().sync_session().is_initial_sync_complete(); },
      patience_ms));
  window_ = shell_->main_window();

  sign_in_as_the_screen_does();
  ASSERT_TRUE(QTest::qWaitFor([this] { return state().sync_session().is_initial_sync_complete(); }, patience_ms))
      << state().last_sync_error().value_or("no sync error");
  // A reconnection runs the reconnection pass, as before the sign-out.
  LoggerCapture log(state::app_state_log(), spdlog::level::info);
  shell_->cloud()->realtime().force_reconnect();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return log.has("info Re-established note/directory realtime subscriptions after reconnection"); },
      patience_ms))
      << log.text();
}

TEST_F(LiveShellTest, ComingToTheFrontRetriesReloadsTheTreeAndStartsThePings) {
  start_live();
  state::PingNotificationManager& pings = shell_->cloud()->ping_manager();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings.is_subscribed(); }, patience_ms));
  // The pings are stopped by hand after they were seen running, so being subscribed again later
  // must come from the shell's activation.
  pings.stop();
  ASSERT_FALSE(pings.is_subscribed());
  // Any number above zero would do; the check is that it falls back to zero.
  state().set_consecutive_sync_failures(3);
  // A note the notebook has that the tree does not show yet.
  auto root = wait(state().core().get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  const auto file = state().notes_folder().value() / "Behind the tree.md";
  // Made through the core directly, past the state, so the tree is not told of it. The assertion
  // below confirms that before the shell comes to the front.
  auto made = wait(state().core().create_note(root->id, "Behind the tree", file.string()));
  ASSERT_TRUE(made) << made.error().description();
  ASSERT_TRUE(name_in_tree(made->id).empty());

  shell_->became_active();
  EXPECT_TRUE(QTest::qWaitFor([&] { return state().consecutive_sync_failures() == 0; }, patience_ms))
      << "the failed syncs were not tried again";
  EXPECT_TRUE(QTest::qWaitFor([&] { return name_in_tree(made->id) == "Behind the tree"; }, patience_ms))
      << "the tree was not read again";
  EXPECT_TRUE(QTest::qWaitFor([&] { return pings.is_subscribed(); }, patience_ms)) << "the pings did not start";
}

TEST_F(LiveShellTest, AWakeFromSleepJoinsThePingsAndTheFeedsAgain) {
  start_live();
  state::PingNotificationManager& pings = shell_->cloud()->ping_manager();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings.is_subscribed(); }, patience_ms));
  // A join names the tables it watches.
  const std::string ping_topic = "agent_notifications";
  // Being subscribed and having the join in the journal are checked separately, so the baseline
  // below includes the first join.
  ASSERT_TRUE(QTest::qWaitFor([&] { return joins(ping_topic) > 0; }, patience_ms));
  const std::size_t ping_joins = joins(ping_topic);
  const std::size_t all_joins = joins("");
  LoggerCapture log(state::app_state_log(), spdlog::level::info);

  // The signal is emitted by hand in place of a real sleep and wake.
  emit state().machineWoke();
  EXPECT_TRUE(QTest::qWaitFor([&] { return joins(ping_topic) > ping_joins; }, patience_ms))
      << "the pings' channel was not joined again";
  // Subtracts the pings' joins, so their rejoin alone does not pass. With 12 joins before, 1 of
  // them for the pings, there are 11 others: a ping rejoin gives 13 - 2 = 11, which is not enough,
  // while one more feed gives 14 - 2 = 12.
  EXPECT_TRUE(QTest::qWaitFor([&] { return joins("") - joins(ping_topic) > all_joins - ping_joins; }, patience_ms))
      << "no change feed was joined again";
  // The rejoined connection runs the reconnection pass, which opens the
  // feeds again in their order.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return log.has("info Re-established note/directory realtime subscriptions after reconnection"); },
      patience_ms))
      << log.text();
}

TEST_F(LiveShellTest, ADeletionFromAnotherDeviceWaitsWhileAWindowShowsTheNote) {
  start_live();
  const std::string id = new_note_in_the_cloud();
  ASSERT_FALSE(id.empty());
  b_pulls();
  // The Tags and Workspaces windows of the note, as its menu opens them (a
  // tree reload that finds the open note gone ends the selection, and with
  // it what the selected note's windows show).
  state().set_editing_tags_for_note_id(id);
  state().set_editing_workspaces_for_note_id(id);
  ASSERT_TRUE(shell_->windows().open(QStringLiteral("tags")));
  ASSERT_TRUE(shell_->windows().open(QStringLiteral("workspaces")));
  EXPECT_EQ(shell_->note_windows().note_shown_in(QStringLiteral("tags")), id);
  EXPECT_TRUE(state().note_windows().is_note_window_open(id));

  CloudDevice& b = device_b();
  // Deleting on B and sending the deletion to the cloud are two steps; without the second nothing
  // would reach this shell.
  ASSERT_TRUE(wait(b.core.delete_note(id)));
  ASSERT_TRUE(wait(b.core.sync_note_deletion_to_cloud(id)));
  // Held means that the deletion has arrived but is put off while a window shows the note.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().note_windows().is_note_deletion_held(id); }, patience_ms))
      << "the deletion did not arrive";

  // The note is still shown by the other window.
  shell_->windows().close(QStringLiteral("tags"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell_->windows().window(QStringLiteral("tags")) == nullptr; }));
  // One of two windows has closed, so the note still counts as open and the deletion must stay
  // held.
  EXPECT_TRUE(state().note_windows().is_note_deletion_held(id));
  EXPECT_TRUE(state().note_windows().is_note_window_open(id));
  shell_->windows().close(QStringLiteral("workspaces"));
  // Closing the last window releases the deletion, with no further message from B.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state().note_windows().is_note_deletion_held(id); }, patience_ms))
      << "closing the last window showing the note did not apply its deletion";
  EXPECT_FALSE(state().note_windows().is_note_window_open(id));
}

TEST_F(LiveShellTest, TheTraysPingSwitchStopsAndStartsThePings) {
  start_live();
  state::PingNotificationManager& pings = shell_->cloud()->ping_manager();
  // The pings must be running first, or the wait for them to stop would pass at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings.is_subscribed(); }, patience_ms));

  shell_->tray().set_ping_enabled(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pings.is_subscribed(); }, patience_ms));
  // The tray and the settings window show one and the same setting, so a flip in the tray must be
  // visible here too.
  EXPECT_FALSE(shell_->pings().settings_state().ping_enabled()) << "the settings' switch shows it";
  shell_->tray().set_ping_enabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pings.is_subscribed(); }, patience_ms));
}

class AvatarShellTest : public SignedInShellHome {
 protected:
  // The address is set in the constructor's body, after server_ has been built and before a test
  // starts the shell.
  AvatarShellTest() : SignedInShellHome(live_email, live_password) { avatar_service_ = server_.url(); }

  // The shell's avatars through the server's own way in.
  void start_with_avatars() { start_signed_in_shell(std::make_shared<net::CurlHttpClient>(server_.transport())); }

  // Answers under a host name over HTTPS although it runs on this machine; the transport handed to
  // the HTTP client is what leads requests here.
  LoopbackServer server_{LoopbackServer::Scheme::Https, "avatars.example.test"};
};

TEST_F(AvatarShellTest, TheAccountControlShowsThePictureTheAvatarServiceHasForTheUser) {
  // The picture's path is the MD5 digest of the address written as 32 lowercase hex digits. The
  // literal must equal the address the shell signs in with.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayLiteral("grace@example.com"), QCryptographicHash::Md5).toHex();
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  // The picture is encoded in memory as a real PNG, since the shell has to decode it before it can
  // show it.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  // Registered before the shell starts, so the first request already finds an answer. The path is
  // given without the query that the request adds.
  server_.answer("/avatar/" + digest.toStdString(),
                 {{.status = 200, .body = png.toStdString(), .content_type = "image/png"}});
  start_with_avatars();
  // Nothing was switched on for it: the picture is asked for and shown.
  EXPECT_TRUE(
      QTest::qWaitFor([this] { return shown_item(shell_->main_window(), "avatarPicture") != nullptr; }, patience_ms))
      << server_.received().size() << " requests to the avatar service";
  // Stops here when nothing was received, because front() must not be called on an empty list.
  ASSERT_FALSE(server_.received().empty());
  // Fixes the whole request target, including the order of its parameters, so a change of the
  // requested size has to be made here too.
  EXPECT_EQ(server_.received().front().target, "/avatar/" + digest.toStdString() + "?s=56&d=identicon");
}

}  // namespace
}  // namespace mw::test
