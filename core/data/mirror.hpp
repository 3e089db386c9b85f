#pragma once

// One-way file mirrors: a note file copied to target paths whenever it
// changes. A FileMirror is read from an object only (the hosted backend's
// rows); the outcomes have no JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/data/json/json.hpp"

namespace mw {

struct FileMirror {
  std::string id;
  std::string user_id;
  std::string source_path;
  std::string target_path;
  bool enabled = true;
  std::optional<std::string> last_synced;  // none before the first copy
  std::optional<std::string> last_error;
  std::string created_at;
  std::string updated_at;

  bool operator==(const FileMirror&) const = default;
};
MW_OBJECT_RECORD(FileMirror,
                 MW_FIELD(id),
                 MW_FIELD(user_id),
                 MW_FIELD(source_path),
                 MW_FIELD(target_path),
                 MW_FIELD(enabled),
                 MW_FIELD(last_synced),
                 MW_FIELD(last_error),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at));

// The mirror role of one path. A path that is a source counts as a source even
// if it is also another mirror's target.
struct MirrorPathStatus {
  struct NotMirrored {
    bool operator==(const NotMirrored&) const = default;
  };
  struct IsSource {
    std::uint64_t mirror_count;  // at least 1
    bool operator==(const IsSource&) const = default;
  };
  struct IsTarget {
    std::string source_path;
    bool operator==(const IsTarget&) const = default;
  };

  std::variant<NotMirrored, IsSource, IsTarget> status;

  bool operator==(const MirrorPathStatus&) const = default;
};

// The outcome of synchronising one enabled mirror.
struct MirrorSyncResult {
  std::string mirror_id;
  bool success = false;
  std::optional<std::string> error;              // when !success
  std::optional<std::uint64_t> bytes_written;    // when success

  bool operator==(const MirrorSyncResult&) const = default;
};

}  // namespace mw
