#pragma once

// The Sync pane's GitHub link: the status the core keeps, the device-flow
// sign-in (a code the user types on GitHub's page, polled for on a worker
// thread), the repository asked for in a sheet, and the disconnect.
//
// The flow: a start asks the core for a device code on a worker thread and
// shows the code; GitHub's page opens only when its address is https with a
// host. A poll goes out one wait after the code was shown and one wait
// after each answer, never sooner: the wait is GitHub's interval but at
// least 5 s, and 5 s longer after each "slow down". The token of a granted
// request is handed to the core's keychain at once and is kept nowhere
// else; then the repository sheet opens. "Cancel", a new start and the
// controller's end stop the flow: no poll goes out after them and no answer
// that arrives later changes anything.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "desktop/state/errors.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::platform {
class UrlOpener;
}
namespace mw::state {
class AppState;
}

namespace mw::views::settings {

struct GitHubLinkParts {
  // The status, the repository's store and the core's GitHub calls.
  state::AppState& state;
  // Opens GitHub's verification page.
  platform::UrlOpener& url_opener;
  // The waits between polls and the "Copied!" label's time.
  kit::ViewTimers& timers;
};

class GitHubLinkController : public QObject {
  Q_OBJECT
  // clang-format off
  // "connected", "error", "disconnected" or "connecting".
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // While connected: "owner/name", the branch and the last sync as the core
  // gives it (empty while there is none).
  Q_PROPERTY(QString repository READ repository NOTIFY statusChanged)
  Q_PROPERTY(QString connectedBranch READ connected_branch NOTIFY statusChanged)
  Q_PROPERTY(QString lastSync READ last_sync NOTIFY statusChanged)
  Q_PROPERTY(bool hasLastSync READ has_last_sync NOTIFY statusChanged)
  // The error status's message.
  Q_PROPERTY(QString statusMessage READ status_message NOTIFY statusChanged)

  // What the disconnected rows show, the first that applies: "waiting" (a
  // code, polling), "authorised" (a code, not polling), "starting",
  // "failed" (an error text), "idle".
  Q_PROPERTY(QString flowState READ flow_state NOTIFY flowChanged)
  Q_PROPERTY(bool isStartingFlow READ is_starting_flow NOTIFY flowChanged)
  // Empty while there is none.
  Q_PROPERTY(QString userCode READ user_code NOTIFY flowChanged)
  Q_PROPERTY(bool hasUserCode READ has_user_code NOTIFY flowChanged)
  Q_PROPERTY(bool isPolling READ is_polling NOTIFY flowChanged)
  Q_PROPERTY(bool justCopied READ just_copied NOTIFY flowChanged)
  // The last failed start, poll, token store or save; empty while none.
  Q_PROPERTY(QString authError READ auth_error NOTIFY flowChanged)
  Q_PROPERTY(bool hasAuthError READ has_auth_error NOTIFY flowChanged)

  Q_PROPERTY(bool showConfigSheet READ show_config_sheet NOTIFY configChanged)
  // The sheet's fields, kept as typed from one opening to the next.
  Q_PROPERTY(QString repoOwner READ repo_owner WRITE set_repo_owner NOTIFY configChanged)
  Q_PROPERTY(QString repoName READ repo_name WRITE set_repo_name NOTIFY configChanged)
  Q_PROPERTY(QString branch READ branch WRITE set_branch NOTIFY configChanged)
  // Neither owner nor name empty as typed (spaces count).
  Q_PROPERTY(bool canSaveConfig READ can_save_config NOTIFY configChanged)
  Q_PROPERTY(bool isSavingConfig READ is_saving_config NOTIFY configChanged)

  Q_PROPERTY(bool showDisconnectAlert READ show_disconnect_alert WRITE set_show_disconnect_alert NOTIFY
                 disconnectChanged)
  // Why the last disconnect failed; empty while none.
  Q_PROPERTY(QString disconnectError READ disconnect_error NOTIFY disconnectChanged)
  Q_PROPERTY(bool hasDisconnectError READ has_disconnect_error NOTIFY disconnectChanged)
  // clang-format on

 public:
  static constexpr std::chrono::seconds shortest_wait{5};
  // Added to the wait by each "slow down".
  static constexpr std::chrono::seconds slow_down_step{5};
  // Longer intervals are taken as this: GitHub's codes live 15 minutes.
  static constexpr std::chrono::seconds longest_wait{3600};
  static constexpr std::chrono::milliseconds copied_time{2000};

  static constexpr const char* expired_text = "Authorization expired. Please try again.";
  static constexpr const char* denied_text = "Access was denied.";
  static constexpr const char* disconnect_failed_prefix = "Failed to disconnect GitHub: ";

  explicit GitHubLinkController(GitHubLinkParts parts, QObject* parent = nullptr);
  // Stops the flow and every timer it started.
  ~GitHubLinkController() override;
  GitHubLinkController(const GitHubLinkController&) = delete;
  GitHubLinkController& operator=(const GitHubLinkController&) = delete;

