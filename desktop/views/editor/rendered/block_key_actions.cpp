/*
 * Turns a key, chord or typed line in a rendered row into new markdown for the note, plus the
 * focus and caret to set afterwards. apply_block_action picks the operation; the operations work
 * on the note's lines and rebuild the edited one from the prefix and content the caller passes.
 * That pair must therefore match the line, whose own text is replaced without being compared with
 * it. Carets and selections come in as displayed positions, are mapped to raw offsets through the
 * inline spans, and go back out as displayed positions. Nothing is kept between calls.
 */
#include "desktop/views/editor/rendered/block_key_actions.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"

#include "core/markdown/formatter.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "core/markdown/line_patterns.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/rendered/rendered_lines.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace mw::views::editor::rendered {
namespace block_actions_detail {

namespace patterns = markdown::patterns;
using markdown::InlineStyle;
using markdown::MarkdownSpan;

std::int64_t signed_size(std::u16string_view text) { return static_cast<std::int64_t>(text.size()); }

bool ends_in_cr(std::u16string_view text) { return !text.empty() && text.back() == u'\r'; }

// A line's text without the CR of its CR LF ending.
std::u16string_view body_of(std::u16string_view text) {
  if (ends_in_cr(text)) text.remove_suffix(1);
  return text;
}

std::u16string with_cr(std::u16string text, bool cr) {
  if (cr) text += u'\r';
  return text;
}

// Empty, or only spaces, tabs and other space separators.
bool is_blank(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (utf16::is_high_surrogate(text[i]) && i + 1 < text.size() && utf16::is_low_surrogate(text[i + 1])) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
      // partner skips this step and is tested as it stands.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (!patterns::is_horizontal_space(c)) return false;
  }
  return true;
}

// Maps the raw end of the text to its displayed position, so hidden markers do not count: "**ab**"
// has length 2.
std::int64_t displayed_length(std::u16string_view text) {
  return markdown::raw_to_displayed_position(signed_size(text), text, *inline_spans(text));
}

// The clamp comes before the cast, since a negative position cast to size_t would turn into a huge
// one.
std::size_t clamped(std::int64_t position, std::size_t size) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(size)));
}

// The clamp keeps the result usable in substr, which throws for a start past the end of the text.
std::size_t raw_position(std::int64_t displayed, std::u16string_view text, const std::vector<MarkdownSpan>& spans) {
  return clamped(markdown::displayed_position_to_raw(displayed, text, spans), text.size());
}

// Callers ask this before they index `lines` with `line`, as the indexing itself is not checked.
bool line_exists(const std::vector<std::u16string>& lines, std::int64_t line) {
  return line >= 0 && static_cast<std::size_t>(line) < lines.size();
}

std::optional<std::u16string> changed(std::u16string after, std::u16string_view before) {
  if (after == before) return std::nullopt;
  return after;
}

