/*
 * Makes complete settings screens for the gallery, wired to the notebook's state. The constructor
 * builds one services object from the account parts, and newScreen hands it to each controller as
 * its auth, its devices and its feedback. The controller is then connected to signals of the
 * application and of the state, which keep it current.
 */
#include "desktop/app/settings_screen_gallery.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

#include <QCoro/QCoroTask>

#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/app/account_services.hpp"
#include "desktop/app/log.hpp"
#include "desktop/app/main_window_objects.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"

namespace mw::shell {
namespace {

// After the screen's sign-out, the notebook forgets the account as the
// application's own sign-out has it do.
QCoro::Task<void> reset_after_sign_out(QPointer<state::AppState> state) {
  // Tested once, before the only suspension; after it just the result is used, not the state.
  if (!state) co_return;
  auto reset = co_await state->reset_after_sign_out();
  if (!reset) shell_log().warn("The notebook could not forget the signed-out account: {}", reset.error().description());
}

}  // namespace

// `parts` is copied into parts_ and not moved, because the services' initializer still reads it.
// Without accounts the auth and device pointers are null, while the feedback pointer is passed on
// as given.
SettingsScreenGallery::SettingsScreenGallery(SettingsScreenGalleryParts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      services_(std::make_unique<views::settings::CloudSettingsServices>(
          parts.accounts != nullptr ? &parts.accounts->auth() : nullptr,
          parts.accounts != nullptr ? &parts.accounts->devices() : nullptr, parts.feedback)) {}

// Defined here, where CloudSettingsServices is a complete type: the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
SettingsScreenGallery::~SettingsScreenGallery() = default;

QObject* SettingsScreenGallery::newScreen(QObject* owner) {
  // Local references, so that the callbacks below capture the state and the signals themselves and
  // not this gallery.
  state::AppState& state = parts_.state;
  AppSignals& announcements = parts_.announcements;
  auto* controller = new views::settings::SettingsController(
      views::settings::SettingsScreenParts{
          .data_provider = &state.teams(),
          .team_data_provider = &state.teams(),
          .conflict_data_provider = &state.note_history(),
          .encryption_data_provider = &state.vault(),
          .sync = state,
          .auth = *services_,
          .devices = *services_,
          .feedback = *services_,
          .store = parts_.preferences,
          .themes = kit::ThemeManager::shared(),
          .announce_display_change = [&announcements] { emit announcements.noteDisplayPreferenceDidChange({}); },
          .url_opener = parts_.url_opener,
          .product_site = product_site(),
          .dates = views::settings::RelativeDates(platform::machine_clock()),
          .on_sign_out = [state = QPointer<state::AppState>(&state)] { (void)reset_after_sign_out(state); },
      },
      views::settings::SettingsScreenInputs{}, owner != nullptr ? owner : this);
  // Set outright, so that QML's garbage collector leaves the controller to its C++ parent.
  QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);

  // With the controller as the receiver, this connection and those below end when it is destroyed.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, controller,
          &views::settings::SettingsController::applicationStateChanged);
  // The status row follows the notebook's sync as it moves.
  for (auto changed : {&state::AppState::isOnlineChanged, &state::AppState::activeSyncCountChanged,
                       &state::AppState::currentSyncStepChanged, &state::AppState::totalSyncStepsChanged,
                       &state::AppState::lastSyncCompletedAtChanged, &state::AppState::lastSyncErrorChanged,
                       &state::AppState::syncPhaseChanged, &state::AppState::permanentlyFailedSyncNotesChanged}) {
    // One loop serves them all because these signals share a signature; the braced list would not
    // compile with a signal of another one.
    connect(&state, changed, controller, &views::settings::SettingsController::refreshSyncStatus);
  }
  return controller;
}

}  // namespace mw::shell
