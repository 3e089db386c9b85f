#pragma once

// Merging the table files of a git-repository storage row by row. Git's
// line merge cannot: a union of two edits of one row keeps both lines (and
// loading keeps one of them), and a deletion next to another change comes
// back. Here each row, found by its key, is taken from the side that changed
// it; a row both sides changed is merged column by column (a column from
// the side that changed it; of a time that only records the last change or
// sighting, "updated_at", "last_seen", "last_synced", the later one). A
// column both sides changed apart, a row one side deleted and the other
// changed, or one added apart on both sides is a conflict the user
// settles, never a silent pick.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::local::git_tables {

// One row (or a table's column layout) that the two sides changed apart.
struct RowConflict {
  std::string table;
  std::string key;   // the key's value ("(columns)" for the layout)
  std::string kind;  // "changed here and on the remote", "added here and on
                     // the remote", "changed here, deleted on the remote",
                     // "deleted here, changed on the remote"

  bool operator==(const RowConflict&) const = default;
};

// Rows of a clean merge that share the value of a unique column (a tag's
// name): each side added one, and loading would keep only one of them.
struct UniqueClash {
  std::string table;
  std::string column;
  std::string value;              // the shared value, as in the file
  std::vector<std::string> keys;  // the rows' keys, as RowConflict gives them

  bool operator==(const UniqueClash&) const = default;
};

struct MergedTable {
  // The merged file; nothing when the merge removes the table. With
  // conflicts it holds the rows both sides agree on and, for each conflict,
  // both sides' lines between git's conflict markers.
  std::optional<std::string> text;
  std::vector<RowConflict> conflicts;
  // The two sides hold root folders of their own: they are two notebooks,
  // each started before the other was pushed, not two edits of one.
  bool other_notebook = false;
  // Rows merged cleanly that would collide on a unique column; then no
  // text is given.
  std::vector<UniqueClash> clashes;
};

// Three-way merge of one table's files (nothing for a side without the
// file). Rows are matched by the table's primary key, or by their whole
// value in a table without one. A clean result is written in the storage's
// own form (rows sorted by key), unless rows of it share a value of a
// unique column (`clashes`). Fails with the loading errors of load_table
// for a file that does not parse.
[[nodiscard]] Result<MergedTable> merge_table(std::string_view table, const std::optional<std::string>& base,
                                              const std::optional<std::string>& ours,
                                              const std::optional<std::string>& theirs);

// Before what a fetch brought (FETCH_HEAD, the first commit to merge) is
// merged into HEAD in the repository at `repository`: each table file of
// the fetched commit that differs from HEAD's is loaded as the storage
// loads it, so that a file the storage would refuse is refused before
// anything is merged. Fails with load_table's errors, naming the file and
// line, or Database errors of the repository. Success when nothing was
// fetched.
[[nodiscard]] Result<void> check_fetched_tables(const std::filesystem::path& repository);

// What settle_pulled_tables found.
struct PulledMerge {
  bool merging = false;  // the repository was in the middle of a merge
  std::vector<RowConflict> conflicts;
  // The pulled branch holds another notebook (MergedTable::other_notebook):
  // nothing was merged, and the merge is left for the caller to abort.
  bool other_notebook = false;
  // Rows that would collide on a unique column (MergedTable::clashes):
  // likewise nothing was merged, the merge is left for the caller to abort.
  std::vector<UniqueClash> clashes;
};

// After a pull that merged without committing (git pull --no-commit) in the
// working tree at `repository`: merges each table file of the merge row by
// row, base being the merge base of HEAD and MERGE_HEAD, and puts the result
// in the working tree and the index, replacing git's line merge. A table
// with conflicts is written with markers and marked conflicted in the index
// (its three versions as git's stages), so git refuses to commit until the
// user settles it. Without a merge in progress nothing is touched.
// Every table is merged before any file is written: a failure, another
// notebook or a clash leaves the working tree and the index as the pull
// left them. Fails with Database errors of the repository (it cannot be
// opened or read) and merge_table's errors.
[[nodiscard]] Result<PulledMerge> settle_pulled_tables(const std::filesystem::path& repository);

}  // namespace mw::local::git_tables
