/*
 * Keeps a notebook's tables as text files on a git branch: opening reads the branch into an SQLite
 * connection, and a write renders the changed tables, commits them and brings the work tree and
 * index along. `tip_` and `table_tree_` hold the commit and table tree last loaded or written, and
 * a write compares them with the branch to notice commits made by others. Marker files in the git
 * directory bracket writes and syncs, so that recovery can tell whose leftovers it finds. Recovery
 * works from a loaded store, so it comes after `open`.
 */
#include "core/local/store/git_store.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// Gives a git problem the shape of a failed statement, with the generic SQLITE_ERROR as both
// codes, so that callers of the storage meet one kind of error. `git_storage_text` goes before the
// message.
Error git_storage_error(std::string message) {
  return Error::database(SqlError{SQLITE_ERROR, SQLITE_ERROR, std::string(git_storage_text) + std::move(message)});
}

// Reads the last message libgit2 kept, which a later call into the library can replace. It has to
// be called straight after the call that failed, before any clean-up.
Error git_failure(std::string_view what) {
  return git_storage_error(fmt::format("{}: {}", what, git::last_error_message()));
}

// Two missing ids are equal, and a missing one differs from any that is there. git_oid_equal
// answers non-zero for equal, unlike a comparison in the style of memcmp.
bool same(const std::optional<git_oid>& a, const std::optional<git_oid>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || git_oid_equal(&*a, &*b) != 0;
}

// Adds `line` to a file of the repository's own (not versioned) settings
// when it is not there yet. These help but are not needed, so a failure is
// only a warning.
void ensure_line(const fs::path& file, std::string_view line) {
  std::string text;
  std::error_code exists_error;
  if (fs::exists(file, exists_error)) {
    auto read = security::read_to_string_no_follow(file);
    // An unreadable file ends the attempt: going on with an empty text would replace the whole
    // file with the one new line.
    if (!read) {
      spdlog::warn("Cannot read repository settings file path={} error={}", display_path(file), read.error().display());
      return;
    }
    text = std::move(*read);
  }
  std::size_t at = 0;
  // `at` may equal the size, which looks at an empty last line; the next step then passes the size
  // and ends the loop. For "a\nb", of size 3, the lines start at 0 and 2, and the next start is 4.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at) == line) return;
    at = end + 1;
  }
  // Ends an unfinished last line first, or the new line would be glued to it and change its
  // meaning.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  text += '\n';
  std::error_code created;
  // The outcome is not looked at here: without the folder the write below fails and gives the
  // warning.
  fs::create_directories(file.parent_path(), created);
  if (auto written = security::atomic_write(file, text); !written) {
    spdlog::warn("Cannot update repository settings file path={} error={}", display_path(file),
                 written.error().display());
  }
}

// No identity configured: the commits are still ours to make.
constexpr const char* fallback_name = "Marblewick";
constexpr const char* fallback_email = "marblewick@localhost";

// Takes the name and address from git's own configuration, then the fallback pair when libgit2
// cannot build a signature from that. Only when both attempts fail does the caller get an error.
Result<git::SignaturePtr> signature(git_repository* repository) {
  git_signature* raw = nullptr;
  if (git_signature_default(&raw, repository) == 0) return git::SignaturePtr(raw);
  if (git_signature_now(&raw, fallback_name, fallback_email) == 0) return git::SignaturePtr(raw);
  return std::unexpected(git_failure("cannot build a commit signature"));
}

// The tree, or none when there is no id.
Result<git::TreePtr> lookup_tree(git_repository* repository, const std::optional<git_oid>& tree_id) {
  // An empty pointer is a success here, so callers test the result for an error and then the
  // pointer for a tree.
  if (!tree_id) return git::TreePtr();
  git_tree* raw = nullptr;
  if (git_tree_lookup(&raw, repository, &*tree_id) != 0) return std::unexpected(git_failure("cannot read tree"));
  return git::TreePtr(raw);
}

// The builder starts with the entries of the given tree, so whatever the caller leaves untouched
// is carried into the tree it writes. Without an id the source is null and the builder starts
// empty.
Result<git::TreeBuilderPtr> tree_builder(git_repository* repository, const std::optional<git_oid>& tree_id) {
  auto tree = lookup_tree(repository, tree_id);
  if (!tree) return std::unexpected(std::move(tree.error()));
  git_treebuilder* builder = nullptr;
  if (git_treebuilder_new(&builder, repository, tree->get()) != 0) {
    return std::unexpected(git_failure("cannot build tree"));
  }
  return git::TreeBuilderPtr(builder);
}

Result<git::CommitPtr> lookup_commit(git_repository* repository, const git_oid& id) {
  git_commit* raw = nullptr;
  if (git_commit_lookup(&raw, repository, &id) != 0) return std::unexpected(git_failure("cannot read commit"));
  return git::CommitPtr(raw);
}

// The table files in the working tree at `workdir` that differ from their
// entries in `tables` (the storage's last commit of them): edits by hand
// that the storage's next commit would write over. A file that is missing
// there is only written again.
std::vector<std::string> hand_edited_table_files(const fs::path& workdir, const git::TreePtr& tables) {
  std::vector<std::string> edited;
  if (!tables) return edited;
  for (std::size_t i = 0; i < git_tree_entrycount(tables.get()); ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tables.get(), i);
    const std::string name = git_tree_entry_name(entry);
    // A commit writes over files that belong to a table and no others, so other names in the
    // folder are not judged.
    if (!git_tables::table_of_file(name) || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) continue;
    const fs::path file = workdir / std::string(git_tables::directory) / name;
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) continue;
    git_oid on_disk{};
    // lstat does not follow links, so a link or folder in the file's place counts as an edit, as
    // does a file that cannot be hashed. The hash is of the raw bytes, without git's filters.
    if (!S_ISREG(status.st_mode) || git_odb_hashfile(&on_disk, file.c_str(), GIT_OBJECT_BLOB) != 0 ||
        git_oid_equal(&on_disk, git_tree_entry_id(entry)) == 0) {
      edited.push_back(fmt::format("{}/{}", git_tables::directory, name));
    }
  }
  return edited;
}

// Set in the repository's git directory while a write is under way, from
// before its branch moves until the index follows it: a start that finds
// it knows that git's lock files a kill left in between (the branch's, its
// log's, the index's) are this storage's, which no one else would take away.
constexpr std::string_view write_mark_name = "marblewick-write";

// Set there while a sync's git commands run (GitSyncMark).
constexpr std::string_view sync_mark_name = "marblewick-sync";

// Removes a lock file `left_by` left, when it is there, saying so.
void remove_left_lock(const fs::path& lock, std::string_view left_by) {
  // Unlinks at once and looks at errno afterwards instead of testing first: a lock that is not
  // there, or that vanishes in between, is the quiet case.
  if (::unlink(lock.c_str()) == 0) {
    spdlog::warn("Removed a lock file {} left path={}", left_by, display_path(lock));
  } else if (errno != ENOENT) {
    spdlog::warn("Cannot remove a lock file {} left path={} error={}", left_by, display_path(lock),
                 os_error_message(errno));
  }
}

