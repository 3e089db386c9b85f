#include "desktop/models/versions.hpp"

namespace mw::models {

std::optional<ConflictResolution> conflict_resolution_from_text(std::string_view text) {
  if (auto resolution = from_str<ConflictResolution>(text)) return *resolution;
  return std::nullopt;
}

}  // namespace mw::models