// A row's selection, clamped to the displayed text of its block.
struct Selection {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// With 5 units shown, start 3 and length 10 become 3 and 2. Start 9 becomes 5 with length 0, which
// the toggle and the link then treat as no selection.
Selection clamped_selection(std::int64_t start, std::int64_t length, std::u16string_view text) {
  const std::int64_t shown = displayed_length(text);
  const std::int64_t s = std::clamp<std::int64_t>(start, 0, shown);
  return {s, std::clamp<std::int64_t>(length, 0, shown - s)};
}

// A marker not listed here has no style, and `toggled` then goes straight to wrapping or
// unwrapping the selected characters.
std::optional<InlineStyle::Kind> style_for_marker(std::u16string_view marker) {
  if (marker == u"**" || marker == u"__") return InlineStyle::Kind::Bold;
  if (marker == u"*" || marker == u"_") return InlineStyle::Kind::Italic;
  if (marker == u"~~") return InlineStyle::Kind::Strikethrough;
  if (marker == u"`") return InlineStyle::Kind::Code;
  return std::nullopt;
}

// A bold-italic span answers to bold and to italic, so either chord finds it and takes off its
// half. The reverse does not hold: a request for bold-italic matches no plain bold span.
bool style_matches(InlineStyle::Kind requested, InlineStyle::Kind span) {
  using Kind = InlineStyle::Kind;
  switch (requested) {
    case Kind::Bold:
      return span == Kind::Bold || span == Kind::BoldItalic;
    case Kind::Italic:
      return span == Kind::Italic || span == Kind::BoldItalic;
    default:
      return span == requested;
  }
}

// The text must have room for both markers, or the unsigned subtraction wraps round. Callers check
// is_wrapped_in_marker first, which demands that room.
std::u16string_view unwrapped(std::u16string_view text, std::u16string_view marker) {
  return text.substr(marker.size(), text.size() - 2 * marker.size());
}

std::u16string wrapped(std::u16string_view text, std::u16string_view marker) {
  std::u16string out(marker);
  out += text;
  out += marker;
  return out;
}

// The block content after the marker toggle, and its caret.
std::pair<std::u16string, std::int64_t> toggled(std::u16string_view text, Selection selection,
                                                std::u16string_view marker) {
  if (selection.length < 1) {
    if (is_wrapped_in_marker(text, marker)) {
      std::u16string inner(unwrapped(text, marker));
      // The caret is a displayed position, so taking hidden markers away does not move it. The
      // minimum keeps it inside the inner text should that display shorter.
      const std::int64_t caret = std::min(selection.start, displayed_length(inner));
      return {std::move(inner), caret};
    }
    if (text.empty()) return {wrapped(u"", marker), 0};
    // No shift for the marker put in front, because displayed positions leave markers out.
    return {wrapped(text, marker), selection.start};
  }
  const std::int64_t end = selection.start + selection.length;
  const std::vector<MarkdownSpan> spans = *inline_spans(text);
  if (const auto style = style_for_marker(marker)) {
    // Looks for a span of the style that holds the whole selection, compared in displayed
    // positions. In "a **bcd** e" the content is raw 4 to 7, shown 2 to 5. Selecting the "c"
    // (start 3, length 1) lies inside, so the result is "a bcd e": the whole span loses its style,
    // not just the selected letter.
    for (const MarkdownSpan& span : spans) {
      if (!style_matches(*style, span.style.kind)) continue;
      const std::int64_t shown_begin =
          markdown::raw_to_displayed_position(static_cast<std::int64_t>(span.content_range.begin), text, spans);
      const std::int64_t shown_end =
          markdown::raw_to_displayed_position(static_cast<std::int64_t>(span.content_range.end), text, spans);
      if (selection.start < shown_begin || end > shown_end) continue;
      // The span goes; of a bold-italic one the other style stays.
      std::u16string out(text.substr(0, span.range.begin));
      const std::u16string_view inner = text.substr(span.content_range.begin, span.content_range.length());
      if (span.style.kind == InlineStyle::Kind::BoldItalic) {
        // Taking italic off "***a***" leaves "**a**", taking bold off leaves "*a*". The remaining
        // style is written with asterisks whichever characters the span used.
        out += wrapped(inner, *style == InlineStyle::Kind::Italic ? u"**" : u"*");
      } else {
        out += inner;
      }
      out += text.substr(span.range.end);
      return {std::move(out), selection.start};
    }
  }
  // No span of the style holds the selection, so the markers go around the raw range, or come off
  // it if the range includes them. In "abcd" with "~~", start 1 and length 2 give "a~~bc~~d".
  const std::size_t begin = raw_position(selection.start, text, spans);
  // Keeps the range from running backwards, which would wrap the unsigned length below.
  const std::size_t finish = std::max(begin, raw_position(end, text, spans));
  const std::u16string_view selected = text.substr(begin, finish - begin);
  std::u16string out(text.substr(0, begin));
  out +=
      is_wrapped_in_marker(selected, marker) ? std::u16string(unwrapped(selected, marker)) : wrapped(selected, marker);
  out += text.substr(finish);
  return {std::move(out), selection.start};
}

// Line `line` as `prefix` + `text`, keeping the line's CR.
std::optional<std::u16string> rebuilt_line(std::u16string_view content, const std::vector<std::u16string>& lines,
                                           std::int64_t line, std::u16string_view prefix, std::u16string_view text) {
  // The line must exist, since `lines` is indexed unchecked. `lines` serves here just to tell
  // whether the line ends in a CR; the replacement is made in `content`.
  std::u16string rebuilt(prefix);
  rebuilt += text;
  return replace_line(content, line, with_cr(std::move(rebuilt), ends_in_cr(lines[static_cast<std::size_t>(line)])));
}

}  // namespace block_actions_detail

