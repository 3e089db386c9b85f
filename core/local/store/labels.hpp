#pragma once

// Labels: the one implementation behind tags and workspaces. Both are a
// table of named rows (`Tag`, `Workspace`) with the same seven columns and a
// link table to notes (`NoteTag`, `NoteWorkspace`); a `LabelKind` names the
// tables, the link column and the name rule, and every operation here is
// written once over it. Callers use the named operations of
// core/local/store/tags.hpp and core/local/store/workspaces.hpp.
//
// Contract shared by every operation:
// - Ids are checked with `security::validate_uuid` before any statement
//   runs; an ill-formed id fails with its Validation error and nothing runs.
//   Names are checked with the kind's name rule the same way.
// - Every value, id lists included, is bound; no value becomes SQL text.
// - A statement failure is returned unchanged and stops the operation at
//   that statement; no transaction spans two statements.
// - A row that cannot be decoded fails the whole call with RowConversion
//   ("row conversion: " and the decoder's text); no partial list.
// - Lists come in the storage's row order; nothing is sorted.
// - Thread safety: none of its own; the caller owns the `Db` exclusively for
//   the whole call, as for every `Db` operation.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/note.hpp"
#include "core/data/tag.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

// The row record of one label row, decoded by column label. `id`, `name`,
// `created_at` and `updated_at` refuse NULL; the other three read NULL as
// absent. `Data` is the shared record the row becomes.
template <class Data>
struct LabelRow {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string created_at;
  std::string updated_at;

  // Moves every field into the field of the same name; nothing is changed.
  [[nodiscard]] Data into_data() && {
    return Data{std::move(id),   std::move(name),       std::move(description), std::move(color),
                std::move(icon), std::move(created_at), std::move(updated_at)};
  }
};

using TagRow = LabelRow<TagData>;
using WorkspaceRow = LabelRow<WorkspaceData>;

MW_RECORD(TagRow, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color), MW_FIELD(icon),
          MW_FIELD(created_at), MW_FIELD(updated_at));
MW_RECORD(WorkspaceRow, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color), MW_FIELD(icon),
          MW_FIELD(created_at), MW_FIELD(updated_at));

// The columns every read of whole labels projects, in this order.
inline const std::vector<std::string>& label_columns() {
  static const std::vector<std::string> columns = {"id",   "name",       "description", "color",
                                                   "icon", "created_at", "updated_at"};
  return columns;
}

// What tells tags and workspaces apart. `Data` is TagData or WorkspaceData.
template <class Data>
struct LabelKind {
  std::string_view table;        // "Tag"
  std::string_view link_table;   // "NoteTag"
  std::string_view link_column;  // "tag_id": the label's id in the link table
  // The name rule; answers the name unchanged or its Validation error.
  Result<std::string> (*validate_name)(std::string);
  // The description rule; null when descriptions are stored unchecked.
  const security::StringField* description_field;
  // The refusal of a name another label already has (given the trimmed name).
  Error (*name_taken)(std::string_view trimmed_name);
  // Whether a rename that changes only letter case is written (and so
  // moves `updated_at`); when false the stored spelling stays.
  bool writes_case_only_rename;
};

// The optional columns of a new or changed label. On add an absent value
// stores NULL; on update it leaves the column as it is.
struct LabelFields {
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
};

// The notes lookup by id list that the notes-of-a-label lookup ends with
// (the notes module's `fetch_notes_by_ids`). Its answer and failure are
// passed through unchanged.
using NotesByIds = std::function<Result<std::vector<Note>>(Db&, const std::vector<std::string>&)>;

// Every label row of the kind's table.
template <class Data>
[[nodiscard]] Result<std::vector<Data>> fetch_labels(Db& db, const LabelKind<Data>& kind);

// The one label with this id. No row fails with RowConversion "not found"
// (not NotFound); more than one with "more than one row: N".
template <class Data>
[[nodiscard]] Result<Data> fetch_label(Db& db, const LabelKind<Data>& kind, std::string_view id);

// The labels whose ids are in `ids`, one statement whatever the length; an
// empty list answers empty without a statement. An id without a row is
// missing from the answer, an id given twice answers its label once, and an
// id that is no UUID (a damaged link row) is left out with a warning
// (canonical_stored_ids), so it never fails the whole listing.
template <class Data>
[[nodiscard]] Result<std::vector<Data>> fetch_labels_by_ids(Db& db, const LabelKind<Data>& kind,
                                                            const std::vector<std::string>& ids);

// Whether some label's name equals `name` once both are lower-cased with the
// full Unicode mapping. No label is left out, the caller's own included.
// Asks for at most one row; a result that is not a row set answers false.
template <class Data>
[[nodiscard]] Result<bool> label_name_exists(Db& db, const LabelKind<Data>& kind, std::string_view name);

