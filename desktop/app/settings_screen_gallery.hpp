#pragma once

// The kit gallery's settings screen (QML's `settingsScreenGallery`): the
// real screen over the notebook's state and, when the cloud is named, the
// account services of this user's shared session. Each call makes a
// screen's controller, a child of the page it is drawn in, told when the
// application becomes active again and when the notebook's sync moves.

#include <QObject>
#include <QSettings>

#include <memory>

#include "desktop/app/app_signals.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::platform {
class UrlOpener;
}
namespace mw::services {
class FeedbackService;
}
namespace mw::views::settings {
class CloudSettingsServices;
}

namespace mw::shell {

class AccountServices;

struct SettingsScreenGalleryParts {
  state::AppState& state;
  // The application's settings file; none keeps choices for the run only.
  QSettings* preferences = nullptr;
  AppSignals& announcements;
  // None without the cloud: no user, no devices, and every call refused.
  AccountServices* accounts = nullptr;
  services::FeedbackService* feedback = nullptr;
  platform::UrlOpener& url_opener;
};

class SettingsScreenGallery final : public QObject {
  Q_OBJECT

 public:
  explicit SettingsScreenGallery(SettingsScreenGalleryParts parts, QObject* parent = nullptr);
  ~SettingsScreenGallery() override;
  SettingsScreenGallery(const SettingsScreenGallery&) = delete;
  SettingsScreenGallery& operator=(const SettingsScreenGallery&) = delete;

  // A SettingsController owned by `owner`.
  Q_INVOKABLE QObject* newScreen(QObject* owner);

 private:
  SettingsScreenGalleryParts parts_;
  std::unique_ptr<views::settings::CloudSettingsServices> services_;
};

}  // namespace mw::shell
