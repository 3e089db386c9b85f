/*
 * Merges table files row by row between a base, our and their version, and settles a git merge in
 * progress with the result. merge_table parses each side into a layout and rows by key, picks the
 * layout and then each row three-way, and brings a clean result into the storage's own form.
 * settle_pulled_tables feeds it the file texts of the merge base, HEAD and MERGE_HEAD, and writes
 * working files and index entries only after every table has been merged. check_fetched_tables
 * writes nothing to the repository: it loads the fetched files that differ from HEAD's into an
 * in-memory database and passes on the first error.
 */
#include "core/local/store/git_table_merge.hpp"

#include <git2.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/git/libgit2.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/local/store/sql/connection.hpp"
#include "core/security/atomic_write.hpp"

namespace mw::local::git_tables {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Takes the place of a row key in a conflict that concerns the whole table, not a single row.
constexpr std::string_view layout_key = "(columns)";

Error merge_storage_error(std::string message) {
  return Error::database(SqlError{1, 1, std::string(git_storage_text) + std::move(message)});
}

// Call it straight after the libgit2 call that failed: the message comes from libgit2's last-error
// state, which a later call may change.
Error git_failure(std::string_view what) {
  return merge_storage_error(fmt::format("{}: {}", what, git::last_error_message()));
}

// One side's file: its column layout and its rows by key, each row as the
// canonical text of its JSON array.
struct ParsedTable {
  // Empty when the side has no file or the file has no non-empty line; pick then treats the table
  // as absent on that side.
  std::optional<std::string> layout;
  std::vector<std::string> columns;  // names, in order
  // Positions in `columns`, which are also positions in a row's JSON array.
  std::vector<std::size_t> unique_columns;
  // The key is itself the text of a JSON array, such as ["a1"] for a one-column key.
  std::map<std::string, std::string> rows;
};

// Columns that only record when a row was last changed or seen: two sides
// that both moved one lose nothing when the later time is kept.
bool records_a_time(std::string_view column) {
  return column == "updated_at" || column == "last_seen" || column == "last_synced";
}

// The first non-empty line gives the layout and every later one a row, so key and unique columns
// are known before a row is read. A missing file gives an empty ParsedTable, not an error. `side`
// only tells the three versions apart in error texts.
Result<ParsedTable> parse(std::string_view table, const std::optional<std::string>& text, std::string_view side) {
  ParsedTable parsed;
  if (!text) return parsed;
  const std::string label = fmt::format("{} ({})", file_name(table), side);
  std::vector<std::size_t> key_columns;
  auto lines = read_table_lines(*text, label);
  if (!lines) return std::unexpected(std::move(lines.error()));
  for (const auto& [line_number, value] : *lines) {
    if (!parsed.layout) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string()) {
          return std::unexpected(
              merge_storage_error(fmt::format("{} line {}: column definition is not a text", label, line_number)));
        }
        auto definition = normalize_column_definition(value[i].get_ref<const std::string&>());
        if (!definition) return std::unexpected(std::move(definition.error()));
        // The searches rely on the rebuilt form from normalize_column_definition: "id UUID PRIMARY
        // KEY NOT NULL" gives the name "id", the text before the first space, and makes its
        // position a key column.
        if (definition->find(" PRIMARY KEY") != std::string::npos) key_columns.push_back(i);
        if (definition->find(" UNIQUE") != std::string::npos) parsed.unique_columns.push_back(i);
        parsed.columns.push_back(definition->substr(0, definition->find(' ')));
      }
      // Dumped again from the parsed value, so spacing between the JSON elements makes no
      // difference, while any change inside a definition's text counts as a changed layout.
      parsed.layout = value.dump();
      continue;
    }
    // With key column 0, the row ["a1","x"] gets the key ["a1"]. A row too short to hold a key
    // column gets null there. Without a primary key the whole row is its key, so an edited row
    // looks like one row deleted and another added.
    json key = json::array();
    if (key_columns.empty()) {
      key = value;
    } else {
      for (const std::size_t column : key_columns) key.push_back(column < value.size() ? value[column] : json());
    }
    // A key given twice keeps the later row, the same choice load_table makes.
    parsed.rows.insert_or_assign(key.dump(), value.dump());
  }
  return parsed;
}

