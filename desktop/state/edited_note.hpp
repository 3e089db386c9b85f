#pragma once

// What the state keeps of the note open in the editor beside what it
// publishes: the text as last read or written with the version it was at,
// which the next save goes over (text another program wrote under that
// version is that program's), and the open note a deletion made here took
// while its editor held unsaved edits, until the editor's closing save
// hands its text over to be kept as a new note. Owned by AppState, which
// opens and saves the note (notes.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace mw::state {

class EditedNote {
 public:
  // ---- what the editor's edits build on ----
  // None while no note is read (none opened, its read failed, it is gone).
  [[nodiscard]] const std::optional<std::int64_t>& known_version() const noexcept { return known_version_; }
  // The editor's text differs from this while it has unsaved changes.
  [[nodiscard]] const std::optional<std::string>& written_text() const noexcept { return written_text_; }
  // Read or written: the notebook holds `text` at `version`.
  void in_step(std::int64_t version, std::string text) {
    known_version_ = version;
    written_text_ = std::move(text);
  }
  // The version moved and the text did not (a push, a restore, another
  // device's change of the note's details).
  void version_moved(std::int64_t version) noexcept { known_version_ = version; }
  // Read again, after its version.
  void text_in_step(std::string text) { written_text_ = std::move(text); }
  // No note is read any more; the text stays, so that the editor's
  // unwritten text is still told from it.
  void forget_version() noexcept { known_version_.reset(); }
  void forget_text() noexcept { written_text_.reset(); }
  // Whether `editor_text` holds what was never written.
  [[nodiscard]] bool is_unwritten(const std::string& editor_text) const { return written_text_ != editor_text; }

  // ---- the note deleted here with unsaved edits ----
  struct DeletedWithEdits {
    std::string id;
    std::string name;
  };
  [[nodiscard]] const std::optional<DeletedWithEdits>& deleted_with_edits() const noexcept {
    return deleted_with_edits_;
  }
  void deleted_with_edits(DeletedWithEdits note) { deleted_with_edits_ = std::move(note); }
  void forget_deleted_with_edits() noexcept { deleted_with_edits_.reset(); }
  // The note, for its text to be kept; none is remembered after.
  [[nodiscard]] std::optional<DeletedWithEdits> take_deleted_with_edits() {
    return std::exchange(deleted_with_edits_, std::nullopt);
  }

 private:
  std::optional<std::int64_t> known_version_;
  std::optional<std::string> written_text_;
  std::optional<DeletedWithEdits> deleted_with_edits_;
};

}  // namespace mw::state
