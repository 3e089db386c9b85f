#pragma once

// The global dictation hotkey: a `HotkeyManager` grabs one key combination
// on the X11 desktop from a listener thread of its own and reports each press
// and release of it through a bounded queue; the hotkey handler turns those
// events into starts and stops of dictation, in push-to-talk or toggle mode.
//
// The combination is grabbed, so the focused window never sees it. The grab
// is on the exact modifiers (with or without Caps Lock and Num Lock): with
// one more modifier held the combination is not taken and reaches the
// focused window as usual.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/dictation/settings.hpp"
#include "core/error/error.hpp"
#include "core/platform/channel.hpp"

namespace mw::dictation {

enum class HotkeyEvent : std::uint8_t {
  Pressed = 0,   // the combination went down
  Released = 1,  // it came up
};

// How many unreceived events the queue holds; later ones are dropped.
inline constexpr std::size_t hotkey_queue_capacity = 16;

// The listener thread sends without waiting; once it ends, the receiver
// gets what was sent and then the end.
using HotkeyReceiver = platform::Receiver<HotkeyEvent>;

// Watches for one key combination, named as the settings name it.
// Dropping a manager stops it.
class HotkeyManager {
 public:
  // `display_name` empty: the display $DISPLAY names.
  HotkeyManager(std::string key_name, std::vector<std::string> modifier_names, std::string display_name = {});
  ~HotkeyManager();
  HotkeyManager(const HotkeyManager&) = delete;
  HotkeyManager& operator=(const HotkeyManager&) = delete;

  // Grabs the combination and starts the listener thread. A key name that
  // resolves to no key is not an error: the manager then runs and never
  // reports anything. Fails with `InvalidState` when already listening, and
  // with `Daemon` when the display cannot be opened or another client holds
  // the combination.
  [[nodiscard]] Result<HotkeyReceiver> start();

  // Ends the listener thread and releases the grab before it returns;
  // the receiver then gets the end of the queue. Any thread but the
  // listener's; harmless when not listening.
  void stop();

  [[nodiscard]] bool listening() const noexcept { return listening_.load(); }

  // The reserved system shortcut the combination would clash with, if any.
  [[nodiscard]] static std::optional<std::string> check_conflict(std::string_view key,
                                                                 const std::vector<std::string>& modifiers);

 private:
  std::string key_name_;
  std::vector<std::string> modifier_names_;
  std::string display_name_;
  std::atomic<bool> listening_{false};
  std::mutex mutex_;  // guards thread_ and wake_fd_ across start and stop
  std::thread thread_;
  int wake_fd_ = -1;  // writing end of the listener thread's wake-up pipe
};

// What the hotkey drives: the dictation daemon.
class HotkeyTarget {
 public:
  virtual ~HotkeyTarget() = default;
  [[nodiscard]] virtual DictationState get_state() = 0;
  [[nodiscard]] virtual Result<DictationSettings> get_settings() = 0;
  [[nodiscard]] virtual Result<void> start_dictation() = 0;
  // The text typed; the handler discards it.
  [[nodiscard]] virtual Result<std::string> stop_dictation() = 0;
};

// Lends the process's daemon to `use`, holding it (shared) for the length of
// the call; fails when there is no daemon to lend.
using HotkeyTargetAccess = std::function<Result<void>(const std::function<void(HotkeyTarget&)>& use)>;

// Acts on one event against `state`: toggle mode starts on a press while
// idle and stops on a press while recording; push-to-talk starts on a press
// while idle and stops on a release while recording. Everything else does
// nothing; failures are logged.
void handle_hotkey_event(HotkeyTarget& target, HotkeyEvent event, const DictationState& state, bool toggle);

// Receives events until the queue closes, or until it finds `active` clear
// before a receive, and handles each against the daemon's state at that
// moment.
void run_hotkey_handler(HotkeyReceiver& receiver, const std::atomic<bool>& active, const HotkeyTargetAccess& access);

}  // namespace mw::dictation
