#pragma once

// Turns the bytes a terminal sends into events. Pure: it reads nothing and
// waits for nothing; the back end feeds it what each read gave and, when
// its wait for more runs out, calls `flush()`.
//
// What it understands:
// - UTF-8 characters (an upper-case letter carries Shift); ill-formed
//   bytes are dropped;
// - C0 controls: 0x01–0x1A Ctrl + letter (0x08 is Ctrl+h), 0x09 Tab, 0x0D
//   Enter, 0x0A Ctrl+j, 0x7F Backspace, 0x00 Ctrl+Space, 0x1C–0x1F
//   Ctrl + \ ] ^ _;
// - ESC + key is Alt + key; a lone ESC is Esc once `flush()` says no more
//   came; ESC ESC is Esc, then whatever the second ESC starts;
// - CSI and SS3 keys with xterm modifiers (CSI 1;5A, CSI 3;2~, SS3 P) and
//   the rxvt forms (CSI 2^, CSI 2$, CSI 2@, CSI a–d, SS3 a–d); CSI Z
//   (BackTab); CSI u with modifiers and event type (press, repeat,
//   release); CSI 27;m;c~ (modifyOtherKeys); CSI I and CSI O (focus);
// - bracketed paste (CSI 200~ … CSI 201~) as one `PasteEvent`.
// Mouse reports and every other sequence are dropped.
//
// Bounded: a control sequence longer than `kMaxSequence` bytes is dropped
// (its tail is skipped up to its final byte), and a paste is cut after
// `kMaxPaste` bytes (at a character boundary; the rest up to its end
// marker is dropped), so what it holds never grows with the input.
//
// Not thread-safe; one decoder per input stream.

#include "tui/toolkit/event.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mw::tui {

class KeyDecoder {
 public:
  static constexpr std::size_t kMaxSequence = 64;
  static constexpr std::size_t kMaxPaste = std::size_t{1} << 20;

  // Decodes `bytes` after whatever is pending; appends the complete events
  // to `out` and keeps an unfinished sequence for the next call.
  void feed(std::string_view bytes, std::vector<Event>& out);
  [[nodiscard]] std::vector<Event> feed(std::string_view bytes);

  // No more input came within the wait: a pending ESC becomes Esc (ESC [
  // and ESC O become Alt+[ and Alt+O), an unfinished sequence or character
  // is dropped. A paste in progress goes on waiting for its end marker.
  void flush(std::vector<Event>& out);
  [[nodiscard]] std::vector<Event> flush();

  // Whether bytes wait for more: the back end then waits a little and
  // flushes when nothing follows.
  [[nodiscard]] bool has_pending() const { return !pending_.empty() || mode_ != Mode::Normal; }

  // What it holds between calls, for checks of its bounds: the bytes of an
  // unfinished sequence (at most `kMaxSequence`) and of the paste under way
  // (at most `kMaxPaste`).
  [[nodiscard]] std::size_t pending_size() const noexcept { return pending_.size(); }
  [[nodiscard]] std::size_t paste_size() const noexcept { return paste_.size(); }

 private:
  enum class Mode : std::uint8_t { Normal, Paste, SkipSequence };

  void decode(std::vector<Event>& out, bool final);
  std::size_t take_paste(std::size_t at, std::vector<Event>& out);
  void append_paste(std::string_view bytes);

  std::string pending_;
  Mode mode_ = Mode::Normal;
  std::string paste_;
  bool paste_cut_ = false;
};

}  // namespace mw::tui
