#pragma once

// The files this device's notes live in, as the back end maps them.

#include <filesystem>
#include <vector>

#include "core/backend/core_backend.hpp"

namespace mw {

// None without a current device, or where the mappings cannot be listed.
[[nodiscard]] inline std::vector<std::filesystem::path> mapped_note_files(CoreBackend& backend) {
  std::vector<std::filesystem::path> files;
  const auto device = backend.current_device_id();
  if (!device) return files;
  auto mappings = backend.fetch_device_mappings({.device_id = *device});
  if (!mappings) return files;
  files.reserve(mappings->size());
  for (const NoteMapping& mapping : *mappings) files.emplace_back(mapping.local_path);
  return files;
}

}  // namespace mw
