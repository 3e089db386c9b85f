#include "desktop/views/editor/raw_commands.hpp"

#include "core/markdown/icu_regex.hpp"
#include "core/markdown/line_patterns.hpp"
#include "core/text/graphemes.hpp"
#include "core/text/utf16.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace mw::views::editor {
namespace {


using markdown::EditorToolbarAction;
using markdown::IcuRegex;

// Whitespace other than line breaks.
bool raw_is_inline_space(char16_t unit) {
  return unit == u' ' || unit == u'\t' || u_charType(unit) == U_SPACE_SEPARATOR;
}

std::u16string_view raw_trim_start(std::u16string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && raw_is_inline_space(line[begin])) ++begin;
  return line.substr(begin);
}

std::u16string_view raw_trim(std::u16string_view line) {
  line = raw_trim_start(line);
  std::size_t end = line.size();
  while (end > 0 && raw_is_inline_space(line[end - 1])) --end;
  return line.substr(0, end);
}

const IcuRegex& raw_caret_line_number() {
  static const IcuRegex pattern(u"^\\d+\\.\\s");
  return pattern;
}

const IcuRegex& raw_selected_line_number() {
  static const IcuRegex pattern(u"^\\s*\\d+\\.\\s");
  return pattern;
}

const IcuRegex& raw_number_to_remove() {
  static const IcuRegex pattern(u"^\\d+\\.\\s*");
  return pattern;
}

// The length of a match of `pattern` at the start of `text`.
std::optional<std::size_t> raw_match_at_start(const IcuRegex& pattern, std::u16string_view text) {
  const auto match = pattern.find(text);
  if (!match || match->whole.begin != 0) return std::nullopt;
  return match->whole.end;
}

bool raw_is_crlf_at(std::u16string_view content, std::size_t i) {
  return content[i] == u'\r' && i + 1 < content.size() && content[i + 1] == u'\n';
}

// A position between a CR and its LF moves before the CR, so the pair
// stays whole.
std::size_t raw_before_line_end(std::u16string_view content, std::size_t position) {
  if (position > 0 && position < content.size() && content[position - 1] == u'\r' && content[position] == u'\n') {
    return position - 1;
  }
  return position;
}

// The screen's caret: the selection's start while it lies in the text.
std::optional<std::size_t> raw_cursor_index(std::u16string_view content, const std::optional<RawSelection>& selection) {
  if (!selection || selection->location > content.size()) return std::nullopt;
  return selection->location;
}

// The screen's selection while all of it lies in the text.
std::optional<RawSelection> raw_selected_range(std::u16string_view content,
                                               const std::optional<RawSelection>& selection) {
  if (!selection || selection->end() > content.size()) return std::nullopt;
  return selection;
}

// Ends that fall inside a character take all of it.
std::size_t raw_snap_down(const graphemes::Clusters& clusters, std::size_t offset) {
  return clusters.offset_of(clusters.index_at(offset));
}

std::size_t raw_snap_up(const graphemes::Clusters& clusters, std::size_t offset) {
  const std::size_t index = clusters.index_at(offset);
  const std::size_t start = clusters.offset_of(index);
  return start < offset ? clusters.offset_of(index + 1) : start;
}

// The characters around `offset`, found on its line alone: an LF always
// ends a character (a CR before it joins it), so the line through its LF
// decides, and a caret moving in a long note costs one line, not the note;
// of a long line, the part near the caret (`raw_near`).
struct RawLineClusters {
  std::size_t start = 0;
  // The line (or its part) through its LF, when it has one.
  std::u16string_view line;
  graphemes::Clusters clusters;
};

// How far a long line is read on either side of the caret or of the
// selection's ends, for its characters and its formatting: the formatting
// detector looks only a few characters further, and a key on a line of
// megabytes would otherwise find the characters of all of it, four times.
constexpr std::size_t kFormattingReach = 4096;

// Between two ASCII characters other than CR LF a character always ends.
bool raw_is_ascii_break(std::u16string_view content, std::size_t at) {
  const char16_t before = content[at - 1];
  const char16_t after = content[at];
  return before < 0x80 && after < 0x80 && !(before == u'\r' && after == u'\n');
}

