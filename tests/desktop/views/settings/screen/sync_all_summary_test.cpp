// The "Sync Complete" text over full-sync results: which parts appear, in
// which order and words, and how the errors are listed and counted.

#include "desktop/views/settings/screen/sync_all_summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::views::settings {
namespace sync_all_summary_tests {

models::SyncAllResult synced(std::int64_t notes, std::int64_t folders) {
  return {.synced = notes, .directories_synced = folders};
}
models::SyncAllResult with_errors(models::SyncAllResult result, std::vector<std::string> errors) {
  result.errors = std::move(errors);
  return result;
}

TEST(SyncAllSummary, TellsEachCountAndTheFirstErrors) {
  struct Case {
    std::string name;
    models::SyncAllResult result;
    std::string text;
  };
  models::SyncAllResult everything = with_errors(synced(7, 3), {"a", "b"});
  everything.conflicts_created = 2;
  everything.skipped = 3;
  everything.failed = 4;
  models::SyncAllResult example = with_errors(synced(5, 2), {"a", "b", "c", "d", "e"});
  example.conflicts_created = 1;
  models::SyncAllResult untold = synced(2, 0);
  untold.snapshot_stale = true;
  untold.encrypted_skipped_vault_locked = 6;
  models::SyncAllResult below_zero = synced(0, 0);
  below_zero.conflicts_created = -1;
  below_zero.skipped = -2;
  below_zero.failed = -3;

  const std::vector<Case> cases{
      {"AllZeros", synced(0, 0), "Synced 0 notes and 0 folders."},
      {"OneOfEachInTheSingular", synced(1, 1), "Synced 1 note and 1 folder."},
      {"OneConflict", models::SyncAllResult{.synced = 4, .conflicts_created = 1, .directories_synced = 2},
       "Synced 4 notes and 2 folders. Created 1 conflict."},
      {"OneSkippedAndOneFailed", models::SyncAllResult{.skipped = 1, .failed = 1},
       "Synced 0 notes and 0 folders. Skipped 1 local-only note. Failed to sync 1 note."},
      {"EveryPartInOrder", everything,
       "Synced 7 notes and 3 folders. Created 2 conflicts. Skipped 3 local-only notes. Failed to sync 4 notes. "
       "Errors: a; b."},
      {"ThreeErrorsAllListed", with_errors(synced(1, 0), {"a", "b", "c"}),
       "Synced 1 note and 0 folders. Errors: a; b; c."},
      {"FourErrorsCountTheLast", with_errors(synced(1, 0), {"a", "b", "c", "d"}),
       "Synced 1 note and 0 folders. Errors: a; b; c. (1 more error)."},
      {"FiveErrorsWithAConflict", example,
       "Synced 5 notes and 2 folders. Created 1 conflict. Errors: a; b; c. (2 more errors)."},
      {"ErrorTextsAsTheyCame", with_errors(synced(0, 0), {"Note 'x'; timeout.", ""}),
       "Synced 0 notes and 0 folders. Errors: Note 'x'; timeout.; ."},
      {"StaleListingAndLockedVaultUntold", untold, "Synced 2 notes and 0 folders."},
      {"CountsBelowZeroUntold", below_zero, "Synced 0 notes and 0 folders."},
      {"LargeCountsUngrouped", synced(12345, 1000), "Synced 12345 notes and 1000 folders."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SyncAllSummary::text(c.result), c.text);
  }
}

}  // namespace sync_all_summary_tests
}  // namespace mw::views::settings