// Every "*.lock" file below `folder`, which may be missing.
void add_lock_files_below(const fs::path& folder, std::vector<fs::path>& into) {
  std::error_code error;
  // A missing folder gives no turn of the loop, and a step that fails ends the walk with the paths
  // gathered so far. The files are only listed here, so the walk does not change the folders it
  // runs through.
  for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
    // is_regular_file follows links, so links are ruled out by a test of their own.
    if (at->is_regular_file(error) && !at->is_symlink(error) && at->path().extension() == ".lock") {
      into.push_back(at->path());
    }
  }
}

// How far back a start looks for what a table file or its index entry
// held: far enough for the writes made while another program kept the
// index locked, short enough to read at every start.
constexpr int commits_looked_back = 64;

// A word of a command as the user pastes it into a shell.
std::string shell_word(std::string_view word) {
  // The cast is needed because isalnum is undefined for a negative char, which a byte of a UTF-8
  // name can be. An empty word is not plain, as it would vanish from the command; it comes out as
  // two quotes.
  const bool plain = !word.empty() && std::ranges::all_of(word, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("_-./+,:@%=").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word ends the quoting, adds an
  // escaped quote and starts quoting again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Any failure counts as absent, not just a missing reference. The answer decides how a suggested
// command is worded, so a wrong no costs little.
bool reference_exists(git_repository* repository, const std::string& name) {
  git_oid ignored{};
  return git_reference_name_to_id(&ignored, repository, name.c_str()) == 0;
}

// The blob at `name` in `tree`, none where the tree or the entry is missing
// or is no file.
std::optional<git_oid> blob_in(const git::TreePtr& tree, const std::string& name) {
  if (!tree) return std::nullopt;
  const git_tree_entry* entry = git_tree_entry_byname(tree.get(), name.c_str());
  if (entry == nullptr || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return std::nullopt;
  // The id is copied out because the entry belongs to the tree and goes away with it.
  return *git_tree_entry_id(entry);
}

// Writes the blob `id` to `file` in the work tree.
Result<void> write_blob(git_repository* repository, const git_oid& id, const fs::path& file) {
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, repository, &id) != 0) return std::unexpected(git_failure("cannot read blob"));
  const git::BlobPtr blob(raw);
  // The view borrows the blob's buffer, so `blob` has to live until the write is done. The size is
  // passed along because the content is not read as a C string and may hold zero bytes.
  return security::atomic_write(file, std::string_view(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                                       static_cast<std::size_t>(git_blob_rawsize(blob.get()))));
}

// What the work tree holds at `file`: none where nothing is, the blob id of
// a regular file's bytes, or other for anything else.
enum class OnDisk { absent, file, other };
OnDisk on_disk(const fs::path& file, git_oid& id) {
  struct stat status {};
  // Only ENOENT means absent. Any other failure gives `other`, which makes the caller leave the
  // place alone, and `id` has a meaning only when the answer is `file`.
  if (::lstat(file.c_str(), &status) != 0) return errno == ENOENT ? OnDisk::absent : OnDisk::other;
  if (!S_ISREG(status.st_mode) || git_odb_hashfile(&id, file.c_str(), GIT_OBJECT_BLOB) != 0) return OnDisk::other;
  return OnDisk::file;
}

// The conflicted paths of the index, each as the user types it in a shell.
std::vector<std::string> conflicted_paths(git_repository* repository) {
  // An index that cannot be opened or read gives an empty list, the same answer as an index
  // without conflicts.
  std::vector<std::string> paths;
  git_index* index_raw = nullptr;
  if (git_repository_index(&index_raw, repository) != 0) return paths;
  const git::IndexPtr index(index_raw);
  if (git_index_read(index.get(), 0) != 0) return paths;
  git_index_conflict_iterator* iterator = nullptr;
  if (git_index_conflict_iterator_new(&iterator, index.get()) != 0) return paths;
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  while (git_index_conflict_next(&ancestor, &ours, &theirs, iterator) == 0) {
    // A side that deleted the file has no entry, so the path comes from whichever one is there. A
    // file changed here and deleted by the other side has no `theirs`; one deleted on both sides
    // has just its ancestor.
    const git_index_entry* entry = ours != nullptr ? ours : theirs != nullptr ? theirs : ancestor;
    if (entry != nullptr) paths.emplace_back(entry->path);
  }
  git_index_conflict_iterator_free(iterator);
  // Sorted while the paths are still raw, since quoting puts a mark in front of some of them and
  // would change the order.
  std::ranges::sort(paths);
  for (std::string& path : paths) path = shell_word(display_lossy(path));
  return paths;
}

// The first line of a file git keeps in its own folder, none where it
// cannot be read.
std::optional<std::string> git_file_line(git_repository* repository, std::string_view name) {
  auto text = security::read_to_string_no_follow(fs::path(git_repository_path(repository)) / name);
  if (!text) return std::nullopt;
  // Without a line break find gives npos, and substr then takes the whole text.
  return text->substr(0, text->find('\n'));
}

// The operation the user began in the clone and left unfinished (a merge,
// a rebase, …): what it is, the files it left in conflict, and the commands
// that finish or abandon it. None when nothing is under way.
struct OperationUnderWay {
  std::string name;                // "a merge"
  std::string details;             // its conflicts, and how to end it
  bool returns_to_branch = false;  // ending it checks the branch out again
  bool moves_branch = false;       // ending it sets the branch, though HEAD is detached meanwhile
};

// The kind comes from libgit2's state; the text in `details` then grows in order: the conflicts,
// how to go on, how to give up. `ref_name` is the full reference of the storage's branch, and
// `shown` is the clone's path as it goes into the commands, quoted for a shell.
std::optional<OperationUnderWay> operation_under_way(git_repository* repository, const std::string& ref_name,
                                                     const std::string& shown) {
  const int state = git_repository_state(repository);
  if (state == GIT_REPOSITORY_STATE_NONE) return std::nullopt;
  const std::string git = "git -C " + shell_word(shown);
  // The branch a rebase or a bisect puts back once it ends.
  auto started_on = [&](std::initializer_list<std::string_view> files, bool full_ref) {
    for (const std::string_view file : files) {
      // The first file that can be read decides. A rebase notes the full reference and a bisect
      // the short name, so a bisect begun on main is compared as refs/heads/main. A bisect begun
      // on a bare commit holds an id there, which matches no branch.
      if (auto line = git_file_line(repository, file)) return (full_ref ? *line : "refs/heads/" + *line) == ref_name;
    }
    return false;
  };
  std::string name;
  std::string command;  // the git command that continues or aborts it
  bool returns = false;
  switch (state) {
    case GIT_REPOSITORY_STATE_MERGE:
      name = "a merge";
      command = "merge";
      break;
    case GIT_REPOSITORY_STATE_REVERT:
    case GIT_REPOSITORY_STATE_REVERT_SEQUENCE:
      name = "a revert";
      command = "revert";
      break;
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
      name = "a cherry-pick";
      command = "cherry-pick";
      break;
    case GIT_REPOSITORY_STATE_APPLY_MAILBOX:
      name = "a git am";
      command = "am";
      break;
    case GIT_REPOSITORY_STATE_BISECT:
      name = "a bisect";
      // `command` stays empty for a bisect, which has no --continue or --abort; that selects the
      // reset wording further down.
      returns = started_on({"BISECT_START"}, false);
      break;
    default:  // every kind of rebase
      name = "a rebase";
      command = "rebase";
      // git's two ways of rebasing keep the branch's name in different folders, so both are tried
      // in turn.
      returns = started_on({"rebase-merge/head-name", "rebase-apply/head-name"}, true);
      break;
  }
  const std::vector<std::string> conflicts = conflicted_paths(repository);
  std::string said;
  if (!conflicts.empty()) {
    std::string listed;
    for (const std::string& path : conflicts) listed += (listed.empty() ? "" : ", ") + path;
    // Two conflicted paths a and b read ", with 2 files in conflict: a, b". Without conflicts
    // `said` is still empty, and the text starts with the semicolon of the next step.
    said +=
        fmt::format(", with {} {} in conflict: {}", conflicts.size(), conflicts.size() == 1 ? "file" : "files", listed);
  }
  if (command.empty()) {
    said += fmt::format("; end it: {} bisect reset", git);
  } else if (command == "merge") {
    // A merge is finished by a commit, while the other operations have a --continue of their own.
    // Without conflicts in a clone at P this gives "; commit it: git -C P commit", and the abort
    // follows.
    said += conflicts.empty()
                ? fmt::format("; commit it: {} commit", git)
                : fmt::format("; resolve and commit: edit each file, {} add it, then {} commit", git, git);
    said += fmt::format(", or abort it: {} merge --abort", git);
  } else {
    said += conflicts.empty() ? "; continue it: "
                              : fmt::format("; resolve and continue: edit each file, {} add it, then ", git);
    said += fmt::format("{} {} --continue, or abort it: {} {} --abort", git, command, git, command);
  }
  // A rebase and a bisect can both put the branch back, but only the rebase sets it to other
  // commits when it ends. `persist` refuses to write on that second flag even though HEAD is
  // detached.
  return OperationUnderWay{.name = std::move(name),
                           .details = std::move(said),
                           .returns_to_branch = returns,
                           .moves_branch = returns && command == "rebase"};
}

}  // namespace

