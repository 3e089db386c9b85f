#include "desktop/models/versions.hpp"

#include "core/text/utf8.hpp"

namespace mw::models {

std::optional<ConflictResolution> conflict_resolution_from_text(std::string_view text) {
  // The core stores "KeepLocal", the cloud "keepLocal": any case reads.
  const auto lower = utf8::to_lower(text);
  if (!lower) return std::nullopt;
  if (*lower == "keeplocal") return ConflictResolution::keepLocal;
  if (*lower == "keepremote") return ConflictResolution::keepRemote;
  if (*lower == "automerge") return ConflictResolution::autoMerge;
  return std::nullopt;
}

}  // namespace mw::models
