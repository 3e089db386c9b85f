#pragma once

// The note editor's save state: whether its text differs from the one last
// read or written (the baseline), whether a save may be asked now, and the
// "Saved!" indicator's steps after a save that left nothing unsaved.
//
// The editor views' rules, kept with the state as caret_through_change is.
// Offsets count UTF-16 code units. Pure: no Qt, any thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace mw::state {

// Whether a text differs from its baseline, found once per change. After an
// edit only what lies between the ends the two are known to share is
// compared again, so a key typed in a long note reads little of it.
class UnsavedText {
 public:
  // The text or the baseline changed as a whole: both are compared whole.
  void compare(std::u16string_view text, std::u16string_view baseline);
  // `removed` units at `position` of a text `old_size` units long became
  // others, giving `text`; the baseline is the one last compared.
  void compare_after_edit(std::u16string_view text, std::u16string_view baseline, std::size_t position,
                          std::size_t removed, std::size_t old_size);
  [[nodiscard]] bool unsaved() const noexcept { return unsaved_; }

 private:
  bool unsaved_ = false;
  // How many units at either end of the two texts are known to agree.
  std::size_t same_head_ = 0;
  std::size_t same_tail_ = 0;
};

// What the save button shows: the "Saved!" indicator with or without its
// word, and the word "Save".
struct SavedIndicator {
  bool shown = false;
  bool saved_text_visible = false;
  bool save_text_visible = true;

  friend bool operator==(const SavedIndicator&, const SavedIndicator&) = default;
};

// No save is running or was just told: the plain "Save".
inline constexpr SavedIndicator saved_indicator_idle{};

// After a save that left nothing unsaved: each step shows for its time,
// then the next; after the last the indicator is idle again. Any edit
// makes it idle at once.
struct SavedStep {
  SavedIndicator shows;
  std::chrono::milliseconds lasts;
};
inline constexpr std::array<SavedStep, 3> saved_steps{{
    {.shows = {.shown = true, .saved_text_visible = false, .save_text_visible = false},
     .lasts = std::chrono::milliseconds(150)},
    {.shows = {.shown = true, .saved_text_visible = true, .save_text_visible = false},
     .lasts = std::chrono::milliseconds(3000)},
    {.shows = {.shown = true, .saved_text_visible = false, .save_text_visible = false},
     .lasts = std::chrono::milliseconds(150)},
}};

// Whether a save may be asked: only of unsaved text, while no save runs,
// not while "Saved!" shows, and never over a note whose text could not be
// read (the editor then holds none of it).
[[nodiscard]] constexpr bool can_save(bool unsaved, bool saving, const SavedIndicator& indicator,
                                      bool load_failed) noexcept {
  return unsaved && !saving && !indicator.shown && !load_failed;
}

}  // namespace mw::state