// The tests run from general to particular: the names, the folder, whether it opens as a
// repository, whether it has a work tree, and at last HEAD. Success comes only from HEAD naming
// the branch; each other way out is a refusal with its own advice. Nothing in the clone is
// changed.
Result<void> check_served_clone(const GitLocation& location) {
  if (auto names = validate_git_names(location.remote, location.branch); !names) return names;
  const std::string shown = display_path(location.directory);
  const std::string branch = display_lossy(location.branch);
  std::error_code looked;
  const fs::file_status status = fs::status(location.directory, looked);
  // Comes before the test of `looked`, since a missing folder can be reported in the error code as
  // well and would then get the less helpful message.
  if (status.type() == fs::file_type::not_found) {
    return std::unexpected(Error::git(fmt::format(
        "no git clone at {}: the folder does not exist; clone the notebook's repository there first (git clone URL {})",
        shown, shell_word(shown))));
  }
  if (looked) return std::unexpected(Error::git(fmt::format("cannot look at {}: {}", shown, looked.message())));
  if (status.type() != fs::file_type::directory) {
    return std::unexpected(Error::git(fmt::format("no git clone at {}: it is not a folder", shown)));
  }
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  // Without this flag libgit2 climbs to the parent folders, and a plain folder lying inside some
  // other clone would be taken for that clone.
  const int opened = git_repository_open_ext(&raw, location.directory.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
  if (opened == GIT_ENOTFOUND) {
    return std::unexpected(Error::git(fmt::format(
        "{} is a folder but no git clone; clone the notebook's repository into a new folder (git clone URL FOLDER) "
        "and serve that",
        shown)));
  }
  if (opened != 0) {
    return std::unexpected(Error::git(fmt::format("cannot open repository {}: {}", shown, git::last_error_message())));
  }
  const git::RepositoryPtr repository(raw);
  if (git_repository_is_bare(repository.get()) != 0) {
    return std::unexpected(Error::git(fmt::format(
        "{} is a bare repository, where branch {} cannot be checked out; serve a clone of it with a work tree "
        "(git clone {} FOLDER, then git -C FOLDER checkout {})",
        shown, branch, shell_word(shown), shell_word(location.branch))));
  }
  const std::string ref_name = "refs/heads/" + location.branch;
  git_reference* head_raw = nullptr;
  // This wording stays when HEAD holds a commit id instead of a branch name, and also when HEAD
  // cannot be looked up.
  std::string head = "HEAD is detached";
  // HEAD is looked up, not resolved, so a clone whose branch has no commit yet passes too: the
  // name is there though the branch is not. A merge under way on the branch passes as well,
  // because HEAD still names it; `persist` is the one to refuse then.
  if (git_reference_lookup(&head_raw, repository.get(), "HEAD") == 0) {
    const git::ReferencePtr found(head_raw);
    if (const char* target = git_reference_symbolic_target(found.get())) {
      if (ref_name == target) return {};
      // refs/heads/work is shown as work, while a target outside refs/heads/ is shown whole.
      const std::string_view name = std::string_view(target).starts_with("refs/heads/")
                                        ? std::string_view(target).substr(std::string_view("refs/heads/").size())
                                        : std::string_view(target);
      head = "HEAD is on branch " + display_lossy(name);
    }
  }
  // `git checkout BRANCH` makes a branch that follows the remote's of that
  // name; only a branch known nowhere is made new.
  const bool known = reference_exists(repository.get(), ref_name) ||
                     reference_exists(repository.get(), "refs/remotes/" + location.remote + "/" + location.branch);
  // A checkout in the middle of a rebase or a merge would tangle it: it is
  // ended first.
  if (auto under_way = operation_under_way(repository.get(), ref_name, shown)) {
    // When ending the operation puts the branch back, no checkout is needed and none is offered.
    // Otherwise the command is spelled out, with -b for a branch found neither in the clone nor
    // among the remote's.
    const std::string after = under_way->returns_to_branch
                                  ? fmt::format("ending it puts branch {} back, then start again", branch)
                                  : fmt::format("then check the branch out: git -C {} checkout {}{}, and start again",
                                                shell_word(shown), known ? "" : "-b ", shell_word(location.branch));
    return std::unexpected(Error::git(
        fmt::format("branch {} is not checked out in {} ({}): {} {}is under way there{}; {}", branch, shown, head,
                    under_way->name, under_way->returns_to_branch ? "begun on it " : "", under_way->details, after)));
  }
  return std::unexpected(Error::git(fmt::format(
      "branch {} is not checked out in {} ({}); check it out first: git -C {} checkout {}{}, then start again", branch,
      shown, head, shell_word(shown), known ? "" : "-b ", shell_word(location.branch))));
}

// Answers with the author that `persist` would put on a commit made here, as both ask `signature`,
// the fallback pair included. It opens the repository for itself and needs no store.
Result<GitIdentity> commit_identity(const fs::path& repository) {
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, repository.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return std::unexpected(git_failure("cannot open repository " + display_path(repository)));
  }
  const git::RepositoryPtr opened(raw);
  auto author = signature(opened.get());
  if (!author) return std::unexpected(std::move(author.error()));
  return GitIdentity{.name = (*author)->name, .email = (*author)->email};
}

