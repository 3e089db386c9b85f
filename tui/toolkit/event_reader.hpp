#pragma once

// Reading the terminal's events: key input from the terminal and the
// signal notices (window changes, requests to end) from the self-pipe of
// signals.hpp, both waited on with one poll(2).
//
// A lone ESC is held back for up to `kEscWait` after the bytes that came
// last: a key sequence the terminal splits over two reads arrives within
// it, a real Esc key press then stands alone. The end of the input (the
// terminal hung up) becomes one `TerminateEvent`; the input is not read
// again after it.
//
// Main thread only, like the terminal.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/error/error.hpp"
#include "tui/toolkit/event.hpp"
#include "tui/toolkit/key_decoder.hpp"
#include "tui/toolkit/signals.hpp"

namespace mw::tui {

struct EventSources {
  int input_fd = 0;
  // The notice pipe and how to drain it; -1 takes signal_notice_fd() at
  // each poll (it exists once a tty back end opened).
  int notice_fd = -1;
  std::function<std::vector<SignalNotice>()> drain_notices = drain_signal_notices;
};

class EventReader {
 public:
  static constexpr std::chrono::milliseconds kEscWait{50};

  explicit EventReader(EventSources sources = {}) : sources_(std::move(sources)) {}

  // The next event, waiting at most `timeout` for one; none when the time
  // ran out. A window change is a `ResizeEvent` with the terminal's new
  // size (0 by 0 when the input is no terminal). Fails when polling or
  // reading the input fails.
  [[nodiscard]] Result<std::optional<Event>> poll_event(std::chrono::milliseconds timeout);

 private:
  // One poll of the input and the notices, reading what came.
  [[nodiscard]] Result<void> wait(int timeout_ms);
  void take_notices();
  void take(std::vector<Event>& events);

  EventSources sources_;
  KeyDecoder decoder_;
  std::deque<Event> ready_;
  std::chrono::steady_clock::time_point last_bytes_;
  bool input_ended_ = false;
};

}  // namespace mw::tui
