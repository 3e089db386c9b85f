// The settings screen over the real account and device services and the
// application state, signed in to the hosted backend's emulator as Ada with
// two devices of hers registered: this machine (the state's notebook) and
// another one (a second notebook of hers). What the screen does is what the
// emulator's tables and requests then hold.

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/auth_service.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/screen/device_list_controller.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"
#include "tests/desktop/teams/team_cloud_fixture.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace settings_cloud {

using team_cloud::Who;
using views::settings::DeviceListController;
using views::settings::SettingsController;

// How long the screen may take to hear back from the emulator on a busy
// machine; each wait ends as soon as its condition holds.
constexpr int answer_ms = 30'000;

// Runs the settings screen end to end: SetUp starts two application states signed in as the same
// owner, registers one device from each, and builds the services over this machine's state.
// shown_screen() then puts a controller on top and finishes one load, so a test begins with a
// filled device list. The tests act through the controller or the device list and compare the
// result with the emulator's tables and request journal. The services hold pointers to one
// another, so they are built from the device service up and torn down from the screen down.
class SettingsCloudTest : public team_cloud::TeamCloudHome {
 protected:
  void SetUp() override {
    state_ = std::make_unique<state::AppState>(test_options());
    auto other_options = test_options();
    // The second state gets a home and a config directory of its own; with shared paths the two
    // would not stand for two machines.
    other_options.paths = user_paths(other_home_.path(), other_home_.path() / "config");
    other_ = std::make_unique<state::AppState>(other_options);
    ASSERT_NO_FATAL_FAILURE(open_accounts(*state_));
    for (state::AppState* state : {state_.get(), other_.get()}) {
      wait(state->initialize());
      ASSERT_TRUE(state->is_initialized()) << state->error_message().value_or("no error");
      // Both states sign in as the same person, which makes the two registrations two devices of
      // one account.
      ASSERT_NO_FATAL_FAILURE(connect(*state, Who::owner));
    }

    // Each notebook registers itself, as the application does at a sign-in.
    devices_.emplace(manager_of(Who::owner), state_->core());
    auto mine = wait(devices_->register_device("workstation"));
    ASSERT_TRUE(mine) << mine.error().full_description;
    this_device_ = *mine;
    // This service is needed just for the registration and ends with SetUp; the row it made stays
    // in the emulator, and the tests work through devices_ alone.
    services::DeviceService theirs(manager_of(Who::owner), other_->core());
    auto other = wait(theirs.register_device("laptop"));
    ASSERT_TRUE(other) << other.error().full_description;
    other_device_ = *other;
    ASSERT_NE(this_device_.id, other_device_.id);
    // The whole table is compared, so no other device is registered at the start and the tests can
    // later compare the full list of ids again.
    ASSERT_EQ(device_ids(), sorted({this_device_.id, other_device_.id}));

    // auth_ and services_ keep pointing into these optionals, so devices_ must be filled first and
    // must not be emplaced again while they live.
    auth_.emplace(manager_of(Who::owner), &*devices_);
    services_.emplace(&*auth_, &*devices_, nullptr);
  }

  void TearDown() override {
    // The screen holds references to the state and the services, so it has to go before them.
    screen_.reset();
    for (state::AppState* state : {state_.get(), other_.get()}) {
      // TearDown also runs after a fatal failure in SetUp, when a state may not have been made
      // yet.
      if (state != nullptr) disconnect(*state);
    }
    services_.reset();
    auth_.reset();
    devices_.reset();
    state_.reset();
    other_.reset();
    close_accounts();
  }

  // The screen as the application opens it, over this machine's state,
  // shown and its first load over.
  SettingsController& shown_screen() {
    screen_ = std::make_unique<SettingsController>(
        views::settings::SettingsScreenParts{
            .sync = *state_,
            .auth = *services_,
            .devices = *services_,
            .feedback = *services_,
            .store = &store_,
            .themes = themes_,
            .announce_display_change = [] {},
            .url_opener = opener_,
            .product_site = "https://marblewick.example",
            .dates = views::settings::RelativeDates(clock_, icu::Locale("en", "US"), "UTC"),
            .on_sign_out = [this] { ++signed_out_; },
        },
        views::settings::SettingsScreenInputs{});
    // The load is waited for here, so the devices are in place when the caller gets the reference.
    // The reference is good until the next call or TearDown replaces or resets screen_.
    wait(screen_->load_data());
    EXPECT_TRUE(screen_->has_loaded());
    EXPECT_FALSE(screen_->show_load_error_alert()) << screen_->load_error_message().toStdString();
    return *screen_;
  }

