#pragma once

// What the note editor does once the notebook has looked for the note's
// file by the id it carries, by why it looked. A file renamed or moved by
// another program is followed; a file found nowhere is told deleted; when
// more than one file carries the id, which is the note is the user's to
// say, never guessed; and nothing is deleted on a guess. Pure: no Qt.

#include <cstdint>

namespace mw::models::file_search {

enum class Why : std::uint8_t {
  after_save,     // a save may have found it renamed, and written there
  went,           // the watcher saw it go
  save_failed,    // a save failed with the watched file gone
  before_remove,  // the file-gone alert's Remove Note
  load_failed,    // the note's text could not be read
};

struct Found {
  // The search answered; else it failed and where the file is is unknown.
  bool answered = false;
  // It named a file that is a regular file now.
  bool there = false;
  // Other files it named all carry the note's id.
  bool claimants = false;
  // The file it named is the one watched already.
  bool watched = false;
};

enum class Step : std::uint8_t {
  none,
  tell_search_error,
  offer_choice,
  // Found nowhere: the note goes, and its file and history with it.
  delete_note,
  // Found after all: the confirmation names the file, and asks first.
  confirm_delete,
  // What the watcher sees there now is the save's own write.
  own_write_done,
  offer_gone,
  // Unless it went again meanwhile (then offer_gone): the gone alert
  // closes and the file's change is read as any other.
  changed_here,
  // Unless it went again meanwhile (then offer_gone): the save's error shows.
  tell_save_error,
  // Found after a failed read: read again.
  reload,
};

struct Plan {
  // The file found is watched as the note's from now on.
  bool follow = false;
  // The Remove Note asked for is not carried out.
  bool stop_deleting = false;
  // The failed save's error that waited for this search is taken: shown
  // at tell_save_error, else dropped.
  bool forget_save_error = false;
  Step step = Step::none;

  friend bool operator==(const Plan&, const Plan&) = default;
};

// `closed`: the screen closed or the note was deleted; `load_failed`: the
// editor shows a read that failed.
[[nodiscard]] Plan plan(Why why, const Found& found, bool closed, bool load_failed) noexcept;

}  // namespace mw::models::file_search
