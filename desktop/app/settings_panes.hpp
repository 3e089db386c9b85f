#pragma once

// The settings panes' objects, made afresh each time the main window enters
// its settings mode (QML's `settingsPanes`): each call makes one pane's
// controller, a child of the pane's view, so it goes when the view does.

#include <QObject>
#include <QSettings>

#include <functional>
#include <optional>
#include <string>

#include "desktop/state/app_state.hpp"

namespace mw::platform {
class Clock;
class UrlOpener;
}  // namespace mw::platform

namespace mw::views::settings {
class CloudAccount;
}

namespace mw::services {
class FeedbackService;
}

namespace mw::shell {

struct SettingsPanesParts {
  state::AppState& state;
  // The application's settings file; none keeps choices for the run only.
  QSettings* preferences = nullptr;
  platform::UrlOpener& url_opener;
  std::string product_site;
  // Sends the About pane's contact sheets; none without the cloud.
  services::FeedbackService* feedback = nullptr;
  // Opens an auxiliary window by its id ("obsidian-import", "teams",
  // "mirrors").
  std::function<void(const QString& id)> open_window;
  // The signed-in account; the Account, Teams and Sync panes go through it.
  views::settings::CloudAccount& cloud_account;
  // The Account pane signed out.
  std::function<void()> signed_out;
  // The main window's conflict screen.
  std::function<void()> open_conflicts;
  // What "Last Sync" is measured from.
  const platform::Clock& clock;
  // The hosted backend's address, which the About pane's update check asks
  // as the main window's does; none: the update server this build names.
  std::function<std::optional<std::string>()> project_url;
};

class SettingsPanes final : public QObject {
  Q_OBJECT

 public:
  explicit SettingsPanes(SettingsPanesParts parts, QObject* parent = nullptr);

  Q_INVOKABLE QObject* account(QObject* view);
  Q_INVOKABLE QObject* general(QObject* view);
  Q_INVOKABLE QObject* appearance(QObject* view);
  Q_INVOKABLE QObject* security(QObject* view);
  Q_INVOKABLE QObject* dictation(QObject* view);
  Q_INVOKABLE QObject* mirrors(QObject* view);
  Q_INVOKABLE QObject* sync(QObject* view);
  Q_INVOKABLE QObject* teams(QObject* view);
  Q_INVOKABLE QObject* about(QObject* view);

 private:
  SettingsPanesParts parts_;
};

}  // namespace mw::shell
