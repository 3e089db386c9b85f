/*
 * Describes mirrors as plain values with their JSON forms: a stored mirror, what one copy came to,
 * and whether a path is a source, a target or neither. The field lists drive the JSON, and
 * hashing.hpp reads FileMirror's for its hash too. The role of a path is a variant, so it holds
 * one case at a time with that case's data alone.
 */
#pragma once

// File mirrors as the application holds them: the mirror, the outcome of
// one copy, and the mirror role of a path.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/one_key.hpp"

namespace mw::models {

// Equality compares the times and the last error as well, so two readings of one mirror differ
// once its record was updated.
struct FileMirror {
  std::string id;
  std::string user_id;
  std::string source_path;
  std::string target_path;
  bool enabled = false;
  std::optional<Date> last_synced;
  std::optional<std::string> last_error;
  Date created_at;
  Date updated_at;

  friend bool operator==(const FileMirror&, const FileMirror&) = default;
};

// A new member belongs in this list too, or it is missing from both the JSON and the hash. The two
// optionals leave their key out when empty.
MW_RECORD(FileMirror,
          MW_FIELD(id),
          ::mw::json::field("userId", &Self::user_id),
          ::mw::json::field("sourcePath", &Self::source_path),
          ::mw::json::field("targetPath", &Self::target_path),
          MW_FIELD(enabled),
          ::mw::json::field("lastSynced", &Self::last_synced, ::mw::json::skip_if_none),
          ::mw::json::field("lastError", &Self::last_error, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("updatedAt", &Self::updated_at));

// A default-made result is a failure without a message. An absent bytes_written means no count was
// given, which is not the same as 0 bytes.
struct MirrorSyncResult {
  std::string mirror_id;
  bool success = false;
  std::optional<std::string> error;
  std::optional<std::uint64_t> bytes_written;

  friend bool operator==(const MirrorSyncResult&, const MirrorSyncResult&) = default;
};

MW_RECORD(MirrorSyncResult,
          ::mw::json::field("mirrorId", &Self::mirror_id),
          MW_FIELD(success),
          MW_FIELD(error, ::mw::json::skip_if_none),
          ::mw::json::field("bytesWritten", &Self::bytes_written, ::mw::json::skip_if_none));

// One key naming the case (one_key.hpp); "notMirrored" holds an empty object.
struct MirrorPathStatus {
  struct NotMirrored {
    friend bool operator==(const NotMirrored&, const NotMirrored&) = default;
  };
  struct IsSource {
    std::uint64_t mirror_count = 0;
    friend bool operator==(const IsSource&, const IsSource&) = default;
  };
  struct IsTarget {
    std::string source_path;
    friend bool operator==(const IsTarget&, const IsTarget&) = default;
  };

  // In the order of the variant's alternatives, and both must change together: IsTarget is index 2
  // and so is "isTarget".
  static constexpr std::array<std::string_view, 3> case_names = {"notMirrored", "isSource", "isTarget"};

  // Starts as NotMirrored, the first alternative.
  std::variant<NotMirrored, IsSource, IsTarget> value;

  friend bool operator==(const MirrorPathStatus&, const MirrorPathStatus&) = default;
};

// The payloads have lists of their own, as they are the objects under the case's key: a source
// with two mirrors has "mirrorCount" 2 under "isSource".
MW_RECORD(MirrorPathStatus::IsSource, ::mw::json::field("mirrorCount", &Self::mirror_count));
MW_RECORD(MirrorPathStatus::IsTarget, ::mw::json::field("sourcePath", &Self::source_path));

}  // namespace mw::models
