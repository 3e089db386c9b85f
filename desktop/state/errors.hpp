#pragma once

// The application's failure vocabulary: the texts a person sees for a core
// error and for one sync run's failures, the connectivity test, and the
// GitHub link's status and error types.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/models/error.hpp"

namespace mw::state {

// The reason shown after "Failed to initialize: ", chosen by the error's
// kind: a message that merely mentions a lock or "not found" keeps its own
// text.
[[nodiscard]] std::string core_error_message(const models::MarblewickError& error);

// Whether a sync's error text is one of a text that could not be opened
// here (encryption, a locked vault), which sync_failure_message counts.
[[nodiscard]] bool is_encryption_sync_message(const std::string& message);
// The lines of lastSyncError for one run's messages: the encrypted notes
// skipped, then the other failures with the first of them quoted (cut to
// 255 characters and "…" past 256), then what a run tells without a
// failure (notes left readable to a team) as it stands; empty for none.
[[nodiscard]] std::string sync_failure_message(const std::vector<std::string>& messages);

// lastSyncError's line for a conflict a push made.
inline constexpr const char* sync_conflict_text = "A sync conflict was detected. Please resolve it.";

// A sealed note's refusal (vaultLocked) on a device without a vault: there
// is nothing here to unlock, the key comes from the device that sealed it.
[[nodiscard]] models::MarblewickError locked_note_error(models::MarblewickError error, bool vault_here);

// A connectivity failure, told by the error's kind alone.
[[nodiscard]] bool is_network_error(const models::MarblewickError& error) noexcept;

struct GitHubSyncStatus {
  struct Connected {
    std::string repo_owner;
    std::string repo_name;
    std::string branch;
    std::optional<std::string> last_sync;
    friend bool operator==(const Connected&, const Connected&) = default;
  };
  struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  struct Connecting {
    friend bool operator==(const Connecting&, const Connecting&) = default;
  };

  std::variant<Connected, Error, Disconnected, Connecting> value{Disconnected{}};

  friend bool operator==(const GitHubSyncStatus&, const GitHubSyncStatus&) = default;
};

struct GitHubError {
  enum class Kind { networkError, invalidConfig, tokenStorageFailed, syncConflict, authExpired, authDenied, pollTimeout };

  Kind kind = Kind::networkError;
  // The message, or for invalidConfig the field; empty for the fixed texts.
  std::string message;
  // invalidConfig's reason.
  std::string reason;

  [[nodiscard]] static GitHubError invalid_config(std::string field, std::string reason) {
    return {Kind::invalidConfig, std::move(field), std::move(reason)};
  }

  [[nodiscard]] std::string description() const;

  friend bool operator==(const GitHubError&, const GitHubError&) = default;
};

}  // namespace mw::state
