#pragma once

// The projections of the hosted "notes" table and of the label links that
// the daemon's uploads read: a note's hash alone, its version with its
// encryption flag, a removed note's deletion time, and the note listing a
// full upload scan reads once.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"

namespace mw::supabase {

// The content hash of one note; a missing key reads as none.
struct HashRow {
  std::optional<std::string> content_hash;
};
MW_OBJECT_RECORD(HashRow, MW_FIELD(content_hash, json::defaulted));

// When a removed note was removed.
struct DeletedAtRow {
  std::optional<std::string> deleted_at;
};
MW_OBJECT_RECORD(DeletedAtRow, MW_FIELD(deleted_at, json::defaulted));

// What an upload must know of a live note before it sends a new text.
struct NoteUploadState {
  std::int64_t version_number = 0;
  bool is_encrypted = false;

  bool operator==(const NoteUploadState&) const = default;
};
MW_OBJECT_RECORD(NoteUploadState, MW_FIELD(version_number), MW_FIELD(is_encrypted, json::defaulted));

// One note as the scan lists it, live or tombstoned (`deleted_at` set).
struct NoteSyncState {
  std::string id;
  std::int64_t version_number = 0;
  std::optional<std::string> content_hash;
  bool sync = true;
  bool is_encrypted = false;
  std::optional<std::string> alias;
  std::optional<std::string> deleted_at;

  bool operator==(const NoteSyncState&) const = default;
};
MW_OBJECT_RECORD(NoteSyncState,
                 MW_FIELD(id),
                 MW_FIELD(version_number, json::defaulted),
                 MW_FIELD(content_hash, json::defaulted),
                 MW_FIELD(sync, json::defaulted),
                 MW_FIELD(is_encrypted, json::defaulted),
                 MW_FIELD(alias, json::defaulted),
                 MW_FIELD(deleted_at, json::defaulted));

}  // namespace mw::supabase
