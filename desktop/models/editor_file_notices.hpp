#pragma once

// The note editor's questions about its note's file and its removal: the
// delete confirmation, the alert of a file another program deleted, and the
// question which of several files carrying the note's id is the note. Which
// shows when: none is offered once the screen closed or the note is gone,
// the deleted file's alert not while the note is being removed, and the
// question of files takes that alert's place, the note being no longer
// deleted. Each change answers whether what the questions show changed.
// Pure: no Qt.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mw::models {

class EditorFileNotices {
 public:
  [[nodiscard]] bool delete_confirm() const noexcept { return delete_confirm_; }
  // The file found after all when Remove Note looked for it: the
  // confirmation names it.
  [[nodiscard]] const std::optional<std::filesystem::path>& found_before_remove() const noexcept {
    return found_before_remove_;
  }
  [[nodiscard]] bool file_gone() const noexcept { return file_gone_; }
  [[nodiscard]] const std::vector<std::string>& file_choices() const noexcept { return file_choices_; }
  // The note's removal runs: the file going is the editor's own doing.
  [[nodiscard]] bool deleting() const noexcept { return deleting_; }

  // The menu's Delete.
  [[nodiscard]] bool ask_delete() noexcept;
  // Remove Note found the file: the confirmation asks first, naming it.
  void ask_delete_of(std::filesystem::path found);
  // Whether the deletion is to run now; the removal runs from then on.
  [[nodiscard]] bool confirm_delete() noexcept;
  // Whether the confirmation closed, and whether the file it named went
  // from its words.
  struct Cancelled {
    bool closed = false;
    bool forgot_file = false;
  };
  [[nodiscard]] Cancelled cancel_delete() noexcept;
  // The removal failed or was not carried out.
  void stop_deleting() noexcept { deleting_ = false; }

  // `closed`: the screen closed or the note is gone.
  [[nodiscard]] bool offer_file_gone(bool closed) noexcept;
  // The alert's Save as New File, its dismissal, or its file found again.
  [[nodiscard]] bool close_file_gone() noexcept;
  // The alert's Remove Note: the removal runs once no file of the note is
  // found anywhere.
  [[nodiscard]] bool remove_gone_note() noexcept;

  [[nodiscard]] bool offer_file_choice(std::vector<std::string> files, bool closed);
  // The file at `index`, which is the note's from now on; none for an index
  // the question did not offer.
  [[nodiscard]] std::optional<std::string> choose_file(std::size_t index);
  [[nodiscard]] bool dismiss_file_choice() noexcept;

 private:
  bool delete_confirm_ = false;
  std::optional<std::filesystem::path> found_before_remove_;
  bool file_gone_ = false;
  std::vector<std::string> file_choices_;
  bool deleting_ = false;
};

}  // namespace mw::models