// The key of a folder table's root (a row without a parent), if any.
std::optional<std::string> root_folder(const ParsedTable& table) {
  // The position is looked up by name, since each side may have its own column order; a table
  // without the column has no root.
  const auto column = std::ranges::find(table.columns, "parent_id");
  if (column == table.columns.end()) return std::nullopt;
  const auto at = static_cast<std::size_t>(column - table.columns.begin());
  for (const auto& [key, row] : table.rows) {
    // Parsing without exceptions gives a discarded value for bad text, which is_array() then turns
    // away; the other parse calls here work the same way.
    const json value = json::parse(row, nullptr, false);
    if (value.is_array() && at < value.size() && value[at].is_null()) return key;
  }
  return std::nullopt;
}

// A key as a reader knows it: the id itself for a one-column key.
std::string shown_key(const std::string& key) {
  // ["a1"] is shown as a1, while [7] or ["a","b"] stays as JSON text.
  const json value = json::parse(key, nullptr, false);
  if (value.is_array() && value.size() == 1 && value[0].is_string()) return value[0].get<std::string>();
  return key;
}

std::string conflict_kind(const std::optional<std::string>& base, const std::optional<std::string>& ours,
                          const std::optional<std::string>& theirs) {
  // The order matters: without a base both sides must have added the item, and only after that
  // does a missing side mean a deletion. merge_table also passes whole file texts here when the
  // layout conflicts.
  if (!base) return "added here and on the remote";
  if (!theirs) return "changed here, deleted on the remote";
  if (!ours) return "deleted here, changed on the remote";
  return "changed here and on the remote";
}

// Taken from the side that changed it; nothing when both agree it is gone.
struct Pick {
  // Empty with `conflict` false means deleted; empty with `conflict` true means undecided.
  std::optional<std::string> value;
  bool conflict = false;
};

Pick pick(const std::optional<std::string>& base, const std::optional<std::string>& ours,
          const std::optional<std::string>& theirs) {
  // An absent item compares like any other value, so additions and deletions need no cases of
  // their own. Base A, ours A, theirs B gives B; base A, ours A, theirs absent gives a deletion;
  // base absent, ours A, theirs absent gives A; base A, ours B, theirs C is a conflict.
  if (ours == theirs) return {ours};
  if (ours == base) return {theirs};
  if (theirs == base) return {ours};
  return {std::nullopt, true};
}

// A row both sides changed, merged column by column: each column from the
// side that changed it, the later time where both moved a time column.
// Nothing when a column was changed apart on both sides. A row both sides
// added (no base) merges only when the two differ in their times alone, as
// the rows two new clones of one branch both write (the schema version).
std::optional<std::string> merge_columns(const std::vector<std::string>& columns,
                                         const std::optional<std::string>& base, const std::string& ours,
                                         const std::string& theirs) {
  // A missing base becomes an empty array to pass the check below; the loop tests `base` before it
  // reads b[i], so that array is never indexed.
  const json b = base ? json::parse(*base, nullptr, false) : json::array();
  const json o = json::parse(ours, nullptr, false);
  const json t = json::parse(theirs, nullptr, false);
  if (!b.is_array() || !o.is_array() || !t.is_array()) return std::nullopt;
  // Values are matched by position, so each row must have exactly one value per column, and
  // indexing past the end of a const array is undefined. This also leaves a row in conflict when
  // both sides added the same column and the base row is therefore shorter.
  if ((base && b.size() != columns.size()) || o.size() != columns.size() || t.size() != columns.size()) {
    return std::nullopt;
  }
  json merged = json::array();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // For columns id, title, updated_at with base ["a1","x","10"], ours ["a1","y","11"] and theirs
    // ["a1","x","12"], the id is equal, the title comes from ours, and the time moved on both
    // sides, so "12" is kept: ["a1","y","12"].
    if (o[i] == t[i] || (base && o[i] == b[i])) {
      merged.push_back(t[i]);
    } else if (base && t[i] == b[i]) {
      merged.push_back(o[i]);
    } else if (records_a_time(columns[i]) && o[i].is_string() && t[i].is_string()) {
      // The later time is found by comparing text, which holds as long as both sides write times
      // in one format that sorts as text.
      merged.push_back(std::max(o[i].get<std::string>(), t[i].get<std::string>()));
    } else {
      // One column that cannot be settled gives up the whole row; a half-merged row is never
      // returned.
      return std::nullopt;
    }
  }
  return merged.dump();
}

