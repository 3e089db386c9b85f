#pragma once

// The user's devices in Marblewick Cloud (the "devices" table), which of
// them is this machine, where this machine keeps each note
// ("device_note_mappings"), and the clean-up calls over devices gone quiet.
//
// This machine is the device the core registers: the core names it from
// the notebook's device (its host part, a hyphen and a token of its local
// id) with the platform "linux", and stamps that row's id on every note it
// pushes. The service takes the same row, so the id the application
// compares a change's last device with is the core's own, and two machines
// with one host name are still two devices.
//
// Every operation makes one request with the configured client and hands a
// failure to the caller as it came: no session repair, no retry. The
// current id is kept for the life of the process only and may be read from
// any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/bridge/core.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/services/auth_service.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

// A device the backend counts as inactive for some whole days.
struct OrphanedDevice {
  std::string device_id;
  std::string device_name;
  std::string platform;
  // None when the backend's time does not read.
  std::optional<models::Date> last_active_at;
  std::int64_t days_inactive = 0;

  friend bool operator==(const OrphanedDevice&, const OrphanedDevice&) = default;
};

class DeviceService final : public DeviceDeregistration {
 public:
  // Both outlive the service.
  DeviceService(SupabaseClientManager& manager, bridge::MarblewickCoreProtocol& core);

  // This machine's row, once registered; none before, and again after it
  // was removed or deregistered here.
  [[nodiscard]] std::optional<std::string> current_device_id() const override;

  // Registers `name` as the notebook's device on the platform "linux" and
  // has the core register it in the cloud, which makes that row this
  // machine's. A failure is a write error of "device" "register" and keeps
  // the current id.
  [[nodiscard]] QCoro::Task<CloudResult<models::Device>> register_device(std::string name);
  // The cloud row the core registered for this machine (its
  // sync_device_to_cloud): this machine's from now on, as after
  // register_device.
  void adopt_current_device(std::string id) { set_current_device_id(std::move(id)); }

  // Every device of the user, most recently seen first, never-seen last.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Device>>> get_devices();
  // Exactly one row; otherwise a fetch error of "device" and `id`.
  [[nodiscard]] QCoro::Task<CloudResult<models::Device>> get_device(std::string id);
  // None without a current id, and then nothing is sent.
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::Device>>> get_current_device();
  // Stamps this machine's row as seen now; notInitialized before it is
  // registered.
  [[nodiscard]] QCoro::Task<CloudResult<void>> touch_device();
  // Deleting a row that is not there succeeds.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_device(std::string id);
  // The backend's answer, whether it removed the device; true for this
  // machine's row forgets the current id.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> deregister_device(std::string id) override;
  // False without a current id, and then nothing is sent.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> deregister_current_device();
  // The current id is kept whatever the answer.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> deregister_device_by_info(std::string platform,
                                                                        std::string device_name);

  // Any device's note paths; how many the backend cleared.
  [[nodiscard]] QCoro::Task<CloudResult<std::int64_t>> clear_device_mappings(std::string id);
  // The devices the backend counts as inactive for `days_inactive` days.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<OrphanedDevice>>> get_orphaned_devices(std::int64_t days_inactive);

  // While another device is known to be this machine, a token for any
  // other device is refused in the log and not sent, and the call still
  // succeeds: only this machine's own token may be stored.
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_device_push_token(std::string device_id,
                                                                        std::string push_token);
  [[nodiscard]] QCoro::Task<CloudResult<void>> clear_device_push_token(std::string device_id);

  // This machine's note paths; each fails with notInitialized before it is
  // registered, and sends nothing then.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::NoteMapping>>> get_device_mappings();
  // The first matching row's path; none when no row matches.
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<std::string>>> get_note_path(std::string note_id);
  // The path is kept as given; the table's key (device and note) decides
  // which row it replaces.
  [[nodiscard]] QCoro::Task<CloudResult<void>> set_note_path(std::string note_id, std::string path);
  // Succeeds also when no row matched.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_note_path(std::string note_id);

 private:
  void set_current_device_id(std::optional<std::string> id);
  // Forgets the current id when it is `id`.
  void forget_current_device(const std::string& id);

  SupabaseClientManager& manager_;
  bridge::MarblewickCoreProtocol& core_;
  mutable std::mutex current_mutex_;
  std::optional<std::string> current_device_id_;  // guarded by current_mutex_
};

}  // namespace mw::services
