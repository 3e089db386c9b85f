/*
 * Merges decoded terminal input and signal notices into one queue, `ready_`, from which
 * `poll_event` hands out one event per call. When the queue is empty it sleeps in `wait`, which
 * reads what came and queues the results, then looks again. `last_bytes_` times how long an
 * unfinished key sequence may stay in the decoder before it is flushed.
 */
#include "tui/toolkit/event_reader.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/error/os_error.hpp"

namespace mw::tui {
namespace {

using Clock = std::chrono::steady_clock;

Error input_error(std::string_view what, int error) {
  return Error::io("terminal input: " + std::string(what) + ": " + os_error_message(error));
}

// Never negative, which poll(2) would take as an endless wait. The cap keeps the value within int;
// `poll_event` loops, so a longer wait just takes several polls.
int whole_milliseconds(Clock::duration d) {
  if (d <= Clock::duration::zero()) return 0;
  // Rounded up: a wait cut short would wake before its time and spin.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::min<long long>(ms, 1'000'000));
}

Size window_size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

}  // namespace

Result<std::optional<Event>> EventReader::poll_event(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (!ready_.empty()) {
      Event e = std::move(ready_.front());
      ready_.pop_front();
      return e;
    }
    const auto now = Clock::now();
    // With a lone ESC read at 0 ms and 200 ms left, the wait below is cut to 50 ms; this branch
    // then flushes it as a key.
    if (decoder_.has_pending() && now >= last_bytes_ + kEscWait) {
      std::vector<Event> events;
      decoder_.flush(events);
      take(events);
      // A paste still waits for its end; give it another round.
      last_bytes_ = now;
      continue;
    }
    if (now >= deadline) return std::nullopt;
    auto left = deadline - now;
    if (decoder_.has_pending()) left = std::min<Clock::duration>(left, last_bytes_ + kEscWait - now);
    if (auto waited = wait(whole_milliseconds(left)); !waited) return std::unexpected(std::move(waited.error()));
  }
}

Result<void> EventReader::wait(int timeout_ms) {
  const int notice_fd = sources_.notice_fd >= 0 ? sources_.notice_fd : signal_notice_fd();
  // poll(2) skips a negative descriptor. A hung-up input left in the set would report POLLHUP at
  // once each time and make the loop spin.
  pollfd fds[2] = {{input_ended_ ? -1 : sources_.input_fd, POLLIN, 0}, {notice_fd, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0) {
    // Not a failure: the caller works out the time left and polls again.
    if (errno == EINTR) return {};
    return std::unexpected(input_error("poll", errno));
  }
  if (ready == 0) return {};
  if ((fds[1].revents & POLLIN) != 0) take_notices();
  if ((fds[0].revents & POLLNVAL) != 0) return std::unexpected(input_error("poll", EBADF));
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char bytes[4096];
    const ssize_t n = ::read(sources_.input_fd, bytes, sizeof bytes);
    std::vector<Event> events;
    if (n > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), events);
      last_bytes_ = Clock::now();
    } else if (n == 0 || errno == EIO) {
      // The terminal is gone: what was pending is all there is.
      decoder_.flush(events);
      // Queued after the flushed keys, so the last input is handed out before the request to end.
      events.emplace_back(TerminateEvent{});
      input_ended_ = true;
    } else if (errno != EINTR && errno != EAGAIN) {
      return std::unexpected(input_error("read", errno));
    }
    take(events);
  }
  return {};
}

void EventReader::take_notices() {
  for (const SignalNotice notice : sources_.drain_notices()) {
    // The size is asked for now, not when the signal came, so several notices drained together
    // carry the current size.
    if (notice == SignalNotice::Resize) {
      ready_.emplace_back(ResizeEvent{window_size(sources_.input_fd)});
    } else {
      ready_.emplace_back(TerminateEvent{});
    }
  }
}

void EventReader::take(std::vector<Event>& events) {
  for (auto& e : events) ready_.push_back(std::move(e));
}

}  // namespace mw::tui