bool is_wrapped_in_marker(std::u16string_view text, std::u16string_view marker) {
  namespace patterns = markdown::patterns;
  // An empty marker would match at both ends of every text, so it is refused first.
  if (marker.empty() || !patterns::starts_with(text, marker) || !patterns::ends_with(text, marker)) return false;
  const std::size_t characters = markdown::formatter::character_count(text);
  if (marker == u"**" || marker == u"~~") {
    // The length test stops one run from counting as both ends: "**" starts and ends with "**" but
    // has 2 characters where 4 are needed.
    return characters >= 2 * markdown::formatter::character_count(marker) && !patterns::starts_with(text, u"***") &&
           !patterns::starts_with(text, u"___");
  }
  if (marker == u"*" || marker == u"_") {
    if (characters <= 1) return false;
    // "**a**" also starts and ends with "*", so a longer run at either end rules the single marker
    // out. "*a **b**" is refused for its ending alone.
    for (const std::u16string_view longer : {u"***", u"___", u"**", u"__"}) {
      if (patterns::starts_with(text, longer) || patterns::ends_with(text, longer)) return false;
    }
    return true;
  }
  // A lone backtick starts and ends with itself, but has 1 character where 2 are needed.
  return characters >= 2 * markdown::formatter::character_count(marker);
}

std::u16string join_merging_markers(std::u16string_view a, std::u16string_view b) {
  namespace patterns = markdown::patterns;
  // The longest run has to be tried first. "**a**" and "**b**" give "**ab**"; with "*" first, one
  // asterisk a side would go and "**a**b**" would be left.
  for (const std::u16string_view marker : {u"***", u"**", u"*", u"~~", u"`"}) {
    if (!patterns::ends_with(a, marker) || !patterns::starts_with(b, marker)) continue;
    std::u16string out(a.substr(0, a.size() - marker.size()));
    out += b.substr(marker.size());
    return out;
  }
  std::u16string out(a);
  out += b;
  return out;
}

SplitResult split_block(std::u16string_view content, std::int64_t line, std::int64_t cursor_offset,
                        std::u16string_view block_content, std::u16string_view block_prefix) {
  using namespace block_actions_detail;
  std::vector<std::u16string> lines = split_lines(content);
  if (!line_exists(lines, line)) return {};
  const auto at = static_cast<std::size_t>(line);
  const bool cr = ends_in_cr(lines[at]);
  const std::u16string_view text = body_of(block_content);
  const std::vector<MarkdownSpan> spans = *inline_spans(text);
  // The cut is made in the markdown, so the displayed caret is mapped to a raw offset, clamped to
  // the text.
  const std::size_t split = raw_position(cursor_offset, text, spans);

  // For "a **bc** d" with the caret before the "c" (displayed 3, raw 5), the halves start as "a
  // **b" and "c** d". The loop makes them "a **b**" and "**c** d", `reopened` is 2, and the new
  // caret is displayed 0.
  std::u16string before(text.substr(0, split));
  std::u16string after(text.substr(split));
  std::int64_t reopened = 0;
  for (const MarkdownSpan& span : spans) {
    // Both comparisons are strict: a split at a span's outer edge leaves the span whole on one
    // side and needs no markers.
    if (!(span.range.begin < split && split < span.range.end)) continue;
    // A link is cut where the split falls, with nothing added to either half.
    if (span.style.kind == InlineStyle::Kind::Link) continue;
    // The span's own markers, so "__" closes what "__" opened.
    const std::u16string_view opening = text.substr(span.range.begin, span.content_range.begin - span.range.begin);
    const std::u16string_view closing = text.substr(span.content_range.end, span.range.end - span.content_range.end);
    if (split == span.content_range.begin && before.ends_with(opening)) {
      // Nothing of the span stays behind: its opening marker goes with it.
      before.resize(before.size() - opening.size());
    } else {
      before += closing;
    }
    after.insert(0, opening);
    // Counts the raw units put in front of `after`. They are turned into a displayed position
    // further down, once `after` is complete.
    reopened += signed_size(opening);
  }

  // Given both halves, so the answer can rest on the whole block's text and not on the part that
  // moves down alone.
  std::u16string continued = patterns::continuation_prefix(block_prefix, before + after);
  std::u16string first(block_prefix);
  first += before;
  lines[at] = with_cr(std::move(first), cr);
  // Must be computed while `after` is still without the continuation prefix, because the caret is
  // counted within the block's content.
  const std::int64_t caret = markdown::raw_to_displayed_position(reopened, after, *inline_spans(after));
  continued += after;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, with_cr(std::move(continued), cr));
  return {join_lines(lines), caret};
}

