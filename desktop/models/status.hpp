#pragma once

// What the core reports about this machine's state: the clean-up of note
// paths whose files went, files registered as notes, at-rest encryption and
// its key's use, the signed-in user and the background daemon. Counts are
// signed, as the models' other counts are. No JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mw::models {

struct OrphanedMappingInfo {
  std::string note_id;
  std::string local_path;
  std::string note_name;

  friend bool operator==(const OrphanedMappingInfo&, const OrphanedMappingInfo&) = default;
};

struct ReconciliationResult {
  std::int64_t cleaned_count = 0;
  std::int64_t valid_count = 0;
  std::vector<OrphanedMappingInfo> orphaned_mappings;
  std::vector<std::string> errors;

  friend bool operator==(const ReconciliationResult&, const ReconciliationResult&) = default;
};

struct RegistrationError {
  std::string path;
  std::string message;

  friend bool operator==(const RegistrationError&, const RegistrationError&) = default;
};

struct RegistrationResult {
  std::int64_t success_count = 0;
  std::vector<RegistrationError> errors;
  std::int64_t migrated_count = 0;
  std::int64_t skipped_count = 0;
  std::int64_t regenerated_count = 0;

  friend bool operator==(const RegistrationResult&, const RegistrationResult&) = default;
};

struct EncryptionStatus {
  bool is_configured = false;
  bool is_unlocked = false;

  friend bool operator==(const EncryptionStatus&, const EncryptionStatus&) = default;
};

struct KeyUsageStats {
  std::int64_t usage_count = 0;
  std::int64_t max_usage = 0;
  std::int64_t remaining_operations = 0;
  bool needs_rotation = false;
  double usage_percentage = 0;

  friend bool operator==(const KeyUsageStats&, const KeyUsageStats&) = default;
};

struct CurrentUser {
  std::string user_id;
  std::string email;

  friend bool operator==(const CurrentUser&, const CurrentUser&) = default;
};

struct DaemonServiceStatus {
  bool service_installed = false;
  bool daemon_running = false;
  std::optional<std::string> configured_binary_path;
  std::vector<std::string> validation_errors;

  friend bool operator==(const DaemonServiceStatus&, const DaemonServiceStatus&) = default;
};

}  // namespace mw::models