// [start, end) narrowed to at most `kFormattingReach` before `from` and
// after `to`, its ends where a character ends.
std::pair<std::size_t, std::size_t> raw_near(std::u16string_view content, std::size_t start, std::size_t end,
                                             std::size_t from, std::size_t to) {
  std::size_t low = from > start + kFormattingReach ? from - kFormattingReach : start;
  while (low > start && !raw_is_ascii_break(content, low)) --low;
  std::size_t high = to + kFormattingReach < end ? to + kFormattingReach : end;
  while (high < end && !raw_is_ascii_break(content, high)) ++high;
  return {low, high};
}

RawLineClusters raw_line_clusters(std::u16string_view content, std::size_t offset) {
  const std::size_t before = offset == 0 ? std::u16string_view::npos : content.rfind(u'\n', offset - 1);
  const std::size_t start = before == std::u16string_view::npos ? 0 : before + 1;
  const std::size_t feed = content.find(u'\n', offset);
  const std::size_t end = feed == std::u16string_view::npos ? content.size() : feed + 1;
  const auto [low, high] = raw_near(content, start, end, offset, offset);
  const std::u16string_view line = content.substr(low, high - low);
  return RawLineClusters{low, line, graphemes::Clusters(line)};
}

bool raw_is_boundary(std::u16string_view content, std::size_t offset) {
  const RawLineClusters around = raw_line_clusters(content, offset);
  return around.clusters.is_boundary(offset - around.start);
}

// The line holding `position`: from after the LF before it to the LF at
// or after it, without that LF and without a CR before it.
std::pair<std::size_t, std::size_t> raw_line_around(std::u16string_view content, std::size_t position) {
  const std::size_t before = position == 0 ? std::u16string_view::npos : content.rfind(u'\n', position - 1);
  const std::size_t start = before == std::u16string_view::npos ? 0 : before + 1;
  const std::size_t feed = content.find(u'\n', position);
  std::size_t end = feed == std::u16string_view::npos ? content.size() : feed;
  if (feed != std::u16string_view::npos && end > start && content[end - 1] == u'\r') --end;
  return {start, end};
}

RawEdit raw_with_selection(std::u16string content, std::size_t begin, std::size_t end) {
  const std::size_t lo = raw_before_line_end(content, std::min(begin, content.size()));
  const std::size_t hi = std::max(lo, raw_before_line_end(content, std::min(end, content.size())));
  return RawEdit{std::move(content), RawSelection{lo, hi - lo}};
}

// The note with each CR LF as a bare LF, for the formatter, which counts
// a CR as text of its line and would put markers between it and the LF.
struct RawLfText {
  std::u16string text;
  std::vector<bool> line_had_cr;  // per line of `text`

  explicit RawLfText(std::u16string_view content) {
    text.reserve(content.size());
    line_had_cr.push_back(false);
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (raw_is_crlf_at(content, i)) {
        line_had_cr.back() = true;
        continue;
      }
      text += content[i];
      if (content[i] == u'\n') line_had_cr.push_back(false);
    }
  }

  // An offset of the note in `text`; one between a CR and its LF goes
  // before the LF.
  static std::size_t to_lf(std::u16string_view content, std::size_t offset) {
    offset = std::min(offset, content.size());
    std::size_t dropped = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (raw_is_crlf_at(content, i)) ++dropped;
    }
    return offset - dropped;
  }

  // The edited text with its lines' CRs back (the toolbar's edits keep the
  // lines), and an offset of it in the result: a line's end stays before
  // its CR.
  [[nodiscard]] std::u16string restore(std::u16string_view edited) const {
    std::u16string out;
    out.reserve(edited.size() + line_had_cr.size());
    std::size_t line = 0;
    for (const char16_t unit : edited) {
      if (unit == u'\n') {
        if (line < line_had_cr.size() && line_had_cr[line]) out += u'\r';
        ++line;
      }
      out += unit;
    }
    return out;
  }

  [[nodiscard]] std::size_t from_lf(std::u16string_view edited, std::size_t offset) const {
    offset = std::min(offset, edited.size());
    std::size_t added = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (edited[i] != u'\n') continue;
      if (line < line_had_cr.size() && line_had_cr[line]) ++added;
      ++line;
    }
    return offset + added;
  }
};