  // The state's cached status, shown at once.
  void show_cached_status();
  // The status read again from the core; disconnected when that fails.
  [[nodiscard]] QCoro::Task<void> refresh_status();

  [[nodiscard]] const state::GitHubSyncStatus& github_status() const noexcept { return status_; }
  [[nodiscard]] QString status() const;
  [[nodiscard]] QString repository() const;
  [[nodiscard]] QString connected_branch() const;
  [[nodiscard]] QString last_sync() const;
  [[nodiscard]] bool has_last_sync() const;
  [[nodiscard]] QString status_message() const;

  [[nodiscard]] QString flow_state() const;
  [[nodiscard]] bool is_starting_flow() const noexcept { return is_starting_; }
  [[nodiscard]] QString user_code() const { return user_code_.value_or(QString()); }
  [[nodiscard]] bool has_user_code() const noexcept { return user_code_.has_value(); }
  [[nodiscard]] bool is_polling() const noexcept { return is_polling_; }
  [[nodiscard]] bool just_copied() const noexcept { return just_copied_; }
  [[nodiscard]] QString auth_error() const { return auth_error_.value_or(QString()); }
  [[nodiscard]] bool has_auth_error() const noexcept { return auth_error_.has_value(); }
  // The wait before the next poll of the running flow.
  [[nodiscard]] std::chrono::seconds poll_wait() const noexcept { return wait_; }

  [[nodiscard]] bool show_config_sheet() const noexcept { return show_config_sheet_; }
  [[nodiscard]] QString repo_owner() const { return repo_owner_; }
  void set_repo_owner(const QString& owner);
  [[nodiscard]] QString repo_name() const { return repo_name_; }
  void set_repo_name(const QString& name);
  [[nodiscard]] QString branch() const { return branch_; }
  void set_branch(const QString& branch);
  [[nodiscard]] bool can_save_config() const { return !repo_owner_.isEmpty() && !repo_name_.isEmpty(); }
  [[nodiscard]] bool is_saving_config() const noexcept { return is_saving_; }

  [[nodiscard]] bool show_disconnect_alert() const noexcept { return show_disconnect_alert_; }
  void set_show_disconnect_alert(bool show);
  [[nodiscard]] QString disconnect_error() const { return disconnect_error_.value_or(QString()); }
  [[nodiscard]] bool has_disconnect_error() const noexcept { return disconnect_error_.has_value(); }

  // "Connect GitHub" and "Retry Connection".
  Q_INVOKABLE void connectGitHub();
  // "Try Again": the error text cleared, then a new flow.
  Q_INVOKABLE void tryAgain();
  // The code block's "Cancel": no poll goes out after it.
  Q_INVOKABLE void cancelFlow();
  // The code on the application's clipboard, and "Copied!" for 2 s.
  Q_INVOKABLE void copyUserCode();
  // The sheet's "Save" (only while the fields allow it) and "Cancel".
  Q_INVOKABLE void saveConfig();
  Q_INVOKABLE void dismissConfig();
  // "Disconnect" of the connected rows: asks first.
  Q_INVOKABLE void requestDisconnect() { set_show_disconnect_alert(true); }
  // The alert's "Disconnect".
  Q_INVOKABLE void confirmDisconnect();

  // The tasks the invokables start, for tests that wait on them. The start
  // ends when the code is shown (or the start failed); the polls go on.
  [[nodiscard]] QCoro::Task<void> start_device_flow();
  [[nodiscard]] QCoro::Task<void> save_config();
  [[nodiscard]] QCoro::Task<void> disconnect();

 signals:
  void statusChanged();
  void flowChanged();
  void configChanged();
  void disconnectChanged();

 private:
  void set_status(state::GitHubSyncStatus status);
  void set_auth_error(std::optional<QString> text);
  // The running flow stopped (its timer too) and its rows cleared; the
  // error text stays.
  void stop_flow();
  void reset_flow_state();
  void arm_poll(std::uint64_t flow);
  QCoro::Task<void> poll(std::uint64_t flow, QString device_code);
  // The flow ended with `text` shown.
  void fail_flow(QString text);
  [[nodiscard]] bool is_current(std::uint64_t flow) const noexcept { return flow == flow_; }

  GitHubLinkParts parts_;
  state::GitHubSyncStatus status_;

  // Each start and stop moves to a new flow; answers of an older one are
  // dropped.
  std::uint64_t flow_ = 0;
  std::optional<QString> device_code_;
  std::chrono::seconds wait_ = shortest_wait;
  kit::TimerHandle poll_timer_;
  std::vector<kit::TimerHandle> copied_timers_;

  bool is_starting_ = false;
  std::optional<QString> user_code_;
  bool is_polling_ = false;
  bool just_copied_ = false;
  std::optional<QString> auth_error_;

  bool show_config_sheet_ = false;
  QString repo_owner_;
  QString repo_name_;
  QString branch_ = QStringLiteral("main");
  bool is_saving_ = false;

  bool show_disconnect_alert_ = false;
  std::optional<QString> disconnect_error_;
};

}  // namespace mw::views::settings
