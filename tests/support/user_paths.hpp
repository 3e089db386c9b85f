#pragma once

// The paths value of a test's own home and configuration directory, which
// the test hands to the code it drives instead of that code reading HOME.

#include <filesystem>
#include <optional>
#include <utility>

#include "core/platform/user_paths.hpp"

namespace mw::test {

inline platform::UserPaths user_paths(std::filesystem::path home, std::filesystem::path config_dir) {
  return {.home = std::move(home), .config_dir = std::move(config_dir), .xdg_config_home = std::nullopt};
}

}  // namespace mw::test
