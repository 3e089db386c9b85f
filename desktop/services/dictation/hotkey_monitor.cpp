/*
 * Turns a configured key and modifier names into an X11 key grab and reports its presses and
 * releases through on_hotkey_down and on_hotkey_up. configure resolves the names into target_,
 * start_listener grabs that and starts a thread, and the thread posts each key event back to the
 * monitor's own thread as a queued call. There handle passes it to the press or release path,
 * where filter_ decides whether a handler runs. The listener thread touches none of the monitor's
 * mutable fields, so they need no lock. Each listener has a session number, by which late events
 * of an ended one are discarded.
 */
#include "desktop/services/dictation/hotkey_monitor.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>
#include <unistd.h>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "core/dictation/keys.hpp"
#include "core/dictation/x11_hotkey.hpp"
#include "core/error/error.hpp"
#include "core/platform/thread_handoff.hpp"
#include "desktop/services/dictation/log.hpp"

namespace mw::services {
namespace {

// Changes A to Z only, whatever the locale; bytes of non-ASCII characters pass through untouched.
std::string hotkey_monitor_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The hotkey recorder names three keys with a space; the key table has them
// without.
std::string hotkey_monitor_table_name(const std::string& key) {
  const std::string lowered = hotkey_monitor_ascii_lower(key);
  if (lowered == "page up") return "pageup";
  if (lowered == "page down") return "pagedown";
  if (lowered == "forward delete") return "forwarddelete";
  return key;
}

// "Ctrl+Alt+Space": the modifiers by their X11 names in a fixed order, then
// the key as configured.
std::string hotkey_monitor_text(std::uint32_t x11_mask, const std::string& key) {
  std::string text;
  const std::pair<std::uint32_t, const char*> names[] = {
      {dictation::x11_control_mask, "Ctrl"},
      {dictation::x11_mod1_mask, "Alt"},
      {dictation::x11_shift_mask, "Shift"},
      {dictation::x11_mod4_mask, "Super"},
  };
  // Control and Mod1 with key "Space" give "Ctrl+Alt+Space"; an empty mask gives the key alone.
  for (const auto& [bit, name] : names) {
    if ((x11_mask & bit) != 0) text.append(name).append("+");
  }
  return text + key;
}

std::string hotkey_monitor_error_text(const Error& error) {
  const std::string* text = error.text();
  return text != nullptr ? *text : error.display();
}

}  // namespace

X11HotkeyResolution resolve_x11_hotkey(const std::string& key, const std::vector<std::string>& modifiers) {
  X11HotkeyResolution out;
  const auto code = dictation::key_name_to_code(hotkey_monitor_table_name(key));
  if (!code) {
    out.refusal = "Unknown key name: " + key;
    return out;
  }
  // Modifiers are tested one at a time, because in a combined mask a known name would hide an
  // unknown one beside it.
  for (const std::string& modifier : modifiers) {
    if (dictation::modifier_mask(std::span(&modifier, 1)) == 0) {
      out.refusal = "Unknown modifier: " + modifier;
      return out;
    }
  }
  // Filled in before the last two checks, since the refusal below quotes out.text. A refused
  // result can therefore carry a key code and modifiers: callers must test refusal, not these
  // fields.
  out.key_code = *code;
  out.modifiers = dictation::x11_modifier_mask(dictation::modifier_mask(modifiers));
  out.text = hotkey_monitor_text(out.modifiers, key);
  if (const auto reserved = dictation::check_hotkey_conflict(key, modifiers)) {
    out.refusal = "Hotkey " + out.text + " is reserved for " + *reserved;
    return out;
  }
  const auto keysym = dictation::x11_keysym_for(*code);
  if (!keysym) {
    out.refusal = "Key " + key + " has no X11 counterpart";
    return out;
  }
  out.keysym = *keysym;
  return out;
}

// The thread that waits for the grab's key events, and the pipe that wakes
// it to end. The read end stays open until the thread is joined, so a wake
// never writes into a closed pipe.
struct X11HotkeyMonitor::Listener {
  std::thread thread;
  int wake_read = -1;
  int wake_write = -1;
  // Set before the wake-up, so that the thread can tell a requested end from a lost connection.
  std::atomic<bool> stopping{false};

  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // The thread must have been joined by now: it polls wake_read, and destroying a joinable
  // std::thread terminates the program.
  ~Listener() {
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
  }
};

X11HotkeyMonitor::X11HotkeyMonitor(const platform::Clock& clock, std::string display_name)
    : clock_(clock), display_name_(std::move(display_name)), filter_(clock), stuck_timer_(new QTimer(this)) {
  stuck_timer_->setObjectName("stuckKeyTimer");
  stuck_timer_->setSingleShot(true);
  QObject::connect(stuck_timer_, &QTimer::timeout, this, [this] { check_stuck_key(); });
  const models::DictationSettings defaults;
  key_ = defaults.hotkey_key;
  modifiers_ = defaults.hotkey_modifiers;
  mode_ = defaults.activation_mode;
  target_ = resolve_x11_hotkey(key_, modifiers_);
  filter_.configure(mode_);
}

// Joins the thread while the members still exist, as it posts through this object until it ends.
X11HotkeyMonitor::~X11HotkeyMonitor() { end_listener(); }

void X11HotkeyMonitor::configure(const std::string& key, const std::vector<std::string>& modifiers,
                                 models::ActivationMode mode) {
  auto& log = dictation_log();
  key_ = key;
  modifiers_ = modifiers;
  mode_ = mode;
  filter_.configure(mode);
  // The filter has just forgotten any held press, so its deadline no longer applies.
  stuck_timer_->stop();
  X11HotkeyResolution resolved = resolve_x11_hotkey(key, modifiers);
  if (resolved.refusal.empty()) {
    log.info("Configured: {}, code={}", names(), resolved.key_code);
  } else {
    log.error("{}", resolved.refusal);
  }
  // Compares what the X server is asked for, not the names. A change of mode alone, or "Page Up"
  // becoming "pageup", keeps the running listener and its grab.
  const bool same_grab = resolved.refusal.empty() && target_.refusal.empty() && resolved.keysym == target_.keysym &&
                         resolved.modifiers == target_.modifiers;
  target_ = std::move(resolved);
  if (!monitoring_) {
    // Also clears an earlier reason when the new combination is accepted.
    failure_ = target_.refusal;
    return;
  }
  if (same_grab) return;
  // The old combination is let go before the new one is taken: the two
  // may share the key.
  end_listener();
  if (!target_.refusal.empty()) {
    failure_ = target_.refusal;
  } else if (start_listener()) {
    log.info("   Listening for: {}", names());
    return;
  }
  monitoring_ = false;
  log.info("X11 key grab stopped");
}

void X11HotkeyMonitor::start() {
  auto& log = dictation_log();
  if (monitoring_) {
    log.debug("Already monitoring");
    return;
  }
  log.info("🚀 Starting X11 key grab monitor...");
  if (!target_.refusal.empty()) {
    failure_ = target_.refusal;
    log.error("❌ Failed to grab the hotkey: {}", failure_);
    return;
  }
  if (!start_listener()) return;
  // Events the new listener has already posted wait in this thread's queue, so handle sees
  // monitoring_ set by the time it gets them.
  monitoring_ = true;
  failure_.clear();
  log.info("✅ X11 key grab started successfully!");
  log.info("   Listening for: {}", names());
}

void X11HotkeyMonitor::stop() {
  if (!monitoring_) return;
  end_listener();
  monitoring_ = false;
  forget_press();
  dictation_log().info("X11 key grab stopped");
}

// Leaves monitoring_ to the callers. The thread starts last, once nothing that returns false is
// left to fail.
bool X11HotkeyMonitor::start_listener() {
  auto& log = dictation_log();
  auto grabbed = dictation::open_x11_hotkey_grab(
      display_name_, {.keysym = target_.keysym, .modifiers = target_.modifiers, .text = target_.text});
  if (!grabbed) {
    failure_ = hotkey_monitor_error_text(grabbed.error());
    log.error("❌ Failed to grab the hotkey: {}", failure_);
    return false;
  }
  if (!dictation::x11_hotkey_grabs_a_key(**grabbed)) {
    failure_ = "Key " + key_ + " is not on this keyboard";
    log.error("❌ Failed to grab the hotkey: {}", failure_);
    return false;
  }
  auto listener = std::make_unique<Listener>();
  int wake[2];
  // Close-on-exec keeps child processes from inheriting the pipe's ends.
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    failure_ = std::string("Cannot create the hotkey listener's wake-up pipe: ") + std::strerror(errno);
    log.error("❌ Failed to grab the hotkey: {}", failure_);
    return false;
  }
  listener->wake_read = wake[0];
  listener->wake_write = wake[1];
  const std::uint64_t session = ++session_;
  // The raw pointer stays valid for the thread's whole life, because end_listener joins before it
  // destroys the Listener.
  Listener* const own = listener.get();
  listener->thread = std::thread([this, own, session, grab = std::move(*grabbed)]() mutable {
    // Detectable auto-repeat sends a held key's repeats as presses without
    // releases between them.
    bool down = false;
    dictation::run_x11_hotkey_grab_events(*grab, own->wake_read, [&](const dictation::X11HotkeyKeyEvent& x_event) {
      // Press, press, release gives repeat false, then true, and clears down, so the next press
      // counts as new.
      const KeyEvent event{
          .pressed = x_event.pressed, .repeat = x_event.pressed && down, .time = x_event.time, .state = x_event.state};
      down = x_event.pressed;
      // Posted to the monitor: what is still queued when it goes is dropped.
      QMetaObject::invokeMethod(this, platform::handed_over([this, session, event] { handle(session, event); }),
                                Qt::QueuedConnection);
    });
    // Let go before the thread ends, so that after the join configure can grab a combination with
    // the same key.
    grab.reset();
    // Posted rather than called, because handle_listener_end joins this very thread.
    if (!own->stopping.load()) {
      QMetaObject::invokeMethod(this, platform::handed_over([this, session] { handle_listener_end(session); }),
                                Qt::QueuedConnection);
    }
  });
  listener_ = std::move(listener);
  return true;
}

