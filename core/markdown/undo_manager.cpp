#include "core/markdown/undo_manager.hpp"

#include "core/text/graphemes.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mw::markdown {
namespace undo_manager_detail {

std::size_t text_bytes(std::u16string_view text) noexcept { return text.size() * sizeof(char16_t); }

// A boundary's stamp: no later change can fall within the grouping window
// of it.
constexpr platform::Clock::Instant distant_past = platform::Clock::Instant::min();

// How far past an edit a long line is read for its characters.
constexpr std::size_t kLineReach = 4096;

// Between two ASCII characters other than CR LF a character always ends,
// whatever stands around them.
bool ascii_break(std::u16string_view text, std::size_t at) {
  return text[at - 1] < 0x80 && text[at] < 0x80 && !(text[at - 1] == u'\r' && text[at] == u'\n');
}

// The lines through `begin` and `end`, each with its LF: a character never
// spans an LF's end, so their characters are the same read alone. Of a
// long line only the part within `kLineReach` of them, cut where a
// character always ends (a key on a line of megabytes would count them
// all, twice).
std::u16string_view lines_around(std::u16string_view text, std::size_t begin, std::size_t end) {
  const std::size_t before = begin == 0 ? std::u16string_view::npos : text.rfind(u'\n', begin - 1);
  const std::size_t start = before == std::u16string_view::npos ? 0 : before + 1;
  const std::size_t feed = text.find(u'\n', end);
  const std::size_t stop = feed == std::u16string_view::npos ? text.size() : feed + 1;
  std::size_t low = begin > start + kLineReach ? begin - kLineReach : start;
  while (low > start && !ascii_break(text, low)) --low;
  std::size_t high = end + kLineReach < stop ? end + kLineReach : stop;
  while (high < stop && !ascii_break(text, high)) ++high;
  return text.substr(low, high - low);
}

}  // namespace undo_manager_detail

void EditorUndoManager::reset(std::u16string initial_content, std::size_t cursor_offset) {
  undo_stack_.clear();
  redo_stack_.clear();
  current_characters_.reset();
  kept_bytes_ = undo_manager_detail::text_bytes(initial_content);
  current_ = EditorSnapshot{std::move(initial_content), cursor_offset, clock_.monotonic_now()};
}

