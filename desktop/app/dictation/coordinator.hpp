#pragma once

// Dictation's coordination: the hotkey monitor configured and started from
// the settings, and every hotkey press and release, engine event and pill
// gesture turned into the next state, with finished transcriptions typed
// into the window that was frontmost when the recording began.
//
// The state lives in three places that change together, in this order: the
// settings source's current state (which every decision reads), the
// application state's dictationState and the pill. An error stays shown
// for error_display_time, then the state is idle again.
//
// Everything runs on the GUI thread. The parts, the application state and
// the signals must outlive the coordinator.

#include <QObject>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clipboard.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/app/app_signals.hpp"
#include "desktop/app/dictation/parts.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/services/dictation/dictated_text.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::shell {

struct DictationParts {
  DictationSettingsSource& settings;
  HotkeyMonitor& monitor;
  DictationEngine& engine;
  TextInjector& injector;
  DictationPill& pill;
  DictationPermissions& permissions;
  FocusedWindow& focused_window;
  // Where a transcript that could not be typed is kept for the user.
  platform::Clipboard& clipboard;
  platform::Sleeper& sleeper;
};

// The speech model the engine loads for a size: "openai_whisper-" + size.
[[nodiscard]] std::string_view model_name(models::ModelSize size) noexcept;

class DictationCoordinator final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds error_display_time{3};
  static constexpr std::string_view injection_failed_message = "Failed to insert text";

  DictationCoordinator(DictationParts parts, state::AppState& app_state, AppSignals& app_signals,
                       QObject* parent = nullptr);
  // Withdraws the handlers it installed and a pending error reset.
  ~DictationCoordinator() override;
  DictationCoordinator(const DictationCoordinator&) = delete;
  DictationCoordinator& operator=(const DictationCoordinator&) = delete;

  // Once per process: configures the monitor, installs the monitor's and the
  // engine's handlers, starts monitoring and loads the model when dictation
  // is enabled, and follows dictationSettingsDidChange from then on.
  void set_up();
  // At termination: no more settings changes followed, a running recording
  // discarded, the monitor stopped and the pill hidden.
  void shut_down();

  void handle_hotkey_down();
  void handle_hotkey_up();
  void handle_transcription_complete(const std::string& text);
  void handle_partial_transcription(const std::string& text);
  void handle_error(const std::string& message);
  void handle_auto_stop();
  void handle_cancelled();
  void handle_pill_cancel();
  void handle_pill_tap();
  void handle_settings_change();

 private:
  void publish(models::DictationState state);
  [[nodiscard]] models::DictationState current_state() const { return parts_.settings.current_state(); }
  // The hotkey's checks before a recording starts; false, with the press
  // dropped, when dictation is off or the microphone not allowed.
  [[nodiscard]] bool may_record(const models::DictationSettings& settings, std::string_view not_enabled_line);
  void begin_recording(bool auto_stop);
  void stop_into_processing();
  // Types a non-empty transcript into the window the recording began in,
  // its spoken commands carried out and its text formatted by the rule of
  // the application there.
  void inject(const std::string& text);
  [[nodiscard]] bool carry_out(const services::DictatedStep& step);
  void keep_on_clipboard(const std::string& text);
  // Shows `message` and restarts the error display time.
  void show_error(std::string message);
  void configure_monitor(const models::DictationSettings& settings);
  // Loads on the next turn of the event loop, so that a failure meets the
  // installed handlers.
  void load_model_later(models::ModelSize size, std::string language);
  void install_handlers();
  void withdraw_handlers();

  DictationParts parts_;
  state::AppState& app_state_;
  AppSignals& signals_;
  QMetaObject::Connection settings_changes_;
  bool handlers_installed_ = false;
  // The pending error reset; starting another cancels it first.
  std::optional<state::TaskHandle> error_reset_;
  // The frontmost window when the current recording began.
  std::optional<std::string> recording_window_;
  // Remembers what was typed, for the spoken delete commands.
  services::DictatedTextShaper shaper_;
};

}  // namespace mw::shell
