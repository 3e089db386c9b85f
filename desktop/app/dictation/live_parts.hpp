#pragma once

// Dictation on this desktop: the coordinator over the real parts (the X11
// hotkey, the speech engine over PulseAudio and the settings' model store,
// typing through AT-SPI, XTest or the clipboard, the focus and the
// permission checks), made once per process by the shell. Only an X11
// session has a global hotkey and a way into other applications' fields;
// elsewhere none is made.

#include <memory>
#include <string>

#include "desktop/app/dictation/coordinator.hpp"
#include "desktop/app/dictation/parts.hpp"

class QQmlEngine;

namespace mw::services {
class DictationSettingsStore;
}

namespace mw::shell {

// The coordinator's settings: the store's.
class StoreSettingsSource final : public DictationSettingsSource {
 public:
  explicit StoreSettingsSource(services::DictationSettingsStore& store) : store_(store) {}

  [[nodiscard]] models::DictationSettings load() override;
  [[nodiscard]] models::DictationState current_state() const override;
  void set_current_state(models::DictationState state) override;

 private:
  services::DictationSettingsStore& store_;
};

// Nobody on this desktop grants either permission: the microphone is there
// when a record stream opens (read once and again whenever the coordinator
// asks for access), the accessibility when the session's bus answers.
class DesktopDictationPermissions final : public QObject, public DictationPermissions {
 public:
  // `hotkey_failure` says why the hotkey could not be taken.
  explicit DesktopDictationPermissions(services::DictationSettingsStore& store,
                                       std::function<std::string()> hotkey_failure, QObject* parent = nullptr);

  [[nodiscard]] bool microphone_authorized() override;
  void request_microphone_access() override;
  [[nodiscard]] bool accessibility_trusted() override;
  // A warning that names why; this desktop has no settings page for it.
  void show_input_monitoring_alert() override;

 private:
  services::DictationSettingsStore& store_;
  std::function<std::string()> hotkey_failure_;
  std::optional<bool> microphone_;
};

// The dictated text kept for the user when it could not be typed, on the
// application's clipboard and kept out of clipboard histories.
class ApplicationClipboard final : public platform::Clipboard {
 public:
  [[nodiscard]] Result<void> copy_text(std::string_view text) override;
};

class LiveDictation {
 public:
  // None outside an X11 session. The pill's window is made on `engine`.
  [[nodiscard]] static std::unique_ptr<LiveDictation> create(services::DictationSettingsStore& store,
                                                             state::AppState& app_state, AppSignals& announcements,
                                                             QQmlEngine& engine);
  ~LiveDictation();
  LiveDictation(const LiveDictation&) = delete;
  LiveDictation& operator=(const LiveDictation&) = delete;

  [[nodiscard]] DictationCoordinator& coordinator() noexcept { return *coordinator_; }

 private:
  struct Parts;
  LiveDictation(std::unique_ptr<Parts> parts, std::unique_ptr<DictationCoordinator> coordinator);

  std::unique_ptr<Parts> parts_;
  std::unique_ptr<DictationCoordinator> coordinator_;
};

}  // namespace mw::shell