std::optional<std::u16string> merge_block_with_previous(std::u16string_view content, std::int64_t line,
                                                        std::u16string_view block_content,
                                                        std::u16string_view block_prefix) {
  using namespace block_actions_detail;
  std::vector<std::u16string> lines = split_lines(content);
  if (line <= 0 || !line_exists(lines, line)) return std::nullopt;
  const auto at = static_cast<std::size_t>(line);
  // A view into `lines`, so the merged text is built in a string of its own before that line is
  // overwritten.
  const std::u16string_view previous = body_of(lines[at - 1]);
  const std::u16string_view text = body_of(block_content);
  // The merged line ends where this one did.
  const bool cr = ends_in_cr(lines[at]) || ends_in_cr(block_content);
  std::u16string merged;
  // Below a blank line, "- " with "a" moves up whole as "- a". Below "xy" the prefix is dropped
  // and the line reads "xya".
  if (is_blank(previous)) {
    merged = block_prefix;
    merged += text;
  } else {
    merged = join_merging_markers(previous, text);
  }
  lines[at - 1] = with_cr(std::move(merged), cr);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
  return changed(join_lines(lines), content);
}

std::optional<std::u16string> merge_block_with_next(std::u16string_view content, std::int64_t line,
                                                    std::u16string_view block_content,
                                                    std::u16string_view block_prefix) {
  using namespace block_actions_detail;
  std::vector<std::u16string> lines = split_lines(content);
  // The last line has nothing below it to pull up. The sign is tested first, since the cast would
  // make a negative line huge.
  if (line < 0 || static_cast<std::size_t>(line) + 1 >= lines.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(line);
  // The stripped line may still end in a CR, which body_of takes off at the join.
  const std::u16string next = patterns::strip_block_prefix(lines[at + 1]);
  std::u16string head(block_prefix);
  head += body_of(block_content);
  // The ending comes from the line about to be erased, as its line break is the one that stays. "-
  // a" followed by "- b" becomes "- ab".
  lines[at] = with_cr(join_merging_markers(head, body_of(next)), ends_in_cr(lines[at + 1]));
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1);
  return changed(join_lines(lines), content);
}

std::optional<std::u16string> indent_block(std::u16string_view content, std::int64_t line) {
  // The formatter gets a copy of the whole note, and a result equal to the original is reported as
  // no change.
  return block_actions_detail::changed(markdown::formatter::indent_line(std::u16string(content), line).content,
                                       content);
}

std::optional<std::u16string> outdent_block(std::u16string_view content, std::int64_t line) {
  return block_actions_detail::changed(markdown::formatter::outdent_line(std::u16string(content), line).content,
                                       content);
}

