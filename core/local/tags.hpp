#pragma once

// Tags of the local database: reads of the `Tag` table, the case-insensitive
// name check, removal with the tag's note links, and the lookups across
// `NoteTag`. The shared contract (id and name checks, bound values, failure
// and thread rules) is the one of core/local/labels.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/labels.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

inline constexpr LabelKind<TagData> tag_kind{"Tag", "NoteTag", "tag_id", &security::validate_tag_name};

[[nodiscard]] inline TagData to_tag_data(TagRow row) { return std::move(row).into_data(); }

[[nodiscard]] inline Result<std::vector<TagData>> fetch_tags(Db& db) { return fetch_labels(db, tag_kind); }

// RowConversion "not found" when no tag has the id.
[[nodiscard]] inline Result<TagData> fetch_tag(Db& db, std::string_view tag_id) {
  return fetch_label(db, tag_kind, tag_id);
}

// Only the tags that exist, each once; empty list, no statement.
[[nodiscard]] inline Result<std::vector<TagData>> fetch_tags_by_ids(Db& db, const std::vector<std::string>& ids) {
  return fetch_labels_by_ids(db, tag_kind, ids);
}

// Case-insensitive (full Unicode lower-casing on both sides); the name must
// pass `security::validate_tag_name`. A renaming caller skips the check
// itself when the new name equals the current one case-insensitively.
[[nodiscard]] inline Result<bool> tag_name_exists(Db& db, std::string_view name) {
  return label_name_exists(db, tag_kind, name);
}

// Leaves no `NoteTag` row pointing at the tag.
[[nodiscard]] inline Result<void> remove_tag(Db& db, std::string_view tag_id) {
  return remove_label(db, tag_kind, tag_id);
}

[[nodiscard]] inline Result<std::vector<TagData>> fetch_note_tags(Db& db, std::string_view note_id) {
  return fetch_note_labels(db, tag_kind, note_id);
}

// The note's number of tag links, for the callers' limit of 50 per note.
[[nodiscard]] inline Result<std::uint64_t> count_note_tags(Db& db, std::string_view note_id) {
  return count_note_labels(db, tag_kind, note_id);
}

// The notes linked to the tag, as `fetch_notes_by_ids` answers for their ids.
[[nodiscard]] inline Result<std::vector<Note>> fetch_notes_by_tag(Db& db, std::string_view tag_id,
                                                                  const NotesByIds& fetch_notes_by_ids) {
  return fetch_notes_by_label(db, tag_kind, tag_id, fetch_notes_by_ids);
}

}  // namespace mw::local
