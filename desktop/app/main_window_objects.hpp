#pragma once

// The main window's objects over the one application state, made and wired
// together once: its view state and start-up, the toolbar, the creation
// flows, the alerts, the note actions, the sidebar's tree and the detail
// area's editor. The shell sets them on the engine under the names its QML
// reads.

#include <QSettings>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop/app/account_sessions_cloud.hpp"
#include "desktop/app/account_services.hpp"
#include "desktop/app/app_signals.hpp"
#include "desktop/app/settings_cloud_account.hpp"
#include "desktop/app/settings_panes.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/windows/main/content_view_model.hpp"
#include "desktop/views/windows/main/creation_flows.hpp"
#include "desktop/views/windows/main/detail_editor_host.hpp"
#include "desktop/views/windows/main/main_window_alerts.hpp"
#include "desktop/views/windows/main/note_actions.hpp"
#include "desktop/views/windows/main/sidebar_tree_host.hpp"
#include "desktop/views/windows/main/toolbar_filters.hpp"

class QQmlContext;

namespace mw::platform {
class ProcessRunner;
class UrlOpener;
}  // namespace mw::platform

namespace mw::views::ping {
class PingSheetPresenter;
}

namespace mw::shell {

// The product site its pages are on ("/docs", the download page...):
// MARBLEWICK_WEBSITE_URL, or else this product's own.
[[nodiscard]] std::string product_site();

struct MainWindowParts {
  state::AppState& state;
  AppSignals& announcements;
  WindowRegistry& windows;
  // The application's settings file; none keeps choices for the run only.
  QSettings* preferences = nullptr;
  // The cloud's client manager; none runs without the cloud.
  services::SupabaseClientManager* cloud = nullptr;
  // The services over the state's core and the cloud; none without the cloud.
  AccountServices* accounts = nullptr;
  views::ping::PingSheetPresenter* pings = nullptr;
};

class MainWindowObjects {
 public:
  explicit MainWindowObjects(MainWindowParts parts);
  ~MainWindowObjects();
  MainWindowObjects(const MainWindowObjects&) = delete;
  MainWindowObjects& operator=(const MainWindowObjects&) = delete;

  // Under the names the main window's QML reads.
  void set_on(QQmlContext& context);

  // The cloud's configuration ended, either way: the start-up's session
  // restore goes on.
  void cloud_configured();

  [[nodiscard]] views::main_window::ContentViewModel& content() noexcept { return *content_; }
  [[nodiscard]] views::main_window::CreationFlows& creation() noexcept { return *creation_; }
  [[nodiscard]] views::main_window::DetailEditorHost& detail() noexcept { return *detail_; }
  [[nodiscard]] views::main_window::SidebarTreeHost& sidebar_tree() noexcept { return *sidebar_tree_; }
  [[nodiscard]] views::main_window::NoteActions& note_actions() noexcept { return *note_actions_; }
  [[nodiscard]] views::sheets::NoteDisplayPreferences& display_preferences() noexcept { return *display_preferences_; }

 private:
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<platform::UrlOpener> url_opener_;
  std::unique_ptr<views::sheets::NoteDisplayPreferences> display_preferences_;
  std::unique_ptr<AccountSessionsCloud> sessions_;
  // The account's sign-out and session for the panes and the account menu.
  std::unique_ptr<SettingsCloudAccount> settings_account_;
  std::unique_ptr<views::main_window::ContentViewModel> content_;
  std::unique_ptr<views::main_window::CreationFlows> creation_;
  std::unique_ptr<views::main_window::ToolbarFilters> toolbar_;
  std::unique_ptr<views::main_window::MainWindowAlerts> alerts_;
  std::unique_ptr<views::main_window::NoteActions> note_actions_;
  std::unique_ptr<views::main_window::SidebarTreeHost> sidebar_tree_;
  std::unique_ptr<views::main_window::DetailEditorHost> detail_;
  std::unique_ptr<services::FeedbackService> feedback_;
  std::unique_ptr<SettingsPanes> settings_panes_;
};

}  // namespace mw::shell