MarkerToggleResult toggle_inline_marker(std::u16string_view content, std::int64_t line,
                                        std::u16string_view block_content, std::u16string_view block_prefix,
                                        std::int64_t selection_start, std::int64_t selection_length,
                                        std::u16string_view marker) {
  using namespace block_actions_detail;
  const std::vector<std::u16string> lines = split_lines(content);
  if (!line_exists(lines, line)) return {};
  const std::u16string_view text = body_of(block_content);
  // The selection is clamped against the text without its CR, the same text the toggle works on,
  // so both count alike.
  auto [toggled_text, caret] = toggled(text, clamped_selection(selection_start, selection_length, text), marker);
  return {rebuilt_line(content, lines, line, block_prefix, toggled_text), caret};
}

std::optional<std::u16string> apply_link(std::u16string_view content, std::int64_t line,
                                         std::u16string_view block_content, std::u16string_view block_prefix,
                                         std::int64_t selection_start, std::int64_t selection_length) {
  using namespace block_actions_detail;
  const std::vector<std::u16string> lines = split_lines(content);
  if (!line_exists(lines, line)) return std::nullopt;
  const std::u16string_view text = body_of(block_content);
  const Selection selection = clamped_selection(selection_start, selection_length, text);
  const std::vector<MarkdownSpan> spans = *inline_spans(text);
  // The selection is of the displayed text; the link is made in markdown.
  std::size_t begin = raw_position(selection.start, text, spans);
  // With no selection `end` equals `begin`, so the tail appended at the end starts at the caret
  // and no text is lost.
  std::size_t end = std::max(begin, raw_position(selection.start + selection.length, text, spans));
  // A link's whole shown text selected stands for the link itself.
  for (const MarkdownSpan& span : spans) {
    // The shown text of a link is its content range, without brackets or address. Widening the
    // range to the whole span lets the test further down recognise the link: in "see [a](b)"
    // selecting the "a" turns raw 5 to 6 into 4 to 10, and the line becomes "see a".
    if (span.style.kind == InlineStyle::Kind::Link && selection.length > 0 && span.content_range.begin == begin &&
        span.content_range.end == end) {
      begin = span.range.begin;
      end = span.range.end;
    }
  }
  std::u16string out(text.substr(0, begin));
  if (selection.length < 1) {
    out += u"[link text](url)";
  } else {
    const std::u16string_view selected = text.substr(begin, end - begin);
    const std::size_t bracket = selected.find(u']');
    const std::size_t parenthesis = selected.find(u'(');
    if (selected.starts_with(u'[') && selected.ends_with(u')') && bracket != std::u16string_view::npos &&
        parenthesis != std::u16string_view::npos && bracket < parenthesis) {
      // For "[a](b)" the first bracket is at 2, so one unit from position 1 is kept. The text
      // starts with "[", so `bracket` is at least 1 and the length cannot wrap.
      out += selected.substr(1, bracket - 1);
    } else {
      out += u'[';
      out += selected;
      out += u"](url)";
    }
  }
  out += text.substr(end);
  return rebuilt_line(content, lines, line, block_prefix, out);
}

