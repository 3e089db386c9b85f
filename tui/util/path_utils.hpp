#pragma once

// The rules of user-written paths in settings: "~" for the home directory
// and the default notes folder. The home directory is a parameter (the
// front end reads it once, with platform::home_directory); none means it
// cannot be determined. Pure functions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mw::tui::path_utils {

// "~" becomes the home directory and a leading "~/" its home directory and
// "/"; anything else ("~name", "a/~") comes back unchanged, as does every
// text without a home directory. The home directory is shown with
// undecodable bytes replaced by U+FFFD.
[[nodiscard]] std::string expand_user_home_path(std::string_view path, const std::optional<std::filesystem::path>& home);

// The notes folder the setting `notes_directory` names: the setting as
// written (untrimmed) with "~" expanded when it is not blank; otherwise
// "notes" in the data directory (the configuration directory, where the
// notebook lies), none without one.
[[nodiscard]] std::optional<std::filesystem::path> effective_notes_directory_path(
    std::string_view setting, const std::optional<std::filesystem::path>& home,
    const std::optional<std::filesystem::path>& data_dir);

// That folder as display text (undecodable bytes replaced), or
// "~/.marblewick/notes" when there is none.
[[nodiscard]] std::string notes_directory_hint(std::string_view setting,
                                               const std::optional<std::filesystem::path>& home,
                                               const std::optional<std::filesystem::path>& data_dir);

}  // namespace mw::tui::path_utils
