/*
 * Delivers text to an X11 window either as synthetic key taps or as a Ctrl+V paste, and sends
 * backspaces and fixed key chords. `inject` ties the two routes together: it runs `type_text`
 * first when typing is enabled and falls back to `inject_via_clipboard` unless typing stopped
 * because the focus moved. Each operation opens its own X connection and attaches a keyboard to
 * it, so the clipboard owner is the only X object kept between calls. The waits between keys are
 * slept on the caller's thread.
 */
#include "core/dictation/injection.hpp"

#include <spdlog/spdlog.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "core/dictation/x11_clipboard.hpp"
#include "core/dictation/x11_keyboard.hpp"
#include "core/text/utf8.hpp"

namespace mw::dictation {
namespace {

// Compared with the filtered text's size in UTF-8 bytes, not graphemes: 4,000 three-byte
// characters are 12,000 bytes and count as long.
constexpr std::size_t long_injection_bytes = 10'240;
constexpr std::size_t focus_check_interval = 50;
constexpr std::size_t long_text_pause_interval = 100;
constexpr std::chrono::milliseconds long_text_pause{50};
constexpr std::size_t typing_delay_step_interval = 500;
constexpr std::uint64_t typing_delay_ceiling_ms = 20;
constexpr std::chrono::milliseconds paste_settle_time{100};
constexpr std::chrono::milliseconds clipboard_read_deadline{1000};
constexpr std::size_t backspace_limit = 1000;
constexpr std::chrono::milliseconds backspace_spacing{5};

// All three failures are daemon errors, so a caller cannot tell a lost focus by the error's kind;
// `type_text` reports it through `focus_lost` instead.
Error event_source_failure() { return Error::daemon("Failed to create event source"); }
Error key_event_failure() { return Error::daemon("Failed to create key down event"); }
Error focus_change_failure() { return Error::daemon("Focus changed during injection"); }

struct FilteredInjectionText {
  std::string text;
  bool removed = false;
};

// Control characters would act as commands in the target (a terminal
// above all); tab, line feed and carriage return are typed as their keys.
FilteredInjectionText filter_injection_controls(std::string_view text) {
  FilteredInjectionText out;
  out.text.reserve(text.size());
  for (const auto point : utf8::code_points(text)) {
    // A malformed sequence becomes U+FFFD, so the output is valid UTF-8 and later loops can use
    // `point.value` without testing it again.
    const std::int32_t c = point.well_formed() ? point.value : 0xfffd;
    const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
    if (control) {
      out.removed = true;
      continue;
    }
    utf8::append(out.text, static_cast<char32_t>(c));
  }
  return out;
}

// The extended grapheme clusters of a text.
std::vector<std::string> split_injection_graphemes(const std::string& text) {
  std::vector<std::string> out;
  // ICU counts boundaries in UTF-16 units, so the text is converted once and each piece is cut
  // from `units`, not from the UTF-8 bytes. An "e" followed by U+0301 gives one piece from 0 to 2,
  // three bytes long in UTF-8. The iterator reads from `units`, which therefore has to outlive it.
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(),
                                                                                          status));
  if (U_FAILURE(status) || !iterator) {
    // Without the break rules each code point stands alone; the text typed
    // is the same.
    for (const auto point : utf8::code_points(text)) out.emplace_back(text.substr(point.offset, point.size));
    return out;
  }
  iterator->setText(units);
  std::int32_t start = iterator->first();
  // Each boundary ends one cluster and starts the next, so the pieces joined give the whole text
  // back. Empty text yields DONE at once and an empty list.
  for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    std::string piece;
    units.tempSubStringBetween(start, end).toUTF8String(piece);
    out.push_back(std::move(piece));
  }
  return out;
}

std::string window_text(std::optional<X11WindowId> window) {
  return window ? fmt::format("{:#x}", *window) : std::string("none");
}

// Whether the target still has the focus; logs the change when not. No
// focused window at all counts as a change: keys would then go wherever
// the pointer is.
bool target_still_focused(X11Connection& connection, TargetWindow target) {
  const auto focused = connection.focused_window();
  if (focused && connection.window_within(*focused, target.id)) return true;
  spdlog::warn("Focus changed during injection, aborting target_window={} focused_window={}",
               window_text(target.id), window_text(focused));
  return false;
}

}  // namespace

