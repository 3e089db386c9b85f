/*
 * Carries a grabbed key combination from X11 to starts and stops of dictation. `start` opens the
 * grab and moves it, with the queue's sending end, into a listener thread; `stop` wakes that
 * thread through a pipe and joins it. On the receiving side `run_hotkey_handler` takes one event
 * at a time, borrows the target and lets `handle_hotkey_event` decide from the state read at that
 * moment. The two sides share only the queue.
 */
#include "core/dictation/hotkey.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/dictation/keys.hpp"
#include "core/dictation/x11_hotkey.hpp"

namespace mw::dictation {
namespace {

// "Ctrl+Alt+Space": the modifiers by their usual X11 names in a fixed
// order, then the key as configured.
std::string hotkey_combination_text(std::uint32_t x11_mask, const std::string& key_name) {
  std::string text;
  const std::pair<std::uint32_t, const char*> names[] = {
      {x11_modifier_mask(control_modifier), "Ctrl"},
      {x11_modifier_mask(option_modifier), "Alt"},
      {x11_modifier_mask(shift_modifier), "Shift"},
      {x11_modifier_mask(command_modifier), "Super"},
  };
  for (const auto& [bit, name] : names) {
    if ((x11_mask & bit) != 0) text.append(name).append("+");
  }
  return text + key_name;
}

}  // namespace

// ---- the manager ----

HotkeyManager::HotkeyManager(std::string key_name, std::vector<std::string> modifier_names, std::string display_name)
    : key_name_(std::move(key_name)),
      modifier_names_(std::move(modifier_names)),
      display_name_(std::move(display_name)) {}

// The listener thread writes to `listening_`, so it must be joined before the members go.
HotkeyManager::~HotkeyManager() { stop(); }

Result<HotkeyReceiver> HotkeyManager::start() {
  std::lock_guard lock(mutex_);
  // Tests and claims the flag in one step. Each failure below has to clear it again, or later
  // starts would be refused.
  if (listening_.exchange(true)) return std::unexpected(Error::invalid_state("Already listening for hotkey"));
  // A listener thread that ended on its own (its connection lost) is
  // collected here.
  if (thread_.joinable()) thread_.join();

  X11HotkeyCombination combination;
  combination.modifiers = x11_modifier_mask(modifier_mask(modifier_names_));
  // An unknown key name leaves the default keysym, and the start goes on.
  if (const auto code = key_name_to_code(key_name_)) combination.keysym = x11_keysym_for(*code);
  combination.text = hotkey_combination_text(combination.modifiers, key_name_);

  auto grab = open_x11_hotkey_grab(display_name_, combination);
  if (!grab) {
    listening_.store(false);
    return std::unexpected(std::move(grab).error());
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    // Saved at once, since later calls may overwrite errno.
    const int cause = errno;
    listening_.store(false);
    return std::unexpected(
        Error::daemon(std::string("Cannot create the hotkey listener's wake-up pipe: ") + std::strerror(cause)));
  }
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  wake_fd_ = wake[1];
  thread_ = std::thread([this, grab = std::move(*grab), sender = std::move(sender), wake_read = wake[0]]() mutable {
    // Set on a matching press, cleared on a matching release: a repeat, or
    // a press whose release went unseen (a modifier let go first), reports
    // nothing.
    bool pressed = false;
    run_x11_hotkey_grab(*grab, wake_read, [&](bool down) {
      if (down) {
        if (pressed) return;
        pressed = true;
        (void)sender.try_send(HotkeyEvent::Pressed);
      } else {
        pressed = false;
        (void)sender.try_send(HotkeyEvent::Released);
      }
    });
    grab.reset();
    ::close(wake_read);
    // Cleared after the grab is gone: a start that finds it clear joins this thread and waits only
    // for its last clean-up.
    listening_.store(false);
    // The sender goes with the lambda, closing the queue.
  });
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(receiver);
}

void HotkeyManager::stop() {
  std::lock_guard lock(mutex_);
  listening_.store(false);
  if (wake_fd_ >= 0) {
    const char byte = 1;
    // A signal can interrupt the write before the byte is sent, so it is tried again.
    while (::write(wake_fd_, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
  // Joined with `mutex_` held, so the listener thread must never take that mutex.
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> HotkeyManager::check_conflict(std::string_view key,
                                                         const std::vector<std::string>& modifiers) {
  return check_hotkey_conflict(key, modifiers);
}

// ---- the handler ----

void handle_hotkey_event(HotkeyTarget& target, HotkeyEvent event, const DictationState& state, bool toggle) {
  // In a state that is neither idle nor recording both decisions come out false. In toggle mode
  // press, release, press, release gives start, nothing, stop, nothing, provided the state has
  // reached recording by the second press.
  const bool idle = state.is<DictationState::Idle>();
  const bool recording = state.is<DictationState::Recording>();
  const bool start = event == HotkeyEvent::Pressed && idle;
  const bool stop = recording && (toggle ? event == HotkeyEvent::Pressed : event == HotkeyEvent::Released);
  if (start) {
    if (auto started = target.start_dictation(); !started) {
      spdlog::error("Failed to start dictation: {}", started.error().display());
    }
  } else if (stop) {
    if (auto stopped = target.stop_dictation(); !stopped) {
      spdlog::error("Failed to stop dictation: {}", stopped.error().display());
    }
  }
}

void run_hotkey_handler(HotkeyReceiver& receiver, const std::atomic<bool>& active, const HotkeyTargetAccess& access) {
  // `active` is looked at only between events; a receive already waiting ends when the queue
  // closes.
  while (active.load()) {
    const auto event = receiver.receive();
    if (!event) return;
    auto handled = access([&](HotkeyTarget& target) {
      const DictationState state = target.get_state();
      const auto settings = target.get_settings();
      // Settings that cannot be read count as push-to-talk.
      const bool toggle = settings && settings->activation_mode == ActivationMode::toggle;
      handle_hotkey_event(target, *event, state, toggle);
    });
    // The event is dropped and the loop goes on, so a later one can still find a daemon.
    if (!handled) spdlog::error("Daemon not available in hotkey handler");
  }
}

}  // namespace mw::dictation