// Absence comes back as an empty optional, the form pick compares.
std::optional<std::string> find(const std::map<std::string, std::string>& rows, const std::string& key) {
  auto found = rows.find(key);
  if (found == rows.end()) return std::nullopt;
  return found->second;
}

// Rows (by key) of a merge that share a value of a unique column. NULL
// shares nothing, as in SQL.
std::vector<UniqueClash> unique_clashes(std::string_view table, const ParsedTable& layout,
                                        const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<UniqueClash> clashes;
  for (const std::size_t column : layout.unique_columns) {
    // Grouped by JSON text, so the number 1 and the text "1" are different values. If rows a1 and
    // b2 both hold "x" in a unique column, the result is one clash for that column with the value
    // x and the keys a1 and b2.
    std::map<std::string, std::vector<std::string>> keys_by_value;
    for (const auto& [key, row] : rows) {
      const json value = json::parse(row, nullptr, false);
      if (!value.is_array() || column >= value.size() || value[column].is_null()) continue;
      keys_by_value[value[column].dump()].push_back(shown_key(key));
    }
    for (auto& [value, keys] : keys_by_value) {
      if (keys.size() < 2) continue;
      const json shown = json::parse(value, nullptr, false);
      clashes.push_back({std::string(table), layout.columns[column],
                         shown.is_string() ? shown.get<std::string>() : value, std::move(keys)});
    }
  }
  return clashes;
}

// A side without the row leaves its half empty. The marker lines are not JSON arrays, so
// read_table_lines refuses the file for as long as they remain in it.
void add_marked(std::string& out, const std::optional<std::string>& ours, const std::optional<std::string>& theirs) {
  out += "<<<<<<< ours\n";
  if (ours) out += *ours + "\n";
  out += "=======\n";
  if (theirs) out += *theirs + "\n";
  out += ">>>>>>> theirs\n";
}

