#pragma once

// Which formats are active where the user works, for the toolbar's pressed
// buttons and the heading menu: block facts from the cursor's line, inline
// facts from the selection or the cursor. It reads the raw text only.
//
//   FormattingState state = FormattingState::none;
//   formatting_detector::detect_block_formatting(line_without_indent, state);
//   formatting_detector::detect_inline_formatting_at_cursor(text, cursor, state);
//
// The detectors only ever set flags (and the heading level); they never
// clear one, so callers start from FormattingState::none.
//
// Positions and columns count user-perceived characters (extended grapheme
// clusters) of the whole text; the `_utf16` variant takes the text view's
// code units. Lines are separated by line feeds; a CR is an ordinary
// character. The overloads taking `clusters` (which must be the clusters
// of `text`) spare a caller that already holds them from finding them
// again on every key press.
//
// Pure functions: any thread may call them at once.

#include "core/text/graphemes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mw::markdown {

struct FormattingState {
  bool is_bold = false;
  bool is_italic = false;
  bool is_strikethrough = false;
  // 1 to 6 on a heading line, 0 otherwise.
  int heading_level = 0;
  bool is_bullet_list = false;
  bool is_numbered_list = false;
  bool is_checkbox = false;
  bool is_blockquote = false;

  // Every flag false, no heading: where every detection starts.
  static const FormattingState none;

  // As formatting_detector::detect_formatting_state.
  [[nodiscard]] static FormattingState detect(std::u16string_view text, std::size_t line_index,
                                              std::optional<std::size_t> selection_start = std::nullopt,
                                              std::optional<std::size_t> selection_end = std::nullopt);

  friend bool operator==(const FormattingState&, const FormattingState&) = default;
};

inline constexpr FormattingState FormattingState::none{};

namespace formatting_detector {

// The heading level, or else the one list or quote flag, of a line given
// without its leading spaces and tabs. A checkbox item is not also a
// bullet.
void detect_block_formatting(std::u16string_view line, FormattingState& state);

// Bold, italic and strikethrough for the characters from `selection_start`
// up to `selection_end`: markers inside the selection at both of its ends,
// or markers just around it. Nothing when the selection is empty,
// reversed or runs past the text.
void detect_inline_formatting(std::u16string_view text, std::size_t selection_start, std::size_t selection_end,
                              FormattingState& state);
void detect_inline_formatting(std::u16string_view text, const graphemes::Clusters& clusters,
                              std::size_t selection_start, std::size_t selection_end, FormattingState& state);

// The same for a selection in UTF-16 code units; start and start + length
// are clamped to the text, and an offset inside a character counts as that
// character's start.
void detect_inline_formatting_utf16(std::u16string_view text, std::int64_t utf16_start, std::int64_t utf16_length,
                                    FormattingState& state);
void detect_inline_formatting_utf16(std::u16string_view text, const graphemes::Clusters& clusters,
                                    std::int64_t utf16_start, std::int64_t utf16_length, FormattingState& state);

// Bold, italic and strikethrough for an empty selection at `cursor_position`,
// from the markers of the cursor's line: the cursor is inside "**b**" from
// just after the opening marker to just before the closing one, both ends
// included, but not between a marker's two characters. Nothing when the
// cursor is past the text.
void detect_inline_formatting_at_cursor(std::u16string_view text, std::size_t cursor_position, FormattingState& state);
void detect_inline_formatting_at_cursor(std::u16string_view text, const graphemes::Clusters& clusters,
                                        std::size_t cursor_position, FormattingState& state);

// A fresh state for line `line_index` (counted from 0) and, when both ends
// are given and make a selection, its inline facts. None at all when the
// text has no such line.
[[nodiscard]] FormattingState detect_formatting_state(std::u16string_view text, std::size_t line_index,
                                                      std::optional<std::size_t> selection_start = std::nullopt,
                                                      std::optional<std::size_t> selection_end = std::nullopt);

}  // namespace formatting_detector

}  // namespace mw::markdown
