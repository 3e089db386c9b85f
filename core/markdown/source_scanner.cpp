/*
 * Finds where the pieces a parser reports, such as literals, code spans, line breaks, delimiters
 * and links, stand in the source text. The calls share the cursor `pos_` and must come in source
 * order: each looks from there towards `limit_`, and one that finds its piece moves the cursor
 * past it. A search that finds nothing, or that `spend` refuses more work, leaves the cursor where
 * it was. `match` does the byte-level comparison for `literal`, undoing escapes, character
 * references and the container prefixes of continued lines.
 */
#include "core/markdown/source_scanner.hpp"

#include <array>
#include <string>

#include "core/text/utf8.hpp"

namespace mw::markdown::detail {
namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The characters a backslash can escape in Markdown; before any other byte the backslash is itself
// text.
bool is_ascii_punctuation(char c) noexcept {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// U+20AC, for example, takes the three-byte branch and gives E2 82 AC.
std::string encode_utf8(std::uint32_t cp) {
  // What the parser puts in place of a code point that cannot stand.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

struct Entity {
  std::size_t end = 0;
  std::optional<std::string> decoded;  // numeric references only; a named one decodes by the parser's table
};

// A character reference at `i`: "&#123;", "&#x1F;" or "&name;".
std::optional<Entity> entity_at(std::string_view text, std::size_t i, std::size_t limit) {
  if (i >= limit || text[i] != '&') return std::nullopt;
  std::size_t j = i + 1;
  if (j < limit && text[j] == '#') {
    ++j;
    const bool hex = j < limit && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const std::size_t digits = j;
    std::uint32_t value = 0;
    // The digit caps keep `value` well inside 32 bits (at most 0xFFFFFF or 9999999). One digit
    // more leaves `j` on a digit instead of ";", so the whole reference is refused.
    while (j < limit && j - digits < (hex ? 6u : 7u) && (hex ? is_hex(text[j]) : is_digit(text[j]))) {
      const char c = text[j];
      // Setting bit 0x20 lowers a letter, so "F" and "f" both give 15.
      const std::uint32_t d = is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * (hex ? 16 : 10) + d;
      ++j;
    }
    if (j == digits || j >= limit || text[j] != ';') return std::nullopt;
    return Entity{j + 1, encode_utf8(value)};
  }
  const std::size_t name = j;
  while (j < limit && j - name < 32 && (is_alpha(text[j]) || is_digit(text[j]))) ++j;
  // Only the shape of the name is checked, so an unknown name passes too; `match` has to allow for
  // that.
  if (j == name || !is_alpha(text[name]) || j >= limit || text[j] != ';') return std::nullopt;
  return Entity{j + 1, std::nullopt};
}

// The bytes of the first `count` characters of `text`.
std::size_t characters_bytes(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at = utf8::boundary_at_or_after(text, at + 1);
  return at;
}

}  // namespace

std::size_t SourceScanner::skip_blanks(std::size_t i) const noexcept {
  while (i < limit_ && is_blank(text_[i])) ++i;
  return i;
}

// `i` is the start of a line. A lazy line with fewer markers than `quote_depth_` ends the loop
// early and loses only its leading blanks; at depth 2, "> > text" leads to the "t".
std::size_t SourceScanner::skip_line_prefix(std::size_t i) const noexcept {
  for (std::size_t depth = 0; depth < quote_depth_; ++depth) {
    // A ">" indented by four columns or more is text, not a marker.
    std::size_t k = i;
    std::size_t column = 0;
    while (k < limit_ && is_blank(text_[k])) column = text_[k++] == '\t' ? column + 4 - column % 4 : column + 1;
    if (column >= 4 || !at(k, '>')) break;
    i = k + 1;
  }
  return skip_blanks(i);
}

// Compares from `i` without moving `pos_`, so the caller can try another start. `i` runs over the
// source and `j` over the literal at different speeds: the literal "a*<" against the source
// "a\*&lt;" takes 3 bytes of one and 7 of the other.
std::optional<std::size_t> SourceScanner::match(std::size_t i, std::string_view literal) {
  std::size_t j = 0;
  while (j < literal.size()) {
    if (!spend(1)) return std::nullopt;
    if (literal[j] == '\n' || literal[j] == '\r') {
      // A literal that runs over lines (inline HTML) lost the next line's
      // container prefix and leading blanks.
      const std::size_t k = skip_blanks(i);
      const std::size_t ending = line_ending(k);
      if (ending == 0) return std::nullopt;
      i = skip_line_prefix(k + ending);
      j += literal.substr(j).starts_with("\r\n") ? 2 : 1;
      continue;
    }
    if (i >= limit_) return std::nullopt;
    const char c = text_[i];
    // The escaped byte must be the one the literal wants next. Where the literal kept the
    // backslash, as for "\*" in code, this test fails and the plain comparison below takes both
    // bytes.
    if (c == '\\' && i + 1 < limit_ && is_ascii_punctuation(text_[i + 1]) && text_[i + 1] == literal[j]) {
      i += 2;
      ++j;
      continue;
    }
    if (c == '&' && literal[j] != '&') {
      if (const auto entity = entity_at(text_, i, limit_)) {
        const std::string_view rest = literal.substr(j);
        if (entity->decoded) {
          if (rest.starts_with(*entity->decoded)) {
            i = entity->end;
            j += entity->decoded->size();
            continue;
          }
        } else {
          // A named reference stands for one character, a few for two;
          // take two only when one leaves the next byte unmatched.
          std::size_t taken = characters_bytes(rest, 1);
          const std::size_t two = characters_bytes(rest, 2);
          const char after = entity->end < limit_ ? text_[entity->end] : '\0';
          // The size test comes first because it keeps `rest[taken]` in range. For
          // "&NotEqualTilde;x" one character would leave U+0338 facing "x", so two are taken. A
          // following "&", backslash or NUL may stand for something other than itself and so
          // counts as fitting.
          const bool next_fits = taken == rest.size() || entity->end >= limit_ || after == rest[taken] ||
                                 after == '&' || after == '\\' ||
                                 (after == '\0' && rest.substr(taken).starts_with(kReplacement));
          if (!next_fits) taken = two;
          i = entity->end;
          j += taken;
          continue;
        }
      }
    }
    if (c == '&' && literal[j] == '&') {
      // "&amp;" reads as "&": the reference when the source has one there
      // and the literal does not go on with its name.
      if (const auto entity = entity_at(text_, i, limit_)) {
        const std::string_view spelled = text_.substr(i, entity->end - i);
        // For the source "&amp; b" and the literal "& b", five bytes stand for one. In code the
        // literal holds "&amp;" itself, and the bytes are then compared one by one.
        if (!literal.substr(j).starts_with(spelled)) {
          const std::size_t taken =
              entity->decoded ? (literal.substr(j).starts_with(*entity->decoded) ? entity->decoded->size() : 1) : 1;
          i = entity->end;
          j += taken;
          continue;
        }
      }
    }
    if (c == '\0' && literal.substr(j).starts_with(kReplacement)) {
      // The parser reads a NUL as U+FFFD.
      ++i;
      j += kReplacement.size();
      continue;
    }
    if (c != literal[j]) return std::nullopt;
    ++i;
    ++j;
  }
  return i;
}

ByteRange SourceScanner::literal(std::string_view literal) {
  if (literal.empty()) return {pos_, pos_};
  // Markup before the literal is passed over by trying each start in turn. An escaping backslash
  // is met before its character, so it falls inside the range: "*" found in "\*" gives both bytes.
  for (std::size_t start = pos_; start < limit_ && spend(1); ++start) {
    if (!utf8::is_boundary(text_, start)) continue;
    if (const auto end = match(start, literal)) {
      pos_ = *end;
      return {start, *end};
    }
  }
  return {pos_, pos_};
}

ByteRange SourceScanner::code_span() {
  std::size_t start = pos_;
  while (start < limit_ && text_[start] != '`') ++start;
  if (start >= limit_ || !spend(start - pos_)) return {pos_, pos_};
  std::size_t i = start;
  while (at(i, '`')) ++i;
  const std::size_t run = i - start;
  while (i < limit_ && spend(1)) {
    if (text_[i] != '`') {
      ++i;
      continue;
    }
    const std::size_t closing = i;
    while (at(i, '`')) ++i;
    // Only a run of the opening length closes the span: in "``a`b``" the single backtick is passed
    // over and the range is all 7 bytes, both runs included.
    if (i - closing == run) {
      pos_ = i;
      return {start, i};
    }
  }
  return {pos_, pos_};
}

ByteRange SourceScanner::line_break() {
  std::size_t i = skip_blanks(pos_);
  if (at(i, '\\')) ++i;
  const std::size_t ending = line_ending(i);
  if (ending == 0) return {pos_, pos_};
  // The range stops at the line ending, while `pos_` also passes the next line's prefix. At quote
  // depth 1, with `pos_` at 1 in "a  \n> b", the range is 1 to 4 and `pos_` becomes 6.
  const ByteRange range{pos_, i + ending};
  pos_ = skip_line_prefix(i + ending);
  return range;
}

// Takes at most `count` of a run, leaving the rest for a nested opener: with count 2, "***a***"
// returns 0 and puts `pos_` at 2. When nothing is found the result equals the unmoved `pos_`.
std::size_t SourceScanner::open_delimiters(std::string_view set, std::size_t count) {
  std::size_t start = pos_;
  while (start < limit_ && set.find(text_[start]) == std::string_view::npos) ++start;
  if (start >= limit_ || !spend(start - pos_)) return pos_;
  std::size_t i = start;
  while (i - start < count && at(i, text_[start])) ++i;
  pos_ = i;
  return start;
}

// Does not search: `pos_` must already be on the closers, and a shorter run is taken as far as it
// goes.
void SourceScanner::close_delimiters(char delimiter, std::size_t count) {
  for (std::size_t n = 0; n < count && at(pos_, delimiter); ++n) ++pos_;
}

char SourceScanner::open_link(bool image) {
  for (std::size_t i = pos_; i < limit_ && spend(1); ++i) {
    const char c = text_[i];
    if (image ? (c == '!' && at(i + 1, '[')) : c == '[') {
      pos_ = i + (image ? 2 : 1);
      return '[';
    }
    // An angle bracket counts only right at `pos_`; further on, the search continues for "[". The
    // returned character is what `close_link` needs to pick the matching closer.
    if (!image && c == '<' && i == pos_) {
      pos_ = i + 1;
      return '<';
    }
  }
  return 0;
}

std::size_t SourceScanner::skip_bracketed(std::size_t i, char open, char close) const noexcept {
  // `i` is on `open`; answers the position past its `close`.
  std::size_t depth = 0;
  for (++i; i < limit_; ++i) {
    const char c = text_[i];
    if (c == '\\' && i + 1 < limit_) {
      ++i;
    } else if (c == open && open != close) {
      // With equal marks, as for quoted titles, nothing nests and the first unescaped one closes.
      ++depth;
    } else if (c == close) {
      if (depth == 0) return i + 1;
      --depth;
    }
  }
  return limit_;
}

// Expects `pos_` just past the link's content. After "]" comes a reference label, a parenthesised
// destination with an optional title, or neither, in which case the "]" alone ends the link.
void SourceScanner::close_link(char opener) {
  if (opener == '<') {
    if (at(pos_, '>')) ++pos_;
    return;
  }
  if (!at(pos_, ']')) return;
  ++pos_;
  if (at(pos_, '[')) {
    pos_ = skip_bracketed(pos_, '[', ']');
    return;
  }
  if (!at(pos_, '(')) return;
  auto skip_space = [&](std::size_t i) {
    for (;;) {
      i = skip_blanks(i);
      const std::size_t ending = line_ending(i);
      if (ending == 0) return i;
      i = skip_line_prefix(i + ending);
    }
  };
  std::size_t i = skip_space(pos_ + 1);
  if (at(i, '<')) {
    while (i < limit_ && text_[i] != '>' && text_[i] != '\n' && text_[i] != '\r') i += text_[i] == '\\' ? 2 : 1;
    if (at(i, '>')) ++i;
  } else {
    std::size_t depth = 0;
    while (i < limit_) {
      const char c = text_[i];
      if (c == '\\' && i + 1 < limit_) {
        i += 2;
        continue;
      }
      if (c == '(') ++depth;
      // Balanced parentheses belong to the destination: in "(a(b)c)" only the last one, met at
      // depth 0, ends it.
      if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      // Space and control bytes end the destination. Without the cast, bytes of non-ASCII
      // characters would be negative where char is signed and would end it too.
      if (static_cast<unsigned char>(c) <= ' ') break;
      ++i;
    }
  }
  i = skip_space(i);
  if (at(i, '"')) {
    i = skip_bracketed(i, '"', '"');
  } else if (at(i, '\'')) {
    i = skip_bracketed(i, '\'', '\'');
  } else if (at(i, '(')) {
    i = skip_bracketed(i, '(', ')');
  }
  i = skip_space(i);
  if (at(i, ')')) ++i;
  // Stepping over a backslash in an angle-bracketed destination can carry `i` one past `limit_`,
  // so the cursor is clamped.
  pos_ = i < limit_ ? i : limit_;
}

}  // namespace mw::markdown::detail
