/*
 * Builds the controllers behind the settings panes from one set of parts. Each method picks what
 * its pane needs, creates the controller with the pane's view as its parent and returns it without
 * keeping a pointer. The parts hold references to the state, the clock, the URL opener and the
 * cloud account, so those must outlive this object.
 */
#include "desktop/app/settings_panes.hpp"

#include <filesystem>
#include <utility>

#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/settings/about/about_pane_controller.hpp"
#include "desktop/views/settings/account/account_pane_controller.hpp"
#include "desktop/views/settings/mirrors/mirrors_pane_controller.hpp"
#include "desktop/views/settings/sync/sync_pane_controller.hpp"
#include "desktop/views/settings/teams/teams_pane_controller.hpp"
#include "desktop/views/settings/appearance/appearance_pane_controller.hpp"
#include "desktop/views/settings/dictation/dictation_settings_controller.hpp"
#include "desktop/views/settings/general/general_pane_controller.hpp"
#include "desktop/views/settings/security/security_pane_controller.hpp"

namespace mw::shell {

// The move carries over the strings and callbacks; the reference members go on naming the same
// objects.
SettingsPanes::SettingsPanes(SettingsPanesParts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

QObject* SettingsPanes::account(QObject* view) {
  // The callback is copied out of parts_ and not moved, because the same pane can be made again
  // later.
  return new views::settings::AccountPaneController(
      views::settings::AccountPaneParts{
          .state = parts_.state, .cloud = parts_.cloud_account, .on_sign_out = parts_.signed_out},
      view);
}

QObject* SettingsPanes::general(QObject* view) {
  // The application holds the notebook while it runs: the daemon is its
  // to stop and start, not the pane's to restart.
  auto* pane = new views::settings::GeneralPaneController(
      views::settings::GeneralPaneParts{.daemon = parts_.state.daemon(),
                                        .store = parts_.preferences,
                                        .foreground_mode = true,
                                        .timers = kit::QtViewTimers::shared()},
      view);
  // Calling an empty std::function throws, so the request is connected only when there is
  // something to open windows with.
  if (parts_.open_window) {
    // The pane is its own context object, so the connection ends with it. The lambda holds its own
    // copy of the callback and does not reach back to this object.
    QObject::connect(pane, &views::settings::GeneralPaneController::openWindowRequested, pane,
                     [open = parts_.open_window](const QString& id) { open(id); });
  }
  return pane;
}

QObject* SettingsPanes::appearance(QObject* view) {
  // The preferences come from the state here, not from parts_.preferences as in general().
  return new views::settings::AppearancePaneController(
      views::settings::AppearancePaneParts{.themes = kit::ThemeManager::shared(),
                                           .preferences = parts_.state.local_preferences(),
                                           .home_directory = parts_.state.paths().home},
      view);
}

QObject* SettingsPanes::security(QObject* view) {
  // Only the vault is handed over, not the state it belongs to.
  return new views::settings::SecurityPaneController(views::settings::SecurityPaneParts{.encryption = parts_.state.vault()},
                                                     view);
}

QObject* SettingsPanes::dictation(QObject* view) {
  // The provider is asked of the state at each call, so a pane made later gets what the state
  // gives then.
  return new views::settings::DictationSettingsController(
      views::settings::DictationSettingsPaneParts{.provider = parts_.state.dictation(), .clock = parts_.clock}, view);
}

QObject* SettingsPanes::mirrors(QObject* view) {
  return new views::settings::MirrorsPaneController(
      views::settings::MirrorsPaneParts{.state = parts_.state, .open_window = parts_.open_window}, view);
}

QObject* SettingsPanes::sync(QObject* view) {
  // The timers are the shared ones that general() uses too, while the clock comes from the parts:
  // whoever builds the parts chooses the clock but not the timers.
  return new views::settings::SyncPaneController(
      views::settings::SyncPaneParts{.state = parts_.state,
                                     .cloud = parts_.cloud_account,
                                     .clock = parts_.clock,
                                     .timers = kit::QtViewTimers::shared(),
                                     .url_opener = parts_.url_opener,
                                     .open_conflicts = parts_.open_conflicts},
      view);
}

QObject* SettingsPanes::teams(QObject* view) {
  // open_window is passed on as it stands, empty or not, as in mirrors().
  return new views::settings::TeamsPaneController(
      views::settings::TeamsPaneParts{
          .state = parts_.state, .cloud = parts_.cloud_account, .open_window = parts_.open_window},
      view);
}

QObject* SettingsPanes::about(QObject* view) {
  // project_url goes over as a function and not as a value, so the address can be asked for when
  // it is needed and is not fixed when the pane is made. The feedback service may be null.
  return new views::settings::AboutPaneController(views::settings::AboutPaneParts{.state = parts_.state,
                                                                                  .error_log = parts_.state.error_log(),
                                                                                  .url_opener = parts_.url_opener,
                                                                                  .product_site = parts_.product_site,
                                                                                  .feedback = parts_.feedback,
                                                                                  .project_url = parts_.project_url},
                                                  view);
}

}  // namespace mw::shell