std::optional<TargetWindow> note_target_window(std::string_view display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return std::nullopt;
  const auto focused = connection->focused_window();
  if (!focused) return std::nullopt;
  return TargetWindow{*focused};
}

TextInjector::TextInjector(TextInjectorOptions options) : options_(std::move(options)) {}
// Defined here because the header only forward-declares `X11ClipboardOwner`, and `unique_ptr`
// needs the complete type to destroy it.
TextInjector::~TextInjector() = default;

Result<InjectionMethod> TextInjector::inject(std::string_view text, std::optional<TargetWindow> target) {
  spdlog::debug("Accessibility injection failed, trying keyboard error={}",
                Error::not_implemented("Accessibility injection").display());
  if (options_.type_by_keyboard) {
    bool focus_lost = false;
    auto typed = type_text(text, keystroke_delay_ms, target, focus_lost);
    if (typed) return InjectionMethod::Keyboard;
    // Pasting now would put the text into the window the user turned to.
    if (focus_lost) return std::unexpected(std::move(typed.error()));
    spdlog::debug("Keyboard injection failed, trying clipboard error={}", typed.error().display());
  }
  // Reached when typing is switched off or failed for a reason other than the focus. Only the
  // paste's error is returned below; the typing error is left in the debug log.
  auto pasted = inject_via_clipboard(text, target);
  if (!pasted) {
    return std::unexpected(
        Error::daemon(fmt::format("All injection methods failed. Last error: {}", pasted.error().display())));
  }
  return InjectionMethod::Clipboard;
}

Result<void> TextInjector::inject_via_keyboard(std::string_view text, std::uint64_t delay_ms,
                                               std::optional<TargetWindow> target) {
  bool focus_lost = false;
  return type_text(text, delay_ms, target, focus_lost);
}