// The storage's own form of a clean merge: loaded and rendered as every
// commit of the storage writes it.
Result<std::string> canonical(std::string_view table, const std::string& text) {
  // A fresh database for each call means the table cannot exist yet, and loading also checks the
  // merged rows against the table's constraints before any text is returned.
  auto connection = sql::Connection::open_memory();
  if (!connection) return std::unexpected(std::move(connection.error()));
  if (auto loaded = load_table(connection->native_handle(), table, text, file_name(table)); !loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  return render_table(connection->native_handle(), table);
}

// ---- the repository --------------------------------------------------------

struct TableFile {
  std::string text;
  // The blob id and mode are kept beside the text because side_entry needs them to record a
  // conflict in the index.
  git_oid id{};
  git_filemode_t mode = GIT_FILEMODE_BLOB;
};
using TableFiles = std::map<std::string, TableFile>;  // by file name

Result<TableFiles> table_files_of(git_repository* repository, const std::optional<git_oid>& commit_id) {
  TableFiles files;
  // No commit, as with a HEAD that has no commit yet or histories without a common base, counts as
  // a commit without table files.
  if (!commit_id) return files;
  git_commit* commit_raw = nullptr;
  if (git_commit_lookup(&commit_raw, repository, &*commit_id) != 0) return std::unexpected(git_failure("cannot read commit"));
  const git::CommitPtr commit(commit_raw);
  git_tree* root_raw = nullptr;
  if (git_commit_tree(&root_raw, commit.get()) != 0) return std::unexpected(git_failure("cannot read commit tree"));
  const git::TreePtr root(root_raw);
  const std::string folder(directory);
  // The entry belongs to `root` and must not be used after that tree is freed.
  const git_tree_entry* entry = git_tree_entry_byname(root.get(), folder.c_str());
  if (entry == nullptr || git_tree_entry_type(entry) != GIT_OBJECT_TREE) return files;
  git_tree* tree_raw = nullptr;
  if (git_tree_lookup(&tree_raw, repository, git_tree_entry_id(entry)) != 0) {
    return std::unexpected(git_failure("cannot read the table directory"));
  }
  const git::TreePtr tree(tree_raw);
  for (std::size_t i = 0; i < git_tree_entrycount(tree.get()); ++i) {
    const git_tree_entry* file = git_tree_entry_byindex(tree.get(), i);
    const std::string name = git_tree_entry_name(file);
    const auto table = table_of_file(name);
    // Only names that table_of_file accepts get into the map, which is why callers may dereference
    // its result for these names without a check.
    if (!table || *table == memory_only_table || git_tree_entry_type(file) != GIT_OBJECT_BLOB) continue;
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repository, git_tree_entry_id(file)) != 0) {
      return std::unexpected(git_failure("cannot read " + name));
    }
    const git::BlobPtr blob(blob_raw);
    // The size is passed along, so content with zero bytes is copied whole, and the copy outlives
    // the blob.
    files.emplace(name, TableFile{std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                              static_cast<std::size_t>(git_blob_rawsize(blob.get()))),
                                  *git_tree_entry_id(file), git_tree_entry_filemode(file)});
  }
  return files;
}

std::optional<std::string> text_of(const TableFiles& files, const std::string& name) {
  auto found = files.find(name);
  if (found == files.end()) return std::nullopt;
  return found->second.text;
}

// An index entry for one side of a conflicted path, or null for a side
// without the file.
const git_index_entry* side_entry(const TableFiles& files, const std::string& name, const std::string& path,
                                  git_index_entry& entry) {
  auto found = files.find(name);
  if (found == files.end()) return nullptr;
  entry = git_index_entry{};
  // The entry only borrows the path, so the caller's string must live until the index call has
  // returned.
  entry.path = path.c_str();
  entry.mode = found->second.mode;
  entry.id = found->second.id;
  return &entry;
}

// A non-zero return stops libgit2's loop and is handed back by it, so the caller must accept 1 as
// success.
int first_merge_head(const git_oid* id, void* payload) {
  *static_cast<std::optional<git_oid>*>(payload) = *id;
  return 1;  // one is all a pull makes
}

}  // namespace

