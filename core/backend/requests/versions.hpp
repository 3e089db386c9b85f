#pragma once

// The requests of one family of the operation set:
// version snapshots of notes and their diffs.
// core/backend/requests.hpp includes every family.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/records.hpp"

namespace mw {

// A note's id with its current version number.
using NoteIdVersion = std::pair<std::string, std::int64_t>;

}  // namespace mw

namespace mw::ops {

// a note's snapshots, without their content
struct FetchNoteVersions {
  using Result = std::vector<NoteVersionInfo>;
  std::string note_id;

  bool operator==(const FetchNoteVersions&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersions, "variant ProxyRequest::FetchNoteVersions",
                MW_FIELD(note_id));

// the current version number of every note; has a default body
struct FetchAllNoteIdVersions {
  using Result = std::vector<NoteIdVersion>;

  bool operator==(const FetchAllNoteIdVersions&) const = default;
};

// one snapshot with its content
struct FetchNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::int64_t version_number = 0;

  bool operator==(const FetchNoteVersion&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersion, "variant ProxyRequest::FetchNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(version_number));

// makes a snapshot's content the note's content again
struct RestoreNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::int64_t version_number = 0;

  bool operator==(const RestoreNoteVersion&) const = default;
};
MW_RECORD_NAMED(RestoreNoteVersion, "variant ProxyRequest::RestoreNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(version_number));

// line diff between two snapshots
struct DiffNoteVersions {
  using Result = VersionDiff;
  std::string note_id;
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;

  bool operator==(const DiffNoteVersions&) const = default;
};
MW_RECORD_NAMED(DiffNoteVersions, "variant ProxyRequest::DiffNoteVersions",
                MW_FIELD(note_id),
                MW_FIELD(from_version),
                MW_FIELD(to_version));

// stores a snapshot of the given content
struct CreateNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::string content;
  std::optional<std::string> device_id;

  bool operator==(const CreateNoteVersion&) const = default;
};
MW_RECORD_NAMED(CreateNoteVersion, "variant ProxyRequest::CreateNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(content),
                MW_FIELD(device_id));

}  // namespace mw::ops
