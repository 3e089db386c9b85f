#include "core/markdown/formatting_detector.hpp"

#include "core/markdown/line_patterns.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace mw::markdown {
namespace formatting_detector_detail {

// A text seen as a row of characters. A character matches a marker only
// when it is that code unit alone: "*" with a combining mark is no "*".
class Characters {
 public:
  Characters(std::u16string_view text, const graphemes::Clusters& clusters) : text_(text), clusters_(clusters) {}

  [[nodiscard]] std::size_t count() const noexcept { return clusters_.count(); }

  [[nodiscard]] bool is(std::size_t index, char16_t marker) const noexcept {
    if (index >= count()) return false;
    const std::size_t start = clusters_.offset_of(index);
    return clusters_.offset_of(index + 1) == start + 1 && text_[start] == marker;
  }

  // Whether `length` characters from `index` are all `marker`.
  [[nodiscard]] bool run_of(std::size_t index, char16_t marker, std::size_t length) const noexcept {
    for (std::size_t at = index; at < index + length; ++at) {
      if (!is(at, marker)) return false;
    }
    return true;
  }

 private:
  std::u16string_view text_;
  const graphemes::Clusters& clusters_;
};

// The selected characters [start, end) begin and end with `length` copies
// of `marker` and hold more than twice that many characters, so the two
// ends do not share any.
bool wrapped_in(const Characters& chars, std::size_t start, std::size_t end, char16_t marker, std::size_t length) {
  return end - start > 2 * length && chars.run_of(start, marker, length) && chars.run_of(end - length, marker, length);
}

void detect_wrapped_selection(const Characters& chars, std::size_t start, std::size_t end, FormattingState& state) {
  if (wrapped_in(chars, start, end, u'*', 3) || wrapped_in(chars, start, end, u'_', 3)) {
    state.is_bold = true;
    state.is_italic = true;
    return;
  }
  if (wrapped_in(chars, start, end, u'*', 2) || wrapped_in(chars, start, end, u'_', 2)) state.is_bold = true;
  if ((wrapped_in(chars, start, end, u'*', 1) && !chars.run_of(start, u'*', 2)) ||
      (wrapped_in(chars, start, end, u'_', 1) && !chars.run_of(start, u'_', 2))) {
    state.is_italic = true;
  }
  if (wrapped_in(chars, start, end, u'~', 2)) state.is_strikethrough = true;
}

// Two copies of `marker` just before `start` and two from `end` on.
bool surrounded_by_pair(const Characters& chars, std::size_t start, std::size_t end, char16_t marker) {
  return start >= 2 && chars.run_of(start - 2, marker, 2) && chars.run_of(end, marker, 2);
}

// One `marker` just before `start` and one at `end`, not part of a double
// marker on the left.
bool surrounded_by_single(const Characters& chars, std::size_t start, std::size_t end, char16_t marker) {
  return start >= 1 && chars.is(start - 1, marker) && chars.is(end, marker) &&
         (start < 2 || !chars.is(start - 2, marker));
}

void detect_surrounding_markers(const Characters& chars, std::size_t start, std::size_t end, FormattingState& state) {
  if (!state.is_bold && (surrounded_by_pair(chars, start, end, u'*') || surrounded_by_pair(chars, start, end, u'_'))) {
    state.is_bold = true;
    if (state.is_strikethrough) return;
  }
  if (!state.is_strikethrough && surrounded_by_pair(chars, start, end, u'~')) state.is_strikethrough = true;
  if (state.is_bold || state.is_italic) return;
  if (surrounded_by_single(chars, start, end, u'*')) {
    state.is_italic = true;
    return;
  }
  if (surrounded_by_single(chars, start, end, u'_')) state.is_italic = true;
}

// Whether the cursor sits inside a pair of the double marker `marker`
// on the line. Markers are taken from left to right without overlap, so
// "****" holds two.
bool cursor_in_pair(const Characters& line, std::size_t cursor, char16_t marker) {
  std::optional<std::size_t> opener;
  for (std::size_t at = 0; at + 1 < line.count();) {
    if (!line.run_of(at, marker, 2)) {
      ++at;
      continue;
    }
    if (!opener) {
      opener = at;
    } else if (at < cursor) {
      opener.reset();
    } else if (*opener + 2 <= cursor) {
      return true;
    } else {
      opener.reset();
    }
    at += 2;
  }
  return false;
}

// Whether the cursor sits inside a pair of lone `marker` characters (ones
// with no `marker` beside them); they pair first with second, third with
// fourth, and an odd last one opens nothing.
bool cursor_in_single_pair(const Characters& line, std::size_t cursor, char16_t marker) {
  std::vector<std::size_t> lone;
  for (std::size_t at = 0; at < line.count(); ++at) {
    if (line.is(at, marker) && (at == 0 || !line.is(at - 1, marker)) && !line.is(at + 1, marker)) lone.push_back(at);
  }
  for (std::size_t pair = 0; pair + 1 < lone.size(); pair += 2) {
    if (cursor >= lone[pair] + 1 && cursor <= lone[pair + 1]) return true;
  }
  return false;
}

// a + b, held at the ends of the range instead of overflowing.
std::int64_t saturating_sum(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

// Clamps a UTF-16 position to [0, size].
std::size_t clamped_offset(std::int64_t offset, std::size_t size) noexcept {
  if (offset <= 0) return 0;
  return std::min(static_cast<std::size_t>(offset), size);
}

}  // namespace formatting_detector_detail

namespace formatting_detector {

void detect_block_formatting(std::u16string_view line, FormattingState& state) {
  if (const auto heading = patterns::parse_heading(line)) {
    state.heading_level = heading->level;
  } else if (patterns::parse_checkbox(line)) {
    state.is_checkbox = true;
  } else if (patterns::parse_bullet(line)) {
    state.is_bullet_list = true;
  } else if (patterns::parse_numbered(line)) {
    state.is_numbered_list = true;
  } else if (patterns::parse_blockquote(line)) {
    state.is_blockquote = true;
  }
}

void detect_inline_formatting(std::u16string_view text, const graphemes::Clusters& clusters,
                              std::size_t selection_start, std::size_t selection_end, FormattingState& state) {
  using namespace formatting_detector_detail;
  if (selection_start >= selection_end || selection_end > clusters.count()) return;
  const Characters chars(text, clusters);
  detect_wrapped_selection(chars, selection_start, selection_end, state);
  detect_surrounding_markers(chars, selection_start, selection_end, state);
}

void detect_inline_formatting(std::u16string_view text, std::size_t selection_start, std::size_t selection_end,
                              FormattingState& state) {
  if (selection_start >= selection_end) return;
  detect_inline_formatting(text, graphemes::Clusters(text), selection_start, selection_end, state);
}

void detect_inline_formatting_utf16(std::u16string_view text, const graphemes::Clusters& clusters,
                                    std::int64_t utf16_start, std::int64_t utf16_length, FormattingState& state) {
  using namespace formatting_detector_detail;
  const std::size_t start = clamped_offset(utf16_start, text.size());
  const std::size_t end = clamped_offset(saturating_sum(utf16_start, utf16_length), text.size());
  detect_inline_formatting(text, clusters, clusters.index_at(start), clusters.index_at(end), state);
}

void detect_inline_formatting_utf16(std::u16string_view text, std::int64_t utf16_start, std::int64_t utf16_length,
                                    FormattingState& state) {
  if (utf16_length <= 0) return;
  detect_inline_formatting_utf16(text, graphemes::Clusters(text), utf16_start, utf16_length, state);
}

void detect_inline_formatting_at_cursor(std::u16string_view text, const graphemes::Clusters& clusters,
                                        std::size_t cursor_position, FormattingState& state) {
  using namespace formatting_detector_detail;
  if (cursor_position > clusters.count()) return;
  const std::size_t cursor = clusters.offset_of(cursor_position);
  const std::size_t feed_before = text.substr(0, cursor).rfind(u'\n');
  const std::size_t line_start = feed_before == std::u16string_view::npos ? 0 : feed_before + 1;
  const std::size_t line_end = std::min(text.find(u'\n', cursor), text.size());
  const std::u16string_view line = text.substr(line_start, line_end - line_start);
  // The line's own clusters: a CR before the line feed is a character of
  // the line, apart from the feed it clusters with in the whole text.
  const graphemes::Clusters line_clusters(line);
  const Characters chars(line, line_clusters);
  const std::size_t column = line_clusters.index_at(cursor - line_start);

  const bool bold_on_entry = state.is_bold;
  bool bold_found = false;
  if (!state.is_bold && (cursor_in_pair(chars, column, u'*') || cursor_in_pair(chars, column, u'_'))) {
    state.is_bold = true;
    bold_found = true;
    if (state.is_strikethrough) return;
  }
  if (!state.is_strikethrough && cursor_in_pair(chars, column, u'~')) state.is_strikethrough = true;
  if (!state.is_italic && !bold_on_entry && !bold_found &&
      (cursor_in_single_pair(chars, column, u'*') || cursor_in_single_pair(chars, column, u'_'))) {
    state.is_italic = true;
  }
}

void detect_inline_formatting_at_cursor(std::u16string_view text, std::size_t cursor_position, FormattingState& state) {
  detect_inline_formatting_at_cursor(text, graphemes::Clusters(text), cursor_position, state);
}

FormattingState detect_formatting_state(std::u16string_view text, std::size_t line_index,
                                        std::optional<std::size_t> selection_start,
                                        std::optional<std::size_t> selection_end) {
  FormattingState state = FormattingState::none;
  std::size_t line_start = 0;
  for (std::size_t line = 0; line < line_index; ++line) {
    const std::size_t feed = text.find(u'\n', line_start);
    if (feed == std::u16string_view::npos) return FormattingState::none;
    line_start = feed + 1;
  }
  const std::size_t line_end = std::min(text.find(u'\n', line_start), text.size());
  detect_block_formatting(patterns::trim_leading_spaces_and_tabs(text.substr(line_start, line_end - line_start)),
                          state);
  if (selection_start && selection_end) detect_inline_formatting(text, *selection_start, *selection_end, state);
  return state;
}

}  // namespace formatting_detector

FormattingState FormattingState::detect(std::u16string_view text, std::size_t line_index,
                                        std::optional<std::size_t> selection_start,
                                        std::optional<std::size_t> selection_end) {
  return formatting_detector::detect_formatting_state(text, line_index, selection_start, selection_end);
}

}  // namespace mw::markdown