RawEdit raw_toggle_caret_line(std::u16string content, std::size_t caret) {
  const graphemes::Clusters clusters(content);
  const std::size_t p = raw_snap_down(clusters, caret);
  // The CR of a CR LF stays at the end of the rewritten line.
  const auto [start, end] = raw_line_around(content, p);

  const std::u16string_view line = std::u16string_view(content).substr(start, end - start);
  const std::u16string_view indented_off = raw_trim_start(line);
  std::u16string rewritten;
  // Matched before the end is trimmed, so an empty item ("1. ") loses its
  // number as well instead of being numbered twice.
  if (const auto number = raw_match_at_start(raw_caret_line_number(), indented_off)) {
    rewritten = std::u16string(raw_trim(indented_off.substr(*number)));
  } else {
    rewritten = u"1. " + markdown::patterns::detect_block_type(raw_trim(line)).content;
  }
  content.replace(start, end - start, rewritten);
  const std::size_t caret_after = start + rewritten.size();
  return raw_with_selection(std::move(content), caret_after, caret_after);
}

struct RawLine {
  std::u16string_view body;
  bool ends_with_cr = false;
};

RawEdit raw_toggle_selected_lines(std::u16string content, RawSelection selection) {
  const graphemes::Clusters clusters(content);
  const std::size_t lo = raw_snap_down(clusters, selection.location);
  const std::size_t hi = raw_snap_up(clusters, selection.end());
  const std::u16string_view selected = std::u16string_view(content).substr(lo, hi - lo);

  std::vector<RawLine> lines;
  std::size_t from = 0;
  while (true) {
    const std::size_t feed = selected.find(u'\n', from);
    const bool last = feed == std::u16string_view::npos;
    RawLine line{selected.substr(from, (last ? selected.size() : feed) - from)};
    const bool feed_follows = !last || (hi < content.size() && content[hi] == u'\n');
    if (feed_follows && !line.body.empty() && line.body.back() == u'\r') {
      line.body.remove_suffix(1);
      line.ends_with_cr = true;
    }
    lines.push_back(line);
    if (last) break;
    from = feed + 1;
  }

  const bool all_numbered =
      std::all_of(lines.begin(), lines.end(), [](const RawLine& line) { return is_blank_or_numbered(line.body); });
  std::u16string rewritten;
  int counter = 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) rewritten += u'\n';
    rewritten += all_numbered ? remove_list_number(lines[i].body) : add_list_number(lines[i].body, counter);
    if (lines[i].ends_with_cr) rewritten += u'\r';
  }
  content.replace(lo, hi - lo, rewritten);
  return raw_with_selection(std::move(content), lo, lo + rewritten.size());
}

}  // namespace

bool is_blank_or_numbered(std::u16string_view line) {
  return raw_trim(line).empty() || raw_match_at_start(raw_selected_line_number(), line).has_value();
}

std::u16string remove_list_number(std::u16string_view line) {
  const std::u16string_view trimmed = raw_trim(line);
  if (trimmed.empty()) return std::u16string(line);
  if (const auto number = raw_match_at_start(raw_number_to_remove(), trimmed)) {
    return std::u16string(trimmed.substr(*number));
  }
  return std::u16string(line);
}

std::u16string add_list_number(std::u16string_view line, int& counter) {
  const std::u16string_view trimmed = raw_trim(line);
  if (trimmed.empty()) return std::u16string(line);
  std::u16string numbered;
  for (const char digit : std::to_string(counter)) numbered += static_cast<char16_t>(digit);
  ++counter;
  return numbered + u". " + markdown::patterns::detect_block_type(trimmed).content;
}

RawEdit toggle_numbered_list(std::u16string content, std::optional<RawSelection> selection) {
  if (const auto range = raw_selected_range(content, selection); range && range->length > 0) {
    return raw_toggle_selected_lines(std::move(content), *range);
  }
  if (const auto caret = raw_cursor_index(content, selection)) return raw_toggle_caret_line(std::move(content), *caret);
  content += u"1. ";
  return RawEdit{std::move(content), std::nullopt};
}

