#pragma once

// What inline markdown looks like once its markers are gone, and where a
// caret in that displayed text lies in the markdown. The displayed text is
// the text between spans and each span's content, in order; nothing else
// changes (a backslash before a marker stays, a link shows only its text).
//
// The two renderers give the displayed text as a neutral list of runs: a
// range of it and a style naming a font role and the theme's colour roles.
// The desktop's adapters turn roles into fonts and colours (a text font the
// caller passes stands for the base font, and bold and italic are derived
// from it). The text-view renderer is what the rendered editor shows; the
// toolkit renderer leaves plain text to the view's own font and colour.
//
// A link run opens a target whose scheme is http, https, mailto or tel (in
// any case) as written, and one starting "www." over https; characters an
// address cannot hold are percent-encoded. Any other target (a note's name,
// "/guide", "#intro", "file:", other schemes) opens nothing, so a click
// never sends a local name to a web server or opens local files; the run
// still shows the link's colour and underline.
//
// Spans passed in must come from parse_inline() of the same text. Offsets
// count UTF-16 code units. Pure: any thread may call these.

#include "core/markdown/icu_regex.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/markdown/style_roles.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::markdown {

struct InlineRunStyle {
  MarkdownFontRole font = MarkdownFontRole::None;
  MarkdownColorRole foreground = MarkdownColorRole::None;
  MarkdownColorRole background = MarkdownColorRole::None;
  bool strikethrough = false;  // a single line
  bool underline = false;      // a single line
  // The address a click opens. A link that names none still shows its
  // colour and underline.
  std::optional<std::u16string> link;

  friend bool operator==(const InlineRunStyle&, const InlineRunStyle&) = default;
};

struct InlineRun {
  TextRange range;  // in the displayed text
  InlineRunStyle style;

  friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

struct RenderedInline {
  std::u16string text;  // the displayed text
  // In order, touching, covering the text; none empty.
  std::vector<InlineRun> runs;

  friend bool operator==(const RenderedInline&, const RenderedInline&) = default;
};

[[nodiscard]] RenderedInline render_inline_for_text_view(std::u16string_view text, std::span<const MarkdownSpan> spans);
[[nodiscard]] RenderedInline render_inline_for_toolkit(std::u16string_view text, std::span<const MarkdownSpan> spans);

// The displayed text of parse_inline(text).
[[nodiscard]] std::u16string displayed_text(std::u16string_view text);

// Positions may be negative or past the end. For an empty text a position
// comes back unchanged; otherwise a negative one maps to 0 and nothing is
// clamped to the length. A markdown position inside an opening marker maps
// to the start of the span's content, one inside a closing marker to its
// end; a displayed position at either edge of a span's content maps inside
// the markers (also where the next span follows directly). Without spans the
// text is parsed.
[[nodiscard]] std::int64_t raw_to_displayed_position(std::int64_t position, std::u16string_view text);
[[nodiscard]] std::int64_t raw_to_displayed_position(std::int64_t position, std::u16string_view text,
                                                     std::span<const MarkdownSpan> spans);
[[nodiscard]] std::int64_t displayed_position_to_raw(std::int64_t position, std::u16string_view text);
[[nodiscard]] std::int64_t displayed_position_to_raw(std::int64_t position, std::u16string_view text,
                                                     std::span<const MarkdownSpan> spans);

}  // namespace mw::markdown
