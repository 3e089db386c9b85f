/*
 * Reads, checks, removes and counts labels and their links to notes, with table and column names
 * taken from the `LabelKind` passed in, so one set of templates serves both tags and workspaces.
 * An id from the caller goes through `security::validate_uuid` before a statement is built with
 * it, and the first error of validation, database or decoding ends the call. Questions that cross
 * the link table take two steps: the linked ids are read first, then handed to a fetch by ids. The
 * templates are defined here, so other source files depend on the explicit instantiations at the
 * end.
 */
#include "core/local/labels.hpp"

#include <utility>

#include "core/local/sql/row_decoder.hpp"
#include "core/local/sql/statement.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// The one-column records of the link lookups.
struct LinkNoteRow {
  std::string note_id;
};
// The decoder finds a cell by its column label, so the field must keep the name of the link
// table's `note_id` column.
MW_RECORD(LinkNoteRow, MW_FIELD(note_id));

// Decodes every row before any label is built, so one row that does not decode fails the whole
// list; no partial list is returned.
template <class Data>
Result<std::vector<Data>> labels_of(const sql::StatementResult& result) {
  auto rows = sql::rows_of<LabelRow<Data>>(result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Data> labels;
  labels.reserve(rows->size());
  for (auto& row : *rows) labels.push_back(std::move(row).into_data());
  return labels;
}

// The link table's label column is named per kind, so its one-field record
// cannot be a fixed struct: read the cells of the column by label instead,
// with the same rules as the row decoder (text, NULL refused).
Result<std::vector<std::string>> link_ids_of(const sql::StatementResult& result, std::string_view column) {
  const sql::RowSet* set = result.rows();
  // A null row set means the statement was not a select, which is an error and not an empty list.
  if (!set) return std::unexpected(Error::row_conversion({"not a select payload"}));
  std::vector<std::string> ids;
  // Returns before the column is looked up: with no rows there is no cell to read, so a missing
  // column is reported only when rows exist.
  if (set->rows.empty()) return ids;
  // Ends at the label count when nothing matches. With labels {a, b}, column b stops at 1, while
  // column c stops at 2, the size, and gives the error below.
  std::size_t index = 0;
  while (index < set->labels.size() && set->labels[index] != column) ++index;
  if (index == set->labels.size()) {
    return std::unexpected(Error::row_conversion(
        {"missing column for field '" + std::string(column) + "': " + std::string(column)}));
  }
  ids.reserve(set->rows.size());
  for (const auto& row : set->rows) {
    // The index was checked against the labels only; this relies on every row having one cell per
    // label.
    const sql::Cell& cell = row[index];
    if (cell.kind == sql::ValueKind::Null) {
      return std::unexpected(Error::row_conversion(
          {"null not allowed for field '" + std::string(column) + "' at column '" + set->labels[index] + "'"}));
    }
    auto text = sql::convert_cell<std::string>(cell);
    if (!text) return std::unexpected(Error::row_conversion({std::move(text.error())}));
    ids.push_back(std::move(*text));
  }
  return ids;
}

// All or nothing: the first id that does not validate fails the call. Order and duplicates are
// kept.
Result<std::vector<std::string>> canonical_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const auto& id : ids) {
    auto canonical = security::validate_uuid(id);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    out.push_back(std::move(*canonical));
  }
  return out;
}

}  // namespace

// The select names no order, so callers must not rely on one.
template <class Data>
Result<std::vector<Data>> fetch_labels(Db& db, const LabelKind<Data>& kind) {
  auto result = db.storage().execute(sql::select(label_columns()).from(kind.table).build());
  if (!result) return std::unexpected(std::move(result.error()));
  return labels_of<Data>(*result);
}

