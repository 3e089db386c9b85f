/*
 * Turns marked-up text and its spans into displayed text, styled runs and position maps. The
 * renderers, displayed_text and the position maps walk the spans in order under one rule: keep the
 * gap before a span, keep its content, drop both markers, then keep the tail. A change to what one
 * of them drops has to be made in the others, or carets land away from the text shown. Link
 * targets take a side path: span_run_style asks inline_link_address, which gets the scheme and an
 * encoded address from read_link_address and then decides whether a click opens it. Nothing is
 * kept between calls.
 */
#include "core/markdown/inline_rendering.hpp"

#include "core/text/utf16.hpp"

#include <array>
#include <utility>

namespace mw::markdown {
namespace {

// ---- link addresses ----

bool url_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool url_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool url_hex_digit(char16_t c) { return url_ascii_digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Unreserved and reserved characters: what an address holds as itself.
bool url_character(char16_t c) {
  if (url_ascii_letter(c) || url_ascii_digit(c)) return true;
  // The percent sign is not in this set, because read_link_address admits it only as the start of
  // an escape. "#" is in it, so that function has to test "#" separately to encode a second one.
  return std::u16string_view(u"-._~:/?#[]@!$&'()*+,;=").find(c) != std::u16string_view::npos;
}

struct InlineLinkAddress {
  std::u16string address;
  std::u16string scheme;  // lower case; empty when there is none
};

// Reads a text as an address the way the toolkits' URL-from-string parsers
// do: a scheme is letters, digits, "+", "-" or "." after a first letter,
// ended by ":" before any "/", "?" or "#"; a colon there without a valid
// scheme makes no address. What an address cannot hold (white space, other
// characters outside ASCII's address set, a second "#", a "%" without two
// hex digits) is percent-encoded as UTF-8.
std::optional<InlineLinkAddress> read_link_address(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  InlineLinkAddress read;
  // Whichever delimiter comes first decides. In "a/b:c" the slash does, so the later colon is an
  // ordinary character and there is no scheme.
  const std::size_t first_delimiter = text.find_first_of(u":/?#");
  if (first_delimiter != std::u16string_view::npos && text[first_delimiter] == u':') {
    const std::u16string_view scheme = text.substr(0, first_delimiter);
    if (scheme.empty() || !url_ascii_letter(scheme.front())) return std::nullopt;
    for (const char16_t c : scheme) {
      if (!url_ascii_letter(c) && !url_ascii_digit(c) && c != u'+' && c != u'-' && c != u'.') return std::nullopt;
      read.scheme.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
  }
  bool in_fragment = false;
  static constexpr std::array<char16_t, 16> hex{u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7',
                                                u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F'};
  // Starts again from the first unit, so a scheme and its colon are copied too; all their
  // characters pass unencoded.
  for (std::size_t i = 0; i < text.size();) {
    const char16_t c = text[i];
    // For a valid escape only the "%" is copied here; its two digits follow as ordinary characters
    // on the next rounds. "%41" stays as it is, and "%zz" becomes "%25zz".
    const bool escape = c == u'%' && i + 2 < text.size() && url_hex_digit(text[i + 1]) && url_hex_digit(text[i + 2]);
    // The first "#" opens the fragment and stays; later ones are encoded, so "a#b#c" becomes
    // "a#b%23c".
    const bool fragment_start = c == u'#' && !in_fragment;
    if (escape || fragment_start || (c != u'%' && c != u'#' && url_character(c))) {
      in_fragment = in_fragment || fragment_start;
      read.address.push_back(c);
      ++i;
      continue;
    }
    // One code point (a surrogate pair together), as UTF-8 bytes.
    const std::size_t units =
        utf16::is_high_surrogate(c) && i + 1 < text.size() && utf16::is_low_surrogate(text[i + 1]) ? 2 : 1;
    for (const char byte : utf16::to_utf8(text.substr(i, units))) {
      // char may be signed, so without this cast a byte from 0x80 up could become a negative index
      // into hex. "é" is the bytes C3 A9 and comes out as "%C3%A9".
      const auto value = static_cast<unsigned char>(byte);
      read.address.push_back(u'%');
      read.address.push_back(hex[value >> 4]);
      read.address.push_back(hex[value & 0xF]);
    }
    i += units;
  }
  return read;
}

// Compares exactly, so the scheme must already be in lower case.
bool inline_linked_scheme(std::u16string_view scheme) {
  static constexpr std::array<std::u16string_view, 4> schemes{u"http", u"https", u"mailto", u"tel"};
  for (const std::u16string_view known : schemes) {
    if (scheme == known) return true;
  }
  return false;
}

std::optional<std::u16string> inline_link_address(std::u16string_view url) {
  if (const std::optional<InlineLinkAddress> read = read_link_address(url)) {
    if (!read->scheme.empty()) {
      if (inline_linked_scheme(read->scheme)) return read->address;
      return std::nullopt;
    }
  }
  // Only a web address written without its scheme goes to the web; a note's
  // name such as "notes.md" would otherwise be looked up as a domain.
  if (!url.starts_with(u"www.")) return std::nullopt;
  std::u16string web(u"https://");
  web.append(url);
  if (std::optional<InlineLinkAddress> read = read_link_address(web)) return std::move(read->address);
  return std::nullopt;
}

// ---- runs ----

enum class InlineRenderer : std::uint8_t { TextView, Toolkit };

// For the toolkit the default style is returned, with every role None, which leaves the view's own
// look in place.
InlineRunStyle plain_run_style(InlineRenderer renderer) {
  if (renderer == InlineRenderer::Toolkit) return {};
  return {.font = MarkdownFontRole::Base, .foreground = MarkdownColorRole::Text};
}

InlineRunStyle span_run_style(InlineRenderer renderer, const InlineStyle& style) {
  // Where the toolkit renderer sets no font, the view's own one shows.
  const MarkdownFontRole base = renderer == InlineRenderer::Toolkit ? MarkdownFontRole::None : MarkdownFontRole::Base;
  switch (style.kind) {
    case InlineStyle::Kind::Code:
      return {.font = MarkdownFontRole::Code,
              .foreground = MarkdownColorRole::MdCode,
              .background = MarkdownColorRole::MdCodeBackground};
    case InlineStyle::Kind::Bold:
      return {.font = MarkdownFontRole::Bold, .foreground = MarkdownColorRole::MdBold};
    case InlineStyle::Kind::Italic:
      return {.font = MarkdownFontRole::Italic, .foreground = MarkdownColorRole::Text};
    case InlineStyle::Kind::BoldItalic:
      return {.font = MarkdownFontRole::BoldItalic, .foreground = MarkdownColorRole::MdBold};
    case InlineStyle::Kind::Strikethrough:
      return {.font = base, .foreground = MarkdownColorRole::TextSecondary, .strikethrough = true};
    case InlineStyle::Kind::Link:
      return {.font = base,
              .foreground = MarkdownColorRole::Primary,
              .underline = true,
              .link = inline_link_address(style.url)};
  }
  return plain_run_style(renderer);
}

RenderedInline render_inline_runs(std::u16string_view text, std::span<const MarkdownSpan> spans,
                                  InlineRenderer renderer) {
  RenderedInline rendered;
  // Takes the run's range from the output's size before and after appending, so each run begins
  // where the previous one ended. For "a **b** c" the runs are [0,2), [2,3) and [3,5).
  const auto append = [&rendered](std::u16string_view piece, InlineRunStyle style) {
    const std::size_t begin = rendered.text.size();
    rendered.text.append(piece);
    rendered.runs.push_back({{begin, rendered.text.size()}, std::move(style)});
  };
  std::size_t last = 0;
  for (const MarkdownSpan& span : spans) {
    // A span that begins where the previous one ended, or at the start of the text, leaves no gap;
    // the test keeps an empty run out of the list.
    if (last < span.range.begin) append(text.substr(last, span.range.begin - last), plain_run_style(renderer));
    append(text.substr(span.content_range.begin, span.content_range.length()), span_run_style(renderer, span.style));
    last = span.range.end;
  }
  if (last < text.size()) append(text.substr(last), plain_run_style(renderer));
  return rendered;
}

// Offsets become signed before they meet a caller's position, which may be negative; mixed with
// size_t the comparisons and subtractions would wrap.
std::int64_t inline_unit_offset(std::size_t offset) { return static_cast<std::int64_t>(offset); }

}  // namespace

RenderedInline render_inline_for_text_view(std::u16string_view text, std::span<const MarkdownSpan> spans) {
  return render_inline_runs(text, spans, InlineRenderer::TextView);
}

RenderedInline render_inline_for_toolkit(std::u16string_view text, std::span<const MarkdownSpan> spans) {
  return render_inline_runs(text, spans, InlineRenderer::Toolkit);
}

std::u16string displayed_text(std::u16string_view text) {
  const std::vector<MarkdownSpan> spans = parse_inline(text);
  std::u16string shown;
  // Markers are only taken away, so the input's length is enough room.
  shown.reserve(text.size());
  std::size_t last = 0;
  for (const MarkdownSpan& span : spans) {
    // An empty gap needs no test here, unlike in render_inline_runs, since no run is recorded for
    // it.
    shown.append(text.substr(last, span.range.begin - last));
    shown.append(text.substr(span.content_range.begin, span.content_range.length()));
    last = span.range.end;
  }
  shown.append(text.substr(last));
  return shown;
}

std::int64_t raw_to_displayed_position(std::int64_t position, std::u16string_view text) {
  if (text.empty()) return position;
  const std::vector<MarkdownSpan> spans = parse_inline(text);
  return raw_to_displayed_position(position, text, spans);
}

std::int64_t raw_to_displayed_position(std::int64_t position, std::u16string_view text,
                                       std::span<const MarkdownSpan> spans) {
  if (text.empty()) return position;
  if (position < 0) return 0;
  // Counts the marker units of the spans already passed. In "a **b** c" the span is [2,7) with
  // content [4,5), so 4 units are gone after it.
  std::int64_t removed = 0;
  for (const MarkdownSpan& span : spans) {
    const std::int64_t rs = inline_unit_offset(span.range.begin);
    const std::int64_t cs = inline_unit_offset(span.content_range.begin);
    const std::int64_t ce = inline_unit_offset(span.content_range.end);
    const std::int64_t re = inline_unit_offset(span.range.end);
    // The tests go from left to right and each relies on the one before having failed. With that
    // example 3 maps to 2 (opening marker), 4 to 2 (content), 6 to 3 (closing marker) and 8 to 4
    // (after the span).
    if (position < rs) return position - removed;
    if (position < cs) return rs - removed;
    if (position < ce) return position - removed - (cs - rs);
    if (position < re) return ce - removed - (cs - rs);
    removed += (cs - rs) + (re - ce);
  }
  return position - removed;
}

std::int64_t displayed_position_to_raw(std::int64_t position, std::u16string_view text) {
  if (text.empty()) return position;
  const std::vector<MarkdownSpan> spans = parse_inline(text);
  return displayed_position_to_raw(position, text, spans);
}

std::int64_t displayed_position_to_raw(std::int64_t position, std::u16string_view text,
                                       std::span<const MarkdownSpan> spans) {
  if (text.empty()) return position;
  if (position < 0) return 0;
  // raw and shown are the same place, the end of the last span passed, counted in the markdown and
  // in the displayed text; last is that end as an offset for measuring the next gap.
  std::int64_t raw = 0;
  std::int64_t shown = 0;
  std::int64_t last = 0;
  for (const MarkdownSpan& span : spans) {
    const std::int64_t gap = inline_unit_offset(span.range.begin) - last;
    const std::int64_t content_start = shown + gap;
    // Strictly less, so a position at the start of the content falls through and lands after the
    // opening marker.
    if (position < content_start) return position - shown + raw;
    const std::int64_t open = inline_unit_offset(span.content_range.begin) - inline_unit_offset(span.range.begin);
    const std::int64_t content = inline_unit_offset(span.content_range.length());
    const std::int64_t close = inline_unit_offset(span.range.end) - inline_unit_offset(span.content_range.end);
    // Less or equal, so the end of the content stays before the closing marker. For "a **b** c" 2
    // gives 4 and 3 gives 5, while 4 lies past the span and gives 8. Markdown position 7 is
    // displayed at 3 and therefore comes back as 5.
    if (position <= content_start + content) return raw + gap + open + (position - content_start);
    raw += gap + open + content + close;
    shown = content_start + content;
    last = inline_unit_offset(span.range.end);
  }
  return position - shown + raw;
}

}  // namespace mw::markdown
