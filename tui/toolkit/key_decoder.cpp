#include "tui/toolkit/key_decoder.hpp"

#include "core/text/utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace mw::tui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";

// What one look at the front of the bytes gave.
struct Parsed {
  bool incomplete = false;
  std::size_t consumed = 0;
  std::optional<Event> event;
  bool paste_starts = false;
  bool overlong = false;  // a sequence past the bound: skip to its final byte
};

Parsed incomplete() { return {.incomplete = true}; }
Parsed dropped(std::size_t n) { return {.consumed = n}; }
Parsed key(std::size_t n, KeyEvent k) { return {.consumed = n, .event = Event{k}}; }

// A character key; an upper-case letter carries Shift.
KeyEvent char_key(char32_t c, KeyModifiers m = {}) {
  if (u_isupper(static_cast<UChar32>(c))) m.shift = true;
  return KeyEvent::ch(c, m);
}

// The C0 controls and DEL, alone or after ESC.
KeyEvent control_key(unsigned char b) {
  switch (b) {
    case 0x00:
      return KeyEvent::ch(U' ', {.ctrl = true});
    case 0x09:
      return KeyEvent::key(KeyCode::Tab);
    case 0x0D:
      return KeyEvent::key(KeyCode::Enter);
    case 0x1B:
      return KeyEvent::key(KeyCode::Esc);
    case 0x7F:
      return KeyEvent::key(KeyCode::Backspace);
    case 0x1C:
      return KeyEvent::ch(U'\\', {.ctrl = true});
    case 0x1D:
      return KeyEvent::ch(U']', {.ctrl = true});
    case 0x1E:
      return KeyEvent::ch(U'^', {.ctrl = true});
    case 0x1F:
      return KeyEvent::ch(U'_', {.ctrl = true});
    default:
      return KeyEvent::ch(static_cast<char32_t>(U'a' + b - 1), {.ctrl = true});
  }
}

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// A UTF-8 character at the front: incomplete while its lead byte promises
// more than has come (unless `final`); ill-formed bytes are dropped.
Parsed utf8_char(std::string_view s, bool final, KeyModifiers m = {}, std::size_t prefix = 0) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (s.size() < need && !final &&
      std::all_of(s.begin() + 1, s.end(), [](char b) { return utf8::is_continuation(b); })) {
    return incomplete();
  }
  const utf8::CodePoint c = utf8::decode(s, 0);
  if (!c.well_formed()) return dropped(prefix + c.size);
  return key(prefix + c.size, char_key(static_cast<char32_t>(c.value), m));
}

// A key after the ESC of Alt: one character or control.
Parsed alt_key(std::string_view s, bool final) {
  const auto b = static_cast<unsigned char>(s[1]);
  if (is_control(b)) {
    KeyEvent k = control_key(b);
    k.modifiers.alt = true;
    return key(2, k);
  }
  return utf8_char(s.substr(1), final, {.alt = true}, 1);
}

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4; the rest dropped.
KeyModifiers modifiers_of(unsigned value) {
  const unsigned bits = value > 0 ? value - 1 : 0;
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

KeyModifiers merge(KeyModifiers a, KeyModifiers b) {
  return {.shift = a.shift || b.shift, .ctrl = a.ctrl || b.ctrl, .alt = a.alt || b.alt};
}

KeyEventKind kind_of(unsigned value) {
  return value == 2 ? KeyEventKind::Repeat : value == 3 ? KeyEventKind::Release : KeyEventKind::Press;
}

// The numbers of a CSI's parameters: fields split by ';', their parts by
// ':'. Absent numbers are 0; a huge one saturates.
struct Params {
  std::array<std::array<unsigned, 3>, 4> fields{};
  std::size_t count = 0;

  unsigned at(std::size_t field, std::size_t part = 0) const { return field < count ? fields[field][part] : 0; }
};

std::optional<Params> parse_params(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  std::size_t field = 0, part = 0;
  p.count = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ';') {
      if (++field >= p.fields.size()) return std::nullopt;
      part = 0;
      p.count = field + 1;
      ++i;
    } else if (c == ':') {
      if (++part >= p.fields[0].size()) return std::nullopt;
      ++i;
    } else if (c >= '0' && c <= '9') {
      std::size_t end = i;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      unsigned value = 0;
      const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, value);
      p.fields[field][part] = ec == std::errc{} ? value : ~0u;
      i = end;
    } else {
      return std::nullopt;
    }
  }
  return p;
}

