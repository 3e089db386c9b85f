#pragma once

// The global hotkey on the X11 desktop. The combination is grabbed on the
// root window (with and without Caps Lock and Num Lock), so the focused
// window never sees it; a listener thread of the monitor's own waits for
// its key events and hands each to the GUI thread, where the press rules
// (HotkeyPressFilter) decide what the handlers hear. A toggle-mode hold is
// measured between the X server's own stamps of the press and the release,
// so a busy GUI thread does not turn a tap into a hold.
//
// Names are the core's key tables (core/dictation/keys.hpp): "Command" is
// Super (Mod4), "Option" is Alt (Mod1). A key or modifier name outside them,
// a key with no X11 counterpart and a reserved system shortcut are refused.

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/services/dictation/hotkey_press_filter.hpp"
#include "desktop/services/dictation/parts.hpp"

class QTimer;

namespace mw::services {

// What a key name and modifier names come to on X11, or why they cannot be
// a hotkey.
struct X11HotkeyResolution {
  std::uint32_t keysym = 0;
  std::uint32_t modifiers = 0;  // X11 modifier mask
  std::uint16_t key_code = 0;   // the key table's code, for the log
  std::string text;             // as messages show it, e.g. "Ctrl+Alt+Space"
  std::string refusal;          // empty when the combination can be grabbed
};

// Names compare ignoring letter case; the recorder's "Page Up", "Page Down"
// and "Forward Delete" are accepted too.
[[nodiscard]] X11HotkeyResolution resolve_x11_hotkey(const std::string& key, const std::vector<std::string>& modifiers);

// Made, used and destroyed on the GUI thread, whose event loop delivers the
// key events; events still on their way when it goes are dropped. Its
// stuck-key timer is the child QTimer named "stuckKeyTimer".
class X11HotkeyMonitor final : public QObject, public HotkeyMonitor {
 public:
  // `clock` outlives the monitor; `display_name` empty: the display $DISPLAY
  // names. Configured with the settings' default hotkey until configure.
  explicit X11HotkeyMonitor(const platform::Clock& clock, std::string display_name = {});
  ~X11HotkeyMonitor() override;
  X11HotkeyMonitor(const X11HotkeyMonitor&) = delete;
  X11HotkeyMonitor& operator=(const X11HotkeyMonitor&) = delete;

  // While monitoring, a new combination is grabbed in place of the old one
  // (the old released first); a refused one, or one that cannot be
  // grabbed, ends monitoring.
  void configure(const std::string& key, const std::vector<std::string>& modifiers,
                 models::ActivationMode mode) override;
  void start() override;
  // Ends the listener thread and releases the grab before it returns. A
  // held press is forgotten without on_hotkey_up.
  void stop() override;
  [[nodiscard]] bool is_monitoring() const override { return monitoring_; }
  [[nodiscard]] std::string failure() const override { return failure_; }

 private:
  struct Listener;
  struct KeyEvent {
    bool pressed = false;
    bool repeat = false;  // a press while the key is already down
    std::uint32_t time = 0;
    std::uint32_t state = 0;
  };

  // Grabs the resolved combination and starts the listener; false, with
  // failure_ set, when it cannot.
  bool start_listener();
  void end_listener() noexcept;
  void handle(std::uint64_t session, const KeyEvent& event);
  void handle_press(const KeyEvent& event);
  void handle_release(const KeyEvent& event);
  void handle_listener_end(std::uint64_t session);
  void forget_press();
  void arm_stuck_timer();
  void check_stuck_key();
  void report_down();
  void report_up();
  [[nodiscard]] std::string names() const;

  const platform::Clock& clock_;
  std::string display_name_;
  std::string key_;
  std::vector<std::string> modifiers_;
  models::ActivationMode mode_ = models::ActivationMode::pushToTalk;
  X11HotkeyResolution target_;
  HotkeyPressFilter filter_;
  // The held press's X stamp and the instant it was taken for.
  std::uint32_t press_time_ = 0;
  platform::Clock::Instant press_at_{};
  QTimer* stuck_timer_;
  bool monitoring_ = false;
  std::string failure_;
  std::unique_ptr<Listener> listener_;
  // Counts listeners, so that events of one that ended are told apart.
  std::uint64_t session_ = 0;
};

}  // namespace mw::services