BlockEditResult apply_block_action(std::u16string_view content, std::int64_t line, const EditableTextAction& action,
                                   std::u16string_view block_content, std::u16string_view block_prefix) {
  using namespace block_actions_detail;
  using Kind = EditableTextAction::Kind;
  using Focus = BlockEditResult::Focus;
  if (line < 0) return {};
  BlockEditResult result;
  // The formatting chords share this. The focus stays None and the caret is meant for the row that
  // is already in use.
  const auto toggle = [&](std::u16string_view marker) {
    MarkerToggleResult toggled_marker = toggle_inline_marker(content, line, block_content, block_prefix,
                                                             action.selection_start, action.selection_length, marker);
    result.content = std::move(toggled_marker.content);
    result.caret = toggled_marker.caret;
    result.sets_caret_only = true;
  };
  switch (action.kind) {
    case Kind::EnterPressed:
    case Kind::SoftLineBreak: {
      SplitResult split = split_block(content, line, action.cursor_offset, block_content, block_prefix);
      result.content = std::move(split.content);
      result.focus = Focus::Immediate;
      result.focus_line = line + 1;
      result.caret = split.caret;
      break;
    }
    case Kind::ToggleBold:
      toggle(u"**");
      break;
    case Kind::ToggleItalic:
      toggle(u"*");
      break;
    case Kind::ToggleStrikethrough:
      toggle(u"~~");
      break;
    case Kind::ToggleCode:
      toggle(u"`");
      break;
    case Kind::InsertLink:
      result.content =
          apply_link(content, line, block_content, block_prefix, action.selection_start, action.selection_length);
      break;
    case Kind::BackspaceAtStart: {
      // On the first line there is neither a merge nor a change of focus.
      if (line == 0) return {};
      const std::vector<std::u16string> lines = split_lines(content);
      if (line_exists(lines, line)) {
        const std::u16string_view previous = body_of(lines[static_cast<std::size_t>(line) - 1]);
        // The caret goes where the two texts meet, measured in the note as it was before the
        // merge: under "- ab" that is 2, the prefix not counted. A blank line above gives 0, as
        // this line then moves up whole.
        result.caret = is_blank(previous) ? 0 : displayed_length(body_of(patterns::strip_block_prefix(previous)));
      }
      result.content = merge_block_with_previous(content, line, block_content, block_prefix);
      result.focus = Focus::Immediate;
      result.focus_line = line - 1;
      break;
    }
    case Kind::DeleteAtEnd:
      // The length of this block before the merge is the seam, where the next line's text begins.
      result.caret = displayed_length(body_of(block_content));
      result.content = merge_block_with_next(content, line, block_content, block_prefix);
      result.focus = Focus::Immediate;
      result.focus_line = line;
      break;
    case Kind::MoveToPreviousBlock:
      // The caret is left unset, so moving up lands at the end of the row above, while moving down
      // sets 0.
      if (line > 0) {
        result.focus = Focus::Immediate;
        result.focus_line = line - 1;
      }
      break;
    case Kind::MoveToNextBlock: {
      const auto count = static_cast<std::int64_t>(utf16::line_starts(content).size());
      // The last line has index `count - 1`, and there is no row to move to below it.
      if (line < count - 1) {
        result.focus = Focus::Immediate;
        result.focus_line = line + 1;
        result.caret = 0;
      }
      break;
    }
    case Kind::Indent:
      result.content = indent_block(content, line);
      break;
    case Kind::Outdent:
      result.content = outdent_block(content, line);
      break;
  }
  return result;
}

TypedLine typed_paragraph_line(std::int64_t line, std::u16string_view new_line_text) {
  using namespace block_actions_detail;
  using Focus = BlockEditResult::Focus;
  TypedLine typed_line;
  const auto focus_here = [&](std::u16string_view caret_text) {
    typed_line.focus.focus = Focus::Immediate;
    typed_line.focus.focus_line = line;
    // The CR is not counted, so the caret stands in front of it.
    typed_line.focus.caret = signed_size(body_of(caret_text));
  };
  if (const auto typed = patterns::detect_block_syntax(new_line_text)) {
    // The line is put together from the detected type's own prefix and the remaining content, not
    // copied from what was typed.
    typed_line.line = typed->type.prefix();
    typed_line.line += typed->content;
    focus_here(typed->content);
    return typed_line;
  }
  typed_line.line = new_line_text;
  // These lines keep their text but become another kind of row, so the focus is set again.
  // Ordinary text leaves the focus at None. A fence still counts behind white space.
  if (new_line_text.starts_with(u"    ") || new_line_text.starts_with(u'\t') ||
      patterns::trim_white_space(new_line_text).starts_with(u"```")) {
    focus_here(new_line_text);
  }
  return typed_line;
}

BlockEditResult apply_block_edit(std::u16string_view content, std::int64_t line, std::u16string_view new_line_text) {
  if (line < 0 || line > std::ranges::count(content, u'\n')) return {};
  TypedLine typed = typed_paragraph_line(line, new_line_text);
  typed.focus.content = replace_line(content, line, typed.line);
  // A member of a local is not moved on return by itself; without std::move the whole note would
  // be copied.
  return std::move(typed.focus);
}

}  // namespace mw::views::editor::rendered
