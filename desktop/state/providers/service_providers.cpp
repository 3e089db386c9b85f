// The settings panes' and the ping views' calls: the vault, the core's error
// log, the daemon's user service, the agents' pings, and dictation's
// settings and models, whose permissions have no engine in this build yet.

#include <QPointer>

#include <QCoro/QCoroFuture>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/bridge/convert/status.hpp"
#include "desktop/services/dictation/settings_store.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace service_provider_steps {

// Without the cloud nobody is signed in to it.
models::MarblewickError no_ping_service() { return {models::MarblewickErrorKind::authentication, "Not logged in"}; }

models::MarblewickError dictation_unavailable() {
  return {models::MarblewickErrorKind::internal, "Dictation could not open its settings and speech models (the log says why)"};
}

// A daemon call on a worker thread: they run systemctl and wait on the
// daemon's pid file.
QCoro::Task<ProviderResult<void>> daemon_call_off_gui(bridge::CoreResult<void> (*call)()) {
  auto running = work::run_blocking(call);
  bridge::CoreResult<void> done = co_await running;
  co_return provider_result(std::move(done));
}

// What the notes sealed in the open notebook say of a key just imported.
enum class ImportedKeyVerdict {
  opens,            // one of them opened under it
  opens_none,       // one failed to decrypt and none opened
  nothing_to_check  // no notebook, no sealed note, or none readable either way
};

// A note that fails to decrypt, as against one whose file or row is missing.
bool is_decryption_failure(const bridge::CallError& error) {
  const ffi::FfiError* core_error = error.core_error();
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::EncryptionError;
}

// Tries the sealed notes one by one until one opens; none when the state
// went away meanwhile. Their texts are dropped unseen.
QCoro::Task<std::optional<ImportedKeyVerdict>> check_imported_key(QPointer<AppState> self) {
  auto listed =
      co_await bound(self, self->core().get_recent_notes(std::numeric_limits<std::uint32_t>::max()), std::nullopt);
  if (!listed) co_return ImportedKeyVerdict::nothing_to_check;
  std::vector<std::string> sealed_ids;
  for (const ffi::FfiNote& note : *listed) {
    if (note.is_encrypted) sealed_ids.push_back(note.id);
  }
  bool failed_to_decrypt = false;
  for (std::string& id : sealed_ids) {
    auto opened = co_await bound(self, self->core().get_note_content(std::move(id)), std::nullopt);
    if (opened) co_return ImportedKeyVerdict::opens;
    if (is_decryption_failure(opened.error())) failed_to_decrypt = true;
  }
  co_return failed_to_decrypt ? ImportedKeyVerdict::opens_none : ImportedKeyVerdict::nothing_to_check;
}

}  // namespace service_provider_steps

// ---- the vault ----

QCoro::Task<bool> AppState::is_encryption_configured() {
  QPointer<AppState> self(this);
  auto status = co_await core_.get_encryption_status_in_worker();
  if (!self || !status) co_return false;
  co_return status->is_configured;
}

QCoro::Task<bool> AppState::is_unlocked() {
  QPointer<AppState> self(this);
  auto status = co_await core_.get_encryption_status_in_worker();
  if (!self || !status) co_return false;
  co_return status->is_unlocked;
}