// Creates a label and answers it as stored. The name is trimmed of white
// space at both ends, then checked in this order: the kind's name rule, the
// description rule (when the kind has one and a description is given), then
// that no label has the name ignoring letter case (`name_taken`). The new id
// is a UUID v7. Colour and icon are stored as given once they are UTF-8, as
// every given field must be (Validation "{kind} {field} is not valid UTF-8",
// e.g. "tag color is not valid UTF-8"). When the fetch after the
// insert fails, the label stays inserted.
template <class Data>
[[nodiscard]] Result<Data> add_label(Db& db, const LabelKind<Data>& kind, std::string name, LabelFields fields);

// A label under the given id, for one that exists elsewhere (the cloud's):
// the label already stored under the id is answered unchanged; otherwise
// the name is trimmed and checked by the kind's name rule (no test of names
// taken), and a row with the id, the name and the colour (NULL when absent)
// is inserted and answered as stored.
template <class Data>
[[nodiscard]] Result<Data> add_label_with_id(Db& db, const LabelKind<Data>& kind, std::string_view id,
                                             std::string name, std::optional<std::string> color);

// Changes the given fields of an existing label and answers it afterwards.
// The label is read first, so an unknown id fails with RowConversion before
// any other check. A given name is trimmed and checked by the name rule;
// when it differs from the current one ignoring letter case it must be free
// (`name_taken`), when it differs only in case it is written or not as
// `writes_case_only_rename` says. Then the description rule and UTF-8 of
// the given fields, as for add_label. Only columns
// from a fixed list are set, every value bound, `updated_at` with them; with
// nothing to set no statement runs and the label is answered as stored.
template <class Data>
[[nodiscard]] Result<Data> update_label(Db& db, const LabelKind<Data>& kind, std::string_view id,
                                        std::optional<std::string> name, LabelFields fields);

// Deletes the label's links, then (only when that succeeded) its row. An id
// that matches nothing succeeds and changes nothing. When the second delete
// fails the links stay deleted. Notes are never touched.
template <class Data>
[[nodiscard]] Result<void> remove_label(Db& db, const LabelKind<Data>& kind, std::string_view id);

// Gives the label `old_id` the id `new_id` it has elsewhere (the cloud's),
// in one transaction, so that a failure at any step leaves the old label and
// its links as they were: every link of the old label moved to the new id,
// then the row itself re-keyed (names are unique, so the label cannot exist
// twice, even for a moment). When a label is stored under `new_id` already,
// it is kept and takes the old one's name and its description, colour and
// icon where present, and the old row goes. Answers the label as stored
// under `new_id`. Equal ids change nothing. Fails with Validation for an id
// that is no UUID, RowConversion "not found" for an unknown `old_id`, and a
// statement's error.
template <class Data>
[[nodiscard]] Result<Data> rekey_label(Db& db, const LabelKind<Data>& kind, std::string_view old_id,
                                       std::string_view new_id);

// The labels linked to the note: its link rows, then `fetch_labels_by_ids`
// (a link to a label that no longer exists contributes nothing). Without
// links, only one statement runs.
template <class Data>
[[nodiscard]] Result<std::vector<Data>> fetch_note_labels(Db& db, const LabelKind<Data>& kind,
                                                          std::string_view note_id);

// The notes linked to the label: its link rows, then `fetch_notes_by_ids`
// with the note ids in row order. Without links the lookup is not called
// and the answer is empty.
template <class Data>
[[nodiscard]] Result<std::vector<Note>> fetch_notes_by_label(Db& db, const LabelKind<Data>& kind,
                                                             std::string_view label_id,
                                                             const NotesByIds& fetch_notes_by_ids);

// Links the note to the label: one new link row, also when the pair is
// linked already. Neither the note nor the label is looked up. With
// `max_links`, a note that has that many link rows of this kind or more
// (duplicates and links to labels that no longer exist included) is refused
// with Validation "note already has the maximum of {max} tags" and nothing
// is written.
template <class Data>
[[nodiscard]] Result<void> add_note_label(Db& db, const LabelKind<Data>& kind, std::string_view note_id,
                                          std::string_view label_id, std::optional<std::uint64_t> max_links);

// Deletes every link row of the pair, duplicates included; none is fine.
template <class Data>
[[nodiscard]] Result<void> remove_note_label(Db& db, const LabelKind<Data>& kind, std::string_view note_id,
                                             std::string_view label_id);

// Every linked note with its labels, from one read of the link table and one
// label lookup. A list follows the link rows' order, so a pair linked twice
// lists its label twice; links to labels that no longer exist are skipped,
// and a note left with no label has no entry.
template <class Data>
[[nodiscard]] Result<std::map<std::string, std::vector<Data>>> fetch_all_note_labels(Db& db,
                                                                                   const LabelKind<Data>& kind);

// The exact number of the note's link rows of this kind.
template <class Data>
[[nodiscard]] Result<std::uint64_t> count_note_labels(Db& db, const LabelKind<Data>& kind, std::string_view note_id);

}  // namespace mw::local
