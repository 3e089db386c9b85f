#include "core/local/store/note_listing.hpp"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/data/json/writer.hpp"
#include "core/local/store/directories.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local {

namespace {

struct PositionRow {
  std::int64_t position = 0;
};
MW_RECORD(PositionRow, MW_FIELD(position));

// Every directory row, and each directory's children in table order: the
// order in which the parent_id index answers one parent's children, which
// is the order fetch_directories gives.
struct DirectoryTable {
  std::vector<DirectoryRow> rows;
  std::unordered_map<std::string, std::vector<std::size_t>> children;
};

Result<DirectoryTable> read_directory_table(Db& db) {
  auto result = db.storage().execute(
      sql::select({"id", "parent_id", "name", "created_at", "updated_at", "sort_order"}).from("Directory").build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<DirectoryRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  DirectoryTable table{std::move(*rows), {}};
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (table.rows[i].parent_id) table.children[*table.rows[i].parent_id].push_back(i);
  }
  return table;
}

Error directory_cycle_at(std::string_view id) {
  return Error::database(SqlError{SQLITE_CORRUPT, SQLITE_CORRUPT, "directory cycle at " + std::string(id)});
}

// One directory the walk entered; the start is entry 0.
struct WalkEntry {
  std::size_t row = 0;     // into DirectoryTable::rows; unused for the start
  std::size_t parent = 0;  // the entry it lies in; unused for the start
};

struct WalkResult {
  std::vector<WalkEntry> entries;
  // A directory met again below itself: the table holds a parent cycle
  // through the start. It is not entered twice.
  std::optional<std::string> cycle_at;
};

// Depth first from `start_id`, each directory before its children, down to
// `max_depth` levels below the start. An explicit stack, so that a deep
// chain cannot exhaust the call stack.
WalkResult walk_below(const DirectoryTable& table, const std::string& start_id, unsigned max_depth) {
  WalkResult walk;
  walk.entries.push_back({});
  std::unordered_set<std::string> entered{start_id};
  struct Pending {
    std::size_t row;
    std::size_t parent;
    unsigned depth;
  };
  std::vector<Pending> stack;
  const auto push_children = [&](const std::string& id, std::size_t entry, unsigned depth) {
    if (depth > max_depth) return;
    const auto found = table.children.find(id);
    if (found == table.children.end()) return;
    for (auto child = found->second.rbegin(); child != found->second.rend(); ++child) {
      stack.push_back({*child, entry, depth});
    }
  };
  push_children(start_id, 0, 1);
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    const std::string& id = table.rows[next.row].id;
    if (!entered.insert(id).second) {
      if (!walk.cycle_at) walk.cycle_at = id;
      continue;
    }
    walk.entries.push_back({next.row, next.parent});
    push_children(id, walk.entries.size() - 1, next.depth + 1);
  }
  return walk;
}

struct WalkedNote {
  Note note;
  std::size_t entry = 0;  // its directory's WalkEntry
};

std::string note_columns_of(std::string_view table) {
  std::string out;
  for (const std::string& column : note_row_columns()) {
    if (!out.empty()) out += ", ";
    out += std::string(table) + "." + sql::quote_identifier(column) + " AS " + sql::quote_identifier(column);
  }
  return out;
}

// The statement reading the notes of the walked directories, a
// directory's together in the order fetch_notes answers them, directories
// in walk order; at most `limit`. Its columns: the position of the note's
// directory in the walk, then note_row_columns().
sql::Statement walk_notes_statement(const DirectoryTable& table, const std::string& start_id, const WalkResult& walk,
                                    std::size_t limit) {
  // The directories go in as one JSON array in walk order; the cross join
  // keeps that order as the outer loop, and each directory's notes come
  // through the directory_id index as `fetch_notes` reads them.
  std::string directories = "[";
  for (std::size_t i = 0; i < walk.entries.size(); ++i) {
    if (i > 0) directories += ',';
    json::write_string(directories, i == 0 ? start_id : table.rows[walk.entries[i].row].id);
  }
  directories += ']';
  static const std::string text = "SELECT d.key AS position, " + note_columns_of("n") +
                                  " FROM json_each(?) AS d CROSS JOIN Note AS n ON n.directory_id = d.value LIMIT ?";
  // A limit beyond the engine's range means none: a negative LIMIT has none.
  const auto bound = limit > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::int64_t{-1}
                         : static_cast<std::int64_t>(limit);
  return sql::Statement{text, {std::move(directories), bound}};
}

Result<std::vector<WalkedNote>> notes_of_walk(Db& db, const DirectoryTable& table, const std::string& start_id,
                                              const WalkResult& walk, std::size_t limit) {
  if (limit == 0) return std::vector<WalkedNote>{};
  auto result = db.storage().execute(walk_notes_statement(table, start_id, walk, limit));
  if (!result) return std::unexpected(std::move(result.error()));
  auto notes = sql::rows_of<NoteRow>(*result);
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto positions = sql::rows_of<PositionRow>(*result);
  if (!positions) return std::unexpected(std::move(positions.error()));
  std::vector<WalkedNote> walked;
  walked.reserve(notes->size());
  for (std::size_t i = 0; i < notes->size(); ++i) {
    walked.push_back({to_note(std::move((*notes)[i])), static_cast<std::size_t>((*positions)[i].position)});
  }
  return walked;
}