ProviderTask<void> AppState::setup_encryption(SecretString password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.setup_encryption(std::move(password)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> AppState::unlock(SecretString password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.unlock_vault(std::move(password)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> AppState::lock() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.lock_vault(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<SecretString> AppState::export_recovery_key(SecretString password) {
  QPointer<AppState> self(this);
  // Derives a key from the password (a second or so): on a worker thread.
  auto exported =
      co_await bound(self, core_.export_recovery_key_in_worker(std::move(password)), std::unexpected(state_gone()));
  if (!exported) co_return std::unexpected(provider_error(exported.error()));
  SecretString key(std::move(*exported));
  co_return key;
}

ProviderTask<void> AppState::import_recovery_key(SecretString recovery_key, SecretString new_password) {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.import_recovery_key(std::move(recovery_key), std::move(new_password)),
                             std::unexpected(state_gone()));
  if (!done) co_return std::unexpected(provider_error(done.error()));
  // The core takes any well-formed key; only the notes sealed here tell
  // whether it is theirs.
  const auto verdict = co_await service_provider_steps::check_imported_key(self);
  if (!self || !verdict) co_return std::unexpected(state_gone());
  if (*verdict != service_provider_steps::ImportedKeyVerdict::opens_none) {
    // The cloud's notes listed locked for want of this key come down now.
    if (self->can_push()) self->sync_now();
    ProviderResult<void> stands;
    co_return stands;
  }
  // The core refuses an import over a key file, so the one there now is
  // the one just written.
  auto removed = co_await bound(self, core_.reset_encryption(), std::unexpected(state_gone()));
  if (!removed) {
    app_state_log().warn("A recovery key that opens no note was imported and its key file could not be removed");
    co_return std::unexpected(provider_error(removed.error()));
  }
  co_return std::unexpected(wrong_recovery_key_error());
}

ProviderTask<void> AppState::reset_encryption() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.reset_encryption(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

// ---- the error log ----

ProviderTask<std::vector<models::ErrorLogEntry>> AppState::recent_errors(long long count) {
  if (count < 0 || count > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::validation,
                                                      "the number of entries must lie between 0 and 4294967295"});
  }
  QPointer<AppState> self(this);
  auto read = co_await bound(self, core_.get_recent_errors_in_worker(static_cast<std::uint32_t>(count)),
                             std::unexpected(state_gone()));
  if (!read) co_return std::unexpected(provider_error(read.error()));
  std::vector<models::ErrorLogEntry> entries = converted_rows(*read);
  co_return entries;
}

ProviderTask<void> AppState::clear_errors() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, core_.clear_error_log_in_worker(), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

// ---- the daemon ----
// isDaemonRunning is the health checks' to change, not these calls'.

QCoro::Task<bool> AppState::is_service_installed() {
  auto asking = work::run_blocking([] { return bridge::daemon_service_is_installed(); });
  const bool installed = co_await asking;
  co_return installed;
}

ProviderTask<void> AppState::install_service() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, service_provider_steps::daemon_call_off_gui(&bridge::daemon_service_install),
                             std::unexpected(state_gone()));
  co_return done;
}

ProviderTask<void> AppState::uninstall_service() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, service_provider_steps::daemon_call_off_gui(&bridge::daemon_service_uninstall),
                             std::unexpected(state_gone()));
  co_return done;
}

ProviderTask<void> AppState::start_daemon() {
  QPointer<AppState> self(this);
  auto done = co_await bound(self, service_provider_steps::daemon_call_off_gui(&bridge::daemon_start),
                             std::unexpected(state_gone()));
  co_return done;
}

ProviderTask<void> AppState::stop_daemon() {
  QPointer<AppState> self(this);
  // The core waits up to 5 s for the daemon to end after its signal.
  auto done = co_await bound(self, service_provider_steps::daemon_call_off_gui(&bridge::daemon_stop),
                             std::unexpected(state_gone()));
  co_return done;
}