RawEdit insert_link(std::u16string content, std::optional<RawSelection> selection) {
  const graphemes::Clusters clusters(content);
  if (const auto range = raw_selected_range(content, selection); range && range->length > 0) {
    const std::size_t lo = raw_snap_down(clusters, range->location);
    const std::size_t hi = raw_snap_up(clusters, range->end());
    const std::u16string text = content.substr(lo, hi - lo);
    content.replace(lo, hi - lo, u"[" + text + u"](url)");
    const std::size_t url = lo + 1 + text.size() + 2;
    return raw_with_selection(std::move(content), url, url + 3);
  }
  static constexpr std::u16string_view placeholder = u"[link text](url)";
  const auto caret = raw_cursor_index(content, selection);
  if (!caret) {
    content += placeholder;
    return RawEdit{std::move(content), std::nullopt};
  }
  const std::size_t at = raw_snap_down(clusters, *caret);
  content.insert(at, placeholder);
  return raw_with_selection(std::move(content), at + 1, at + 1 + 9);
}

std::optional<RawEdit> apply_raw_action(const EditorToolbarAction& action, std::u16string content,
                                        std::optional<RawSelection> selection) {
  switch (action.kind) {
    case EditorToolbarAction::Kind::Undo:
    case EditorToolbarAction::Kind::Redo:
    case EditorToolbarAction::Kind::TogglePreview:
    case EditorToolbarAction::Kind::VersionHistory:
      return std::nullopt;
    case EditorToolbarAction::Kind::NumberedList:
      return toggle_numbered_list(std::move(content), selection);
    case EditorToolbarAction::Kind::Link:
      return insert_link(std::move(content), selection);
    default:
      break;
  }
  std::size_t start = content.size();
  std::size_t end = content.size();
  if (const auto range = raw_selected_range(content, selection)) {
    start = range->location;
    end = range->end();
  } else if (const auto caret = raw_cursor_index(content, selection)) {
    start = end = *caret;
  }
  const auto line_index = static_cast<std::int64_t>(current_line_index(content, selection).value_or(0));
  const RawLfText lf(content);
  const auto result = markdown::formatter::apply_toolbar_action_utf16(
      action, lf.text, RawLfText::to_lf(content, start), RawLfText::to_lf(content, end), line_index, {}, {});
  std::u16string rewritten = lf.restore(result.content);
  if (result.selection_range) {
    const std::size_t lo = lf.from_lf(result.content, result.selection_range->begin);
    const std::size_t hi = lf.from_lf(result.content, result.selection_range->end);
    return raw_with_selection(std::move(rewritten), lo, hi);
  }
  const std::size_t at = lf.from_lf(result.content, result.cursor_offset);
  return raw_with_selection(std::move(rewritten), at, at);
}

std::u16string view_text(std::u16string_view content) {
  std::u16string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] != u'\r') {
      out += content[i];
    } else if (i + 1 == content.size() || content[i + 1] != u'\n') {
      out += u'\n';
    }
  }
  return out;
}

std::size_t to_view_offset(std::u16string_view content, std::size_t offset) {
  return RawLfText::to_lf(content, offset);
}

std::size_t from_view_offset(std::u16string_view content, std::size_t view_offset) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (seen == view_offset) return i;
    if (!raw_is_crlf_at(content, i)) ++seen;
  }
  return content.size();
}

RawSelection to_view_selection(std::u16string_view content, RawSelection selection) {
  const std::size_t begin = to_view_offset(content, selection.location);
  return RawSelection{begin, to_view_offset(content, selection.end()) - begin};
}

namespace {

// [from, to) of the note is to become `inserted`: a lone CR before it
// that would meet an LF (and with it be read as one line break) is kept
// apart by a CR of the LF's own.
void raw_keep_lone_cr(std::u16string_view content, std::size_t from, std::size_t to, std::u16string& inserted) {
  if (from == 0 || content[from - 1] != u'\r' || (inserted.empty() && from == to)) return;
  const bool meets_lf = inserted.empty() ? to < content.size() && content[to] == u'\n' : inserted.front() == u'\n';
  if (meets_lf) inserted.insert(inserted.begin(), u'\r');
}

}  // namespace

