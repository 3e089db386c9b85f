#pragma once

// What the note editor does when its note changed by other means than its
// own keys: another program wrote the file, a newer version of the record
// came, another device's change was written here, or a read of the text
// came back. One rule holds throughout: unsaved edits are never replaced;
// they stay over the text they started from, and their save meets the
// other change as a conflict or keeps them beside it. Pure: no Qt.

#include <cstdint>

namespace mw::models::outside_change {

// The watcher told a change of the note's file, which is there.
enum class FileWritten : std::uint8_t {
  own_save,      // a save runs: it is that save's own write
  during_cloud,  // another device's change is being written: its end tells
  edits_stay,
  reload,
};
[[nodiscard]] FileWritten file_written(bool saving, bool cloud_writing, bool unsaved) noexcept;

// The main window's record of the note came with `version`, the record
// before it having `previous` and the text shown standing on `shown`.
enum class NewVersion : std::uint8_t {
  none,        // not newer than the text shown
  edits_stay,  // the edits stay over it
  save_edits,  // the user restored it over text typed since: that text goes out
  reload,
};
// `asked`: the user asked for this change (a restore from the history).
[[nodiscard]] NewVersion new_version(std::int64_t previous, std::int64_t version, std::int64_t shown, bool unsaved,
                                     bool asked) noexcept;

// Another device's change of this note was written into its file, at
// `version`, while the screen shows it; the record's other fields are taken
// in any case.
enum class CloudWritten : std::uint8_t {
  older,       // older than the text shown, which stays
  edits_stay,  // whatever was asked meanwhile
  show,        // shown as written, not read back
  show_newer,  // the same, and no restore is awaited any more
};
[[nodiscard]] CloudWritten cloud_written(std::int64_t version, std::int64_t shown, bool unsaved) noexcept;

// Another device's changes written into the note's file by the
// application: what the watcher tells meanwhile is those writes. A change
// told during them is read once the last has ended, unless a write said
// what the file holds now.
class CloudWrites {
 public:
  void started() noexcept { ++running_; }
  [[nodiscard]] bool running() const noexcept { return running_ > 0; }
  // The watcher told a change of the file while one runs.
  void told() noexcept { told_ = true; }
  // One ended; `known`: it said what it wrote, which is not read back.
  // Whether the change told meanwhile is to be read now.
  [[nodiscard]] bool ended(bool known) noexcept;

 private:
  int running_ = 0;
  bool told_ = false;
};

// The record read again after an action: a newer version is read into an
// editor that is idle (shown, its note there, no save running, nothing
// unsaved).
[[nodiscard]] constexpr bool refreshed_reloads(std::int64_t version, std::int64_t shown, bool idle) noexcept {
  return version > shown && idle;
}

// A read of the note's text came back. `again`: a read of the note shown
// (a newer version, another program's write), over which keys may have
// been typed meanwhile.
enum class TextRead : std::uint8_t {
  keep_view,   // read again failed: the text in view stays, editable
  tell_error,  // the first read failed: the note shows read-only
  keys_stay,   // typed meanwhile: the keys stay over what they started from
  show,
};
[[nodiscard]] TextRead text_read(bool read, bool again, bool typed_meanwhile) noexcept;

}  // namespace mw::models::outside_change