Result<void> validate_git_names(std::string_view remote, std::string_view branch) {
  git::ensure_libgit2();
  if (auto refused = platform::refuse_option_like("git remote name", remote); !refused) return refused;
  if (auto refused = platform::refuse_option_like("git branch name", branch); !refused) return refused;
  int valid = 0;
  const std::string remote_text(remote);
  // The C calls stop at the first zero byte and would judge just the part before it, so such names
  // are refused beforehand. The test for empty comes first because an empty view may hold a null
  // pointer, which memchr must not be given.
  if (remote.empty() || std::memchr(remote.data(), '\0', remote.size()) != nullptr ||
      git_remote_name_is_valid(&valid, remote_text.c_str()) != 0 || valid == 0) {
    return std::unexpected(Error::validation("invalid git remote name: " + display_lossy(remote)));
  }
  // The branch is judged as part of its full reference, the form in which it is used later. A
  // branch named a..b becomes refs/heads/a..b, which git does not accept.
  const std::string ref = "refs/heads/" + std::string(branch);
  // Set back to 0 so that the yes given to the remote's name cannot stand in for an answer about
  // the branch.
  valid = 0;
  if (branch.empty() || std::memchr(branch.data(), '\0', branch.size()) != nullptr ||
      git_reference_name_is_valid(&valid, ref.c_str()) != 0 || valid == 0) {
    return std::unexpected(Error::validation("invalid git branch name: " + display_lossy(branch)));
  }
  return {};
}

// `ref_name_` is built from the member because the parameter has been moved from by then, so
// `location_` has to be initialised before it.
GitStore::GitStore(GitLocation location, git::RepositoryPtr repository)
    : location_(std::move(location)), ref_name_("refs/heads/" + location_.branch), repository_(std::move(repository)) {}

GitStore::~GitStore() = default;

// Checks the names, opens the repository, adds two settings and loads the tables, and starts
// watching the connection only once the load has succeeded. A failure on the way drops the
// half-built store, and the repository handle with it.
Result<std::unique_ptr<GitStore>> GitStore::open(GitLocation location, sql::Connection& connection) {
  if (auto names = validate_git_names(location.remote, location.branch); !names) {
    return std::unexpected(std::move(names.error()));
  }
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, location.directory.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return std::unexpected(git_failure("cannot open repository " + display_path(location.directory)));
  }
  std::unique_ptr<GitStore> store(new GitStore(std::move(location), git::RepositoryPtr(raw)));

  // git reads info/exclude and info/attributes from the common directory, which linked work trees
  // share, and not from a work tree's own git directory.
  const fs::path common = git_repository_commondir(store->repository_.get());
  // The leading slash ties the pattern to the top of the work tree, so a file of that name deeper
  // down is not ignored.
  ensure_line(common / "info" / "exclude", "/db.lock");
  // With the union driver a merge keeps the lines of both sides instead of writing conflict marks,
  // which would be no table rows.
  ensure_line(common / "info" / "attributes",
              fmt::format("/{}/*{} merge=union", git_tables::directory, git_tables::extension));

  if (auto loaded = store->load(connection); !loaded) return std::unexpected(std::move(loaded.error()));
  store->watch(connection);
  return store;
}

// An unreadable commit is an error; a commit without a table folder gives an empty id, and so does
// one where that name is no folder. A tree's id follows from its content, so comparing two of
// these ids tells whether the table files differ without reading them.
Result<std::optional<git_oid>> GitStore::table_tree_of(const git_oid& commit_id) const {
  auto commit = lookup_commit(repository_.get(), commit_id);
  if (!commit) return std::unexpected(std::move(commit.error()));
  git_tree* raw = nullptr;
  if (git_commit_tree(&raw, commit->get()) != 0) return std::unexpected(git_failure("cannot read commit tree"));
  const git::TreePtr tree(raw);
  const std::string directory(git_tables::directory);
  const git_tree_entry* entry = git_tree_entry_byname(tree.get(), directory.c_str());
  if (entry == nullptr || git_tree_entry_type(entry) != GIT_OBJECT_TREE) return std::optional<git_oid>{};
  return std::optional<git_oid>(*git_tree_entry_id(entry));
}

// Notes the branch's commit and table tree first, as the state that `persist` later compares with,
// then fills the connection file by file. A branch that does not exist leaves both empty, and the
// first write then makes a commit without a parent.
Result<void> GitStore::load(sql::Connection& connection) {
  git_oid tip{};
  const int found = git_reference_name_to_id(&tip, repository_.get(), ref_name_.c_str());
  if (found == GIT_ENOTFOUND) return {};  // made at the first commit
  if (found != 0) return std::unexpected(git_failure("cannot read branch " + location_.branch));
  tip_ = tip;
  auto table_tree = table_tree_of(tip);
  if (!table_tree) return std::unexpected(std::move(table_tree.error()));
  table_tree_ = *table_tree;
  // The tip stays noted though there is nothing to load, so the first write builds on that commit
  // and keeps the other files it holds.
  if (!table_tree_) return {};

  auto found_tree = lookup_tree(repository_.get(), table_tree_);
  if (!found_tree) return std::unexpected(std::move(found_tree.error()));
  const git::TreePtr tree = std::move(*found_tree);
  sqlite3* db = connection.native_handle();
  // One transaction spans all the files: a blob that cannot be read or a file that does not load
  // rolls back the rows of the files before it.
  if (auto begun = connection.execute_unobserved("BEGIN"); !begun) return begun;
  const std::size_t count = git_tree_entrycount(tree.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
    const std::string name = git_tree_entry_name(entry);
    const auto table = git_tables::table_of_file(name);
    // An odd entry is passed over with a warning, so that it does not keep the notebook from
    // opening. A name that belongs to no table also survives later commits, because `persist`
    // starts its builder from this tree.
    if (!table || *table == git_tables::memory_only_table || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) {
      spdlog::warn("Ignoring unexpected entry in the table directory name={}", display_lossy(name));
      continue;
    }
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repository_.get(), git_tree_entry_id(entry)) != 0) {
      (void)connection.execute_unobserved("ROLLBACK");
      return std::unexpected(git_failure("cannot read " + name));
    }
    const git::BlobPtr blob(blob_raw);
    const std::string_view text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    const std::string label = fmt::format("{}/{}", git_tables::directory, name);
    if (auto loaded = git_tables::load_table(db, *table, text, label); !loaded) {
      (void)connection.execute_unobserved("ROLLBACK");
      return loaded;
    }
  }
  return connection.execute_unobserved("COMMIT");
}

