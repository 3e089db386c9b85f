#pragma once

// The text of the "Sync Complete" alert after "Sync All Notes to Cloud":
// the notes and folders synced, then what went otherwise (conflicts made,
// local-only notes skipped, notes that failed, the first errors and how
// many more there were), as sentences that end in one full stop:
//
//   "Synced 5 notes and 2 folders. Created 1 conflict. Errors: a; b; c.
//    (2 more errors)."
//
// "notes", "folders" and "errors" keep their plural whatever the count;
// counts are plain decimal digits. Whether the vault held notes back and
// whether the listing went stale are not told here.

#include <cstddef>
#include <string>

#include "desktop/models/labels.hpp"

namespace mw::views::settings {

struct SyncAllSummary {
  // Errors listed by their text; those past them are only counted.
  static constexpr std::size_t listed_errors = 3;

  [[nodiscard]] static std::string text(const models::SyncAllResult& result);
};

}  // namespace mw::views::settings
