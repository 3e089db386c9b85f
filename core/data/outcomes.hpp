#pragma once

// Records that travel only in memory between back ends and front ends: path
// reconciliation, assignment sources, sign-up and update checks. None has a
// JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/data/release.hpp"

namespace mw {

// One device path mapping removed because its file no longer exists.
struct OrphanedMappingInfo {
  std::string note_id;
  std::string local_path;
  std::string note_name;

  bool operator==(const OrphanedMappingInfo&) const = default;
};

// The outcome of checking the current device's path mappings against the
// file system.
struct ReconciliationResult {
  std::uint64_t cleaned_count = 0;
  std::uint64_t valid_count = 0;
  std::vector<OrphanedMappingInfo> orphaned_mappings;  // in visiting order
  // One per mapping kept because its path could not be checked or its
  // removal failed ("Failed to remove mapping for note <id>: <display text>").
  std::vector<std::string> errors;

  bool operator==(const ReconciliationResult&) const = default;
};

// Why a tag or workspace is assigned to a file in the file index.
enum class AssignmentSource : std::uint8_t {
  ConfigRule,    // a rule of the project configuration file matched the path
  FileMetadata,  // the file's own metadata block lists it
};

// The accepted outcomes of creating an account in the cloud; refusals are
// errors.
struct SignUpResult {
  struct VerificationRequired {
    std::string email;  // where the verification code was sent
    bool operator==(const VerificationRequired&) const = default;
  };
  struct AccountExists {
    bool operator==(const AccountExists&) const = default;
  };

  std::variant<VerificationRequired, AccountExists> outcome;

  bool operator==(const SignUpResult&) const = default;
};

// The outcome of the updater's check for a newer release.
struct UpdateCheckResult {
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct UpdateAvailable {
    AppRelease release;
    bool operator==(const UpdateAvailable&) const = default;
  };
  struct CriticalUpdate {
    AppRelease release;
    bool operator==(const CriticalUpdate&) const = default;
  };
  // The running version was withdrawn; `release` is the newer one to move
  // to, none while there is none.
  struct VersionYanked {
    std::optional<AppRelease> release;
    bool operator==(const VersionYanked&) const = default;
  };

  std::variant<UpToDate, UpdateAvailable, CriticalUpdate, VersionYanked> outcome;

  // The release the check offers to install, or null.
  [[nodiscard]] const AppRelease* offered() const {
    return std::visit(
        [](const auto& found) -> const AppRelease* {
          if constexpr (requires { found.release.has_value(); }) {
            return found.release ? &*found.release : nullptr;
          } else if constexpr (requires { found.release; }) {
            return &found.release;
          } else {
            return nullptr;
          }
        },
        outcome);
  }

  bool operator==(const UpdateCheckResult&) const = default;
};

}  // namespace mw