// The memory-only table has a proper table name but no file on the branch, and `load` passes over
// a file of that name.
bool GitStore::is_kept_table(std::string_view table) const {
  return git_tables::is_table_name(table) && table != git_tables::memory_only_table;
}

Result<std::vector<std::string>> GitStore::kept_tables(sql::Connection& connection) const {
  return git_tables::stored_tables(connection.native_handle());
}

// Works in two halves around the moment the branch moves. Before it, just objects are added that
// no reference reaches, so an error leaves branch, index and work tree as they were. After it the
// write counts as done: the members move on, and trouble with the work tree is logged, not
// returned.
Result<void> GitStore::persist(sql::Connection& connection, const std::set<std::string, std::less<>>& pending,
                               bool every_table) {
  // A merge (a pull, say) in progress on the branch owns the table files of
  // the working tree and the index; a commit of ours now would be merged
  // over, or would stage our files over the merge's.
  // A rebase of the branch sets it once it ends, over any commit of ours.
  const std::string shown = display_path(location_.directory);
  // HEAD is detached during a rebase, so the checked-out test alone would miss it; `moves_branch`
  // covers that case. A merge on some other branch touches neither our files nor our branch and
  // does not stop the write.
  if (auto under_way = operation_under_way(repository_.get(), ref_name_, shown);
      under_way && (branch_checked_out() || under_way->moves_branch)) {
    return std::unexpected(
        Error::git(fmt::format("branch {} is in the middle of {} in {}{}{}", display_lossy(location_.branch),
                               under_way->name, shown, under_way->details, git_operation_under_way_text)));
  }
  sqlite3* db = connection.native_handle();
  std::set<std::string, std::less<>> tables = pending;
  auto present = git_tables::stored_tables(db);
  if (!present) return std::unexpected(std::move(present.error()));
  const std::set<std::string, std::less<>> existing(present->begin(), present->end());
  // Starts from the last known table tree, so the files of tables outside `tables` are carried
  // over without being rendered again.
  auto builder = tree_builder(repository_.get(), table_tree_);
  if (!builder) return std::unexpected(std::move(builder.error()));
  if (every_table) {
    // Tables that exist and tables that have a file are put together. With files for a and b and
    // tables b and c the set is a, b, c; the loop below then drops the file of a and writes those
    // of b and c.
    tables.insert(existing.begin(), existing.end());
    // Files of tables that are gone.
    auto known = lookup_tree(repository_.get(), table_tree_);
    if (!known) return std::unexpected(std::move(known.error()));
    const std::size_t count = *known ? git_tree_entrycount(known->get()) : 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (auto table = git_tables::table_of_file(git_tree_entry_name(git_tree_entry_byindex(known->get(), i)))) {
        tables.insert(*table);
      }
    }
  }
  if (tables.empty()) return {};

  for (const std::string& table : tables) {
    const std::string name = git_tables::file_name(table);
    if (!existing.contains(table)) {
      // Removing an entry that is not there is an error in libgit2, hence the look first. A table
      // created and dropped between two writes arrives here without a file.
      if (git_treebuilder_get(builder->get(), name.c_str()) != nullptr)
        git_treebuilder_remove(builder->get(), name.c_str());
      continue;
    }
    auto text = git_tables::render_table(db, table);
    if (!text) return std::unexpected(std::move(text.error()));
    git_oid blob{};
    if (git_blob_create_from_buffer(&blob, repository_.get(), text->data(), text->size()) != 0) {
      return std::unexpected(git_failure("cannot store " + name));
    }
    if (git_treebuilder_insert(nullptr, builder->get(), name.c_str(), &blob, GIT_FILEMODE_BLOB) != 0) {
      return std::unexpected(git_failure("cannot add " + name));
    }
  }
  git_oid table_tree{};
  if (git_treebuilder_write(&table_tree, builder->get()) != 0) return std::unexpected(git_failure("cannot write tree"));
  // Equal content gives an equal id, so tables that render to the same text as before end here
  // without an empty commit. The objects just stored stay unreferenced and do no harm to the
  // branch.
  if (table_tree_ && git_oid_equal(&table_tree, &*table_tree_) != 0) return {};

  // Build on the branch as it is now, provided nobody else changed the
  // table files since this storage last saw them.
  std::optional<git_oid> base;
  git_oid current{};
  const int found = git_reference_name_to_id(&current, repository_.get(), ref_name_.c_str());
  if (found == 0) {
    base = current;
  } else if (found != GIT_ENOTFOUND) {
    return std::unexpected(git_failure("cannot read branch " + location_.branch));
  }
  // The branch may have moved without touching the tables: if `tip_` is A and the branch is now at
  // B, which changed just a README, the table trees match and the new commit goes on top of B. A
  // branch that is gone, or one with other table files, refuses the write.
  if (!same(base, tip_)) {
    std::optional<git_oid> their_tables;
    if (base) {
      auto tree = table_tree_of(*base);
      if (!tree) return std::unexpected(std::move(tree.error()));
      their_tables = *tree;
    }
    if (!base || !same(their_tables, table_tree_)) {
      return std::unexpected(git_storage_error(fmt::format(
          "branch {} changed since the notebook was opened; open it again to see the changes", location_.branch)));
    }
  }

  // The working tree follows the commit below: an edit by hand there would
  // be written over. Judged once the branch is known to hold our tables.
  if (branch_checked_out()) {
    auto known = lookup_tree(repository_.get(), table_tree_);
    if (!known) return std::unexpected(std::move(known.error()));
    // The work tree's path is not null here, because `branch_checked_out` answers false for a bare
    // repository. Without an earlier table tree there is nothing to compare, and the list is
    // empty.
    if (const auto edited = hand_edited_table_files(git_repository_workdir(repository_.get()), *known);
        !edited.empty()) {
      std::string files;
      // Joined by spaces and not by commas, because the same text is also put into the suggested
      // checkout command.
      for (const std::string& file : edited) files += (files.empty() ? "" : " ") + file;
      return std::unexpected(git_storage_error(fmt::format(
          "{} in {} {} from the last commit of branch {}; commit or discard {} first (git checkout HEAD -- {}), "
          "nothing was written",
          edited.size() == 1 ? files : fmt::format("{} files ({})", edited.size(), files),
          display_path(location_.directory), edited.size() == 1 ? "differs" : "differ", location_.branch,
          edited.size() == 1 ? "that edit" : "those edits", files)));
    }
  }
  git::CommitPtr parent;
  std::optional<git_oid> root_tree_id;
  // With a base the root tree starts from the parent's, so everything outside the table folder
  // stays as it is and one entry is replaced. Without a base the commit has no parent and its tree
  // holds the table folder alone.
  if (base) {
    auto commit = lookup_commit(repository_.get(), *base);
    if (!commit) return std::unexpected(std::move(commit.error()));
    parent = std::move(*commit);
    root_tree_id = *git_commit_tree_id(parent.get());
  }
  auto root = tree_builder(repository_.get(), root_tree_id);
  if (!root) return std::unexpected(std::move(root.error()));
  const std::string directory(git_tables::directory);
  if (git_treebuilder_insert(nullptr, root->get(), directory.c_str(), &table_tree, GIT_FILEMODE_TREE) != 0) {
    return std::unexpected(git_failure("cannot add the table directory"));
  }
  git_oid root_tree{};
  if (git_treebuilder_write(&root_tree, root->get()) != 0) return std::unexpected(git_failure("cannot write tree"));
  auto found_tree = lookup_tree(repository_.get(), root_tree);
  if (!found_tree) return std::unexpected(std::move(found_tree.error()));
  const git::TreePtr tree = std::move(*found_tree);

  auto author = signature(repository_.get());
  if (!author) return std::unexpected(std::move(author.error()));
  std::string message = "marblewick: update";
  // For the tables Note and Tag the line ends in "update Note Tag". The names come in the set's
  // order and include tables whose text turned out to be unchanged.
  for (const std::string& table : tables) message += " " + table;
  message += "\n";
  const git_commit* parents[] = {parent.get()};
  git_oid commit_id{};
  // The null in place of a reference name makes this call store the commit and leave the branch
  // alone. Moving the branch is a step of its own below, so that it can be refused if somebody
  // else was faster.
  if (git_commit_create(&commit_id, repository_.get(), nullptr, author->get(), author->get(), "UTF-8", message.c_str(),
                        tree.get(), parent ? 1 : 0, parent ? parents : nullptr) != 0) {
    return std::unexpected(git_failure("cannot create commit"));
  }

  // Set before the branch moves: a kill anywhere from here to the clearing below leaves the mark
  // behind, and `recover_interrupted_write` then knows whose lock files it finds.
  mark_write(true);
  git_reference* moved = nullptr;
  // Another program can commit after the checks above, so the branch is moved only if it still
  // stands at `base`. The 1 allows an existing branch to be replaced under that condition; the 0
  // makes the creation fail when the branch has appeared meanwhile.
  const int swapped =
      base ? git_reference_create_matching(&moved, repository_.get(), ref_name_.c_str(), &commit_id, 1, &*base,
                                           message.c_str())
           : git_reference_create(&moved, repository_.get(), ref_name_.c_str(), &commit_id, 0, message.c_str());
  if (swapped != 0) {
    // libgit2's message is read before the mark is taken away, so that nothing in between can
    // replace it.
    Error refused = git_failure("branch " + location_.branch + " moved; nothing was written");
    mark_write(false);
    return std::unexpected(std::move(refused));
  }
  git_reference_free(moved);

  // The old id is set aside because `update_working_tree` finds the files to touch by comparing
  // the two trees. The members change before that call, since the commit is on the branch whatever
  // happens to the files.
  const std::optional<git_oid> before = table_tree_;
  tip_ = commit_id;
  table_tree_ = table_tree;
  update_working_tree(before, table_tree);
  mark_write(false);
  return {};
}

