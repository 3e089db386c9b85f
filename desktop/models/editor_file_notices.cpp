/*
 * Keeps the flags, path and list behind the editor's delete confirmation, missing-file alert and
 * file choice. Confirming a deletion or removing a gone note sets deleting_, which holds back the
 * missing-file alert until stop_deleting clears it. Methods returning false have changed nothing.
 */
#include "desktop/models/editor_file_notices.hpp"

#include <utility>

namespace mw::models {

bool EditorFileNotices::ask_delete() noexcept {
  if (delete_confirm_) return false;
  delete_confirm_ = true;
  return true;
}

// Replaces the path even when the confirmation is already open, so it names the latest file found.
void EditorFileNotices::ask_delete_of(std::filesystem::path found) {
  found_before_remove_ = std::move(found);
  delete_confirm_ = true;
}

bool EditorFileNotices::confirm_delete() noexcept {
  if (!delete_confirm_) return false;
  delete_confirm_ = false;
  found_before_remove_.reset();
  deleting_ = true;
  return true;
}

EditorFileNotices::Cancelled EditorFileNotices::cancel_delete() noexcept {
  if (!delete_confirm_) return {};
  delete_confirm_ = false;
  // Read before the reset, which would otherwise make the answer false every time.
  const bool forgot = found_before_remove_.has_value();
  found_before_remove_.reset();
  return {.closed = true, .forgot_file = forgot};
}

bool EditorFileNotices::offer_file_gone(bool closed) noexcept {
  if (closed || deleting_ || file_gone_) return false;
  file_gone_ = true;
  return true;
}

bool EditorFileNotices::close_file_gone() noexcept { return std::exchange(file_gone_, false); }

bool EditorFileNotices::remove_gone_note() noexcept {
  if (!close_file_gone()) return false;
  deleting_ = true;
  return true;
}

bool EditorFileNotices::offer_file_choice(std::vector<std::string> files, bool closed) {
  if (closed || files.empty()) return false;
  // Not deleted, whatever was thought before.
  file_gone_ = false;
  // A later offer replaces the earlier list whole, so indexes refer to the newest one.
  file_choices_ = std::move(files);
  return true;
}

std::optional<std::string> EditorFileNotices::choose_file(std::size_t index) {
  if (index >= file_choices_.size()) return std::nullopt;
  // Moved out before clear() destroys the entries; with the list emptied, a second choice gets
  // none.
  std::string file = std::move(file_choices_[index]);
  file_choices_.clear();
  return file;
}

bool EditorFileNotices::dismiss_file_choice() noexcept {
  if (file_choices_.empty()) return false;
  file_choices_.clear();
  return true;
}

}  // namespace mw::models