// Each walked directory's path below the start: "/" for the start, then
// its parent's path, its name and "/".
std::vector<std::string> directory_paths_of(const DirectoryTable& table, const WalkResult& walk) {
  std::vector<std::string> paths;
  paths.reserve(walk.entries.size());
  paths.emplace_back("/");
  for (std::size_t i = 1; i < walk.entries.size(); ++i) {
    const WalkEntry& entry = walk.entries[i];
    paths.push_back(paths[entry.parent] + table.rows[entry.row].name + "/");
  }
  return paths;
}

// Whether any byte of `text` may change when lower-cased: A-Z, and bytes
// above ASCII (which a single-byte locale may map). Eight bytes at a time.
bool may_lower(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & highs) != 0) return true;
    // Each byte's high bit set where it is at least 'A', and where it is
    // above 'Z'.
    const std::uint64_t from_a = word + ones * (0x80 - 'A');
    const std::uint64_t past_z = word + ones * (0x80 - 'Z' - 1);
    if ((from_a & ~past_z & highs) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 'A' && byte <= 'Z') || byte >= 0x80) return true;
  }
  return false;
}

// The rows of walk_notes_statement read as the row decoder reads them into
// a PositionRow and a NoteRow, refusing what it refuses, each note's listed
// fields handed on in place.
class ListedRows final : public sql::RowSink {
 public:
  ListedRows(const std::vector<std::string>& paths, ListedNoteSink& sink) : paths_(paths), sink_(sink) {}

  bool row(const sql::RowView& row) override {
    if (!read(row)) {
      refused_ = true;
      return false;
    }
    return true;
  }

  [[nodiscard]] bool refused() const noexcept { return refused_; }

 private:
  // The statement's columns: the position, then note_row_columns() in order.
  enum Column : int {
    Position,
    Id,
    DirectoryId,
    Name,
    CreatedAt,
    UpdatedAt,
    VersionNumber,
    LastDeviceId,
    IsEncrypted,
    EncryptionVersion,
    Alias,
    Origin,
    IsPinned,
    SortOrder,
    Columns,
  };

  // A text field's value as the row decoder converts it for a record's
  // text; nothing where it refuses the value.
  std::optional<std::string_view> text_value(const sql::RowView& row, int column, sql::ValueKind kind) {
    switch (kind) {
      case sql::ValueKind::Text:
        return row.text(column);
      case sql::ValueKind::Uuid: {
        const std::string_view text = row.text(column);
        if (!may_lower(text)) return text;
        std::string& lowered = buffers_[static_cast<std::size_t>(column)];
        lowered.assign(text);
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::string_view(lowered);
      }
      case sql::ValueKind::Timestamp: {
        std::string& rendered = buffers_[static_cast<std::size_t>(column)];
        if (!sql::render_stored_timestamp_to(row.text(column), rendered)) return std::nullopt;
        return std::string_view(rendered);
      }
      default:
        return std::nullopt;
    }
  }

  // Whether a text field the listing does not show would be taken.
  static bool text_taken(const sql::RowView& row, int column, sql::ValueKind kind) {
    switch (kind) {
      case sql::ValueKind::Text:
      case sql::ValueKind::Uuid:
        return true;
      case sql::ValueKind::Timestamp:
        return sql::is_stored_timestamp(row.text(column));
      default:
        return false;
    }
  }

  bool read(const sql::RowView& row) {
    using sql::ValueKind;
    if (row.columns() != Columns) return false;
    std::array<ValueKind, Columns> kinds;
    row.kinds(kinds.data());
    const auto kind = [&](int column) { return kinds[static_cast<std::size_t>(column)]; };

    if (kind(Position) != ValueKind::Integer) return false;
    const std::int64_t position = row.integer(Position);
    if (position < 0 || static_cast<std::uint64_t>(position) >= paths_.size()) return false;
    if (kind(VersionNumber) != ValueKind::Integer || kind(SortOrder) != ValueKind::Integer) return false;
    if (kind(IsEncrypted) != ValueKind::Boolean || kind(IsPinned) != ValueKind::Boolean) return false;
    if (kind(EncryptionVersion) != ValueKind::Null && kind(EncryptionVersion) != ValueKind::Integer) return false;
    if (!text_taken(row, CreatedAt, kind(CreatedAt))) return false;
    if (kind(LastDeviceId) != ValueKind::Null && !text_taken(row, LastDeviceId, kind(LastDeviceId))) return false;

    const auto id = text_value(row, Id, kind(Id));
    const auto directory_id = text_value(row, DirectoryId, kind(DirectoryId));
    const auto name = text_value(row, Name, kind(Name));
    const auto updated_at = text_value(row, UpdatedAt, kind(UpdatedAt));
    const auto origin = text_value(row, Origin, kind(Origin));
    if (!id || !directory_id || !name || !updated_at || !origin) return false;
    ListedNote note;
    if (kind(Alias) != ValueKind::Null) {
      note.alias = text_value(row, Alias, kind(Alias));
      if (!note.alias) return false;
    }
    note.directory_path = paths_[static_cast<std::size_t>(position)];
    note.id = *id;
    note.directory_id = *directory_id;
    note.name = *name;
    note.updated_at = *updated_at;
    note.version_number = row.integer(VersionNumber);
    note.is_pinned = row.integer(IsPinned) != 0;
    // As the note's record is made, an unknown origin is logged.
    (void)stored_note_origin(*origin, true);
    sink_.note(note);
    return true;
  }

