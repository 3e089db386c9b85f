/*
 * Turns a byte count into short text by integer division, which rounds down: 1536 bytes give "1
 * KB", and 1048575 give "1023 KB".
 */
#include "desktop/models/obsidian_import.hpp"

#include <fmt/format.h>

namespace mw::models {

std::string ObsidianFile::formatted_size() const {
  constexpr std::uint64_t kilobyte = 1024;
  constexpr std::uint64_t megabyte = kilobyte * 1024;
  if (size_bytes < kilobyte) return fmt::format("{} B", size_bytes);
  if (size_bytes < megabyte) return fmt::format("{} KB", size_bytes / kilobyte);
  return fmt::format("{} MB", size_bytes / megabyte);
}

}  // namespace mw::models
