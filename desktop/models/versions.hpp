#pragma once

// A note's version history, conflicts between versions from different
// devices, the outcome of an update against an expected version, the
// sign-in state, and the user's devices with their note paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

struct NoteVersion {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  Date created_at;

  friend bool operator==(const NoteVersion&, const NoteVersion&) = default;
};

MW_RECORD(NoteVersion,
          MW_FIELD(id),
          ::mw::json::field("noteId", &Self::note_id),
          ::mw::json::field("versionNumber", &Self::version_number),
          MW_FIELD(content),
          ::mw::json::field("deviceId", &Self::device_id, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at));

struct NoteVersionInfo {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::optional<std::string> device_id;
  Date created_at;
  std::uint64_t content_size = 0;

  friend bool operator==(const NoteVersionInfo&, const NoteVersionInfo&) = default;
};

MW_RECORD(NoteVersionInfo,
          MW_FIELD(id),
          ::mw::json::field("noteId", &Self::note_id),
          ::mw::json::field("versionNumber", &Self::version_number),
          ::mw::json::field("deviceId", &Self::device_id, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("contentSize", &Self::content_size));

struct VersionDiff {
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
  std::string diff;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;

  friend bool operator==(const VersionDiff&, const VersionDiff&) = default;
};

MW_RECORD(VersionDiff,
          ::mw::json::field("fromVersion", &Self::from_version),
          ::mw::json::field("toVersion", &Self::to_version),
          MW_FIELD(diff),
          MW_FIELD(additions),
          MW_FIELD(deletions));

enum class ConflictResolution : std::uint8_t { keepLocal, keepRemote, autoMerge };

MW_ENUM(ConflictResolution, "unknown conflict resolution: ",
        MW_VALUE(keepLocal, "keepLocal"),
        MW_VALUE(keepRemote, "keepRemote"),
        MW_VALUE(autoMerge, "autoMerge"));

// One of the three names in any mix of cases ("KeepLocal" as the core
// stores it, "keepLocal" as the cloud does); anything else, separators and
// blanks included, is none. The JSON form takes the exact text forms alone.
[[nodiscard]] std::optional<ConflictResolution> conflict_resolution_from_text(std::string_view text);

struct ConflictInfo {
  std::string id;
  std::string note_id;
  std::optional<std::string> note_name;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  // The three texts may be replaced by their decrypted forms.
  std::optional<std::string> base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<ConflictResolution> resolution;
  Date created_at;
  std::optional<Date> resolved_at;

  friend bool operator==(const ConflictInfo&, const ConflictInfo&) = default;
};

MW_RECORD(ConflictInfo,
          MW_FIELD(id),
          ::mw::json::field("noteId", &Self::note_id),
          ::mw::json::field("noteName", &Self::note_name, ::mw::json::skip_if_none),
          ::mw::json::field("baseVersion", &Self::base_version),
          ::mw::json::field("localVersion", &Self::local_version),
          ::mw::json::field("remoteVersion", &Self::remote_version),
          ::mw::json::field("baseContent", &Self::base_content, ::mw::json::skip_if_none),
          ::mw::json::field("localContent", &Self::local_content),
          ::mw::json::field("remoteContent", &Self::remote_content),
          ::mw::json::field("localDeviceId", &Self::local_device_id, ::mw::json::skip_if_none),
          ::mw::json::field("remoteDeviceId", &Self::remote_device_id, ::mw::json::skip_if_none),
          ::mw::json::field("conflictPath", &Self::conflict_path, ::mw::json::skip_if_none),
          MW_FIELD(resolved),
          MW_FIELD(resolution, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("resolvedAt", &Self::resolved_at, ::mw::json::skip_if_none));

// The outcome of an update that carried an expected version. No JSON form.
struct UpdateResult {
  struct Success {
    std::int64_t new_version = 0;
    friend bool operator==(const Success&, const Success&) = default;
  };
  struct Conflict {
    ConflictInfo conflict;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  std::variant<Success, Conflict> value;

  friend bool operator==(const UpdateResult&, const UpdateResult&) = default;
};

enum class AuthState : std::uint8_t { loading, unauthenticated, authenticated };

// A device of the user in the cloud. A time the backend's row gives in no
// form we read is absent: shown as unknown, never as now.
struct Device {
  std::string id;
  std::string name;
  std::string platform;
  std::optional<Date> last_seen;
  std::optional<Date> created_at;

  friend bool operator==(const Device&, const Device&) = default;
};

MW_RECORD(Device,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(platform),
          ::mw::json::field("lastSeen", &Self::last_seen, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at, ::mw::json::skip_if_none));

// Where one note lives on one device.
struct NoteMapping {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  Date last_synced;

  friend bool operator==(const NoteMapping&, const NoteMapping&) = default;
};

MW_RECORD(NoteMapping,
          ::mw::json::field("deviceId", &Self::device_id),
          ::mw::json::field("noteId", &Self::note_id),
          ::mw::json::field("localPath", &Self::local_path),
          ::mw::json::field("lastSynced", &Self::last_synced));

}  // namespace mw::models
