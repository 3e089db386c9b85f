#pragma once

// The create sheet's own checks on what the user chose: the name typed for
// the copy, the path it makes inside the chosen folder, and whether the
// source and the target are one file. Everything else about a mirror's
// paths (links, loops, the notebook's own folders) is the core's to refuse
// when the mirror is created.

#include <QString>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/models/error.hpp"

namespace mw::views::mirrors {

inline constexpr std::string_view source_missing_message = "Source file does not exist";
inline constexpr std::string_view same_file_message = "Source and target must be different files";
inline constexpr std::string_view bad_name_message = "The target filename must be a single file name";
inline constexpr std::string_view outside_folder_message = "The target file must lie inside the target folder";

// `folder`/`name`, refused unless `name` is one plain file name ("/", a
// NUL, ".", ".." and any name holding a separator are not) and the result
// lies directly inside `folder`. A refusal is a validation error whose
// payload is the message the sheet shows.
[[nodiscard]] std::expected<std::filesystem::path, models::MarblewickError> compose_target_path(
    const std::filesystem::path& folder, std::string_view name);

// Whether the two paths name one file: equal once every existing link is
// resolved, or the same (device, inode) when both exist.
[[nodiscard]] bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The last component of a path text, and the text without it.
[[nodiscard]] QString last_component(const std::string& path);
[[nodiscard]] QString without_last_component(const std::string& path);

}  // namespace mw::views::mirrors