// Callers must read the result in order: `other_notebook` first, then `clashes`, then `text`. Only
// when the first two are unset does a missing `text` mean that the table is to be deleted; with
// conflicts, `text` holds the marked file.
Result<MergedTable> merge_table(std::string_view table, const std::optional<std::string>& base,
                                const std::optional<std::string>& ours, const std::optional<std::string>& theirs) {
  auto b = parse(table, base, "base");
  if (!b) return std::unexpected(std::move(b.error()));
  auto o = parse(table, ours, "ours");
  if (!o) return std::unexpected(std::move(o.error()));
  auto t = parse(table, theirs, "theirs");
  if (!t) return std::unexpected(std::move(t.error()));

  MergedTable merged;
  if (table == "Directory") {
    const auto our_root = root_folder(*o);
    const auto their_root = root_folder(*t);
    // Different roots end the merge before any row is compared. A side without a root, such as a
    // missing file, does not count as different.
    if (our_root && their_root && *our_root != *their_root) {
      merged.other_notebook = true;
      return merged;
    }
  }
  const Pick layout = pick(b->layout, o->layout, t->layout);
  // Rows of one side cannot be read under the other side's layout: a
  // layout changed on one side merges only while the other left the rows
  // alone.
  const bool ours_moved_layout = o->layout != b->layout && o->layout != t->layout;
  // A deleted file counts as a moved layout too. If ours added a column and theirs edited a row,
  // the rows are apart and the whole table conflicts; if theirs left its rows as in the base, ours
  // is taken. The same layout change on both sides moves neither.
  const bool theirs_moved_layout = t->layout != b->layout && o->layout != t->layout;
  const bool rows_apart = (ours_moved_layout && t->rows != b->rows) || (theirs_moved_layout && o->rows != b->rows);
  if (layout.conflict || rows_apart) {
    // Both complete files go between the markers here, since without a common layout there are no
    // rows to merge one by one.
    merged.conflicts.push_back({std::string(table), std::string(layout_key), conflict_kind(base, ours, theirs)});
    std::string out;
    add_marked(out, ours ? std::optional(*ours) : std::nullopt, theirs ? std::optional(*theirs) : std::nullopt);
    merged.text = std::move(out);
    return merged;
  }
  if (!layout.value) return merged;  // the table is gone on the side that changed it

  // The union of all three sides, so that rows added on one side and rows deleted on one side are
  // both visited. The set's order makes the output independent of the order in the files.
  std::set<std::string> keys;
  for (const auto* rows : {&b->rows, &o->rows, &t->rows}) {
    for (const auto& [key, row] : *rows) keys.insert(key);
  }
  std::string clean = *layout.value + "\n";
  std::vector<std::pair<std::string, std::string>> kept;  // key, row
  std::string marked;
  for (const std::string& key : keys) {
    const auto base_row = find(b->rows, key);
    const auto our_row = find(o->rows, key);
    const auto their_row = find(t->rows, key);
    Pick row = pick(base_row, our_row, their_row);
    // Column merging needs the row on both sides, so a row changed on one and deleted on the other
    // stays a conflict. A successful merge replaces the Pick and with it clears the conflict flag.
    if (row.conflict && our_row && their_row && o->columns == t->columns) {
      if (auto merged_row = merge_columns(o->columns, base_row, *our_row, *their_row)) row = {std::move(merged_row)};
    }
    if (row.conflict) {
      merged.conflicts.push_back({std::string(table), shown_key(key), conflict_kind(base_row, our_row, their_row)});
      add_marked(marked, our_row, their_row);
    } else if (row.value) {
      clean += *row.value + "\n";
      kept.emplace_back(key, *row.value);
    }
  }
  // Settled rows come first and all marked rows after them. This text skips `canonical`, which
  // could not load the markers, and unique columns are not compared until the conflicts are gone.
  if (!merged.conflicts.empty()) {
    merged.text = clean + marked;
    return merged;
  }
  // The layout the kept rows are read under: the side's that set it.
  const ParsedTable& kept_layout = *layout.value == o->layout ? *o : *layout.value == t->layout ? *t : *b;
  // Checked before loading, because load_table would stop at the first clashing line, while this
  // reports every clash with the keys of the rows involved.
  merged.clashes = unique_clashes(table, kept_layout, kept);
  if (!merged.clashes.empty()) return merged;
  auto text = canonical(table, clean);
  if (!text) return std::unexpected(std::move(text.error()));
  merged.text = std::move(*text);
  return merged;
}

namespace {

int first_fetched(const char* /*ref_name*/, const char* /*remote_url*/, const git_oid* id, unsigned int is_merge,
                  void* payload) {
  // Entries of FETCH_HEAD not meant for merging are passed over; the first one that is ends the
  // loop with 1.
  if (is_merge == 0) return 0;
  *static_cast<std::optional<git_oid>*>(payload) = *id;
  return 1;
}

}  // namespace