// The key a code point names in CSI u and CSI 27;m;c~.
std::optional<KeyEvent> code_point_key(unsigned code, KeyModifiers m) {
  switch (code) {
    case 9:
      return m.shift ? KeyEvent::key(KeyCode::BackTab, m) : KeyEvent::key(KeyCode::Tab, m);
    case 13:
      return KeyEvent::key(KeyCode::Enter, m);
    case 27:
      return KeyEvent::key(KeyCode::Esc, m);
    case 8:
    case 127:
      return KeyEvent::key(KeyCode::Backspace, m);
    default:
      break;
  }
  // The kitty keyboard protocol's functional keys (private use area).
  if (code >= 57399 && code <= 57415) {
    static constexpr std::string_view keypad = "0123456789./*-+\r=";
    const char c = keypad[code - 57399];
    return c == '\r' ? KeyEvent::key(KeyCode::Enter, m) : KeyEvent::ch(static_cast<char32_t>(c), m);
  }
  switch (code) {
    case 57417:
      return KeyEvent::key(KeyCode::Left, m);
    case 57418:
      return KeyEvent::key(KeyCode::Right, m);
    case 57419:
      return KeyEvent::key(KeyCode::Up, m);
    case 57420:
      return KeyEvent::key(KeyCode::Down, m);
    case 57421:
      return KeyEvent::key(KeyCode::PageUp, m);
    case 57422:
      return KeyEvent::key(KeyCode::PageDown, m);
    case 57423:
      return KeyEvent::key(KeyCode::Home, m);
    case 57424:
      return KeyEvent::key(KeyCode::End, m);
    case 57425:
      return KeyEvent::key(KeyCode::Insert, m);
    case 57426:
      return KeyEvent::key(KeyCode::Delete, m);
    default:
      break;
  }
  if (code < 0x20) {
    KeyEvent k = control_key(static_cast<unsigned char>(code));
    k.modifiers = merge(k.modifiers, m);
    return k;
  }
  if (code >= 57344 && code <= 63743) return std::nullopt;  // other functional keys
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  char32_t c = static_cast<char32_t>(code);
  // The kitty protocol names the unshifted key; Shift makes the letter.
  if (m.shift && u_islower(static_cast<UChar32>(c))) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  return char_key(c, m);
}

// The key of CSI n ~ (and rxvt's n ^, n $, n @).
std::optional<KeyEvent> tilde_key(unsigned n, KeyModifiers m) {
  switch (n) {
    case 1:
    case 7:
      return KeyEvent::key(KeyCode::Home, m);
    case 2:
      return KeyEvent::key(KeyCode::Insert, m);
    case 3:
      return KeyEvent::key(KeyCode::Delete, m);
    case 4:
    case 8:
      return KeyEvent::key(KeyCode::End, m);
    case 5:
      return KeyEvent::key(KeyCode::PageUp, m);
    case 6:
      return KeyEvent::key(KeyCode::PageDown, m);
    default:
      break;
  }
  static constexpr std::array<std::pair<unsigned, std::uint8_t>, 12> functions{
      {{11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6}, {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12}}};
  for (const auto& [code, f] : functions) {
    if (code == n) return KeyEvent::f(f, m);
  }
  return std::nullopt;
}

// The key of a letter final (CSI 1;5A, SS3 P).
std::optional<KeyEvent> letter_key(char final, KeyModifiers m) {
  switch (final) {
    case 'A':
      return KeyEvent::key(KeyCode::Up, m);
    case 'B':
      return KeyEvent::key(KeyCode::Down, m);
    case 'C':
      return KeyEvent::key(KeyCode::Right, m);
    case 'D':
      return KeyEvent::key(KeyCode::Left, m);
    case 'H':
      return KeyEvent::key(KeyCode::Home, m);
    case 'F':
      return KeyEvent::key(KeyCode::End, m);
    case 'P':
      return KeyEvent::f(1, m);
    case 'Q':
      return KeyEvent::f(2, m);
    case 'R':
      return KeyEvent::f(3, m);
    case 'S':
      return KeyEvent::f(4, m);
    default:
      return std::nullopt;
  }
}