void X11HotkeyMonitor::end_listener() noexcept {
  if (!listener_) return;
  listener_->stopping.store(true);
  const char byte = 1;
  // A signal can interrupt the write before the byte is out; without the retry the join could wait
  // for a thread that was never woken.
  while (::write(listener_->wake_write, &byte, 1) < 0 && errno == EINTR) {
  }
  if (listener_->thread.joinable()) listener_->thread.join();
  listener_.reset();
}

void X11HotkeyMonitor::handle(std::uint64_t session, const KeyEvent& event) {
  // An event queued by session 3 is dropped once session_ is 4. After a plain stop the number is
  // unchanged, and monitoring_ rejects the event instead.
  if (session != session_ || !monitoring_) return;
  if (event.pressed) {
    handle_press(event);
  } else {
    handle_release(event);
  }
}

void X11HotkeyMonitor::handle_press(const KeyEvent& event) {
  auto& log = dictation_log();
  log.debug("⬇️ KeyDown: code={}, flags={}", target_.key_code, event.state);
  // A held key repeats many times a second: its repeats log at debug only.
  if (event.repeat) {
    log.debug("🎯 HOTKEY MATCH! {} (repeat)", names());
    return;
  }
  log.info("🎯 HOTKEY MATCH! {}", names());
  const platform::Clock::Instant at = clock_.monotonic_now();
  if (filter_.press(at) != HotkeyReport::down) return;
  // The X stamp and the clock instant describe the same press; handle_release needs both to place
  // the release on the clock's time line.
  press_time_ = event.time;
  press_at_ = at;
  // Press state and timer are settled before the handler runs, since it may stop or reconfigure
  // the monitor.
  arm_stuck_timer();
  report_down();
}

