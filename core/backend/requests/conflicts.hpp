#pragma once

// The requests of one family of the operation set:
// versioned content updates and the conflicts they record.
// core/backend/requests.hpp includes every family.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// replaces the content only if the stored version number equals expected_version; otherwise answers a conflict
struct UpdateNoteContentVersioned {
  using Result = UpdateResult;
  std::string note_id;
  std::string content;
  std::int64_t expected_version = 0;
  std::optional<std::string> content_hash;

  bool operator==(const UpdateNoteContentVersioned&) const = default;
};
MW_RECORD_NAMED(UpdateNoteContentVersioned, "variant ProxyRequest::UpdateNoteContentVersioned",
                MW_FIELD(note_id),
                MW_FIELD(content),
                MW_FIELD(expected_version),
                MW_FIELD(content_hash, json::not_on_wire));

// all open conflicts
struct FetchUnresolvedConflicts {
  using Result = std::vector<ConflictInfo>;

  bool operator==(const FetchUnresolvedConflicts&) const = default;
};

// the conflicts of one note
struct FetchNoteConflicts {
  using Result = std::vector<ConflictInfo>;
  std::string note_id;

  bool operator==(const FetchNoteConflicts&) const = default;
};
MW_RECORD_NAMED(FetchNoteConflicts, "variant ProxyRequest::FetchNoteConflicts",
                MW_FIELD(note_id));

// one conflict
struct FetchConflict {
  using Result = ConflictInfo;
  std::string conflict_id;

  bool operator==(const FetchConflict&) const = default;
};
MW_RECORD_NAMED(FetchConflict, "variant ProxyRequest::FetchConflict",
                MW_FIELD(conflict_id));

// resolves a conflict by the given choice
struct ResolveConflict {
  using Result = void;
  std::string conflict_id;
  ConflictResolution resolution = ConflictResolution::KeepLocal;

  bool operator==(const ResolveConflict&) const = default;
};
MW_RECORD_NAMED(ResolveConflict, "variant ProxyRequest::ResolveConflict",
                MW_FIELD(conflict_id),
                MW_FIELD(resolution));

// whether a note has an open conflict
struct HasUnresolvedConflicts {
  using Result = bool;
  std::string note_id;

  bool operator==(const HasUnresolvedConflicts&) const = default;
};
MW_RECORD_NAMED(HasUnresolvedConflicts, "variant ProxyRequest::HasUnresolvedConflicts",
                MW_FIELD(note_id));

// a note's current version number
struct FetchNoteVersionNumber {
  using Result = std::int64_t;
  std::string note_id;

  bool operator==(const FetchNoteVersionNumber&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersionNumber, "variant ProxyRequest::FetchNoteVersionNumber",
                MW_FIELD(note_id));

}  // namespace mw::ops