  const std::vector<std::string>& paths_;
  ListedNoteSink& sink_;
  // Where converted texts are kept, one per column, reused row after row.
  std::array<std::string, Columns> buffers_;
  bool refused_ = false;
};

// The folders a listing walks: none beyond the start unless it recurses.
Result<DirectoryTable> folders_to_walk(Db& db, bool recursive) {
  if (!recursive) return DirectoryTable{};
  return read_directory_table(db);
}

}  // namespace

Result<NoteListing> list_notes_below(Db& db, std::string_view start_id, bool recursive, unsigned max_depth,
                                     std::size_t limit) {
  auto folders = folders_to_walk(db, recursive);
  if (!folders) return std::unexpected(std::move(folders.error()));
  DirectoryTable& table = *folders;
  const std::string start(start_id);
  const WalkResult walk = walk_below(table, start, max_depth);
  NoteListing listing;
  listing.directory_paths = directory_paths_of(table, walk);
  auto notes = notes_of_walk(db, table, start, walk, limit);
  if (!notes) return std::unexpected(std::move(notes.error()));
  listing.notes.reserve(notes->size());
  for (WalkedNote& walked : *notes) listing.notes.push_back({std::move(walked.note), walked.entry});
  return listing;
}

Result<bool> each_note_below(Db& db, std::string_view start_id, bool recursive, unsigned max_depth, std::size_t limit,
                             ListedNoteSink& sink) {
  auto folders = folders_to_walk(db, recursive);
  if (!folders) return std::unexpected(std::move(folders.error()));
  DirectoryTable& table = *folders;
  const std::string start(start_id);
  const WalkResult walk = walk_below(table, start, max_depth);
  if (limit == 0) return true;
  const std::vector<std::string> paths = directory_paths_of(table, walk);
  ListedRows rows(paths, sink);
  if (auto run = db.storage().execute_each(walk_notes_statement(table, start, walk, limit), rows); !run) {
    return std::unexpected(std::move(run.error()));
  }
  return !rows.refused();
}

Result<DirectoryTree> read_directory_tree(Db& db, std::string_view start_id) {
  auto table = read_directory_table(db);
  if (!table) return std::unexpected(std::move(table.error()));
  const std::string start(start_id);
  const WalkResult walk = walk_below(*table, start, std::numeric_limits<unsigned>::max());
  if (walk.cycle_at) return std::unexpected(directory_cycle_at(*walk.cycle_at));
  auto notes = notes_of_walk(db, *table, start, walk, std::numeric_limits<std::size_t>::max());
  if (!notes) return std::unexpected(std::move(notes.error()));

  DirectoryTree tree;
  tree.folders.reserve(walk.entries.size() - 1);
  for (std::size_t i = 1; i < walk.entries.size(); ++i) {
    const WalkEntry& entry = walk.entries[i];
    tree.folders.push_back({to_directory(std::move(table->rows[entry.row])), entry.parent, {}});
  }
  for (WalkedNote& walked : *notes) {
    auto& notes_of = walked.entry == 0 ? tree.notes : tree.folders[walked.entry - 1].notes;
    notes_of.push_back(std::move(walked.note));
  }
  return tree;
}

Result<bool> is_directory_below(Db& db, std::string_view directory_id, std::string_view ancestor_id) {
  auto table = read_directory_table(db);
  if (!table) return std::unexpected(std::move(table.error()));
  std::unordered_map<std::string_view, const DirectoryRow*> by_id;
  by_id.reserve(table->rows.size());
  for (const DirectoryRow& row : table->rows) by_id.emplace(row.id, &row);

  std::unordered_set<std::string_view> passed{directory_id};
  std::string_view current = directory_id;
  for (;;) {
    const auto found = by_id.find(current);
    // As a lookup of the directory by id answers a missing row.
    if (found == by_id.end()) return std::unexpected(Error::row_conversion({std::string(sql::no_row_text)}));
    const std::optional<std::string>& parent = found->second->parent_id;
    if (!parent) return false;  // the root: the chain ends there
    // Before the comparison, so that no directory on a cycle counts as below itself.
    if (!passed.insert(*parent).second) return std::unexpected(directory_cycle_at(*parent));
    if (*parent == ancestor_id) return true;
    current = *parent;
  }
}

}  // namespace mw::local