// Filters the text, splits it into graphemes and taps each, sleeping `delay` after it.
// `focus_lost` is reset on entry and set only for a focus change, so the caller can read it after
// any result.
Result<void> TextInjector::type_text(std::string_view text, std::uint64_t delay_ms,
                                     std::optional<TargetWindow> target, bool& focus_lost) {
  focus_lost = false;
  auto filtered = filter_injection_controls(text);
  if (filtered.removed) {
    spdlog::warn(R"(Filtered out control characters (0x00-0x1F, 0x7F except \n, \t, \r) from injection text)");
  }
  const bool long_text = filtered.text.size() > long_injection_bytes;
  if (long_text) {
    spdlog::warn("Keyboard injection may be slow, consider the clipboard for large text bytes={}",
                 filtered.text.size());
  }
  auto connection = X11Connection::open(options_.display_name);
  if (!connection) return std::unexpected(event_source_failure());
  auto keyboard = X11Keyboard::attach(*connection);
  if (!keyboard) return std::unexpected(event_source_failure());
  // Tested after the keyboard is attached, so text that is empty or all control characters still
  // fails without a usable display.
  if (filtered.text.empty()) return {};

  std::size_t typed = 0;
  std::uint64_t delay = delay_ms;
  for (const std::string& grapheme : split_injection_graphemes(filtered.text)) {
    // `typed` is 0 on the first pass, so the focus is checked before any key is sent, then at 50,
    // 100 and so on. Text of up to 50 graphemes gets that one check.
    if (target && typed % focus_check_interval == 0 && !target_still_focused(*connection, *target)) {
      focus_lost = true;
      return std::unexpected(focus_change_failure());
    }
    if (long_text && typed != 0 && typed % long_text_pause_interval == 0) std::this_thread::sleep_for(long_text_pause);
    // A key event carries one keysym, so a grapheme of several code points
    // (a combining accent, a flag, a joined emoji) is typed code point by
    // code point: the target receives the same characters in the same
    // order, which it joins as the original grapheme.
    if (grapheme == "\r\n") {
      // ICU keeps CR LF together as one cluster, and this single tap stands for both; tapped one
      // by one they would give two line breaks.
      if (!keyboard->tap(x11_keysym_return, 0)) return std::unexpected(key_event_failure());
    } else {
      for (const auto point : utf8::code_points(grapheme)) {
        const auto c = static_cast<char32_t>(point.value);
        const std::uint32_t keysym = c == '\t'                ? x11_keysym_tab
                                     : c == '\n' || c == '\r' ? x11_keysym_return
                                                              : x11_keysym_for_code_point(c);
        if (!keyboard->tap(keysym, 0)) return std::unexpected(key_event_failure());
      }
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (typed < std::numeric_limits<std::size_t>::max()) ++typed;
    // Checked after the increment, so `typed` is never 0 here. Starting at 5 ms, the delay becomes
    // 6 after 500 graphemes and reaches 20 after 7,500, where it stays; a starting delay of 20 or
    // more never changes.
    if (typed % typing_delay_step_interval == 0 && delay < typing_delay_ceiling_ms) {
      ++delay;
      spdlog::debug("Adaptive rate limiting: increased typing delay delay_ms={} graphemes={}", delay, typed);
    }
  }
  return {};
}

Result<void> TextInjector::inject_via_clipboard(std::string_view text, std::optional<TargetWindow> target) {
  // Read before `own` below replaces the clipboard; afterwards the answer would be the dictated
  // text itself. When no text was read, `put_back` gives the clipboard up instead of restoring it.
  saved_clipboard_ = read_x11_clipboard_text(options_.display_name, clipboard_read_deadline);
  if (!clipboard_owner_) clipboard_owner_ = X11ClipboardOwner::start(options_.display_name);
  if (!clipboard_owner_ || !clipboard_owner_->own(std::string(text))) {
    return std::unexpected(Error::daemon("Failed to set clipboard content"));
  }
  // Run on each exit from here on, failed or not, so that the dictated text is not left as the
  // clipboard's content. It uses `clipboard_owner_` unchecked, which holds because the null test
  // comes first.
  const auto put_back = [this] {
    if (saved_clipboard_) {
      if (!clipboard_owner_->own(*saved_clipboard_)) {
        spdlog::warn("Failed to restore clipboard error={}", Error::daemon("Failed to set clipboard content").display());
      }
    } else {
      clipboard_owner_->give_up();
    }
    saved_clipboard_.reset();
  };
  auto connection = X11Connection::open(options_.display_name);
  auto keyboard = connection ? X11Keyboard::attach(*connection) : std::nullopt;
  if (!keyboard) {
    put_back();
    return std::unexpected(event_source_failure());
  }
  if (target && !target_still_focused(*connection, *target)) {
    put_back();
    return std::unexpected(focus_change_failure());
  }
  if (!keyboard->tap(x11_keysym_v, x11_control_mask)) {
    put_back();
    return std::unexpected(key_event_failure());
  }
  // The target asks the owner for the text after it handles Ctrl+V.
  std::this_thread::sleep_for(paste_settle_time);
  put_back();
  return {};
}

Result<void> TextInjector::delete_backwards(std::size_t count) {
  if (count == 0) return {};
  // The cap also bounds the time spent here: 1,000 taps with 5 ms after each take at least 5
  // seconds.
  if (count > backspace_limit) {
    spdlog::warn("delete_backwards: clamping backspaces requested={} limit={}", count, backspace_limit);
    count = backspace_limit;
  }
  auto connection = X11Connection::open(options_.display_name);
  auto keyboard = connection ? X11Keyboard::attach(*connection) : std::nullopt;
  if (!keyboard) return std::unexpected(event_source_failure());
  for (std::size_t i = 0; i < count; ++i) {
    if (!keyboard->tap(x11_keysym_backspace, 0)) return std::unexpected(key_event_failure());
    std::this_thread::sleep_for(backspace_spacing);
  }
  return {};
}

Result<void> TextInjector::key_stroke(std::uint32_t keysym, std::uint32_t modifiers) {
  auto connection = X11Connection::open(options_.display_name);
  auto keyboard = connection ? X11Keyboard::attach(*connection) : std::nullopt;
  if (!keyboard) return std::unexpected(event_source_failure());
  if (!keyboard->tap(keysym, modifiers)) return std::unexpected(key_event_failure());
  return {};
}

Result<void> TextInjector::undo() { return key_stroke(x11_keysym_z, x11_control_mask); }

// Same key as undo; the Shift bit in the mask is what makes the difference.
Result<void> TextInjector::redo() { return key_stroke(x11_keysym_z, x11_control_mask | x11_shift_mask); }

}  // namespace mw::dictation
