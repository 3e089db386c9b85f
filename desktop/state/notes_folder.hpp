#pragma once

// The configuration directory's notes folder, where new note files go.

#include <filesystem>
#include <string>
#include <system_error>

namespace mw::state {

// The folder made (with its parents) and owner-only, as note text is
// private; false with the reason in `failure` when either step failed.
inline bool make_private_notes_folder(const std::filesystem::path& folder, std::string& failure) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  if (error) failure = error.message();
  return !error;
}

}  // namespace mw::state
