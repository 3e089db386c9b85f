#include "core/markdown/undo_manager.hpp"

#include "core/text/graphemes.hpp"

#include <iterator>
#include <utility>

namespace mw::markdown {
namespace undo_manager_detail {

std::size_t text_bytes(const std::u16string& text) noexcept { return text.size() * sizeof(char16_t); }

// A boundary's stamp: no later change can fall within the grouping window
// of it.
constexpr platform::Clock::Instant distant_past = platform::Clock::Instant::min();

}  // namespace undo_manager_detail

void EditorUndoManager::reset(std::u16string initial_content, std::size_t cursor_offset) {
  undo_stack_.clear();
  redo_stack_.clear();
  current_.reset();
  current_characters_.reset();
  kept_bytes_ = 0;
  set_current({std::move(initial_content), cursor_offset, clock_.monotonic_now()}, std::nullopt);
}

void EditorUndoManager::record_change(std::u16string content, std::size_t cursor_offset, bool force_new_entry) {
  EditorSnapshot next{std::move(content), cursor_offset, clock_.monotonic_now()};
  if (current_ && current_->content == next.content) {
    // Only the cursor moved, or a restored text came back as a change.
    set_current(std::move(next), current_characters_);
    return;
  }
  std::optional<std::size_t> next_characters;
  if (current_ && (force_new_entry || !merges(next, next_characters))) {
    Entry before = take_current();
    kept_bytes_ += undo_manager_detail::text_bytes(before.snapshot.content);
    undo_stack_.push_back(std::move(before));
  }
  clear_redo();
  set_current(std::move(next), next_characters);
  trim_undo_stack();
}

void EditorUndoManager::mark_boundary() {
  if (!current_) return;
  current_->timestamp = undo_manager_detail::distant_past;
}

std::optional<EditorSnapshot> EditorUndoManager::undo() {
  if (undo_stack_.empty()) return std::nullopt;
  Entry back = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  kept_bytes_ -= undo_manager_detail::text_bytes(back.snapshot.content);
  if (current_) {
    Entry now = take_current();
    kept_bytes_ += undo_manager_detail::text_bytes(now.snapshot.content);
    redo_stack_.push_back(std::move(now));
  }
  set_current(std::move(back.snapshot), back.characters);
  return current_;
}

std::optional<EditorSnapshot> EditorUndoManager::redo() {
  if (redo_stack_.empty()) return std::nullopt;
  Entry forward = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  kept_bytes_ -= undo_manager_detail::text_bytes(forward.snapshot.content);
  // Not trimmed: this only moves back what undo took off the stack, so
  // neither the count nor the bytes grow.
  if (current_) {
    Entry now = take_current();
    kept_bytes_ += undo_manager_detail::text_bytes(now.snapshot.content);
    undo_stack_.push_back(std::move(now));
  }
  set_current(std::move(forward.snapshot), forward.characters);
  return current_;
}

bool EditorUndoManager::merges(const EditorSnapshot& next, std::optional<std::size_t>& next_characters) {
  if (current_->timestamp == undo_manager_detail::distant_past) return false;
  if (next.timestamp - current_->timestamp >= grouping_threshold) return false;
  if (!current_characters_) current_characters_ = graphemes::count(current_->content);
  next_characters = graphemes::count(next.content);
  const std::size_t before = *current_characters_;
  const std::size_t after = *next_characters;
  return (before > after ? before - after : after - before) < 2;
}

EditorUndoManager::Entry EditorUndoManager::take_current() {
  Entry entry{std::move(*current_), current_characters_};
  kept_bytes_ -= undo_manager_detail::text_bytes(entry.snapshot.content);
  current_.reset();
  current_characters_.reset();
  return entry;
}

void EditorUndoManager::set_current(EditorSnapshot snapshot, std::optional<std::size_t> characters) {
  if (current_) kept_bytes_ -= undo_manager_detail::text_bytes(current_->content);
  kept_bytes_ += undo_manager_detail::text_bytes(snapshot.content);
  current_ = std::move(snapshot);
  current_characters_ = characters;
}

void EditorUndoManager::clear_redo() noexcept {
  for (const Entry& entry : redo_stack_) kept_bytes_ -= undo_manager_detail::text_bytes(entry.snapshot.content);
  redo_stack_.clear();
}

void EditorUndoManager::trim_undo_stack() {
  std::size_t dropped = 0;
  std::size_t bytes = kept_bytes_;
  const std::size_t size = undo_stack_.size();
  while (size - dropped > max_entries || (bytes > max_kept_bytes && size - dropped > 1)) {
    bytes -= undo_manager_detail::text_bytes(undo_stack_[dropped].snapshot.content);
    ++dropped;
  }
  if (dropped == 0) return;
  undo_stack_.erase(undo_stack_.begin(), std::next(undo_stack_.begin(), static_cast<std::ptrdiff_t>(dropped)));
  kept_bytes_ = bytes;
}

}  // namespace mw::markdown
