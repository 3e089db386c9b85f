#pragma once

// The git-repository storage: the tables live in an in-memory SQLite
// database, loaded at opening from the table files in the tip of one
// branch, and every statement that changes them is committed to that branch
// before it counts. A statement runs inside a savepoint; when its commit
// cannot be made (the branch moved under us, the repository refuses), the
// savepoint is rolled back and the statement fails, so the database never
// holds what the branch does not. Statements inside an explicit transaction
// are committed together when the transaction commits.
//
// The branch ref only ever moves from the commit this storage last saw to
// its successor (compare-and-swap). Commits by others that leave the table
// files alone (notes committed on the same branch) are built upon; a
// change to the table files by anyone else (a pull) makes writes fail
// until the storage is opened again.
//
// Where the branch is checked out, the table files in the working tree and
// their index entries follow each commit; nothing else in the index is
// touched or committed. A write ended between its commit and them (a kill)
// is caught up when the notebook next opens (recover_interrupted_write). While a merge (or another git operation) is in
// progress there, writes fail: the merge owns those files until the user
// finishes or aborts it. So do writes while a table file there differs from
// the storage's last commit (an edit by hand), naming the file, rather than
// write over the edit.

#include <git2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/git/libgit2.hpp"
#include "core/local/store/git_location.hpp"
#include "core/local/store/sql/connection.hpp"
#include "core/local/store/table_write_through.hpp"

namespace mw::local {

struct GitIdentity {
  std::string name;
  std::string email;
};

// Who the storage's commits in the repository at `repository` are by: the
// identity git's configuration gives there, else "Marblewick
// <marblewick@localhost>". Fails when the repository cannot be opened.
[[nodiscard]] Result<GitIdentity> commit_identity(const std::filesystem::path& repository);

class GitStore final : public TableWriteThrough {
 public:
  // Opens (never creates) the repository at `location.directory` and loads
  // the tables of the branch's tip into `connection`, which must be empty;
  // then watches the connection. Also makes sure the repository's own
  // exclude file lists the lock file and its attributes merge the table
  // files line by line.
  [[nodiscard]] static Result<std::unique_ptr<GitStore>> open(GitLocation location, sql::Connection& connection);

  ~GitStore() override;

  const GitLocation& location() const noexcept { return location_; }
  // True when the repository has a working tree whose HEAD is the branch.
  [[nodiscard]] bool branch_checked_out() const;

  // Mends what a write ended by a kill (or a power cut) left: git's lock
  // files of the branch and the index, and table files and index entries
  // still at the commit before the tip (see catch_up_working_tree). Also
  // what a sync's git left when this program ended under it (GitSyncMark):
  // every lock file of the index, HEAD and the refs, a merge the sync
  // began, which is aborted (git merge --abort) and logged, and table files
  // and index entries a merge ended early left, put back at the tip; a remote-
  // tracking branch's lock files, which git holds for an instant, go
  // whatever left them. Only for the storage's one owner at its start:
  // another opening of the repository meanwhile would take a live write's
  // locks away.
  void recover_interrupted_write();

 private:
  GitStore(GitLocation location, git::RepositoryPtr repository);
  [[nodiscard]] Result<void> load(sql::Connection& connection);
  [[nodiscard]] bool is_kept_table(std::string_view table) const override;
  [[nodiscard]] Result<std::vector<std::string>> kept_tables(sql::Connection& connection) const override;
  // One commit of the table files on the branch.
  [[nodiscard]] Result<void> persist(sql::Connection& connection, const std::set<std::string, std::less<>>& tables,
                                     bool every_table) override;
  [[nodiscard]] Result<std::optional<git_oid>> table_tree_of(const git_oid& commit) const;
  void update_working_tree(const std::optional<git_oid>& before, const git_oid& after);
  // A write moves the branch first and its table files and their index
  // entries after it; one that ended in between (a kill, a power cut)
  // leaves them at the commit before the tip, where the user's next commit
  // would take the write back and a merge refuses to start. Each one still
  // at that commit is brought to the tip; one at neither is the user's
  // edit and stays, as everything does during a merge.
  void catch_up_working_tree();
  [[nodiscard]] std::filesystem::path write_mark() const;
  void mark_write(bool under_way);
  // The locks, and the merge, a sync ended with this program left.
  void recover_interrupted_sync();

  GitLocation location_;
  std::string ref_name_;
  git::RepositoryPtr repository_;
  std::optional<git_oid> tip_;         // the branch's commit as this storage last saw it
  std::optional<git_oid> table_tree_;  // its table directory, when it has one
  // While the start mends what an interrupted sync left: the table files
  // of the working tree and the index are the sync's, whatever they hold.
  bool sync_interrupted_ = false;
};

}  // namespace mw::local
