/*
 * Reads and writes labels and their links to notes through one set of templates, where a LabelKind
 * value supplies the tables, the link column, the name and description rules and the name-taken
 * error. A single id passed in goes through validate_uuid before any statement runs, and the first
 * error met is returned at once. Calls that add, change or rekey a label end by reading the row
 * back through label_with_id, so the caller gets what is stored. Finding a note's labels takes two
 * steps, the link table first and then the labels by id. Of these calls only rekey_label opens a
 * transaction itself.
 */
#include "core/local/store/labels.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/stored_ids.hpp"
#include "core/local/store/transaction.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// The one-column records of the link lookups.
struct LinkNoteRow {
  std::string note_id;
};
// link_count and fetch_notes_by_label decode their results with this record, and both select
// exactly this column.
MW_RECORD(LinkNoteRow, MW_FIELD(note_id));

// The labels of a statement that projects label_columns(), decoded as the
// rows are read straight into the labels, whose fields are the row's in the
// same order, with no row record in between.
template <class Data>
Result<std::vector<Data>> labels_read(Db& db, const sql::Statement& statement) {
  // Both the names and their order must match, so a field added on one side only, or two swapped,
  // stops the build instead of filling the wrong field at run time.
  static_assert(json::RecordInfo<Data>::names == json::RecordInfo<LabelRow<Data>>::names,
                "a label's fields are its row's, in the order label_columns() projects");
  sql::RecordSink<Data> sink;
  // Rows reach the sink while the statement runs. A run that fails midway returns here, so the
  // labels gathered up to then are dropped, not handed out as a short list.
  if (auto run = db.storage().execute_each(statement, sink); !run) return std::unexpected(std::move(run.error()));
  return std::move(sink).take();
}

// The link table's label column is named per kind, so its one-field record
// cannot be a fixed struct: read the cells of the column by label instead,
// with the same rules as the row decoder (text, NULL refused).
Result<std::vector<std::string>> link_ids_of(const sql::StatementResult& result, std::string_view column) {
  // A statement that gave no row set at all is an error here, kept apart from a row set with no
  // rows, which is an empty list.
  const sql::RowSet* set = result.rows();
  if (!set) return std::unexpected(Error::row_conversion({"not a select payload"}));
  std::vector<std::string> ids;
  // This comes before the column search, so a missing column is reported only when there are rows
  // to read.
  if (set->rows.empty()) return ids;
  std::size_t index = 0;
  while (index < set->labels.size() && set->labels[index] != column) ++index;
  // The search stops at the first matching label, or at the size when there is none. With the
  // labels note_id and the kind's link column, asking for the link column gives index 1.
  if (index == set->labels.size()) {
    return std::unexpected(Error::row_conversion(
        {"missing column for field '" + std::string(column) + "': " + std::string(column)}));
  }
  ids.reserve(set->rows.size());
  for (const auto& row : set->rows) {
    const sql::Cell& cell = row[index];
    // One null cell fails the whole call. Skipping it would shorten the list and break the
    // row-by-row pairing that fetch_all_note_labels relies on.
    if (cell.kind == sql::ValueKind::Null) {
      return std::unexpected(Error::row_conversion(
          {"null not allowed for field '" + std::string(column) + "' at column '" + set->labels[index] + "'"}));
    }
    auto text = sql::convert_cell<std::string>(cell);
    if (!text) return std::unexpected(Error::row_conversion({std::move(text.error())}));
    ids.push_back(std::move(*text));
  }
  // One id per row, in row order, with duplicates kept.
  return ids;
}

// Trims before validating, so the kind's rule judges the name without its outer white space: "
// work " is checked as "work". Callers must store the returned string, not the one they passed in.
template <class Data>
Result<std::string> checked_name(const LabelKind<Data>& kind, std::string name) {
  return kind.validate_name(std::string(security::trim_white_space(name)));
}