std::optional<KeyEvent> rxvt_arrow(char final, KeyModifiers m) {
  switch (final) {
    case 'a':
      return KeyEvent::key(KeyCode::Up, m);
    case 'b':
      return KeyEvent::key(KeyCode::Down, m);
    case 'c':
      return KeyEvent::key(KeyCode::Right, m);
    case 'd':
      return KeyEvent::key(KeyCode::Left, m);
    default:
      return std::nullopt;
  }
}

Parsed with_key(std::size_t n, std::optional<KeyEvent> k, KeyEventKind kind = KeyEventKind::Press) {
  if (!k) return dropped(n);
  k->kind = kind;
  return key(n, *k);
}

// A complete CSI: `body` lies between "ESC [" and the final byte.
Parsed csi(std::size_t n, std::string_view body, char final) {
  if (!body.empty() && (body[0] == '<' || body[0] == '>' || body[0] == '?' || body[0] == '=')) {
    return dropped(n);  // SGR mouse reports and terminal replies
  }
  const auto params = parse_params(body);
  if (!params) return dropped(n);
  const Params& p = *params;
  const KeyModifiers m = modifiers_of(p.at(1));
  const KeyEventKind kind = kind_of(p.at(1, 1));
  switch (final) {
    case '~':
      if (p.at(0) == 27) return with_key(n, code_point_key(p.at(2), m), kind);
      return with_key(n, tilde_key(p.at(0), m), kind);
    case '^':
      return with_key(n, tilde_key(p.at(0), {.ctrl = true}));
    case '$':
      return with_key(n, tilde_key(p.at(0), {.shift = true}));
    case '@':
      return with_key(n, tilde_key(p.at(0), {.shift = true, .ctrl = true}));
    case 'u':
      return with_key(n, code_point_key(p.at(0), m), kind);
    case 'Z':
      return with_key(n, KeyEvent::key(KeyCode::BackTab, merge(m, {.shift = true})), kind);
    case 'I':
    case 'O':
      if (p.count == 0) return {.consumed = n, .event = Event{FocusEvent{final == 'I'}}};
      return dropped(n);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (p.count == 0) return with_key(n, rxvt_arrow(final, {.shift = true}));
      return dropped(n);
    default:
      return with_key(n, letter_key(final, m), kind);
  }
}

// After "ESC [": the parameter and intermediate bytes, then the final one.
Parsed parse_csi(std::string_view s, bool final) {
  // X10 mouse: ESC [ M and three raw bytes.
  if (s.size() >= 3 && s[2] == 'M') return s.size() >= 6 ? dropped(6) : final ? dropped(s.size()) : incomplete();
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (i >= KeyDecoder::kMaxSequence) return {.consumed = i, .overlong = true};
    const auto b = static_cast<unsigned char>(s[i]);
    // rxvt ends Shift+key with '$', an intermediate byte elsewhere.
    const bool rxvt_dollar = b == '$' && s[2] != '?';
    if ((b >= 0x40 && b <= 0x7E) || rxvt_dollar) {
      const std::string_view body = s.substr(2, i - 2);
      if (b == '~' && body == "200") return {.consumed = i + 1, .paste_starts = true};
      return csi(i + 1, body, static_cast<char>(b));
    }
    if (b < 0x20 || b > 0x3F) return dropped(i);  // broken off: what follows is new input
  }
  if (!final) return incomplete();
  if (s.size() == 2) return key(2, KeyEvent::ch(U'[', {.alt = true}));
  return dropped(s.size());
}