// git_repository_path is the work tree's own git directory, so two work trees linked to one
// repository have a mark each.
fs::path GitStore::write_mark() const { return fs::path(git_repository_path(repository_.get())) / write_mark_name; }

// The file is empty and its presence is the whole message. Failing to set or remove it is logged
// and does not stop the write; without a mark, recovery leaves the write's lock files where they
// are.
void GitStore::mark_write(bool under_way) {
  const fs::path mark = write_mark();
  if (!under_way) {
    if (::unlink(mark.c_str()) != 0 && errno != ENOENT) {
      spdlog::warn("Cannot remove the write mark path={} error={}", display_path(mark), os_error_message(errno));
    }
    return;
  }
  // O_NOFOLLOW refuses a link in the mark's place, so that O_TRUNC cannot empty the file it points
  // to. O_CLOEXEC keeps the descriptor out of the programs started from here.
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::warn("Cannot set the write mark path={} error={}", display_path(mark), os_error_message(errno));
    return;
  }
  ::close(fd);
}

// Sets the mark for as long as the object lives. `mark_` stays empty when the repository does not
// open or the file cannot be made; the sync is not told, it just runs without a mark.
GitSyncMark::GitSyncMark(const fs::path& directory) {
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  if (git_repository_open_ext(&raw, directory.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) return;
  const git::RepositoryPtr repository(raw);
  const fs::path mark = fs::path(git_repository_path(repository.get())) / sync_mark_name;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::warn("Cannot set the sync mark path={} error={}", display_path(mark), os_error_message(errno));
    return;
  }
  ::close(fd);
  mark_ = mark;
}

// Runs when the sync ends in an orderly way, whatever its outcome. A killed process does not get
// here, and the file left behind is what `recover_interrupted_sync` looks for. An empty `mark_`
// means no file was made, so none is removed.
GitSyncMark::~GitSyncMark() {
  if (mark_.empty()) return;
  if (::unlink(mark_.c_str()) != 0 && errno != ENOENT) {
    spdlog::warn("Cannot remove the sync mark path={} error={}", display_path(mark_), os_error_message(errno));
  }
}

// The locks of the remote's tracking branch go in any case, the rest only when a sync's mark is
// found. It must not run beside a sync of the same clone, whose mark and locks would look like
// leftovers. `sync_interrupted_` is its message to `catch_up_working_tree`.
void GitStore::recover_interrupted_sync() {
  const fs::path git_dir = git_repository_path(repository_.get());
  const fs::path common = git_repository_commondir(repository_.get());
  // A fetch or a push holds these only while it moves the one ref, so one
  // found now was left by a git that was killed: a later fetch would fail
  // on it until someone took it away.
  const std::string tracking = "refs/remotes/" + location_.remote + "/" + location_.branch + ".lock";
  // For the remote origin and the branch main these are refs/remotes/origin/main.lock and the same
  // path below logs.
  for (const fs::path& lock : {common / tracking, common / "logs" / tracking}) {
    remove_left_lock(lock, "an interrupted fetch or push");
  }
  const fs::path mark = git_dir / sync_mark_name;
  struct stat status {};
  if (::lstat(mark.c_str(), &status) != 0) return;
  std::vector<fs::path> locks;
  for (const char* name : {"index.lock", "HEAD.lock", "ORIG_HEAD.lock", "AUTO_MERGE.lock", "FETCH_HEAD.lock"}) {
    locks.push_back(git_dir / name);
  }
  // Locks of what linked work trees share lie in the common directory, while those listed above
  // belong to one work tree.
  for (const char* name : {"packed-refs.lock", "shallow.lock", "config.lock"}) locks.push_back(common / name);
  add_lock_files_below(common / "refs", locks);
  add_lock_files_below(common / "logs", locks);
  // In an ordinary clone both names are the same folder, which has been walked already. A linked
  // work tree keeps the log of its HEAD in its own folder.
  if (git_dir != common) add_lock_files_below(git_dir / "logs", locks);
  // The locks go before the merge is aborted, because git takes the index lock itself and would
  // fail on one left over.
  for (const fs::path& lock : locks) remove_left_lock(lock, "an interrupted sync");

  // The merge of a sync nobody heard the end of: the next sync merges again.
  // One that stopped at conflicts it reported stays for the user, as the
  // mark went with that answer.
  if (branch_checked_out() && git_repository_state(repository_.get()) == GIT_REPOSITORY_STATE_MERGE) {
    // The work tree exists here, as `branch_checked_out` has ruled out a bare repository. A failed
    // abort is logged and recovery goes on; `catch_up_working_tree` then changes nothing, since
    // the merge is still under way.
    platform::SystemProcessRunner runner;
    auto aborted = runner.run({.program = "git",
                               .arguments = {"merge", "--abort"},
                               .working_directory = fs::path(git_repository_workdir(repository_.get())),
                               .environment = {{"GIT_TERMINAL_PROMPT", "0"}}});
    if (aborted && aborted->success()) {
      spdlog::warn("Aborted the merge of branch {} that an interrupted sync left; the next sync merges again path={}",
                   location_.branch, display_path(location_.directory));
    } else {
      spdlog::warn("Cannot abort the merge of branch {} that an interrupted sync left path={} error={}",
                   location_.branch, display_path(location_.directory),
                   aborted ? display_lossy(aborted->standard_error) : aborted.error().display());
    }
  }
  // A merge ended before it wrote MERGE_HEAD (its output's reader gone, a
  // kill) leaves the table files it merged, which only the sync wrote.
  sync_interrupted_ = true;
  // Taken away after the locks and the merge have been dealt with, so a start killed before this
  // point is followed by one that does them again.
  if (::unlink(mark.c_str()) != 0 && errno != ENOENT) {
    spdlog::warn("Cannot remove the sync mark path={} error={}", display_path(mark), os_error_message(errno));
  }
}

