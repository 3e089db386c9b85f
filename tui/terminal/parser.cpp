/*
 * Decodes terminal output one byte at a time into performer calls, with everything it needs
 * between bytes held in the parser, so input may be split anywhere. `byte` routes each byte by the
 * current state: ground text goes through a four-byte UTF-8 buffer, while sequences gather
 * intermediates, parameters or string bytes until a final byte dispatches them. CAN, SUB and ESC
 * break off whatever sequence is under way, so they are tested before the states. A dispatch reads
 * the gathered data before `enter` can clear it for the next sequence.
 */
#include "tui/terminal/parser.hpp"

#include "core/text/utf8.hpp"

#include <algorithm>

namespace mw::tui::terminal {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// C0 codes that act wherever they come, but for the three that leave a
// sequence (CAN, SUB, ESC), handled before the states.
constexpr bool is_c0_executable(std::uint8_t b) { return b <= 0x17 || b == 0x19 || (b >= 0x1C && b <= 0x1F); }

// Bytes a UTF-8 sequence led by `lead` needs; 1 for a byte that leads none.
constexpr std::size_t utf8_length(std::uint8_t lead) {
  // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so these
  // count as leading nothing.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

}  // namespace

// A group runs to the start of the next, the last one to the end of the values. "38:2;5" stores
// 38, 2, 5 with starts 0 and 2, so group 0 is {38, 2} and group 1 is {5}.
std::span<const std::uint16_t> CsiParams::group(std::size_t i) const noexcept {
  if (i >= groups_) return {};
  const std::size_t end = i + 1 < groups_ ? starts_[i + 1] : count_;
  return {values_.data() + starts_[i], end - starts_[i]};
}

// A full list is left unchanged. Each group holds at least one value, so the check on `count_`
// also keeps `groups_` inside `starts_`.
bool CsiParams::push(std::uint16_t value, bool ends_parameter) noexcept {
  if (count_ == kMaxCsiValues) return false;
  if (sub_ == 0) starts_[groups_] = static_cast<std::uint8_t>(count_);
  values_[count_++] = value;
  ++sub_;
  if (ends_parameter) {
    ++groups_;
    sub_ = 0;
  }
  return true;
}

std::size_t VtParser::advance(VtPerformer& performer, std::span<const std::uint8_t> bytes) {
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    byte(performer, bytes[taken++]);
    // Asked only after a byte is handled, so a call with input takes at least one byte even if the
    // performer was spent beforehand.
    if (performer.spent()) break;
  }
  return taken;
}

