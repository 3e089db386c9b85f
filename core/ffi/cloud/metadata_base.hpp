#pragma once

// The name, alias, folder and pin of a note (a folder's name and parent) as
// this device last had them in step with the cloud. A rename or pin carries
// no version, so a field the cloud and this notebook disagree on is told by
// this base: changed here since, it goes up; changed elsewhere, it comes
// down. A device that was closed while another renamed, pinned or moved
// thus neither undoes those changes nor loses its own.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/data/note.hpp"
#include "core/ffi/core.hpp"

namespace mw::ffi::cloud {

// Directories by this notebook's ids (its own root for the top level).
struct NoteMetadata {
  std::string name;
  std::optional<std::string> alias;
  std::string directory_id;
  bool is_pinned = false;
  bool operator==(const NoteMetadata&) const = default;
};

struct DirectoryMetadata {
  std::string name;
  std::string parent_id;
  bool operator==(const DirectoryMetadata&) const = default;
};

[[nodiscard]] NoteMetadata local_note_metadata(const Note& note);
// The cloud's row, its top-level folder named by `local_root`.
[[nodiscard]] NoteMetadata cloud_note_metadata(const Note& cloud, std::string_view cloud_root,
                                               std::string_view local_root);

// None when none was recorded, or when the bases cannot be read (logged):
// every field then counts as changed on both sides.
[[nodiscard]] std::optional<NoteMetadata> note_metadata_base(MarblewickCore& core, const std::string& note_id);
[[nodiscard]] std::optional<DirectoryMetadata> directory_metadata_base(MarblewickCore& core,
                                                                       const std::string& directory_id);
// A failure to record is logged only: the next sync then sends or takes
// what it would have without the base.
void record_note_metadata_base(MarblewickCore& core, const std::string& note_id, const NoteMetadata& fields);
void record_directory_metadata_base(MarblewickCore& core, const std::string& directory_id,
                                    const DirectoryMetadata& fields);

// The ids of the labels of one kind ("note-tag", "note-workspace") linked
// to a note as this device last had them in step with the cloud; none when
// none was recorded or the bases cannot be read (logged).
[[nodiscard]] std::optional<std::set<std::string>> note_link_base(MarblewickCore& core, std::string_view kind,
                                                                  const std::string& note_id);
void record_note_link_base(MarblewickCore& core, std::string_view kind, const std::string& note_id,
                           const std::set<std::string>& label_ids);
// One link added to (`linked`) or taken from the base, once the cloud took
// that change; a link added to a note without a base starts one.
void note_link_base_follows(MarblewickCore& core, std::string_view kind, const std::string& note_id,
                            const std::string& label_id, bool linked);

// Whether this device takes the cloud's value of a field: the cloud changed
// it since the base while this device did not. Without a base,
// `without_base` decides.
template <class T>
[[nodiscard]] bool takes_cloud_value(const T& local, const T& cloud, const std::optional<T>& base,
                                     bool without_base) {
  if (local == cloud) return false;
  return base ? local == *base : without_base;
}

// Whether this device sends its value of a field: changed here since the
// base; without a base, always.
template <class T>
[[nodiscard]] bool sends_local_value(const T& local, const std::optional<T>& base) {
  return !base || local != *base;
}

// The base after a pull that left `local` and saw `cloud`: the cloud's value
// where the two agree or no base was known, the old base's where this device
// keeps a change of its own, which its next push sends.
template <class T>
[[nodiscard]] T base_after_pull(const T& local, const T& cloud, const std::optional<T>& base) {
  return base && local != cloud ? *base : cloud;
}

// True when the cloud's row was written after the local record, by their
// "updated_at"; false when either time cannot be read.
[[nodiscard]] bool cloud_written_later(std::string_view cloud_updated_at, std::string_view local_updated_at);

}  // namespace mw::ffi::cloud
