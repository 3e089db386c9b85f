#pragma once

// Version snapshots of a note's content and the diff between two of them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"

namespace mw {

// One stored version of a note, with its full text.
struct NoteVersion {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  std::string created_at;
  std::optional<std::string> content_hash;

  bool operator==(const NoteVersion&) const = default;
};

MW_RECORD(NoteVersion,
          MW_FIELD(id),
          MW_FIELD(note_id),
          MW_FIELD(version_number),
          MW_FIELD(content),
          MW_FIELD(device_id),
          MW_FIELD(created_at),
          MW_FIELD(content_hash, json::defaulted | json::skip_if_none));

// One entry of a note's version list: the text's size instead of the text.
struct NoteVersionInfo {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::optional<std::string> device_id;
  std::string created_at;
  std::uint64_t content_size = 0;  // bytes of UTF-8

  bool operator==(const NoteVersionInfo&) const = default;
};

MW_RECORD(NoteVersionInfo,
          MW_FIELD(id),
          MW_FIELD(note_id),
          MW_FIELD(version_number),
          MW_FIELD(device_id),
          MW_FIELD(created_at),
          MW_FIELD(content_size, json::usize));

// The line diff from `from_version` to `to_version`; `additions` and
// `deletions` count its "+" and "-" lines.
struct VersionDiff {
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
  std::string diff;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;

  bool operator==(const VersionDiff&) const = default;
};

MW_RECORD(VersionDiff,
          MW_FIELD(from_version),
          MW_FIELD(to_version),
          MW_FIELD(diff),
          MW_FIELD(additions, json::usize),
          MW_FIELD(deletions, json::usize));

}  // namespace mw