// After "ESC O": one key, with an optional modifier digit before it.
Parsed parse_ss3(std::string_view s, bool final) {
  std::size_t i = 2;
  unsigned modifier = 1;
  if (i < s.size() && s[i] >= '1' && s[i] <= '9') modifier = static_cast<unsigned>(s[i++] - '0');
  if (i >= s.size()) {
    if (!final) return incomplete();
    if (s.size() == 2) return key(2, char_key(U'O', {.alt = true}));
    return dropped(s.size());
  }
  const char f = s[i];
  if (const auto k = rxvt_arrow(f, {.ctrl = true})) return key(i + 1, *k);
  if (f == 'M') return key(i + 1, KeyEvent::key(KeyCode::Enter, modifiers_of(modifier)));  // keypad Enter
  return with_key(i + 1, letter_key(f, modifiers_of(modifier)));
}

Parsed parse_one(std::string_view s, bool final) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) {
    if (s.size() == 1) return final ? key(1, KeyEvent::key(KeyCode::Esc)) : incomplete();
    if (s[1] == '[') return parse_csi(s, final);
    if (s[1] == 'O') return parse_ss3(s, final);
    if (s[1] == kEsc) return key(1, KeyEvent::key(KeyCode::Esc));
    return alt_key(s, final);
  }
  if (is_control(b)) return key(1, control_key(b));
  return utf8_char(s, final);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<Event>& out) {
  pending_.append(bytes);
  decode(out, false);
}

std::vector<Event> KeyDecoder::feed(std::string_view bytes) {
  std::vector<Event> out;
  feed(bytes, out);
  return out;
}

void KeyDecoder::flush(std::vector<Event>& out) {
  decode(out, true);
  // A sequence over the bound ends with the wait like any other: what
  // comes next is new input, not its tail.
  if (mode_ == Mode::SkipSequence) mode_ = Mode::Normal;
}

std::vector<Event> KeyDecoder::flush() {
  std::vector<Event> out;
  flush(out);
  return out;
}

void KeyDecoder::decode(std::vector<Event>& out, bool final) {
  const std::string_view all = pending_;
  std::size_t at = 0;
  while (at < all.size()) {
    if (mode_ == Mode::Paste) {
      at = take_paste(at, out);
      if (mode_ == Mode::Paste) break;
      continue;
    }
    if (mode_ == Mode::SkipSequence) {
      const auto b = static_cast<unsigned char>(all[at]);
      if (b >= 0x20 && b <= 0x3F) {
        ++at;
        continue;
      }
      mode_ = Mode::Normal;
      if (b >= 0x40 && b <= 0x7E) ++at;  // its final byte
      continue;
    }
    const Parsed p = parse_one(all.substr(at), final);
    if (p.incomplete) break;
    at += p.consumed;
    if (p.event) out.push_back(*p.event);
    if (p.paste_starts) {
      mode_ = Mode::Paste;
      paste_.clear();
      paste_cut_ = false;
    }
    if (p.overlong) mode_ = Mode::SkipSequence;
  }
  pending_.erase(0, at);
}

// Moves paste bytes from `pending_` (from `at`) into the paste, up to the
// end marker; keeps a tail that may be the marker's start.
std::size_t KeyDecoder::take_paste(std::size_t at, std::vector<Event>& out) {
  const std::string_view rest = std::string_view(pending_).substr(at);
  if (const auto end = rest.find(kPasteEnd); end != std::string_view::npos) {
    append_paste(rest.substr(0, end));
    if (paste_cut_) paste_.resize(utf8::complete_prefix(paste_));
    out.emplace_back(PasteEvent{std::move(paste_)});
    paste_.clear();
    mode_ = Mode::Normal;
    return at + end + kPasteEnd.size();
  }
  std::size_t keep = std::min(rest.size(), kPasteEnd.size() - 1);
  while (keep > 0 && !rest.ends_with(kPasteEnd.substr(0, keep))) --keep;
  append_paste(rest.substr(0, rest.size() - keep));
  return pending_.size() - keep;
}

void KeyDecoder::append_paste(std::string_view bytes) {
  const std::size_t room = kMaxPaste - paste_.size();
  if (bytes.size() > room) paste_cut_ = true;
  paste_.append(bytes.substr(0, std::min(room, bytes.size())));
}

}  // namespace mw::tui
