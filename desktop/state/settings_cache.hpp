#pragma once

// What the state keeps of the user's settings: the synced settings as last
// read or stored (the cloud's row, or this machine's copy of it), whether
// the next save of the note display mode is skipped because the mode just
// came from them, this device's id as the notebook registered it, and the
// debounced reload of the settings views' cached values. Owned by
// AppState, which reads and stores them (loads.cpp, sync/manual_sync.cpp)
// and reloads the values (settings_cache.cpp).

#include <optional>
#include <string>
#include <utility>

#include "core/ffi/records.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

class SettingsCache {
 public:
  // ---- the synced settings ----
  // None before a read or a store.
  [[nodiscard]] const std::optional<ffi::FfiUserSettings>& user_settings() const noexcept { return user_settings_; }
  // The settings to change: those held, or the defaults.
  [[nodiscard]] ffi::FfiUserSettings user_settings_or_defaults() const {
    return user_settings_.value_or(ffi::FfiUserSettings{});
  }
  void keep_user_settings(ffi::FfiUserSettings settings) { user_settings_ = std::move(settings); }
  void forget_user_settings() { user_settings_.reset(); }
  // Automatic sync is on unless the settings turn it off.
  [[nodiscard]] bool is_sync_enabled() const { return !user_settings_ || user_settings_->auto_sync.value_or(true); }

  // ---- the display mode's save ----
  // The mode just came from the synced settings: the save the lists make
  // of it is not sent back.
  void skip_next_display_mode_save() noexcept { skip_display_mode_save_ = true; }
  [[nodiscard]] bool is_display_mode_save_skipped() const noexcept { return skip_display_mode_save_; }
  // Whether this save is the one skipped; the skip is taken.
  bool take_display_mode_save_skip() noexcept { return std::exchange(skip_display_mode_save_, false); }

  // ---- this device ----
  // None until the start-up registered it.
  [[nodiscard]] const std::optional<std::string>& device_id() const noexcept { return device_id_; }
  void device_registered(std::string id) { device_id_ = std::move(id); }
  void forget_device_id() noexcept { device_id_.reset(); }

  // ---- the settings views' cached values ----
  // A new reload, the one pending cancelled.
  [[nodiscard]] TaskHandle schedule_preload() {
    if (preload_) preload_->cancel();
    preload_ = TaskHandle{};
    return *preload_;
  }
  [[nodiscard]] bool is_preload_pending() const noexcept { return preload_.has_value(); }
  // The reload of `handle` ran; a cancelled one was replaced or stopped.
  void preload_ended(const TaskHandle& handle) {
    if (!handle.is_cancelled()) preload_.reset();
  }
  void stop_preload() {
    if (preload_) preload_->cancel();
    preload_.reset();
  }

 private:
  std::optional<ffi::FfiUserSettings> user_settings_;
  bool skip_display_mode_save_ = false;
  std::optional<std::string> device_id_;
  std::optional<TaskHandle> preload_;
};

}  // namespace mw::state
