#pragma once

// Tags of the local database: reads of the `Tag` table, the case-insensitive
// name check, removal with the tag's note links, and the lookups across
// `NoteTag`. The shared contract (id and name checks, bound values, failure
// and thread rules) is the one of core/local/store/labels.hpp. Each
// operation of the tags family takes its request record.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/labels.hpp"
#include "core/local/store/labels.hpp"
#include "core/local/store/notes.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

// AlreadyExists "A tag with name '{name}' already exists".
[[nodiscard]] inline Error tag_name_taken(std::string_view name) {
  return Error::already_exists("A tag with name '" + std::string(name) + "' already exists");
}

inline constexpr LabelKind<TagData> tag_kind{"Tag",   "NoteTag", "tag_id", &security::validate_tag_name, nullptr,
                                             &tag_name_taken, false};

// The most tag links one note may have.
inline constexpr std::uint64_t max_tags_per_note = 50;

[[nodiscard]] inline TagData to_tag_data(TagRow row) { return std::move(row).into_data(); }

[[nodiscard]] inline Result<std::vector<TagData>> fetch_tags(Db& db, const ops::FetchTags&) {
  return fetch_labels(db, tag_kind);
}

// RowConversion "not found" when no tag has the id.
[[nodiscard]] inline Result<TagData> fetch_tag(Db& db, const ops::FetchTag& request) {
  return fetch_label(db, tag_kind, request.tag_id);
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

// Name trimmed and checked, then refused when taken ignoring letter case;
// description, colour and icon stored as given (UTF-8 only).
[[nodiscard]] inline Result<TagData> add_tag(Db& db, const ops::AddTag& request) {
  return add_label(db, tag_kind, request.name, {request.description, request.color, request.icon});
}

// A name that differs from the stored one only in letter case is not written.
[[nodiscard]] inline Result<TagData> update_tag(Db& db, const ops::UpdateTag& request) {
  return update_label(db, tag_kind, request.tag_id, request.name, {request.description, request.color, request.icon});
}

// Refused once the note has `max_tags_per_note` link rows.
[[nodiscard]] inline Result<void> add_note_tag(Db& db, const ops::AddNoteTag& request) {
  return add_note_label(db, tag_kind, request.note_id, request.tag_id, max_tags_per_note);
}

[[nodiscard]] inline Result<void> remove_note_tag(Db& db, const ops::RemoveNoteTag& request) {
  return remove_note_label(db, tag_kind, request.note_id, request.tag_id);
}

[[nodiscard]] inline Result<std::map<std::string, std::vector<TagData>>> fetch_all_note_tags(
    Db& db, const ops::FetchAllNoteTags&) {
  return fetch_all_note_labels(db, tag_kind);
}

// Leaves no `NoteTag` row pointing at the tag.
[[nodiscard]] inline Result<void> remove_tag(Db& db, const ops::RemoveTag& request) {
  return remove_label(db, tag_kind, request.tag_id);
}

[[nodiscard]] inline Result<std::vector<TagData>> fetch_note_tags(Db& db, const ops::FetchNoteTags& request) {
  return fetch_note_labels(db, tag_kind, request.note_id);
}

// The note's number of tag links, for the callers' limit of 50 per note.
[[nodiscard]] inline Result<std::uint64_t> count_note_tags(Db& db, std::string_view note_id) {
  return count_note_labels(db, tag_kind, note_id);
}

// The notes linked to the tag, as `fetch_notes_by_ids` answers for their ids.
[[nodiscard]] inline Result<std::vector<Note>> fetch_notes_by_tag(Db& db, const ops::FetchNotesByTag& request) {
  return fetch_notes_by_label(db, tag_kind, request.tag_id, &fetch_notes_by_ids);
}

}  // namespace mw::local
