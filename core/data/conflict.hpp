#pragma once

// Sync conflicts on a note and the outcome of a versioned content update.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"

namespace mw {

enum class ConflictSource : std::uint8_t {
  Supabase,  // the system's own synchronisation
  GitHub,
};

MW_ENUM(ConflictSource, "unknown conflict source: ",
        MW_VALUE(Supabase, "supabase"),
        MW_VALUE(GitHub, "github"));

// How `resolve_conflict` settles a conflict; its text is what a resolved
// conflict stores in `resolution` and what the proxy protocol sends.
enum class ConflictResolution : std::uint8_t {
  KeepLocal,
  KeepRemote,
  AutoMerge,
};

MW_ENUM(ConflictResolution, "unknown conflict resolution: ",
        MW_VALUE(KeepLocal, "KeepLocal"),
        MW_VALUE(KeepRemote, "KeepRemote"),
        MW_VALUE(AutoMerge, "AutoMerge"));

struct GitHubConflictMetadata {
  std::string base_commit;
  std::string remote_commit;
  std::string base_content_hash;
  std::string remote_content_hash;

  bool operator==(const GitHubConflictMetadata&) const = default;
};

MW_RECORD(GitHubConflictMetadata,
          MW_FIELD(base_commit),
          MW_FIELD(remote_commit),
          MW_FIELD(base_content_hash),
          MW_FIELD(remote_content_hash));

// Two sides changed a note from a common base: the local side is the update
// whose expected version did not match, the remote side the text the store
// held.
struct ConflictInfo {
  std::string id;
  std::string note_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<std::string> resolution;
  std::string created_at;
  std::optional<std::string> resolved_at;
  ConflictSource source = ConflictSource::Supabase;
  std::optional<GitHubConflictMetadata> github_metadata;

  bool operator==(const ConflictInfo&) const = default;
};

MW_RECORD(ConflictInfo,
          MW_FIELD(id),
          MW_FIELD(note_id),
          MW_FIELD(base_version),
          MW_FIELD(local_version),
          MW_FIELD(remote_version),
          MW_FIELD(base_content),
          MW_FIELD(local_content),
          MW_FIELD(remote_content),
          MW_FIELD(local_device_id),
          MW_FIELD(remote_device_id),
          MW_FIELD(conflict_path),
          MW_FIELD(resolved),
          MW_FIELD(resolution),
          MW_FIELD(created_at),
          MW_FIELD(resolved_at),
          MW_FIELD(source, json::defaulted),
          MW_FIELD(github_metadata, json::defaulted | json::skip_if_none));

// The outcome of a versioned content update. JSON: {"Success":{"new_version":N}}
// or {"Conflict":{...conflict...}}: an object whose one key names the outcome.
struct UpdateResult {
  // The nested records carry no default member initializers: g++ would then
  // delete the default constructor of the enclosing record.
  struct Success {
    std::int64_t new_version;
    bool operator==(const Success&) const = default;
  };
  struct Conflict {
    ConflictInfo conflict;
    bool operator==(const Conflict&) const = default;
  };

  std::variant<Success, Conflict> outcome;

  bool operator==(const UpdateResult&) const = default;
};

static_assert(std::is_default_constructible_v<UpdateResult>);

MW_RECORD_NAMED(UpdateResult::Success, "variant UpdateResult::Success",
                MW_FIELD(new_version));

}  // namespace mw

template <>
struct mw::json::Codec<mw::UpdateResult> {
  static ReadResult<UpdateResult> read(Reader& r);
  static Json write(const UpdateResult& v);
  static void debug(const UpdateResult& v, std::string& out);
};

template <mw::json::Keys K>
struct mw::json::Compact<mw::UpdateResult, K> {
  static void write(std::string& out, const UpdateResult& v) {
    if (const auto* success = std::get_if<UpdateResult::Success>(&v.outcome)) {
      out += R"({"Success":)";
      Compact<UpdateResult::Success, K>::write(out, *success);
    } else {
      out += R"({"Conflict":)";
      Compact<ConflictInfo, K>::write(out, std::get<UpdateResult::Conflict>(v.outcome).conflict);
    }
    out += '}';
  }
};

namespace mw {
inline std::ostream& operator<<(std::ostream& os, const UpdateResult& v) { return os << json::debug_string(v); }
}  // namespace mw