std::size_t VtParser::advance(VtPerformer& performer, std::string_view bytes) {
  return advance(performer, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void VtParser::enter(State state) {
  state_ = state;
  switch (state) {
    case State::Escape:
    case State::CsiEntry:
      intermediate_count_ = 0;
      overflow_ = false;
      params_.clear();
      param_ = 0;
      break;
    case State::OscString:
      osc_count_ = 0;
      break;
    default:
      break;
  }
}

void VtParser::byte(VtPerformer& p, std::uint8_t b) {
  if (state_ == State::Ground) {
    ground(p, b);
    return;
  }
  if (b == 0x18 || b == 0x1A) {
    p.execute(b);
    enter(State::Ground);
    return;
  }
  if (b == 0x1B) {
    if (state_ == State::OscString) dispatch_osc(p);
    enter(State::Escape);
    return;
  }
  switch (state_) {
    case State::Escape:
    case State::EscapeIntermediate:
      escape(p, b);
      break;
    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
    case State::CsiIgnore:
      csi(p, b);
      break;
    case State::OscString:
      osc(p, b);
      break;
    case State::IgnoredString:
    case State::Ground:
      break;
  }
}

void VtParser::ground(VtPerformer& p, std::uint8_t b) {
  if (utf8_count_ > 0) {
    if (utf8::is_continuation(static_cast<char>(b))) {
      utf8_byte(p, b);
      return;
    }
    // A character cut short by what follows it.
    flush_utf8(p);
  }
  if (b >= 0x80) {
    utf8_byte(p, b);
  } else if (b == 0x1B) {
    enter(State::Escape);
  } else if (b < 0x20) {
    p.execute(b);
  } else if (b != 0x7F) {
    p.print(b);
  }
}

// Returns with the buffer empty or holding an unfinished character of at most three bytes, which
// keeps the next store in bounds. E2 82 AC waits twice, then prints U+20AC; E0 80 can't begin a
// character, so it prints U+FFFD for each byte.
void VtParser::utf8_byte(VtPerformer& p, std::uint8_t b) {
  utf8_[utf8_count_++] = b;
  while (utf8_count_ > 0) {
    const std::string_view held(reinterpret_cast<const char*>(utf8_.data()), utf8_count_);
    const auto point = utf8::decode(held, 0);
    if (point.well_formed() && point.size == utf8_count_) {
      const auto c = static_cast<char32_t>(point.value);
      // C1 controls written as UTF-8 are controls, not text: C2 85 executes 0x85.
      if (c >= 0x80 && c <= 0x9F) {
        p.execute(c);
      } else {
        p.print(c);
      }
      utf8_count_ = 0;
      return;
    }
    // A well-formed beginning that wants more bytes waits for them.
    if (!point.well_formed() && point.size == utf8_count_ && utf8_count_ < utf8_length(utf8_[0])) return;
    p.print(kReplacement);
    std::copy(utf8_.begin() + static_cast<std::ptrdiff_t>(point.size),
              utf8_.begin() + static_cast<std::ptrdiff_t>(utf8_count_), utf8_.begin());
    utf8_count_ -= point.size;
    // The rest leads again; only continuation bytes ever reach this buffer
    // after its first byte, so what is left is ill-formed or incomplete.
  }
}

// Unlike `utf8_byte`, never waits for more bytes: E2 82 followed by "A" gives U+FFFD here, then
// `ground` handles the "A".
void VtParser::flush_utf8(VtPerformer& p) {
  while (utf8_count_ > 0) {
    const std::string_view held(reinterpret_cast<const char*>(utf8_.data()), utf8_count_);
    const auto point = utf8::decode(held, 0);
    p.print(kReplacement);
    std::copy(utf8_.begin() + static_cast<std::ptrdiff_t>(point.size),
              utf8_.begin() + static_cast<std::ptrdiff_t>(utf8_count_), utf8_.begin());
    utf8_count_ -= point.size;
  }
}

void VtParser::collect(std::uint8_t b) {
  if (intermediate_count_ == kMaxIntermediates) {
    overflow_ = true;
    return;
  }
  intermediates_[intermediate_count_++] = static_cast<char>(b);
}

void VtParser::escape(VtPerformer& p, std::uint8_t b) {
  if (is_c0_executable(b)) {
    p.execute(b);
    return;
  }
  if (b >= 0x20 && b <= 0x2F) {
    collect(b);
    state_ = State::EscapeIntermediate;
    return;
  }
  if (b < 0x30 || b > 0x7E) return;  // DEL and bytes above ASCII
  // Only directly after ESC do these bytes open a longer sequence. Once an intermediate has come
  // they are plain final bytes, so ESC ( [ is dispatched.
  if (state_ == State::Escape) {
    switch (b) {
      case '[':
        enter(State::CsiEntry);
        return;
      case ']':
        enter(State::OscString);
        return;
      case 'P':
      case 'X':
      case '^':
      case '_':
        enter(State::IgnoredString);
        return;
      default:
        break;
    }
  }
  if (!overflow_) p.esc_dispatch({intermediates_.data(), intermediate_count_}, static_cast<char>(b));
  enter(State::Ground);
}

// Resetting `param_` makes an omitted value 0: "1;;3" pushes 1, 0, 3.
void VtParser::push_param(bool ends_parameter) {
  if (!params_.push(static_cast<std::uint16_t>(std::min<std::uint32_t>(param_, 0xFFFF)), ends_parameter)) {
    overflow_ = true;
  }
  param_ = 0;
}

void VtParser::csi_parameter_byte(std::uint8_t b) {
  if (b >= '0' && b <= '9') {
    // Capping at every digit keeps the product small (at most 655359), so a long run of digits
    // can't wrap around.
    param_ = std::min<std::uint32_t>(param_ * 10 + (b - '0'), 0xFFFF);
  } else {
    // The other byte that gets here is ":", which stores the value but leaves its group open for
    // sub-parameters.
    push_param(b == ';');
  }
}

void VtParser::csi(VtPerformer& p, std::uint8_t b) {
  if (is_c0_executable(b)) {
    p.execute(b);
    return;
  }
  if (b == 0x7F || b > 0x7E) return;
  if (b >= 0x40) {
    // An ignored sequence still runs to its final byte, so its remains aren't printed as text.
    if (state_ != State::CsiIgnore) dispatch_csi(p, b);
    enter(State::Ground);
    return;
  }
  if (state_ == State::CsiIgnore) return;
  if (b <= 0x2F) {
    collect(b);
    state_ = State::CsiIntermediate;
    return;
  }
  // 0x30 to 0x3F: parameter bytes, and the private markers "<=>?" that
  // only lead a sequence.
  const bool marker = b >= 0x3C;
  if (state_ == State::CsiIntermediate || (marker && state_ == State::CsiParam)) {
    state_ = State::CsiIgnore;
    return;
  }
  if (marker) {
    // The marker shares the intermediates' two places: "?25h" arrives as parameter 25,
    // intermediates "?" and final byte "h".
    collect(b);
  } else {
    csi_parameter_byte(b);
  }
  state_ = State::CsiParam;
}

void VtParser::dispatch_csi(VtPerformer& p, std::uint8_t final_byte) {
  // The last value has no separator after it, so the final byte closes it. This must precede the
  // overflow test, because this push may be the one that finds the list full.
  push_param(true);
  if (overflow_) return;
  p.csi_dispatch(params_, {intermediates_.data(), intermediate_count_}, static_cast<char>(final_byte));
}

void VtParser::osc(VtPerformer& p, std::uint8_t b) {
  if (b == 0x07) {
    dispatch_osc(p);
    enter(State::Ground);
    return;
  }
  if (b < 0x20) return;
  // Bytes past the limit are dropped but the string is still dispatched, possibly cut inside a
  // UTF-8 character, as bytes from 0x20 up are stored undecoded.
  if (osc_count_ < osc_.size()) osc_[osc_count_++] = static_cast<char>(b);
}

// Splits at no more than the first 15 semicolons, leaving a place for the rest; an empty string
// gives one empty part. The parts point into `osc_`, which the next string overwrites, so a
// performer must copy what it keeps.
void VtParser::dispatch_osc(VtPerformer& p) {
  std::array<std::string_view, kMaxOscParams> parts{};
  std::size_t count = 0;
  std::string_view rest(osc_.data(), osc_count_);
  while (count + 1 < kMaxOscParams) {
    const auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) break;
    parts[count++] = rest.substr(0, semicolon);
    rest.remove_prefix(semicolon + 1);
  }
  parts[count++] = rest;
  p.osc_dispatch({parts.data(), count});
}

}  // namespace mw::tui::terminal
