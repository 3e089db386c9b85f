#pragma once

// What the settings panes, the bug report and the ping views ask of the
// application besides the notebook: the at-rest encryption vault, the
// core's error log, the background sync daemon's service, the agents'
// pings and dictation. Each forwards to one call and passes its error on.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/ffi_error.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/status.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

// The import's refusal of a well-formed key that opens none of the notes
// sealed here. The import page shows this sentence as it stands.
inline constexpr std::string_view recovery_key_does_not_open = "This recovery key does not open your encrypted notes.";
[[nodiscard]] inline models::MarblewickError wrong_recovery_key_error() {
  return {models::MarblewickErrorKind::decryptionFailed, std::string(recovery_key_does_not_open)};
}
[[nodiscard]] inline bool is_wrong_recovery_key(const models::MarblewickError& error) {
  return error == wrong_recovery_key_error();
}

// The set-up's refusal while the account's notes are sealed under a key
// this device has not got: it names the way in, the recovery key. The
// set-up sheet shows this sentence as it stands.
[[nodiscard]] inline models::MarblewickError another_key_error() {
  return {models::MarblewickErrorKind::encryption, std::string(ffi::another_key_refusal_text)};
}
[[nodiscard]] inline bool is_another_key_refusal(const models::MarblewickError& error) {
  return error == another_key_error();
}

class EncryptionDataProvider {
 public:
  virtual ~EncryptionDataProvider() = default;

  // False also when the vault cannot be asked.
  [[nodiscard]] virtual QCoro::Task<bool> is_encryption_configured() = 0;
  [[nodiscard]] virtual QCoro::Task<bool> is_unlocked() = 0;
  [[nodiscard]] virtual ProviderTask<void> setup_encryption(SecretString password) = 0;
  [[nodiscard]] virtual ProviderTask<void> unlock(SecretString password) = 0;
  [[nodiscard]] virtual ProviderTask<void> lock() = 0;
  [[nodiscard]] virtual ProviderTask<SecretString> export_recovery_key(SecretString password) = 0;
  [[nodiscard]] virtual ProviderTask<void> import_recovery_key(SecretString recovery_key,
                                                               SecretString new_password) = 0;
  [[nodiscard]] virtual ProviderTask<void> reset_encryption() = 0;
};

// The core's error log, for bug reports.
class ErrorLogDataProvider {
 public:
  virtual ~ErrorLogDataProvider() = default;

  // The newest `count` entries; a count below 0 or past 32 bits is refused.
  [[nodiscard]] virtual ProviderTask<std::vector<models::ErrorLogEntry>> recent_errors(long long count) = 0;
  [[nodiscard]] virtual ProviderTask<void> clear_errors() = 0;
};

// The background sync daemon as a user service. Every call runs off the
// GUI thread; none changes isDaemonRunning, which the health checks keep.
class DaemonDataProvider {
 public:
  virtual ~DaemonDataProvider() = default;

  [[nodiscard]] virtual QCoro::Task<bool> is_service_installed() = 0;
  [[nodiscard]] virtual bool is_daemon_running() const = 0;
  [[nodiscard]] virtual ProviderTask<void> install_service() = 0;
  [[nodiscard]] virtual ProviderTask<void> uninstall_service() = 0;
  [[nodiscard]] virtual ProviderTask<void> start_daemon() = 0;
  // Waits a few seconds for the daemon to end.
  [[nodiscard]] virtual ProviderTask<void> stop_daemon() = 0;
  // What the installed unit says, and whether a daemon holds its pid file.
  [[nodiscard]] virtual QCoro::Task<models::DaemonServiceStatus> service_status() = 0;
  // Rewrites and starts an installed service whose unit is invalid, and
  // only such a one: the problems the unit had, empty when nothing needed
  // mending (no unit, or a valid one, which is left unwritten).
  [[nodiscard]] virtual ProviderTask<std::vector<std::string>> repair_service_if_needed() = 0;
  // Whether a daemon runs now, asked of its pid file; is_daemon_running is
  // the last health check's answer.
  [[nodiscard]] virtual QCoro::Task<bool> check_daemon_running() = 0;
  // "daemonLifecycleLastError", shared with the start-up and the shell:
  // the last failure of the daemon's lifecycle the user should see.
  [[nodiscard]] virtual std::optional<std::string> daemon_lifecycle_error() const = 0;
  virtual void set_daemon_lifecycle_error(const std::optional<std::string>& text) = 0;
};

// The questions agents put to the user and the answers queued for them.
class PingDataProvider {
 public:
  virtual ~PingDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::AgentNotification>> pending_notifications() = 0;
  [[nodiscard]] virtual ProviderTask<void> respond(std::string notification_id, std::string response) = 0;
  [[nodiscard]] virtual ProviderTask<void> dismiss(std::string notification_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::QueuedResponse> queue_response(std::string message,
                                                                            std::optional<models::Date> expires_at) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::QueuedResponse>> queued_responses() = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_queued_response(std::string id) = 0;
};

// Dictation's settings, models and permissions.
class DictationDataProvider {
 public:
  virtual ~DictationDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<models::DictationSettings> load_settings() = 0;
  [[nodiscard]] virtual ProviderTask<void> save_settings(models::DictationSettings settings) = 0;
  [[nodiscard]] virtual ProviderTask<models::DictationState> current_state() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::ModelInfo>> available_models() = 0;
  [[nodiscard]] virtual ProviderTask<void> download_model(models::ModelSize size, std::string language) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_model(models::ModelSize size, std::string language) = 0;
  [[nodiscard]] virtual ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() = 0;
  [[nodiscard]] virtual ProviderTask<bool> has_microphone_permission() = 0;
  [[nodiscard]] virtual ProviderTask<bool> has_accessibility_permission() = 0;
  [[nodiscard]] virtual ProviderTask<bool> request_microphone_permission() = 0;
  [[nodiscard]] virtual ProviderTask<void> open_accessibility_settings() = 0;
};

}  // namespace mw::state