// The status before the repair names what was wrong: once mended, the
// unit reads as valid.
ProviderTask<std::vector<std::string>> AppState::repair_service_if_needed() {
  QPointer<AppState> self(this);
  auto repairing = work::run_blocking([]() -> bridge::CoreResult<std::vector<std::string>> {
    if (!bridge::daemon_service_is_installed()) return std::vector<std::string>{};
    const ffi::FfiDaemonServiceStatus before = bridge::daemon_get_status();
    if (before.validation_errors.empty()) return std::vector<std::string>{};
    auto repaired = bridge::daemon_service_repair_if_needed();
    if (!repaired) return std::unexpected(std::move(repaired).error());
    if (!*repaired) return std::vector<std::string>{};
    return before.validation_errors;
  });
  bridge::CoreResult<std::vector<std::string>> done = co_await bound(self, repairing, std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

QCoro::Task<models::DaemonServiceStatus> AppState::service_status() {
  auto asking = work::run_blocking([] { return bridge::to_model(bridge::daemon_get_status()); });
  models::DaemonServiceStatus status = co_await asking;
  co_return status;
}

QCoro::Task<bool> AppState::check_daemon_running() {
  auto asking = work::run_blocking([] { return bridge::daemon_is_running(); });
  const bool running = co_await asking;
  co_return running;
}

std::optional<std::string> AppState::daemon_lifecycle_error() const { return daemon_lifecycle_last_error(); }

void AppState::set_daemon_lifecycle_error(const std::optional<std::string>& text) {
  set_daemon_lifecycle_last_error(text);
}

// ---- the agents' pings ----

ProviderTask<std::vector<models::AgentNotification>> AppState::pending_notifications() {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  auto pending = co_await bound(self, pings->fetch_pending_notifications(), std::unexpected(state_gone()));
  if (!pending) co_return std::unexpected(provider_error(pending.error()));
  std::vector<models::AgentNotification> notifications = std::move(*pending);
  co_return notifications;
}

ProviderTask<void> AppState::respond(std::string notification_id, std::string response) {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  // The answer names this device, as the ping's row records it.
  std::optional<std::string> device = current_device_id;
  auto done = co_await bound(self, pings->respond(std::move(notification_id), std::move(response), std::move(device)),
                             std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> AppState::dismiss(std::string notification_id) {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  auto done = co_await bound(self, pings->dismiss(std::move(notification_id)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<models::QueuedResponse> AppState::queue_response(std::string message,
                                                              std::optional<models::Date> expires_at) {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  auto queued = co_await bound(self, pings->add_queued_response(std::move(message), std::move(expires_at)),
                               std::unexpected(state_gone()));
  if (!queued) co_return std::unexpected(provider_error(queued.error()));
  models::QueuedResponse added = std::move(*queued);
  co_return added;
}

ProviderTask<std::vector<models::QueuedResponse>> AppState::queued_responses() {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  auto queued = co_await bound(self, pings->fetch_queued_responses(), std::unexpected(state_gone()));
  if (!queued) co_return std::unexpected(provider_error(queued.error()));
  std::vector<models::QueuedResponse> responses = std::move(*queued);
  co_return responses;
}

ProviderTask<void> AppState::delete_queued_response(std::string id) {
  services::PingService* pings = options_.cloud.pings;
  if (pings == nullptr) co_return std::unexpected(service_provider_steps::no_ping_service());
  QPointer<AppState> self(this);
  auto done = co_await bound(self, pings->remove_queued_response(std::move(id)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

// ---- dictation ----
// The settings, the models and the permission checks are the dictation
// store's; without one every call says that dictation is not there rather
// than answer a value of its own.

ProviderTask<models::DictationSettings> AppState::load_settings() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return store->load();
}

ProviderTask<void> AppState::save_settings(models::DictationSettings settings) {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return store->save(settings);
}

ProviderTask<models::DictationState> AppState::current_state() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return store->current_state();
}

ProviderTask<std::vector<models::ModelInfo>> AppState::available_models() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return co_await store->available_models();
}

ProviderTask<void> AppState::download_model(models::ModelSize size, std::string language) {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return co_await store->download_model(size, std::move(language));
}

ProviderTask<void> AppState::delete_model(models::ModelSize size, std::string language) {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return co_await store->delete_model(size, std::move(language));
}

ProviderTask<std::optional<models::ModelDownloadProgress>> AppState::download_progress() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return store->download_progress();
}

// Nothing on this desktop asks the user: the microphone is allowed when a
// record stream opens, so asking is checking again.
ProviderTask<bool> AppState::has_microphone_permission() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return co_await store->microphone_allowed();
}

ProviderTask<bool> AppState::has_accessibility_permission() {
  services::DictationSettingsStore* store = options_.dictation;
  if (store == nullptr) co_return std::unexpected(service_provider_steps::dictation_unavailable());
  co_return co_await store->accessibility_allowed();
}

ProviderTask<bool> AppState::request_microphone_permission() { co_return co_await has_microphone_permission(); }

ProviderTask<void> AppState::open_accessibility_settings() {
  co_return std::unexpected(models::MarblewickError{
      models::MarblewickErrorKind::internal,
      "This desktop has no accessibility settings to open: dictation writes into other applications through the "
      "session's accessibility bus (AT-SPI), which the desktop starts"});
}

}  // namespace mw::state