// The description rule of the kind, then UTF-8 for every given field.
template <class Data>
Result<void> check_fields(const LabelKind<Data>& kind, const LabelFields& fields) {
  // Runs only when the kind has a description rule and a description was given. Just the verdict
  // is used: what gets stored is the caller's text.
  if (kind.description_field && fields.description) {
    auto checked = security::validate_string(*fields.description, *kind.description_field);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  // Names the field in the UTF-8 errors: a table called "Tag" and the field color give "tag
  // color".
  const std::string noun = security::ascii_lower(kind.table);
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"description", &fields.description}, {"color", &fields.color}, {"icon", &fields.icon}};
  for (const auto& [field, value] : texts) {
    // An unset field is skipped, while a field set to an empty string still counts as given and is
    // checked.
    if (!*value) continue;
    if (auto text = security::validate_utf8(**value, noun + " " + field); !text) return text;
  }
  return {};
}

// The steps below take ids their callers have checked.
template <class Data>
Result<Data> label_with_id(Db& db, const LabelKind<Data>& kind, const Uuid& id) {
  // An id without a row comes back as an error from one_row_of, not as an empty label. rekey_label
  // tells that error from a failed query with sql::is_missing_row.
  auto result = db.storage().execute(sql::select(label_columns()).from(kind.table).where(sql::eq("id", id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<LabelRow<Data>>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return std::move(*row).into_data();
}

// Counts by fetching the note's link rows and taking their number, so the cost grows with the
// links. A note without links, or an id no note has, gives 0.
template <class Data>
Result<std::uint64_t> link_count(Db& db, const LabelKind<Data>& kind, const Uuid& note_id) {
  auto result =
      db.storage().execute(sql::select({"note_id"}).from(kind.link_table).where(sql::eq("note_id", note_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<LinkNoteRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return static_cast<std::uint64_t>(rows->size());
}

// Turns the lookup into a verdict: a failed query is passed on and never read as "free". The
// lookup leaves no row out, so a label being renamed would find itself, and update_label has to
// rule that case out before calling.
template <class Data>
Result<void> check_name_free(Db& db, const LabelKind<Data>& kind, const std::string& name) {
  auto exists = label_name_exists(db, kind, name);
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (*exists) return std::unexpected(kind.name_taken(name));
  return {};
}

}  // namespace

// No order is asked for, so callers must not count on one.
template <class Data>
Result<std::vector<Data>> fetch_labels(Db& db, const LabelKind<Data>& kind) {
  return labels_read<Data>(db, sql::select(label_columns()).from(kind.table).build());
}

// A malformed id fails before any query. A well-formed id without a row fails with the missing-row
// error of label_with_id.
template <class Data>
Result<Data> fetch_label(Db& db, const LabelKind<Data>& kind, std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  return label_with_id(db, kind, *canonical);
}

template <class Data>
Result<std::vector<Data>> fetch_labels_by_ids(Db& db, const LabelKind<Data>& kind,
                                              const std::vector<std::string>& ids) {
  // From here on only the canonical ids are used. The labels come back in the database's order,
  // not that of `ids`; an id without a row is simply absent, and a row comes back once however
  // often its id was listed.
  const std::vector<std::string> canonical = canonical_stored_ids(ids, kind.table);
  // With no ids left the answer is known, and no query with an empty list is built.
  if (canonical.empty()) return std::vector<Data>{};
  return labels_read<Data>(db, sql::select(label_columns()).from(kind.table).where(sql::in("id", canonical)).build());
}

template <class Data>
Result<bool> label_name_exists(Db& db, const LabelKind<Data>& kind, std::string_view name) {
  // Both sides go through the connection's ICU lower(), so stored and asked
  // names fold by one rule. The name is not checked here (callers validate
  // before they create); it stays a bound value, so any text is safe.
  auto result = db.storage().execute(
      sql::select({"id"}).from(kind.table).where(sql::eq_ignoring_case("name", std::string(name))).limit(1).build());
  if (!result) return std::unexpected(std::move(result.error()));
  const sql::RowSet* set = result->rows();
  // A single row settles the question, hence the limit of 1 above. A result without a row set
  // counts as "no such name", where link_ids_of would report an error.
  return set != nullptr && !set->rows.empty();
}

// The name, the other fields and then the name's availability are checked before the insert, so a
// refused label writes nothing. The cheap checks come first and the one that needs a query last.
template <class Data>
Result<Data> add_label(Db& db, const LabelKind<Data>& kind, std::string name, LabelFields fields) {
  auto valid_name = checked_name(kind, std::move(name));
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));
  if (auto checked = check_fields(kind, fields); !checked) return std::unexpected(std::move(checked.error()));
  if (auto free = check_name_free(db, kind, *valid_name); !free) return std::unexpected(std::move(free.error()));

  const Uuid id = new_row_id(db);
  // Unset fields are bound as null. Columns not listed, updated_at among them, are left to the
  // database, which is why the row is read back instead of being built from the arguments.
  auto inserted = db.storage().execute(sql::insert_into(kind.table)
                                           .columns({"id", "name", "description", "color", "icon"})
                                           .values({id.text(), *valid_name, sql::nullable(fields.description),
                                                    sql::nullable(fields.color), sql::nullable(fields.icon)})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return label_with_id(db, kind, id);
}

// Adds a label under an id the caller already has. Unlike add_label it makes no name_taken check,
// so a name held under another id reaches the insert.
template <class Data>
Result<Data> add_label_with_id(Db& db, const LabelKind<Data>& kind, std::string_view id, std::string name,
                               std::optional<std::string> color) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // An existing row wins: it is returned as it stands, and the given name and color are neither
  // checked nor written. Repeating the call with the same id therefore changes nothing.
  if (auto existing = label_with_id(db, kind, *canonical)) return existing;
  auto valid_name = checked_name(kind, std::move(name));
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));
  if (auto checked = check_fields(kind, {.color = color}); !checked) return std::unexpected(std::move(checked.error()));
  auto inserted = db.storage().execute(sql::insert_into(kind.table)
                                           .columns({"id", "name", "color"})
                                           .values({canonical->text(), *valid_name, sql::nullable(color)})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return label_with_id(db, kind, *canonical);
}

// An unset argument leaves its column alone, so this call cannot set a column back to null; an
// empty string is written as an empty string.
template <class Data>
Result<Data> update_label(Db& db, const LabelKind<Data>& kind, std::string_view id, std::optional<std::string> name,
                          LabelFields fields) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // Read first for three uses: an unknown id fails here instead of in an update that matches no
  // row, the old name is needed for the case comparison, and the label is the answer when nothing
  // changes.
  auto current = label_with_id(db, kind, *canonical);
  if (!current) return std::unexpected(std::move(current.error()));

  // Column names come from this fixed set only; every value is bound.
  auto update = sql::update(kind.table);
  bool changes = false;
  if (name) {
    auto valid_name = checked_name(kind, std::move(*name));
    if (!valid_name) return std::unexpected(std::move(valid_name.error()));
    // True for "Work" to "WORK", and also for a name that is not changed at all. The availability
    // check ignores case, so without this test the label's own row would make its new name look
    // taken.
    const bool case_only = security::lower_case_full(*valid_name) == security::lower_case_full(current->name);
    if (!case_only) {
      if (auto free = check_name_free(db, kind, *valid_name); !free) {
        return std::unexpected(std::move(free.error()));
      }
    }
    // A kind that does not write case-only renames drops the new spelling without an error. If
    // "Work" to "work" is then the only change asked for, the stored label comes back unchanged.
    if (!case_only || kind.writes_case_only_rename) {
      update.set("name", *valid_name);
      changes = true;
    }
  }
  // The name is only set on the statement so far, not written, so a bad field here still leaves
  // the row untouched.
  if (auto checked = check_fields(kind, fields); !checked) return std::unexpected(std::move(checked.error()));
  const std::pair<const char*, std::optional<std::string>*> optional_columns[] = {
      {"description", &fields.description}, {"color", &fields.color}, {"icon", &fields.icon}};
  for (const auto& [column, value] : optional_columns) {
    if (!*value) continue;
    // Moves the text out of `fields`, which is why check_fields has to run before this loop.
    update.set(column, std::move(**value));
    changes = true;
  }
  // Nothing to write, so the row is left alone and updated_at does not advance.
  if (!changes) return current;

  auto updated = db.storage().execute(update.set("updated_at", sql::now()).where(sql::eq("id", *canonical)).build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return label_with_id(db, kind, *canonical);
}

// Deletes the links before the label, so a failure in between cannot leave links to a label that
// is gone. An id without a row matches nothing in either statement and still succeeds.
template <class Data>
Result<void> remove_label(Db& db, const LabelKind<Data>& kind, std::string_view id) {
  auto canonical = security::validate_uuid(id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto links =
      db.storage().execute(sql::delete_from(kind.link_table).where(sql::eq(kind.link_column, *canonical)).build());
  if (!links) return std::unexpected(std::move(links.error()));
  auto row = db.storage().execute(sql::delete_from(kind.table).where(sql::eq("id", *canonical)).build());
  if (!row) return std::unexpected(std::move(row.error()));
  return {};
}

// Gives a label a new id. If the new id is free, the row keeps its contents and just changes its
// id. If a label already has it, the two are merged: the links move over, the old row is deleted,
// and its name and set fields are written onto the label that stays.
template <class Data>
Result<Data> rekey_label(Db& db, const LabelKind<Data>& kind, std::string_view old_id, std::string_view new_id) {
  auto from = security::validate_uuid(old_id);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = security::validate_uuid(new_id);
  if (!to) return std::unexpected(std::move(to.error()));
  // Nothing to move, but the read still reports an id that has no label.
  if (*from == *to) return label_with_id(db, kind, *to);

  // Links, old row and new row have to change together. Each error return below leaves before
  // commit().
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  // Read whole, not just tested for existence, because the merge below needs the name and fields
  // after the row is deleted.
  auto old_label = label_with_id(db, kind, *from);
  if (!old_label) return std::unexpected(std::move(old_label.error()));
  auto existing = label_with_id(db, kind, *to);
  // A missing row is the normal sign that the new id is free. Any other error stops the call, or a
  // failed read would be taken for a free id.
  if (!existing && !sql::is_missing_row(existing.error())) return std::unexpected(std::move(existing.error()));

  // Needed in both cases, and done before the old row is renamed or deleted while `from` still
  // finds its links.
  auto moved = db.storage().execute(sql::update(kind.link_table)
                                        .set(std::string(kind.link_column), to->text())
                                        .where(sql::eq(kind.link_column, *from))
                                        .build());
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (!existing) {
    auto rekeyed =
        db.storage().execute(sql::update(kind.table).set("id", to->text()).where(sql::eq("id", *from)).build());
    if (!rekeyed) return std::unexpected(std::move(rekeyed.error()));
  } else {
    // The old row must go before the update: while it exists it holds the very name that
    // update_label is about to check, and the merge would fail as name taken.
    auto removed = db.storage().execute(sql::delete_from(kind.table).where(sql::eq("id", *from)).build());
    if (!removed) return std::unexpected(std::move(removed.error()));
    // Fields the old label leaves unset keep the remaining label's values: an old label with no
    // color merged into one with color "red" leaves "red". The values pass update_label's checks
    // again, inside this transaction.
    auto updated =
        update_label(db, kind, to->text(), std::move(old_label->name),
                     {std::move(old_label->description), std::move(old_label->color), std::move(old_label->icon)});
    if (!updated) return std::unexpected(std::move(updated.error()));
  }
  if (auto committed = transaction->commit(); !committed) return std::unexpected(std::move(committed.error()));
  return label_with_id(db, kind, *to);
}

template <class Data>
Result<std::vector<Data>> fetch_note_labels(Db& db, const LabelKind<Data>& kind, std::string_view note_id) {
  auto canonical = security::validate_uuid(note_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  const std::string column(kind.link_column);
  auto result =
      db.storage().execute(sql::select({column}).from(kind.link_table).where(sql::eq("note_id", *canonical)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto ids = link_ids_of(*result, column);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // A note without links needs no second query. Links are the only thing looked at, so an unknown
  // note id also gives an empty list.
  if (ids->empty()) return std::vector<Data>{};
  return fetch_labels_by_ids(db, kind, *ids);
}

// Finds the ids of the linked notes and leaves loading them to the function passed in, which gets
// the ids in link-row order and decides the order and contents of the result. It is not called
// when there are no links.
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
  if (rows->empty()) return std::vector<Note>{};
  std::vector<std::string> note_ids;
  note_ids.reserve(rows->size());
  for (auto& row : *rows) note_ids.push_back(std::move(row.note_id));
  return fetch_notes_by_ids(db, note_ids);
}

template <class Data>
Result<std::uint64_t> count_note_labels(Db& db, const LabelKind<Data>& kind, std::string_view note_id) {
  auto canonical = security::validate_uuid(note_id);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  return link_count(db, kind, *canonical);
}

template <class Data>
Result<void> add_note_label(Db& db, const LabelKind<Data>& kind, std::string_view note_id, std::string_view label_id,
                            std::optional<std::uint64_t> max_links) {
  auto note = security::validate_uuid(note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  auto label = security::validate_uuid(label_id);
  if (!label) return std::unexpected(std::move(label.error()));
  // Without a limit the count query is skipped.
  if (max_links) {
    auto count = link_count(db, kind, *note);
    if (!count) return std::unexpected(std::move(count.error()));
    // The count is taken before the new link exists, so with a limit of 5, a note with 4 links
    // gets its fifth and one with 5 is refused. At the limit, even a pair that is already linked
    // is refused here.
    if (*count >= *max_links) {
      return std::unexpected(Error::validation(fmt::format("note already has the maximum of {} tags", *max_links)));
    }
  }
  auto inserted = db.storage().execute(sql::insert_into(kind.link_table)
                                           .columns({"note_id", std::string(kind.link_column)})
                                           .values({*note, *label})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

// Removing a link that does not exist matches no row and succeeds.
template <class Data>
Result<void> remove_note_label(Db& db, const LabelKind<Data>& kind, std::string_view note_id,
                               std::string_view label_id) {
  auto note = security::validate_uuid(note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  auto label = security::validate_uuid(label_id);
  if (!label) return std::unexpected(std::move(label.error()));
  // Both conditions are needed: the note alone would drop all its labels, the label alone would
  // drop it from every note.
  auto deleted = db.storage().execute(
      sql::delete_from(kind.link_table)
          .where(sql::all_of({sql::eq("note_id", *note), sql::eq(kind.link_column, *label)}))
          .build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

// Loads the labels of all notes with two queries, one for the links and one for the labels,
// instead of two per note. A note without links has no entry in the map.
template <class Data>
Result<std::map<std::string, std::vector<Data>>> fetch_all_note_labels(Db& db, const LabelKind<Data>& kind) {
  const std::string column(kind.link_column);
  // In table order, which is each note's links in the order they were made
  // (as the note_id index has them too): one pass over the table's pages.
  // Read through the index, each link's row would be a page visit of its
  // own, a disk read each once the table outgrows the page cache.
  auto result = db.storage().execute(sql::select({"note_id", column}).from(kind.link_table).build());
  if (!result) return std::unexpected(std::move(result.error()));
  // Both lists are read from the same result, and link_ids_of keeps one entry per row, so the same
  // index in each belongs to the same link.
  auto note_ids = link_ids_of(*result, "note_id");
  if (!note_ids) return std::unexpected(std::move(note_ids.error()));
  auto label_ids = link_ids_of(*result, column);
  if (!label_ids) return std::unexpected(std::move(label_ids.error()));

  std::map<std::string, std::vector<Data>> by_note;
  if (label_ids->empty()) return by_note;
  std::vector<std::string> distinct;
  {
    // The set holds views into label_ids, so that vector must not change while the set is in use.
    // It keeps the id list of the next query to one entry per label.
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : *label_ids) {
      if (seen.insert(id).second) distinct.push_back(id);
    }
  }
  auto labels = fetch_labels_by_ids(db, kind, distinct);
  if (!labels) return std::unexpected(std::move(labels.error()));
  // Keys and pointers refer into `labels`, which must stay unmodified until the grouping is done.
  // Ids are matched as exact text, so a link finds its label only when both are spelled alike.
  std::unordered_map<std::string_view, const Data*> by_id;
  for (const auto& label : *labels) by_id.emplace(label.id, &label);

  // Grouped by note in hashed slots, then put in the map in key order, so
  // that every insertion lands at the map's end.
  std::unordered_map<std::string_view, std::size_t> slot_of;
  std::vector<std::vector<Data>> slots;
  std::vector<std::string_view> keys;
  for (std::size_t row = 0; row < label_ids->size(); ++row) {
    const auto found = by_id.find((*label_ids)[row]);
    // A link whose label was not found is skipped before a slot is made, so a note with only such
    // links gets no entry rather than an empty one.
    if (found == by_id.end()) continue;
    const std::string_view note_id = (*note_ids)[row];
    // A new note gets the next slot number; for a known note emplace keeps the old number and
    // reports added as false. Links (B,x), (A,y), (B,z) give slot 0 with x and z for B, and slot 1
    // with y for A.
    const auto [slot, added] = slot_of.emplace(note_id, slots.size());
    if (added) {
      slots.emplace_back();
      keys.push_back(note_id);
    }
    // Copied, not moved, since other notes may link to the same label.
    slots[slot->second].push_back(*found->second);
  }
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts slot numbers instead of the keys, so each key stays paired with its slot. For the keys
  // B, A the order becomes 1, 0, and A goes into the map first.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  for (const std::size_t i : order) by_note.emplace_hint(by_note.end(), std::string(keys[i]), std::move(slots[i]));
  return by_note;
}

// The templates are defined in this source file, so other sources can link only to the forms
// instantiated here. A new public template needs a line in this list, and a changed signature has
// to be changed here too.
#define MW_LABEL_INSTANTIATE(Data)                                                                                \
  template Result<std::vector<Data>> fetch_labels(Db&, const LabelKind<Data>&);                                  \
  template Result<Data> fetch_label(Db&, const LabelKind<Data>&, std::string_view);                              \
  template Result<std::vector<Data>> fetch_labels_by_ids(Db&, const LabelKind<Data>&,                            \
                                                         const std::vector<std::string>&);                       \
  template Result<bool> label_name_exists(Db&, const LabelKind<Data>&, std::string_view);                        \
  template Result<Data> add_label(Db&, const LabelKind<Data>&, std::string, LabelFields);                       \
  template Result<Data> add_label_with_id(Db&, const LabelKind<Data>&, std::string_view, std::string,            \
                                          std::optional<std::string>);                                           \
  template Result<Data> update_label(Db&, const LabelKind<Data>&, std::string_view, std::optional<std::string>,  \
                                     LabelFields);                                                               \
  template Result<void> remove_label(Db&, const LabelKind<Data>&, std::string_view);                             \
  template Result<Data> rekey_label(Db&, const LabelKind<Data>&, std::string_view, std::string_view);            \
  template Result<void> add_note_label(Db&, const LabelKind<Data>&, std::string_view, std::string_view,          \
                                       std::optional<std::uint64_t>);                                            \
  template Result<void> remove_note_label(Db&, const LabelKind<Data>&, std::string_view, std::string_view);      \
  template Result<std::map<std::string, std::vector<Data>>> fetch_all_note_labels(Db&, const LabelKind<Data>&);  \
  template Result<std::vector<Data>> fetch_note_labels(Db&, const LabelKind<Data>&, std::string_view);           \
  template Result<std::vector<Note>> fetch_notes_by_label(Db&, const LabelKind<Data>&, std::string_view,         \
                                                          const NotesByIds&);                                    \
  template Result<std::uint64_t> count_note_labels(Db&, const LabelKind<Data>&, std::string_view);

// A further kind of label needs its data type added here.
MW_LABEL_INSTANTIATE(TagData)
MW_LABEL_INSTANTIATE(WorkspaceData)

#undef MW_LABEL_INSTANTIATE

}  // namespace mw::local
