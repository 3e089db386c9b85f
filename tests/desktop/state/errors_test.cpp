/*
 * Checks the wording and the yes-or-no answers that errors are turned into: core errors, the
 * summary of a sync's failures, network errors and GitHub errors. All but the network test run a
 * table of inputs against exact strings, so rewording a message means changing its row as well.
 * The rows also tell apart where an error's kind decides the result and where its text does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ffi/ffi_error.hpp"
#include "desktop/state/errors.hpp"

namespace mw::test {
namespace {

using models::MarblewickError;
using models::MarblewickErrorKind;
using state::core_error_message;
using state::GitHubError;
using state::is_network_error;
using state::sync_failure_message;

// notInitialized and vaultLocked give a fixed sentence whatever the payload, even an empty one.
// The database, internal and permissionDenied rows keep their payload unless it reports a full
// disk or a read-only file system; then database and internal give the same sentence about space.
// "notes folder is read-only" is kept, so the word "read-only" alone does not trigger the disk
// message.
TEST(AppStateErrorsTest, CoreErrorTextFollowsTheKind) {
  struct Case {
    MarblewickError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{MarblewickErrorKind::notFound, "Resource not found"}, "Resource not found"},
      {{MarblewickErrorKind::notInitialized, ""}, "Backend not initialized"},
      {{MarblewickErrorKind::vaultLocked, "Vault is locked - unlock required"},
       "Vault is locked - unlock required to access encrypted content"},
      // A message that speaks of a lock or of something missing keeps its
      // own text: only the kind chooses a fixed one.
      {{MarblewickErrorKind::database, "could not acquire lock on db.lock"}, "could not acquire lock on db.lock"},
      {{MarblewickErrorKind::database, "database already open"}, "database already open"},
      {{MarblewickErrorKind::internal, "file not found: a.md"}, "file not found: a.md"},
      {{MarblewickErrorKind::permissionDenied, "notes folder is read-only"}, "notes folder is read-only"},
      // The disk itself is told in a person's words, not the database's.
      {{MarblewickErrorKind::database, "sqlite: database or disk is full"},
       "There is not enough space on the disk. Please free some space and try again."},
      {{MarblewickErrorKind::internal, "writing notes/a.md: No space left on device"},
       "There is not enough space on the disk. Please free some space and try again."},
      {{MarblewickErrorKind::database, "sqlite: attempt to write: Read-only file system"},
       "The disk is read-only, so the file cannot be written."},
  };
  // The payload names the failing row, since the loop has no index to show.
  for (const auto& [error, text] : cases) EXPECT_EQ(core_error_message(error), text) << error.payload;
}

// Messages fall into three groups, printed in a set order: encryption-related, other failures,
// then notes left readable to a team. In the fourth row one message speaks of decrypting, in
// capitals, so case does not matter; the two equal ones count as 2 notes but are quoted once. The
// last row passes the team text first and still gets it last. No messages give an empty string,
// and each line switches between singular and plural by its own count.
TEST(AppStateErrorsTest, SyncFailureLinesCountAndQuote) {
  const std::string first_other = "push rejected: 500";
  struct Case {
    std::vector<std::string> messages;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"Vault is locked"}, "1 encrypted note skipped. Unlock vault to sync."},
      {{"push rejected: 500"}, "1 note failed to sync.\nError: push rejected: 500"},
      {{"cannot DECRYPT body", first_other, first_other},
       "1 encrypted note skipped. Unlock vault to sync.\n2 notes failed to sync.\nError: push rejected: 500"},
      // "locked" alone makes a message encryption-related, whatever locked it.
      {{"note locked by another editor", "Encryption failed", "timeout"},
       "2 encrypted notes skipped. Unlock vault to sync.\n1 note failed to sync.\nError: timeout"},
      // Notes left readable to a team failed nothing: said as they stand.
      {{ffi::team_readable_text(1)},
       "1 note shared with a team stays readable to the team; take it out of the team's shared workspaces to seal "
       "it."},
      {{ffi::team_readable_text(2), first_other},
       "1 note failed to sync.\nError: push rejected: 500\n2 notes shared with a team stay readable to the team; "
       "take them out of the team's shared workspaces to seal them."},
  };
  for (const auto& [messages, text] : cases) EXPECT_EQ(sync_failure_message(messages), text);
}

// The limit covers the quoted message alone, not the lines around it. 256 characters pass whole;
// 257 become the first 255 plus an ellipsis, which makes 256 again. The accented case shows that
// characters are counted as a reader sees them, so a letter is not parted from its accent.
TEST(AppStateErrorsTest, SyncFailureQuoteIsCutPast256Characters) {
  // "é" as e and a combining accent: one character of two code points.
  const std::string accented = "e\u0301";
  struct Case {
    std::string message;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {std::string(256, 'x'), std::string(256, 'x')},
      {std::string(257, 'x'), std::string(255, 'x') + "\u2026"},
      {[&] {
         // 257 characters, but 514 code points and 771 bytes in UTF-8. A limit counted in code
         // points would cut this after about 128 letters.
         std::string text;
         for (int i = 0; i < 257; ++i) text += accented;
         return text;
       }(),
       [&] {
         // 255 whole pairs are kept, the same number as in the plain "x" row, though each pair
         // takes three bytes.
         std::string text;
         for (int i = 0; i < 255; ++i) text += accented;
         return text + "\u2026";
       }()},
  };
  // The traced size is in bytes, which still tells the rows apart: 256, 257 and 771.
  for (const auto& [message, quoted] : cases) {
    EXPECT_EQ(sync_failure_message({message}), "1 note failed to sync.\nError: " + quoted) << message.size();
  }
}

// Both network and timeout count as network errors, so a timeout is treated like an unreachable
// host.
TEST(AppStateErrorsTest, NetworkErrorsAreToldByKind) {
  EXPECT_TRUE(is_network_error({MarblewickErrorKind::network, "host down"}));
  EXPECT_TRUE(is_network_error({MarblewickErrorKind::timeout, "30 s"}));
  // The words alone decide nothing.
  EXPECT_FALSE(is_network_error({MarblewickErrorKind::internal, "the network is offline"}));
  EXPECT_FALSE(is_network_error({MarblewickErrorKind::database, "connection pool exhausted"}));
}

// The first, third and fourth rows put their detail after a fixed prefix, while the last three are
// whole sentences that need no detail. invalid_config takes the name of the setting first and the
// reason second, giving "Invalid name: " and then the reason.
TEST(AppStateErrorsTest, GitHubErrorDescriptions) {
  struct Case {
    GitHubError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{GitHubError::Kind::networkError, "refused", ""}, "Network error: refused"},
      {GitHubError::invalid_config("name", "Invalid repository name format"),
       "Invalid name: Invalid repository name format"},
      {{GitHubError::Kind::tokenStorageFailed, "keychain closed", ""}, "Failed to store token: keychain closed"},
      {{GitHubError::Kind::syncConflict, "main moved", ""}, "Sync conflict: main moved"},
      {{GitHubError::Kind::authExpired, "", ""}, "GitHub authorization expired. Please try again."},
      {{GitHubError::Kind::authDenied, "", ""}, "GitHub authorization was denied."},
      {{GitHubError::Kind::pollTimeout, "", ""}, "Authorization timed out. Please try again."},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

}  // namespace
}  // namespace mw::test
