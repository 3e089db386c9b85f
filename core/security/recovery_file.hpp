#pragma once

// Text kept safe when it could not be saved where it belongs: written,
// readable by this user only, into `recovery/` of the configuration
// directory (or, when nobody can be asked and that folder cannot take it,
// into a place on another disk), where the user can take it back.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::security {

// "note-" + the id's letters, digits, '-' and '_' + "-" + milliseconds
// since the epoch at `when` + ".md": a plain file name whatever the id holds.
[[nodiscard]] std::string recovery_file_name(std::string_view note_id, std::chrono::system_clock::time_point when);

// `config_dir`/recovery/`name`, 0600, written atomically; the directory is
// made 0700 when missing. `name` is a plain file name.
[[nodiscard]] Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir,
                                                               std::string_view name, std::string_view text);

// Where text is kept when nobody is there to be asked (a signal's quit, a
// screen gone): recovery/ of the configuration directory first, then the
// folders of `elsewhere` in turn, which may lie on another file system when
// the notebook's is full.
struct RecoveryPlaces {
  // Empty: no recovery/ to try.
  std::filesystem::path config_dir;
  std::vector<std::filesystem::path> elsewhere;

  // Every folder kept text may lie in, recovery/ first.
  [[nodiscard]] std::vector<std::filesystem::path> folders() const;
};

// As save_recovery_text, into the first of the places' folders that takes
// the text (each made 0700 when missing); the first folder's failure when
// none does.
[[nodiscard]] Result<std::filesystem::path> keep_recovery_text(const RecoveryPlaces& places, std::string_view name,
                                                               std::string_view text);

}  // namespace mw::security
