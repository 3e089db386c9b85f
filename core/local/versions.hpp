#pragma once

// Version snapshots of note texts. A snapshot is a file holding the text byte
// for byte, data_dir/versions/<note id>/<n>.md, and a NoteVersion row with
// its number n, size in bytes, device and time. Numbers run from 1 per note:
// a new snapshot takes the highest number the note has plus one.
//
// Only the single-file storage keeps snapshots. Ids that reach a path or a
// statement are the canonical lower-case form of validate_uuid, so every
// spelling of one note id names the same snapshot series.
//
// Not thread-safe: each call uses the Db exclusively from its first
// statement to its last, as every Db operation does.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/data/version.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// A note keeps every snapshot while it has at most this many; beyond that
// each new snapshot prunes it to its newest max_versions + 1.
inline constexpr std::size_t max_versions = 50;

// Stores `content` as the note's next snapshot, prunes old snapshots and
// answers the new snapshot read back from its row and file (content_hash
// absent). Pruning removes, rows first and then files, every snapshot whose
// number is below the 51st highest, but none from the lowest number that an
// unresolved conflict of the note names upward; when those conflicts cannot
// be read, nothing is pruned this time.
//
// Failures, in the order they are checked:
//   Validation    validate_uuid's message (note or device id); nothing written
//   BackendError  "version history not supported for this backend"
//   the statement's own error, or RowConversion for an undecodable number
//   BackendError  "version snapshot overflow for note {id}: counter at
//                 maximum value" (logged at error level first)
//   BackendError  "no data directory configured for version storage"
//   BackendError  "failed to create version directory: {os error}"
//   atomic_write's error; no row
//   the insert's error; the file stays without a row and the next snapshot
//                 reuses its number
//   the prune delete's error; the new file and row stay
//   fetch_note_version's error for the new number
[[nodiscard]] Result<NoteVersion> create_note_version(Db& db, std::string_view note_id, std::string_view content,
                                                      std::optional<std::string_view> device_id = std::nullopt);

// Snapshot n of the note, text included (content_hash absent).
//
// Failures:
//   Validation       validate_uuid's message
//   the statement's own error
//   VersionNotFound  "version {n} not found for note {id}" (no row, several
//                    rows, or an undecodable row)
//   BackendError     "no data directory configured for version storage"
//   VersionNotFound  "failed to read version file {path}: {reading error's
//                    display}" (missing, a symbolic link, not UTF-8, ...)
[[nodiscard]] Result<NoteVersion> fetch_note_version(Db& db, std::string_view note_id, std::int64_t n);

// The note's snapshots without their texts, highest number first (a stable
// sort, so equal numbers keep the storage's order). A negative stored size
// reads as 0. A note without snapshots, or a text that names no note (no
// UUID included), answers an empty list.
// Fails with the statement's error, or RowConversion for any undecodable
// row (no partial list).
[[nodiscard]] Result<std::vector<NoteVersionInfo>> fetch_note_versions(Db& db, std::string_view note_id);

// Stores the text of snapshot n again as the note's newest snapshot, without
// a device, and answers it. Neither the note's file nor its version number
// changes. Fails with fetch_note_version's errors (nothing written), then
// create_note_version's.
[[nodiscard]] Result<NoteVersion> restore_note_version(Db& db, std::string_view note_id, std::int64_t n);

// Texts longer than this are not compared.
inline constexpr std::uint64_t max_diff_bytes = 1'000'000;

// The line diff (line_diff.hpp) from snapshot `from_version` to snapshot
// `to_version`, which may be equal or in either order; the answer carries the
// two numbers as asked.
// Fails with fetch_note_version's errors (the first version first), then
// ContentTooLarge ("diff", the longer text's size in bytes, 1000000) when a
// text is longer than max_diff_bytes.
[[nodiscard]] Result<VersionDiff> diff_note_versions(Db& db, std::string_view note_id, std::int64_t from_version,
                                                     std::int64_t to_version);

}  // namespace mw::local