// Succeeds without checking anything when there is no FETCH_HEAD or none of its entries is for
// merging.
Result<void> check_fetched_tables(const fs::path& repository_path) {
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  // NO_SEARCH opens exactly this path; otherwise libgit2 would walk up and might open a repository
  // around it.
  if (git_repository_open_ext(&raw, repository_path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return std::unexpected(git_failure("cannot open repository " + display_path(repository_path)));
  }
  const git::RepositoryPtr repository(raw);
  std::optional<git_oid> fetched;
  const int listed = git_repository_fetchhead_foreach(repository.get(), first_fetched, &fetched);
  if (listed == GIT_ENOTFOUND || (listed == 0 && !fetched)) return {};
  if ((listed != 0 && listed != 1) || !fetched) return std::unexpected(git_failure("cannot read FETCH_HEAD"));
  std::optional<git_oid> head;
  git_oid head_id{};
  // When HEAD cannot be resolved `head` stays empty, and then every fetched table file is loaded.
  if (git_reference_name_to_id(&head_id, repository.get(), "HEAD") == 0) head = head_id;

  auto theirs = table_files_of(repository.get(), fetched);
  if (!theirs) return std::unexpected(std::move(theirs.error()));
  auto ours = table_files_of(repository.get(), head);
  if (!ours) return std::unexpected(std::move(ours.error()));
  auto connection = sql::Connection::open_memory();
  if (!connection) return std::unexpected(std::move(connection.error()));
  for (const auto& [name, file] : *theirs) {
    auto own = ours->find(name);
    // Equal blob ids mean equal content, so only files that differ from our own are loaded.
    if (own != ours->end() && git_oid_equal(&own->second.id, &file.id) != 0) continue;
    const std::string label = fmt::format("{}/{} of the fetched branch", directory, name);
    if (auto loaded = load_table(connection->native_handle(), *table_of_file(name), file.text, label); !loaded) {
      return loaded;
    }
  }
  return {};
}

// Returns with `merging` false when no merge is in progress. With `other_notebook` or clashes set,
// neither files nor index have been changed; with conflicts, the files hold markers and the index
// lists their paths as conflicted.
Result<PulledMerge> settle_pulled_tables(const fs::path& repository_path) {
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, repository_path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return std::unexpected(git_failure("cannot open repository " + display_path(repository_path)));
  }
  const git::RepositoryPtr repository(raw);
  PulledMerge outcome;
  if (git_repository_state(repository.get()) != GIT_REPOSITORY_STATE_MERGE) return outcome;
  outcome.merging = true;

  git_oid ours_id{};
  if (git_reference_name_to_id(&ours_id, repository.get(), "HEAD") != 0) {
    return std::unexpected(git_failure("cannot read HEAD"));
  }
  std::optional<git_oid> theirs_id;
  const int listed = git_repository_mergehead_foreach(repository.get(), first_merge_head, &theirs_id);
  if ((listed != 0 && listed != 1) || !theirs_id) return std::unexpected(git_failure("cannot read MERGE_HEAD"));
  std::optional<git_oid> base_id;
  git_oid found{};
  // Histories without a common commit are no error: the base is then empty, and a row present on
  // both sides counts as added twice, which merges only if the rows are equal or differ in time
  // columns alone.
  const int based = git_merge_base(&found, repository.get(), &ours_id, &*theirs_id);
  if (based == 0) {
    base_id = found;
  } else if (based != GIT_ENOTFOUND) {
    return std::unexpected(git_failure("cannot find the merge base"));
  }

  auto base = table_files_of(repository.get(), base_id);
  if (!base) return std::unexpected(std::move(base.error()));
  auto ours = table_files_of(repository.get(), ours_id);
  if (!ours) return std::unexpected(std::move(ours.error()));
  auto theirs = table_files_of(repository.get(), theirs_id);
  if (!theirs) return std::unexpected(std::move(theirs.error()));

  git_index* index_raw = nullptr;
  if (git_repository_index(&index_raw, repository.get()) != 0) return std::unexpected(git_failure("cannot open the index"));
  const git::IndexPtr index(index_raw);
  // The forced read drops what is held in memory and takes the index from disk, as the pull left
  // it.
  if (git_index_read(index.get(), 1) != 0) return std::unexpected(git_failure("cannot read the index"));
  const fs::path workdir = git_repository_workdir(repository.get());

  std::set<std::string> names;
  for (const TableFiles* files : {&*base, &*ours, &*theirs}) {
    for (const auto& [name, file] : *files) names.insert(name);
  }
  // Every table is merged before any file is touched, so that a table that
  // cannot be merged leaves the merge as the pull left it, to be aborted.
  std::vector<std::pair<std::string, MergedTable>> merges;
  for (const std::string& name : names) {
    const auto base_text = text_of(*base, name);
    const auto our_text = text_of(*ours, name);
    const auto their_text = text_of(*theirs, name);
    // Where one side left the file alone git took the other whole, which is
    // right; only files both changed need rows merged.
    if (our_text == their_text || our_text == base_text || their_text == base_text) continue;

    const std::string table = *table_of_file(name);
    auto merged = merge_table(table, base_text, our_text, their_text);
    if (!merged) return std::unexpected(std::move(merged.error()));
    // One differing root decides for the whole pull, so conflicts and clashes gathered from
    // earlier tables are dropped.
    if (merged->other_notebook) {
      outcome.other_notebook = true;
      outcome.conflicts.clear();
      outcome.clashes.clear();
      return outcome;
    }
    // Clashes are gathered over all tables before returning, so the caller learns of them
    // together.
    outcome.clashes.insert(outcome.clashes.end(), merged->clashes.begin(), merged->clashes.end());
    merges.emplace_back(name, std::move(*merged));
  }
  if (!outcome.clashes.empty()) return outcome;

  for (const auto& [name, merged] : merges) {
    const std::string path = fmt::format("{}/{}", directory, name);
    const fs::path file = workdir / path;
    // Results with clashes or another notebook have already returned above, so a missing text can
    // only mean a deleted table here. Removing the path from the index also clears a conflict git
    // recorded for it.
    if (!merged.text) {
      std::error_code removed;
      fs::remove(file, removed);
      if (git_index_remove_bypath(index.get(), path.c_str()) != 0) {
        return std::unexpected(git_failure("cannot remove " + path + " from the index"));
      }
      continue;
    }
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    if (auto written = security::atomic_write(file, *merged.text); !written) {
      return std::unexpected(std::move(written.error()));
    }
    if (merged.conflicts.empty()) {
      // The file must be written first, as libgit2 reads the content to stage from the working
      // directory. Adding the path also ends a conflict recorded for it.
      if (git_index_add_bypath(index.get(), path.c_str()) != 0) return std::unexpected(git_failure("cannot stage " + path));
      continue;
    }
    git_index_entry ancestor_entry;
    git_index_entry our_entry;
    git_index_entry their_entry;
    // Replaces the staged entry with up to three, one for each side that has the file, so git
    // keeps treating the path as unmerged while the working file holds the markers.
    if (git_index_conflict_add(index.get(), side_entry(*base, name, path, ancestor_entry),
                               side_entry(*ours, name, path, our_entry),
                               side_entry(*theirs, name, path, their_entry)) != 0) {
      return std::unexpected(git_failure("cannot mark " + path + " as conflicted"));
    }
    outcome.conflicts.insert(outcome.conflicts.end(), merged.conflicts.begin(), merged.conflicts.end());
  }
  // All index changes above exist only in memory until this write.
  if (git_index_write(index.get()) != 0) return std::unexpected(git_failure("cannot write the index"));
  return outcome;
}

}  // namespace mw::local::git_tables
