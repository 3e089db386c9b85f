#include "desktop/state/caret_through_change.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf16.hpp"
#include "desktop/services/text_diff.hpp"

namespace mw::state {
namespace {

// Where each line starts, as the line diff parts the text, with the
// text's end after the last one.
std::vector<std::size_t> caret_line_starts(std::u16string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
    if (text[at] == u'\n' || text[at] == u'\r') starts.push_back(at + 1);
  }
  if (starts.back() != text.size()) starts.push_back(text.size());
  return starts;
}

// The caret at `offset` into the run of lines `from` of `before` that the
// diff replaced by the run `to` of `after` (both [begin, end) in units).
std::size_t caret_in_change(std::u16string_view before, std::size_t from_begin, std::size_t from_end,
                            std::u16string_view after, std::size_t to_begin, std::size_t to_end, std::size_t caret) {
  const std::u16string_view old_run = before.substr(from_begin, from_end - from_begin);
  const std::u16string_view new_run = after.substr(to_begin, to_end - to_begin);
  const utf16::SharedEnds ends = utf16::shared_ends(old_run, new_run);
  const std::size_t into = caret - from_begin;
  if (into <= ends.prefix) return to_begin + into;
  // Any two runs of whole lines agree on their last line break: agreeing
  // on that alone says nothing of where the caret stood in the line.
  const std::size_t last_break = old_run.ends_with(u"\r\n") ? 2
                                 : old_run.ends_with(u'\n') || old_run.ends_with(u'\r') ? 1
                                                                                        : 0;
  if (old_run.size() - into <= ends.suffix && ends.suffix > last_break) return to_end - (old_run.size() - into);
  return to_end;
}

}  // namespace

std::size_t caret_through_change(std::u16string_view before, std::u16string_view after, std::size_t caret) {
  caret = std::min(caret, before.size());
  if (before == after) return caret;
  if (before.empty()) return 0;
  const std::vector<std::size_t> old_starts = caret_line_starts(before);
  const std::vector<std::size_t> new_starts = caret_line_starts(after);
  const std::size_t old_lines = old_starts.size() - 1;
  const std::size_t new_lines = new_starts.size() - 1;
  // The caret's line; past the last line when it stands at the end after
  // a line break.
  const std::size_t caret_line = static_cast<std::size_t>(
      std::upper_bound(old_starts.begin(), old_starts.end() - 1, caret) - old_starts.begin() - 1);
  const bool past_last = caret == before.size() && caret_line + 1 == old_starts.size() - 1 &&
                         old_starts[caret_line + 1] == caret && caret > 0 &&
                         (before[caret - 1] == u'\n' || before[caret - 1] == u'\r');
  const std::size_t wanted = past_last ? old_lines : caret_line;

  const models::VersionDiff diff = services::text_diff(utf16::to_utf8(before), utf16::to_utf8(after), 0, 0);
  std::size_t old_line = 0;
  std::size_t new_line = 0;
  // The run of changed lines being read: where it began in each text.
  std::size_t run_old = 0;
  std::size_t run_new = 0;
  bool in_run = false;
  // Where `after` stands once every line of `before` was read.
  std::optional<std::size_t> new_at_old_end;
  const auto end_run = [&]() -> std::optional<std::size_t> {
    if (!in_run) return std::nullopt;
    in_run = false;
    if (wanted < run_old || wanted >= old_line) return std::nullopt;
    return caret_in_change(before, old_starts[run_old], old_starts[old_line], after, new_starts[run_new],
                           new_starts[new_line], caret);
  };
  const std::string_view text = diff.diff;
  for (std::size_t at = 0; at < text.size();) {
    // A diff line ends as its source line did: LF, CR LF or a lone CR.
    std::size_t end = text.find_first_of("\r\n", at + 1);
    if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    const char kind = text[at];
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (kind == ' ') {
      if (auto placed = end_run()) return *placed;
      if (old_line == wanted) {
        const std::size_t into = caret - old_starts[old_line];
        return std::min(new_starts[new_line] + into, new_starts[new_line + 1]);
      }
      ++old_line;
      ++new_line;
      if (old_line == old_lines && !new_at_old_end) new_at_old_end = new_line;
      continue;
    }
    if (!in_run) {
      in_run = true;
      run_old = old_line;
      run_new = new_line;
    }
    if (kind == '-') {
      ++old_line;
      if (old_line == old_lines && !new_at_old_end) new_at_old_end = new_line;
    } else {
      ++new_line;
    }
  }
  if (auto placed = end_run()) return *placed;
  // The caret past the last line of `before`: before the lines added after it.
  if (wanted == old_lines && new_at_old_end) return new_starts[std::min(*new_at_old_end, new_lines)];
  return after.size();
}

}  // namespace mw::state