  // The ids in the emulator's `devices` table, sorted.
  std::vector<std::string> device_ids() {
    std::vector<std::string> ids;
    for (const auto& row : emulator_.rows("devices")) ids.push_back(row["id"].get<std::string>());
    std::ranges::sort(ids);
    return ids;
  }
  [[nodiscard]] static std::vector<std::string> sorted(std::vector<std::string> ids) {
    std::ranges::sort(ids);
    return ids;
  }

  // The note rows the emulator holds for these ids.
  std::size_t cloud_notes_among(const std::vector<std::string>& ids) {
    // Rows are counted, not ids, and rows of other notes are passed over; the result equals
    // ids.size() when each id has one row.
    std::size_t found = 0;
    for (const auto& row : emulator_.rows("notes")) {
      found += std::ranges::find(ids, row["id"].get<std::string>()) != ids.end() ? 1 : 0;
    }
    return found;
  }

  // Declared before other_, so the directory outlives the state that keeps its files there.
  TempDir other_home_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<state::AppState> other_;
  std::optional<services::DeviceService> devices_;
  std::optional<services::AuthService> auth_;
  std::optional<views::settings::CloudSettingsServices> services_;
  models::Device this_device_;
  models::Device other_device_;
  // Must stay above store_ and themes_: members are initialized in the order of declaration, and
  // both take their file paths from this directory.
  TempDir screen_dir_;
  QSettings store_{QString::fromStdString((screen_dir_.path() / "desktop.ini").string()), QSettings::IniFormat};
  kit::ThemeManager themes_{QString::fromStdString((screen_dir_.path() / "theme.ini").string())};
  FakeUrlOpener opener_;
  int signed_out_ = 0;
  // Declared last, so that even without TearDown it would be destroyed before the store, the
  // themes and the opener it refers to.
  std::unique_ptr<SettingsController> screen_;
};

TEST_F(SettingsCloudTest, RemovingTheOtherDeviceDeletesItsRowAndThisDeviceOffersNoRemoval) {
  SettingsController& screen = shown_screen();
  EXPECT_EQ(screen.user_email(), team_cloud::email_of(Who::owner));
  // The list works on the same controller, so a removal made through it shows in
  // screen.device_count() too.
  DeviceListController list(screen);
  ASSERT_EQ(list.display_state(), "list");
  std::vector<std::string> listed;
  for (const QVariant& row : list.device_rows()) {
    const QVariantMap map = row.toMap();
    const std::string id = map.value("id").toString().toStdString();
    listed.push_back(id);
    EXPECT_EQ(map.value("isCurrent").toBool(), id == this_device_.id) << id;
    EXPECT_EQ(map.value("canRemove").toBool(), id != this_device_.id) << id;
  }
  // Both sides are sorted because the order of the rows is not what is tested here.
  EXPECT_EQ(sorted(listed), sorted({this_device_.id, other_device_.id}));

  // This machine's row asks nothing.
  list.requestRemove(QString::fromStdString(this_device_.id));
  EXPECT_FALSE(list.show_remove_alert());
  EXPECT_FALSE(list.has_device_to_remove());

  list.requestRemove(QString::fromStdString(other_device_.id));
  ASSERT_TRUE(list.show_remove_alert());
  EXPECT_EQ(list.remove_alert_message(),
            QStringLiteral("Remove \"%1\" from your account?").arg(QString::fromStdString(other_device_.name)));
  list.confirmRemove();
  // confirmRemove() returns before the emulator has answered. Waiting for the error as well ends
  // the wait at once on a failure, instead of after the full 30 seconds.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return screen.device_count() == 1 || list.show_device_remove_error(); }, answer_ms));
  EXPECT_FALSE(list.show_device_remove_error()) << list.device_remove_error_message().toStdString();
  EXPECT_EQ(device_ids(), (std::vector<std::string>{this_device_.id}));
  ASSERT_EQ(screen.devices().size(), 1U);
  EXPECT_EQ(screen.devices().front().id, this_device_.id);
  // Removing another device must leave this one registered and signed in.
  EXPECT_EQ(devices_->current_device_id(), this_device_.id);
  EXPECT_TRUE(auth_->is_authenticated());
}