// Clears up after a sync, then after a write, and lets `catch_up_working_tree` mend the files
// last, when no leftover index lock stands in its way. The flag set by the first step is needed
// until then and is reset at the end.
void GitStore::recover_interrupted_write() {
  recover_interrupted_sync();
  const fs::path mark = write_mark();
  struct stat status {};
  if (::lstat(mark.c_str(), &status) == 0) {
    const fs::path common = git_repository_commondir(repository_.get());
    // These are the locks a write can hold: the index's in the work tree's own git directory, the
    // branch's and its log's in the common one, where branches are kept. Without the mark they may
    // belong to another program and are left.
    const fs::path locks[] = {fs::path(git_repository_path(repository_.get())) / "index.lock",
                              common / (ref_name_ + ".lock"), common / "logs" / (ref_name_ + ".lock")};
    for (const fs::path& lock : locks) {
      if (::unlink(lock.c_str()) == 0) {
        spdlog::warn("Removed a lock file an interrupted write left path={}", display_path(lock));
      } else if (errno != ENOENT) {
        spdlog::warn("Cannot remove a lock file an interrupted write left path={} error={}", display_path(lock),
                     os_error_message(errno));
      }
    }
    mark_write(false);
  }
  // Runs without a mark too, since the index also falls behind when another program held it locked
  // while writes went on.
  catch_up_working_tree();
  sync_interrupted_ = false;
}

// HEAD has to name this very branch; a HEAD detached at the branch's own tip does not count. A
// bare repository or an unreadable HEAD gives false, which makes the callers leave the files
// alone.
bool GitStore::branch_checked_out() const {
  if (git_repository_is_bare(repository_.get()) != 0) return false;
  git_reference* head_raw = nullptr;
  if (git_reference_lookup(&head_raw, repository_.get(), "HEAD") != 0) return false;
  const git::ReferencePtr head(head_raw);
  const char* target = git_reference_symbolic_target(head.get());
  return target != nullptr && ref_name_ == target;
}

// Brings over what differs between the two table trees and leaves all other files and staged
// changes alone. Problems are logged because the commit already stands; a file left behind here is
// picked up by `catch_up_working_tree` at a later recovery.
void GitStore::update_working_tree(const std::optional<git_oid>& before, const git_oid& after) {
  if (!branch_checked_out()) return;

  auto old_tree = lookup_tree(repository_.get(), before);
  auto new_tree = lookup_tree(repository_.get(), after);
  if (!old_tree || !new_tree) return;
  git_index* index_raw = nullptr;
  if (git_repository_index(&index_raw, repository_.get()) != 0) {
    spdlog::warn("Cannot open the git index error={}", git::last_error_message());
    return;
  }
  const git::IndexPtr index(index_raw);
  // Pick up what the user staged meanwhile, so that it is kept.
  if (git_index_read(index.get(), 0) != 0) {
    spdlog::warn("Cannot read the git index error={}", git::last_error_message());
    return;
  }
  const fs::path workdir = git_repository_workdir(repository_.get());
  const fs::path folder = workdir / std::string(git_tables::directory);
  std::error_code created;
  fs::create_directories(folder, created);

  // An entry missing on one side is a change as well: the table is new or gone.
  auto changed = [](const git_tree_entry* a, const git_tree_entry* b) {
    return a == nullptr || b == nullptr || git_oid_equal(git_tree_entry_id(a), git_tree_entry_id(b)) == 0;
  };
  auto entry_named = [](const git::TreePtr& tree, const std::string& name) -> const git_tree_entry* {
    return tree ? git_tree_entry_byname(tree.get(), name.c_str()) : nullptr;
  };
  // Names from both trees are needed. With a and b before, and the same b and a new c after, a is
  // removed, b is left alone and c is written.
  std::set<std::string> names;
  for (const git::TreePtr* tree : {&*old_tree, &*new_tree}) {
    if (!*tree) continue;
    for (std::size_t i = 0; i < git_tree_entrycount(tree->get()); ++i) {
      names.insert(git_tree_entry_name(git_tree_entry_byindex(tree->get(), i)));
    }
  }
  for (const std::string& name : names) {
    const git_tree_entry* old_entry = entry_named(*old_tree, name);
    const git_tree_entry* new_entry = entry_named(*new_tree, name);
    if (!changed(old_entry, new_entry)) continue;
    const std::string relative = fmt::format("{}/{}", git_tables::directory, name);
    const fs::path file = folder / name;
    if (new_entry == nullptr) {
      std::error_code removed;
      fs::remove(file, removed);
      // The index entry goes along with the file, so that the index agrees with the new commit.
      git_index_remove_bypath(index.get(), relative.c_str());
      continue;
    }
    if (auto written = write_blob(repository_.get(), *git_tree_entry_id(new_entry), file); !written) {
      spdlog::warn("Cannot update table file in the working tree path={} error={}", display_path(file),
                   written.error().display());
      // Staging is skipped for a file that could not be written: git_index_add_bypath reads from
      // disk and would stage the old content.
      continue;
    }
    if (git_index_add_bypath(index.get(), relative.c_str()) != 0) {
      spdlog::warn("Cannot stage table file path={} error={}", relative, git::last_error_message());
    }
  }
  // The changes above are made to the index in memory; this one write puts them on disk together,
  // keeping what the user had staged.
  if (git_index_write(index.get()) != 0) {
    spdlog::warn("Cannot write the git index error={}", git::last_error_message());
  }
}

