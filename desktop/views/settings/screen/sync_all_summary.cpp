/*
 * Builds the alert text by collecting clauses without full stops and joining them at the end, so a
 * clause left out leaves no stray separator behind.
 */
#include "desktop/views/settings/screen/sync_all_summary.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/views/kit/counted_text.hpp"

namespace mw::views::settings {

std::string SyncAllSummary::text(const models::SyncAllResult& result) {
  using kit::counted;
  std::vector<std::string> parts;
  parts.push_back("Synced " + counted(result.synced, "note", "notes") + " and " +
                  counted(result.directories_synced, "folder", "folders"));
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
  // With 5 errors the loop above lists indexes 0 to 2 and this counts 5 - 3 = 2 more. The size
  // test also keeps the unsigned subtraction from wrapping.
  if (result.errors.size() > listed_errors) {
    const auto more = static_cast<std::int64_t>(result.errors.size() - listed_errors);
    parts.push_back("(" + counted(more, "more error", "more errors") + ")");
  }

  std::string text;
  for (const std::string& part : parts) {
    // The "Synced" clause is added whatever the counts, so text is empty only before the first
    // part.
    if (!text.empty()) text += ". ";
    text += part;
  }
  text += ".";
  return text;
}

}  // namespace mw::views::settings