void X11HotkeyMonitor::handle_release(const KeyEvent& event) {
  auto& log = dictation_log();
  // Nothing is held when the press was already ended as stuck or forgotten by configure.
  if (!filter_.is_held()) return;
  // Unsigned subtraction: the server's stamps wrap around.
  const std::chrono::milliseconds held{static_cast<std::uint32_t>(event.time - press_time_)};
  const double seconds = std::chrono::duration<double>(held).count();
  log.debug("⬆️ KeyUp: code={}, held for {:.2f}s", target_.key_code, seconds);
  stuck_timer_->stop();
  // Press instant plus X hold time, so the filter's subtraction gives back exactly the server's
  // duration. In toggle mode 250 ms yields none and 400 ms yields up.
  const HotkeyReport report = filter_.release(press_at_ + held);
  if (mode_ == models::ActivationMode::toggle) {
    if (report != HotkeyReport::up) {
      log.info("🎯 Hotkey UP (toggle, quick tap - ignoring)");
      return;
    }
    log.info("🎯 Hotkey UP (toggle→push-to-talk, held {:.2f}s)", seconds);
  } else {
    log.info("🎯 Hotkey UP (push-to-talk)");
  }
  if (report == HotkeyReport::up) report_up();
}

void X11HotkeyMonitor::handle_listener_end(std::uint64_t session) {
  if (session != session_ || !monitoring_) return;
  // A thread that ended by itself still has to be joined before its Listener goes.
  end_listener();
  monitoring_ = false;
  forget_press();
  failure_ = "Lost the connection to the X display";
  dictation_log().error("❌ {}", failure_);
}

void X11HotkeyMonitor::forget_press() {
  filter_.clear();
  stuck_timer_->stop();
}

void X11HotkeyMonitor::arm_stuck_timer() {
  const auto deadline = filter_.stuck_deadline();
  if (!deadline) {
    stuck_timer_->stop();
    return;
  }
  // Rounded up, so 1.2 ms left becomes 2 ms and the timer does not aim short of the deadline. A
  // deadline already past becomes 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock_.monotonic_now());
  stuck_timer_->start(std::max(left, std::chrono::milliseconds(0)));
}

void X11HotkeyMonitor::check_stuck_key() {
  if (filter_.check_stuck() == HotkeyReport::up) {
    report_up();
    return;
  }
  // Woken before the deadline by the clock: wait out the rest.
  arm_stuck_timer();
}

// Copies: a handler may replace the handlers.
void X11HotkeyMonitor::report_down() {
  if (const auto handler = on_hotkey_down) handler();
}

void X11HotkeyMonitor::report_up() {
  if (const auto handler = on_hotkey_up) handler();
}

// Uses the names as configured and in their given order, unlike target_.text: "Command" and "D"
// give "Command+D".
std::string X11HotkeyMonitor::names() const { return fmt::format("{}+{}", fmt::join(modifiers_, "+"), key_); }

}  // namespace mw::services