// The return type has no form for "not found" other than an error, which is left to `one_row_of`.
template <class Data>
Result<Data> fetch_label(Db& db, const LabelKind<Data>& kind, std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto result =
      db.storage().execute(sql::select(label_columns()).from(kind.table).where(sql::eq("id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<LabelRow<Data>>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return std::move(*row).into_data();
}

// Matches by set membership, so the answer need not line up with `ids`: for {a, a, b} with only a
// stored, it holds one label. An id without a row is left out silently.
template <class Data>
Result<std::vector<Data>> fetch_labels_by_ids(Db& db, const LabelKind<Data>& kind,
                                              const std::vector<std::string>& ids) {
  // Answers without a statement, so the IN condition is never built from an empty list.
  if (ids.empty()) return std::vector<Data>{};
  auto canonical = canonical_ids(ids);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto result =
      db.storage().execute(sql::select(label_columns()).from(kind.table).where(sql::in("id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  return labels_of<Data>(*result);
}

// One matching row settles the question, so the select asks for a single id and stops there.
template <class Data>
Result<bool> label_name_exists(Db& db, const LabelKind<Data>& kind, std::string_view name) {
  // Both sides go through the connection's ICU lower(), so stored and asked
  // names fold by one rule. The name is not checked here (callers validate
  // before they create); it stays a bound value, so any text is safe.
  auto result = db.storage().execute(
      sql::select({"id"}).from(kind.table).where(sql::eq_ignoring_case("name", std::string(name))).limit(1).build());
  if (!result) return std::unexpected(std::move(result.error()));
  const sql::RowSet* set = result->rows();
  // A result without a row set counts as "no such name" here, not as an error.
  return set != nullptr && !set->rows.empty();
}

// Links are deleted before the label, so a failure of the first delete leaves the label row
// untouched and no link is left pointing at a removed label.
template <class Data>
Result<void> remove_label(Db& db, const LabelKind<Data>& kind, std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto links =
      db.storage().execute(sql::delete_from(kind.link_table).where(sql::eq(kind.link_column, *canonical)).build());
  if (!links) return std::unexpected(std::move(links.error()));
  // The number of deleted rows is not looked at, so a well-formed id that matches nothing is no
  // error here.
  auto row = db.storage().execute(sql::delete_from(kind.table).where(sql::eq("id", *canonical)).build());
  if (!row) return std::unexpected(std::move(row.error()));
  return {};
}

template <class Data>
Result<std::vector<Data>> fetch_note_labels(Db& db, const LabelKind<Data>& kind, std::string_view note_id) {
  auto canonical = security::validate_uuid(note_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // One string serves both the select and the later search of the result's labels, so the two
  // names cannot drift apart.
  const std::string column(kind.link_column);
  auto result =
      db.storage().execute(sql::select({column}).from(kind.link_table).where(sql::eq("note_id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto ids = link_ids_of(*result, column);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->empty()) return std::vector<Data>{};
  // The ids read from the link table are validated again in this call, so a stored id that is not
  // a UUID fails the whole fetch. A link whose label row is gone adds nothing to the list.
  return fetch_labels_by_ids(db, kind, *ids);
}

// Loading the notes is left to the callable passed in; this function only finds their ids. Its
// order of notes, and any ids it leaves out, are therefore the callable's choice.
template <class Data>
Result<std::vector<Note>> fetch_notes_by_label(Db& db, const LabelKind<Data>& kind, std::string_view label_id,
                                               const NotesByIds& fetch_notes_by_ids) {
  auto canonical = security::validate_uuid(label_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto result = db.storage().execute(
      sql::select({"note_id"}).from(kind.link_table).where(sql::eq(kind.link_column, *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<LinkNoteRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // With no linked notes the callable is not called at all.
  if (rows->empty()) return std::vector<Note>{};
  std::vector<std::string> note_ids;
  note_ids.reserve(rows->size());
  for (auto& row : *rows) note_ids.push_back(std::move(row.note_id));
  return fetch_notes_by_ids(db, note_ids);
}

// Counts link rows, not labels: with three links of which one points at a missing label, this
// gives 3 while `fetch_note_labels` returns 2 labels.
template <class Data>
Result<std::uint64_t> count_note_labels(Db& db, const LabelKind<Data>& kind, std::string_view note_id) {
  auto canonical = security::validate_uuid(note_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto result = db.storage().execute(
      sql::select({"note_id"}).from(kind.link_table).where(sql::eq("note_id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<LinkNoteRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return static_cast<std::uint64_t>(rows->size());
}

// Each line must repeat its template's signature exactly. A template added above needs a line here
// too, or callers in other source files will not link.
#define MW_LABEL_INSTANTIATE(Data)                                                                                \
  template Result<std::vector<Data>> fetch_labels(Db&, const LabelKind<Data>&);                                  \
  template Result<Data> fetch_label(Db&, const LabelKind<Data>&, std::string_view);                              \
  template Result<std::vector<Data>> fetch_labels_by_ids(Db&, const LabelKind<Data>&,                            \
                                                         const std::vector<std::string>&);                       \
  template Result<bool> label_name_exists(Db&, const LabelKind<Data>&, std::string_view);                        \
  template Result<void> remove_label(Db&, const LabelKind<Data>&, std::string_view);                             \
  template Result<std::vector<Data>> fetch_note_labels(Db&, const LabelKind<Data>&, std::string_view);           \
  template Result<std::vector<Note>> fetch_notes_by_label(Db&, const LabelKind<Data>&, std::string_view,         \
                                                          const NotesByIds&);                                    \
  template Result<std::uint64_t> count_note_labels(Db&, const LabelKind<Data>&, std::string_view);

// A further label type needs its own line here.
MW_LABEL_INSTANTIATE(TagData)
MW_LABEL_INSTANTIATE(WorkspaceData)

#undef MW_LABEL_INSTANTIATE

}  // namespace mw::local
