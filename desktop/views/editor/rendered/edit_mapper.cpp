#include "desktop/views/editor/rendered/edit_mapper.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"

#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "core/text/graphemes.hpp"
#include "core/text/utf16.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw::views::editor::rendered {
namespace edit_mapper_detail {

using markdown::MarkdownSpan;

// A span's text in displayed positions, [begin, end).
struct ShownSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  const MarkdownSpan* span = nullptr;
};

// The displayed text of a markdown text: the text between the spans and
// each span's content, with where each displayed code unit comes from.
struct DisplayedMap {
  std::u16string shown;
  std::vector<std::size_t> raw_of;
  std::vector<ShownSpan> spans;
};

// Whether a character starts at `offset` (0 < offset <= size), read near
// it alone: a character always ends between two ASCII characters other
// than CR LF, and a key in a long line would otherwise find the
// characters of all of it.
bool is_character_start(std::u16string_view text, std::size_t offset) {
  const auto certain = [text](std::size_t at) {
    return at == 0 || at == text.size() ||
           (text[at - 1] < 0x80 && text[at] < 0x80 && !(text[at - 1] == u'\r' && text[at] == u'\n'));
  };
  constexpr std::size_t kReach = 64;
  std::size_t low = offset > kReach ? offset - kReach : 0;
  while (!certain(low)) --low;
  std::size_t high = std::min(text.size(), offset + kReach);
  while (!certain(high)) ++high;
  return graphemes::Clusters(text.substr(low, high - low)).is_boundary(offset - low);
}

DisplayedMap map_displayed(std::u16string_view raw, const std::vector<MarkdownSpan>& spans) {
  DisplayedMap map;
  const auto take = [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      map.shown.push_back(raw[r]);
      map.raw_of.push_back(r);
    }
  };
  std::size_t at = 0;
  for (const MarkdownSpan& span : spans) {
    take(at, span.range.begin);
    const std::size_t begin = map.shown.size();
    take(span.content_range.begin, span.content_range.end);
    map.spans.push_back({begin, map.shown.size(), &span});
    at = span.range.end;
  }
  take(at, raw.size());
  return map;
}

bool touches_span(const DisplayedMap& map, std::size_t position) {
  return std::ranges::any_of(map.spans, [&](const ShownSpan& s) { return s.begin <= position && position <= s.end; });
}

// The one replaced range: old [begin, end) became `inserted`.
struct Replacement {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::u16string inserted;
};

Replacement replaced_range(std::u16string_view before, std::u16string_view after) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  // Never between the two halves of a surrogate pair.
  if (prefix > 0 && utf16::is_high_surrogate(before[prefix - 1])) --prefix;
  std::size_t suffix = 0;
  const std::size_t most = std::min(before.size(), after.size()) - prefix;
  while (suffix < most && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  if (suffix > 0 && utf16::is_low_surrogate(before[before.size() - suffix])) --suffix;
  return {prefix, before.size() - suffix, std::u16string(after.substr(prefix, after.size() - suffix - prefix))};
}

// A pure insertion next to copies of its own last units could have been
// typed further left ("a" + " " + " b" is "a " + " " + "b"): of those
// places the rightmost one outside every span is taken, so that a space
// typed beside a span does not end up inside its markers.
void prefer_outside_spans(const DisplayedMap& map, Replacement& edit) {
  if (edit.begin != edit.end || edit.inserted.empty() || !touches_span(map, edit.begin)) return;
  std::size_t at = edit.begin;
  std::u16string inserted = edit.inserted;
  while (at > 0) {
    const char16_t last = inserted.back();
    if (map.shown[at - 1] != last || utf16::is_high_surrogate(last) || utf16::is_low_surrogate(last)) return;
    inserted.pop_back();
    inserted.insert(inserted.begin(), last);
    --at;
    if (!touches_span(map, at)) {
      edit.begin = edit.end = at;
      edit.inserted = std::move(inserted);
      return;
    }
  }
}

std::u16string_view without_final_cr(std::u16string_view text) {
  if (!text.empty() && text.back() == u'\r') text.remove_suffix(1);
  return text;
}

}  // namespace edit_mapper_detail

std::u16string written_back(std::u16string_view raw_content, std::u16string_view old_displayed,
                            std::u16string_view new_displayed) {
  using namespace edit_mapper_detail;
  // The line's CR (of a CR LF) is no part of the edit.
  const bool ends_in_cr = !raw_content.empty() && raw_content.back() == u'\r';
  const std::u16string_view raw = ends_in_cr ? without_final_cr(raw_content) : raw_content;
  const std::u16string_view shown_after = ends_in_cr ? without_final_cr(new_displayed) : new_displayed;
  const std::u16string_view shown_before_given = ends_in_cr ? without_final_cr(old_displayed) : old_displayed;

  const InlineSpans parsed = inline_spans(raw);
  const std::vector<MarkdownSpan>& spans = *parsed;
  const DisplayedMap map = map_displayed(raw, spans);
  const std::u16string_view shown_before = shown_before_given == map.shown ? shown_before_given : map.shown;
  if (shown_before == shown_after) return std::u16string(raw_content);

  Replacement edit = replaced_range(shown_before, shown_after);
  prefer_outside_spans(map, edit);

  std::vector<bool> deleted(raw.size(), false);
  for (std::size_t k = edit.begin; k < edit.end; ++k) deleted[map.raw_of[k]] = true;
  for (const ShownSpan& s : map.spans) {
    const bool covered = edit.begin <= s.begin && s.end <= edit.end;
    const bool takes_insertion = !edit.inserted.empty() && s.begin <= edit.begin && edit.begin < s.end;
    if (!covered || takes_insertion) continue;
    const markdown::TextRange& range = s.span->range;
    const markdown::TextRange& content = s.span->content_range;
    for (std::size_t r = range.begin; r < content.begin; ++r) deleted[r] = true;
    for (std::size_t r = content.end; r < range.end; ++r) deleted[r] = true;
  }

  std::size_t anchor = 0;
  if (edit.end > edit.begin) {
    anchor = map.raw_of[edit.begin];
  } else if (edit.begin > 0 && !is_character_start(shown_after, edit.begin)) {
    // The typed text continues the character before it.
    anchor = map.raw_of[edit.begin - 1] + 1;
  } else {
    const std::int64_t mapped = markdown::displayed_position_to_raw(static_cast<std::int64_t>(edit.begin), raw, spans);
    anchor = static_cast<std::size_t>(std::clamp<std::int64_t>(mapped, 0, static_cast<std::int64_t>(raw.size())));
  }

  std::u16string out;
  out.reserve(raw_content.size() + edit.inserted.size());
  for (std::size_t r = 0; r <= raw.size(); ++r) {
    if (r == anchor) out += edit.inserted;
    if (r < raw.size() && !deleted[r]) out += raw[r];
  }
  if (ends_in_cr) out += u'\r';
  return out;
}

}  // namespace mw::views::editor::rendered