std::u16string written_back(std::u16string_view content, std::u16string_view edited_view_text) {
  const std::u16string before = view_text(content);
  const std::u16string_view edited = edited_view_text;
  const auto [prefix, suffix] = utf16::shared_ends(before, edited);

  bool every_line_end_crlf = false;
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] != u'\n') continue;
    every_line_end_crlf = i > 0 && content[i - 1] == u'\r';
    if (!every_line_end_crlf) break;
  }

  const std::size_t from = from_view_offset(content, prefix);
  const std::size_t to = from_view_offset(content, before.size() - suffix);
  std::u16string out(content.substr(0, from));
  std::u16string middle;
  for (const char16_t unit : edited.substr(prefix, edited.size() - suffix - prefix)) {
    if (unit == u'\n' && every_line_end_crlf) middle += u'\r';
    middle += unit;
  }
  raw_keep_lone_cr(content, from, to, middle);
  out += middle;
  out += content.substr(to);
  return out;
}

std::optional<RawSelection> selection_from_view(std::u16string_view content, std::int64_t location,
                                                std::int64_t length) {
  const std::size_t view_length = to_view_offset(content, content.size());
  if (location < 0 || static_cast<std::uint64_t>(location) > view_length) return std::nullopt;
  const auto view_begin = static_cast<std::size_t>(location);
  const std::size_t view_end =
      std::min(view_length, view_begin + static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  const std::size_t begin = from_view_offset(content, view_begin);
  const std::size_t end = from_view_offset(content, view_end);
  if (!raw_is_boundary(content, begin) || !raw_is_boundary(content, end)) return std::nullopt;
  return RawSelection{begin, end - begin};
}

std::optional<RawSelection> selection_from_lf_view(std::u16string_view content, std::int64_t location,
                                                   std::int64_t length) {
  if (location < 0 || static_cast<std::uint64_t>(location) > content.size()) return std::nullopt;
  const auto begin = static_cast<std::size_t>(location);
  const std::size_t end =
      std::min(content.size(), begin + static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  if (!raw_is_boundary(content, begin) || !raw_is_boundary(content, end)) return std::nullopt;
  return RawSelection{begin, end - begin};
}

LineEnds LineEnds::of(std::u16string_view content) {
  LineEnds ends;
  ends.count(content, 0, content.size(), 1);
  return ends;
}

void LineEnds::count(std::u16string_view content, std::size_t position, std::size_t length, int sign) {
  position = std::min(position, content.size());
  length = std::min(length, content.size() - position);
  const auto step = [sign](std::size_t& counter) {
    if (sign > 0) {
      ++counter;
    } else {
      --counter;
    }
  };
  for (std::size_t i = position; i < position + length; ++i) {
    if (content[i] == u'\r') step(crs_);
  }
  // An LF just past the range is bare or not by the range's last unit.
  const std::size_t through = std::min(content.size(), position + length + 1);
  for (std::size_t i = position; i < through; ++i) {
    if (content[i] != u'\n') continue;
    step(lfs_);
    if (i == 0 || content[i - 1] != u'\r') step(bare_lfs_);
  }
}

void LineEnds::remove(std::u16string_view content, std::size_t position, std::size_t removed) {
  count(content, position, removed, -1);
}

void LineEnds::add(std::u16string_view content, std::size_t position, std::size_t added) {
  count(content, position, added, 1);
}

namespace {

// Past `units` of the view's units from `at` in the note: a CR LF is one.
std::size_t raw_note_after_view_units(std::u16string_view content, std::size_t at, std::size_t units) {
  while (units > 0 && at < content.size()) {
    at += raw_is_crlf_at(content, at) ? 2 : 1;
    --units;
  }
  return at;
}

}  // namespace

NoteEdit note_edit_from_view(std::u16string_view content, const LineEnds& ends, std::size_t position,
                             std::size_t removed, std::u16string_view inserted) {
  NoteEdit edit;
  if (!ends.has_cr()) {
    // The view's units are the note's.
    const std::size_t from = std::min(position, content.size());
    const std::u16string_view before = content.substr(from, std::min(removed, content.size() - from));
    const auto [prefix, suffix] = utf16::shared_ends(before, inserted);
    edit.position = from + prefix;
    edit.removed = before.size() - prefix - suffix;
    edit.inserted.assign(inserted.substr(prefix, inserted.size() - prefix - suffix));
    return edit;
  }
  const std::size_t from = from_view_offset(content, position);
  const std::size_t to = raw_note_after_view_units(content, from, removed);
  const std::u16string before = view_text(content.substr(from, to - from));
  const auto [prefix, suffix] = utf16::shared_ends(before, inserted);
  edit.position = raw_note_after_view_units(content, from, prefix);
  const std::size_t end = raw_note_after_view_units(content, edit.position, before.size() - prefix - suffix);
  edit.removed = end - edit.position;
  const bool crlf = ends.crlf_lines();
  for (const char16_t unit : inserted.substr(prefix, inserted.size() - prefix - suffix)) {
    if (unit == u'\n' && crlf) edit.inserted += u'\r';
    edit.inserted += unit;
  }
  raw_keep_lone_cr(content, edit.position, end, edit.inserted);
  return edit;
}

std::optional<std::size_t> current_line_index(std::u16string_view content, std::optional<RawSelection> selection) {
  const auto caret = raw_cursor_index(content, selection);
  if (!caret) return std::nullopt;
  return static_cast<std::size_t>(
      std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(*caret), u'\n'));
}

markdown::FormattingState raw_formatting_state(std::u16string_view content, std::optional<RawSelection> selection) {
  namespace detector = markdown::formatting_detector;
  markdown::FormattingState state = markdown::FormattingState::none;
  const auto caret = raw_cursor_index(content, selection);
  if (!caret) return state;
  const RawLineClusters around = raw_line_clusters(content, *caret);
  const std::size_t p = around.start + raw_snap_down(around.clusters, *caret - around.start);
  const auto [start, end] = raw_line_around(content, p);
  // A line's own formatting is told by its start.
  const std::size_t told = raw_near(content, start, end, start, start).second;
  std::u16string_view line = content.substr(start, told - start);
  while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
  detector::detect_block_formatting(line, state);

  if (selection->length > 0) {
    if (selection->end() <= content.size()) {
      // The selected lines through their LFs: the detector looks only at a
      // few characters on either side of the selection's ends, and an LF
      // is never a marker, so those lines alone give what the note gives.
      const std::size_t first = selection->location;
      const std::size_t before = first == 0 ? std::u16string_view::npos : content.rfind(u'\n', first - 1);
      const std::size_t start = before == std::u16string_view::npos ? 0 : before + 1;
      const std::size_t feed = content.find(u'\n', selection->end());
      const std::size_t stop = feed == std::u16string_view::npos ? content.size() : feed + 1;
      const auto [low, high] = raw_near(content, start, stop, first, selection->end());
      const std::u16string_view lines = content.substr(low, high - low);
      const graphemes::Clusters clusters(lines);
      detector::detect_inline_formatting_utf16(lines, clusters, static_cast<std::int64_t>(first - low),
                                               static_cast<std::int64_t>(selection->length), state);
    }
  } else {
    // The detector reads the caret's line alone, its CR kept and its LF
    // not: given just that line it finds the same.
    std::u16string_view caret_line = around.line;
    if (!caret_line.empty() && caret_line.back() == u'\n') caret_line.remove_suffix(1);
    const graphemes::Clusters line_clusters(caret_line);
    detector::detect_inline_formatting_at_cursor(caret_line, line_clusters, line_clusters.index_at(p - around.start),
                                                 state);
  }
  return state;
}

LineCaret focus_last_line(std::u16string_view content) {
  const std::size_t feed = content.rfind(u'\n');
  const std::size_t start = feed == std::u16string_view::npos ? 0 : feed + 1;
  return LineCaret{static_cast<std::size_t>(std::count(content.begin(), content.end(), u'\n')), content.size() - start};
}

}  // namespace mw::views::editor