void EditorUndoManager::record_change(std::u16string_view content, std::size_t cursor_offset, bool force_new_entry) {
  if (!current_) {
    // Never reset: the change is the current state, with nothing pushed.
    reset(std::u16string(content), cursor_offset);
    return;
  }
  // The edit is what lies between the common start and the common end.
  const std::u16string_view now = current_->content;
  const std::size_t shorter = std::min(now.size(), content.size());
  std::size_t prefix = 0;
  while (prefix < shorter && now[prefix] == content[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && now[now.size() - 1 - suffix] == content[content.size() - 1 - suffix]) ++suffix;
  record(prefix, now.size() - prefix - suffix, content.substr(prefix, content.size() - prefix - suffix), cursor_offset,
         force_new_entry);
}

void EditorUndoManager::record_edit(std::size_t position, std::size_t removed, std::u16string_view inserted,
                                    std::size_t cursor_offset, bool force_new_entry) {
  if (!current_) return;
  const std::size_t size = current_->content.size();
  position = std::min(position, size);
  removed = std::min(removed, size - position);
  record(position, removed, inserted, cursor_offset, force_new_entry);
}

void EditorUndoManager::record(std::size_t position, std::size_t removed, std::u16string_view inserted,
                               std::size_t cursor_offset, bool force_new_entry) {
  const platform::Clock::Instant now = clock_.monotonic_now();
  if (std::u16string_view(current_->content).substr(position, removed) == inserted) {
    // Only the cursor moved, or a restored text came back as a change.
    current_->cursor_offset = cursor_offset;
    current_->timestamp = now;
    return;
  }
  bool merged = false;
  std::optional<std::size_t> next_characters;
  if (!force_new_entry && merges(now)) {
    const std::size_t before = current_characters_ ? *current_characters_ : graphemes::count(current_->content);
    current_characters_ = before;
    next_characters = characters_after(position, removed, inserted);
    const std::size_t after = *next_characters;
    merged = (before > after ? before - after : after - before) < 2;
  } else if (current_characters_) {
    next_characters = characters_after(position, removed, inserted);
  }
  TextEdit back{position, std::u16string(std::u16string_view(current_->content).substr(position, removed)),
                inserted.size()};
  const std::size_t back_bytes = undo_manager_detail::text_bytes(back.text);
  if (merged) {
    // The burst goes on: the newest undo step leads to the new text.
    if (!undo_stack_.empty()) {
      kept_bytes_ += back_bytes;
      undo_stack_.back().edits.push_back(std::move(back));
    }
  } else {
    Entry before{{}, current_->cursor_offset, current_->timestamp, current_characters_};
    before.edits.push_back(std::move(back));
    kept_bytes_ += back_bytes;
    undo_stack_.push_back(std::move(before));
  }
  kept_bytes_ -= undo_manager_detail::text_bytes(current_->content);
  current_->content.replace(position, removed, inserted);
  kept_bytes_ += undo_manager_detail::text_bytes(current_->content);
  current_->cursor_offset = cursor_offset;
  current_->timestamp = now;
  current_characters_ = next_characters;
  clear_redo();
  trim_undo_stack();
}

void EditorUndoManager::mark_boundary() {
  if (!current_) return;
  current_->timestamp = undo_manager_detail::distant_past;
}

std::optional<EditorSnapshot> EditorUndoManager::undo() {
  if (undo_stack_.empty()) return std::nullopt;
  Entry entry = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  swap_into_current(entry);
  redo_stack_.push_back(std::move(entry));
  return current_;
}

std::optional<EditorSnapshot> EditorUndoManager::redo() {
  if (redo_stack_.empty()) return std::nullopt;
  Entry entry = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  // Not trimmed: this only moves back what undo took off the stack, so
  // neither the count nor the bytes grow.
  swap_into_current(entry);
  undo_stack_.push_back(std::move(entry));
  return current_;
}

void EditorUndoManager::swap_into_current(Entry& entry) {
  std::u16string& text = current_->content;
  std::vector<TextEdit> way_back;
  way_back.reserve(entry.edits.size());
  for (auto edit = entry.edits.rbegin(); edit != entry.edits.rend(); ++edit) {
    TextEdit back{edit->position, text.substr(edit->position, edit->length), edit->text.size()};
    // What comes into the text leaves the entry and what goes out joins
    // it: together they keep as many bytes as before.
    text.replace(edit->position, edit->length, edit->text);
    way_back.push_back(std::move(back));
  }
  entry.edits = std::move(way_back);
  std::swap(entry.cursor_offset, current_->cursor_offset);
  std::swap(entry.timestamp, current_->timestamp);
  std::swap(entry.characters, current_characters_);
}

bool EditorUndoManager::merges(platform::Clock::Instant now) const {
  if (current_->timestamp == undo_manager_detail::distant_past) return false;
  return now - current_->timestamp < grouping_threshold;
}

std::size_t EditorUndoManager::characters_after(std::size_t position, std::size_t removed,
                                                std::u16string_view inserted) {
  using undo_manager_detail::lines_around;
  const std::u16string_view text = current_->content;
  const std::size_t before = current_characters_ ? *current_characters_ : graphemes::count(text);
  const std::u16string_view old_lines = lines_around(text, position, position + removed);
  // The same lines with the edit made.
  const auto lines_start = static_cast<std::size_t>(old_lines.data() - text.data());
  std::u16string new_lines(old_lines.substr(0, position - lines_start));
  new_lines += inserted;
  new_lines += old_lines.substr(position + removed - lines_start);
  return before - graphemes::count(old_lines) + graphemes::count(new_lines);
}

void EditorUndoManager::clear_redo() noexcept {
  for (const Entry& entry : redo_stack_) kept_bytes_ -= entry_bytes(entry);
  redo_stack_.clear();
}

std::size_t EditorUndoManager::entry_bytes(const Entry& entry) noexcept {
  std::size_t bytes = 0;
  for (const TextEdit& edit : entry.edits) bytes += undo_manager_detail::text_bytes(edit.text);
  return bytes;
}

void EditorUndoManager::trim_undo_stack() {
  std::size_t dropped = 0;
  std::size_t bytes = kept_bytes_;
  const std::size_t size = undo_stack_.size();
  while (size - dropped > max_entries || (bytes > max_kept_bytes && size - dropped > 1)) {
    bytes -= entry_bytes(undo_stack_[dropped]);
    ++dropped;
  }
  if (dropped == 0) return;
  undo_stack_.erase(undo_stack_.begin(), std::next(undo_stack_.begin(), static_cast<std::ptrdiff_t>(dropped)));
  kept_bytes_ = bytes;
}

}  // namespace mw::markdown