// Mends table files and index entries that lag behind the tip, judging them by content. What
// equals the version of an earlier commit is taken as left behind and is replaced; what matches no
// known version is the user's own change and stays.
void GitStore::catch_up_working_tree() {
  // Needs a loaded tip and this branch checked out. During a merge or a rebase the files belong to
  // that operation, so nothing is touched.
  if (!tip_ || !branch_checked_out() || git_repository_state(repository_.get()) != GIT_REPOSITORY_STATE_NONE) return;
  auto now = lookup_tree(repository_.get(), table_tree_);
  if (!now) return;
  // What each table file held in the commits before the tip. A kill leaves
  // a file or its index entry one commit behind; an index another program
  // held locked meanwhile, one behind for each write made then.
  std::map<std::string, std::vector<git_oid>, std::less<>> earlier;
  bool had_none = false;  // a commit before the tip without table files
  git_oid at = *tip_;
  // Starts at the tip's parent, as the tip's own files are in `now`, and follows first parents.
  // The first commit of the history or an object that cannot be read ends the walk early, and what
  // was gathered by then is used.
  for (int back = 0; back < commits_looked_back; ++back) {
    auto commit = lookup_commit(repository_.get(), at);
    if (!commit || git_commit_parentcount(commit->get()) == 0) break;
    at = *git_commit_parent_id(commit->get(), 0);
    auto tables = table_tree_of(at);
    if (!tables) break;
    auto tree = lookup_tree(repository_.get(), *tables);
    if (!tree) break;
    if (!*tree) {
      had_none = true;
      continue;
    }
    for (std::size_t i = 0; i < git_tree_entrycount(tree->get()); ++i) {
      const git_tree_entry* entry = git_tree_entry_byindex(tree->get(), i);
      if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB) {
        earlier[git_tree_entry_name(entry)].push_back(*git_tree_entry_id(entry));
      }
    }
  }
  git_index* index_raw = nullptr;
  if (git_repository_index(&index_raw, repository_.get()) != 0) return;
  const git::IndexPtr index(index_raw);
  // Conflicts in the index are normally the user's unfinished work and stop the mending. After an
  // interrupted sync they count as its leftovers and are written over.
  if (git_index_read(index.get(), 0) != 0 || (!sync_interrupted_ && git_index_has_conflicts(index.get()) != 0)) return;

  const std::string prefix = std::string(git_tables::directory) + "/";
  std::set<std::string> names;
  if (*now) {
    for (std::size_t i = 0; i < git_tree_entrycount(now->get()); ++i) {
      names.insert(git_tree_entry_name(git_tree_entry_byindex(now->get(), i)));
    }
  }
  // A table file that the tip no longer has is found only through the earlier commits or the
  // index, so the tip's names alone would leave it lying there.
  for (const auto& [name, ids] : earlier) names.insert(name);
  for (std::size_t i = 0; i < git_index_entrycount(index.get()); ++i) {
    const std::string_view path = git_index_get_byindex(index.get(), i)->path;
    // Takes files lying directly in the table folder: with the prefix d/ the path d/a adds a,
    // while d/sub/a is passed over.
    if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string_view::npos) {
      names.emplace(path.substr(prefix.size()));
    }
  }
  const fs::path folder = fs::path(git_repository_workdir(repository_.get())) / std::string(git_tables::directory);
  const auto same_id = [](const std::optional<git_oid>& a, const git_oid& b) {
    return a && git_oid_equal(&*a, &b) != 0;
  };
  std::size_t mended = 0;
  bool staged = false;
  for (const std::string& name : names) {
    if (!git_tables::table_of_file(name)) continue;
    const std::string relative = prefix + name;
    // No value here means the tip has no such file, and the right state is then no file and no
    // index entry.
    const std::optional<git_oid> wanted = blob_in(*now, name);
    const auto found = earlier.find(name);
    const std::vector<git_oid> none;
    const std::vector<git_oid>& before = found == earlier.end() ? none : found->second;
    // Where the index and the file stand: at the tip, at a commit before
    // it, or at neither (the user's own change, left to the user).
    const auto known = [&](const git_oid* id) {
      // What an interrupted sync left need not match any commit, so after one every state counts
      // as known and is set to the tip's.
      if (sync_interrupted_) return true;
      // A null id stands for an entry that is missing. That is a known state when the tip lacks
      // the file too, when an earlier commit had no table files, or when no earlier commit had
      // this one. Otherwise the user took it out, and it stays out.
      if (id == nullptr) return !wanted || had_none || found == earlier.end();
      return same_id(wanted, *id) ||
             std::ranges::any_of(before, [&](const git_oid& old) { return git_oid_equal(&old, id) != 0; });
    };
    // Stage 0 is the ordinary entry; a path in conflict has none there and reads as missing.
    const git_index_entry* entry = git_index_get_bypath(index.get(), relative.c_str(), 0);
    // The index entry and the file both have to be known before either is touched, so a change
    // staged by the user protects the file as well.
    if (!known(entry != nullptr ? &entry->id : nullptr)) continue;
    git_oid file_id{};
    const fs::path file = folder / name;
    const OnDisk disk = on_disk(file, file_id);
    // A missing file is not tested against the history: it is written again if the tip has it.
    if (disk == OnDisk::other || (disk == OnDisk::file && !known(&file_id))) continue;
    // Each side is judged by itself. If the tip and the file hold version 3 and the index holds
    // version 2, as after a write made while the index was locked, the file is left alone and just
    // the entry is staged.
    const bool index_current = wanted ? entry != nullptr && same_id(wanted, entry->id) : entry == nullptr;
    const bool file_current = wanted ? disk == OnDisk::file && same_id(wanted, file_id) : disk == OnDisk::absent;
    if (index_current && file_current) continue;
    // The file is put right before it is staged, because git_index_add_bypath takes the content
    // from disk.
    if (!file_current) {
      if (!wanted) {
        std::error_code removed;
        fs::remove(file, removed);
      } else {
        std::error_code created;
        fs::create_directories(folder, created);
        if (auto written = write_blob(repository_.get(), *wanted, file); !written) {
          spdlog::warn("Cannot bring a table file up to its branch path={} error={}", display_path(file),
                       written.error().display());
          continue;
        }
      }
    }
    if (!index_current) {
      const int done = wanted ? git_index_add_bypath(index.get(), relative.c_str())
                              : git_index_remove_bypath(index.get(), relative.c_str());
      if (done != 0) {
        spdlog::warn("Cannot stage table file path={} error={}", relative, git::last_error_message());
        continue;
      }
      staged = true;
    }
    ++mended;
  }
  // The index is written once for all names, and not at all when just files were mended. If that
  // fails, no success is reported, and the entries are still behind when the next recovery looks.
  if (staged && git_index_write(index.get()) != 0) {
    spdlog::warn("Cannot write the git index error={}", git::last_error_message());
    return;
  }
  if (mended > 0) {
    spdlog::info("Brought table files left behind by an interrupted write up to branch {} count={} path={}",
                 location_.branch, mended, display_path(location_.directory));
  }
}

}  // namespace mw::local
