#pragma once

// Where this user's files live: the home directory and this system's data
// directory. Both are read from the environment at each call, so a changed
// HOME is seen at once.

#include <filesystem>
#include <optional>

namespace mw::platform {

// The user's home directory: HOME when set and not empty, else the password
// database's entry of this user; nothing when neither gives one.
[[nodiscard]] std::optional<std::filesystem::path> home_directory();

// This system's data directory: MARBLEWICK_CONFIG_DIR when set and not
// empty, else ".marblewick" in the home directory; nothing without either.
[[nodiscard]] std::optional<std::filesystem::path> data_directory();

}  // namespace mw::platform
