#include "desktop/views/settings/screen/sync_all_summary.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::views::settings {
namespace sync_all_summary {
namespace {

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace
}  // namespace sync_all_summary

std::string SyncAllSummary::text(const models::SyncAllResult& result) {
  using sync_all_summary::counted;
  std::vector<std::string> parts;
  parts.push_back("Synced " + std::to_string(result.synced) + " notes and " +
                  std::to_string(result.directories_synced) + " folders");
  if (result.conflicts_created > 0)
    parts.push_back("Created " + counted(result.conflicts_created, "conflict", "conflicts"));
  if (result.skipped > 0) parts.push_back("Skipped " + counted(result.skipped, "local-only note", "local-only notes"));
  if (result.failed > 0) parts.push_back("Failed to sync " + counted(result.failed, "note", "notes"));
  if (!result.errors.empty()) {
    std::string listed = "Errors: ";
    for (std::size_t i = 0; i < result.errors.size() && i < listed_errors; ++i) {
      if (i > 0) listed += "; ";
      listed += result.errors[i];
    }
    parts.push_back(std::move(listed));
  }
  if (result.errors.size() > listed_errors) {
    parts.push_back("(" + std::to_string(result.errors.size() - listed_errors) + " more errors)");
  }

  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ". ";
    text += part;
  }
  text += ".";
  return text;
}

}  // namespace mw::views::settings