TEST_F(SettingsCloudTest, SyncAllSendsTheNotebookToTheCloudAndSaysHowMuchWentInSyncComplete) {
  SettingsController& screen = shown_screen();
  // Made behind the state's back, so that only the full sync sends them.
  const std::string root = state_->root_directory()->id;
  auto folder = wait(state_->core().create_directory(root, "Projects"));
  ASSERT_TRUE(folder) << folder.error().description();
  std::vector<std::string> notes;
  for (const auto& [directory, name] :
       std::vector<std::pair<std::string, std::string>>{{root, "Groceries"}, {folder->id, "Roadmap"}}) {
    auto note = wait(state_->core().create_note(directory, name, note_file(name)));
    ASSERT_TRUE(note) << note.error().description();
    notes.push_back(note->id);
  }
  // The starting point: without it, the count after the sync would not prove that the sync sent
  // the notes.
  ASSERT_EQ(cloud_notes_among(notes), 0U);
  ASSERT_TRUE(screen.can_sync_all());

  screen.syncAllNotes();
  // The flag is already up when the call returns, before any waiting, which is what shuts out a
  // second press.
  EXPECT_TRUE(screen.is_syncing_all());
  EXPECT_FALSE(screen.can_sync_all()) << "a second press is no second run";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.is_syncing_all(); }, answer_ms));
  EXPECT_FALSE(screen.show_load_error_alert()) << screen.load_error_message().toStdString();
  ASSERT_TRUE(screen.show_sync_all_result());
  // Both notes and the one folder made.
  EXPECT_EQ(screen.sync_all_result_message(), QStringLiteral("Synced 2 notes and 1 folder."));
  EXPECT_EQ(cloud_notes_among(notes), notes.size());
  EXPECT_TRUE(
      std::ranges::any_of(emulator_.rows("directories"), [&](const auto& row) { return row["id"] == folder->id; }));
  EXPECT_TRUE(screen.can_sync_all());
}

TEST_F(SettingsCloudTest, SignOutDeregistersThisDeviceEndsEverySessionAndForgetsTheAccount) {
  SettingsController& screen = shown_screen();
  ASSERT_TRUE(screen.has_user_email());
  ASSERT_EQ(screen.device_count(), 2);
  // value() unwraps the read itself, so the assertion is about tokens being there. The same store
  // is read again at the end.
  ASSERT_TRUE(DaemonTokenStorage(nullptr, store_of(Who::owner)).get_tokens().value());
  // Drops the requests of the sign-in and the first load, so the journal holds what follows from
  // here.
  emulator_.journal().clear();

  screen.requestSignOut();
  ASSERT_TRUE(screen.show_sign_out_alert());
  wait(screen.sign_out());
  EXPECT_FALSE(screen.show_load_error_alert()) << screen.load_error_message().toStdString();
  EXPECT_FALSE(screen.show_sign_out_alert());

  // This machine's deregistration, then the sign-out of every session.
  std::vector<std::string> calls;
  for (const auto& request : emulator_.journal().requests()) {
    if (request.path == "/rest/v1/rpc/deregister_device" || request.path == "/auth/v1/logout") {
      EXPECT_LT(request.status, 300) << request.path << ' ' << request.body;
      calls.push_back(request.method + ' ' + request.path + '?' + request.raw_query);
      if (request.path == "/rest/v1/rpc/deregister_device") {
        // With a default of "", a body without the field fails the comparison instead of throwing.
        EXPECT_EQ(nlohmann::json::parse(request.body).value("p_device_id", ""), this_device_.id) << request.body;
      }
    }
  }
  // The list is compared whole and in order: a repeated call, or a sign-out ahead of the
  // deregistration, would fail.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"POST /rest/v1/rpc/deregister_device?", "POST /auth/v1/logout?scope=global"}));
  EXPECT_EQ(device_ids(), (std::vector<std::string>{other_device_.id}));

  EXPECT_EQ(signed_out_, 1);
  EXPECT_FALSE(screen.has_user_email());
  EXPECT_TRUE(screen.devices().empty());
  EXPECT_FALSE(auth_->is_authenticated());
  EXPECT_FALSE(devices_->current_device_id());
  // What the next start of any program of this user finds.
  auto stored = DaemonTokenStorage(nullptr, store_of(Who::owner)).get_tokens();
  // Two checks, so that a store that could not be read is not taken for an empty one.
  ASSERT_TRUE(stored) << stored.error().debug();
  EXPECT_FALSE(stored->has_value());
}

}  // namespace settings_cloud
}  // namespace mw::test
