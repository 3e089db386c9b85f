#include "core/local/store/git_store.hpp"

#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

Error git_storage_error(std::string message) {
  return Error::database(SqlError{SQLITE_ERROR, SQLITE_ERROR, std::string(git_storage_text) + std::move(message)});
}

Error git_failure(std::string_view what) {
  return git_storage_error(fmt::format("{}: {}", what, git::last_error_message()));
}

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
    if (!read) {
      spdlog::warn("Cannot read repository settings file path={} error={}", display_path(file), read.error().display());
      return;
    }
    text = std::move(*read);
  }
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at) == line) return;
    at = end + 1;
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  text += '\n';
  std::error_code created;
  fs::create_directories(file.parent_path(), created);
  if (auto written = security::atomic_write(file, text); !written) {
    spdlog::warn("Cannot update repository settings file path={} error={}", display_path(file),
                 written.error().display());
  }
}

// No identity configured: the commits are still ours to make.
constexpr const char* fallback_name = "Marblewick";
constexpr const char* fallback_email = "marblewick@localhost";

Result<git::SignaturePtr> signature(git_repository* repository) {
  git_signature* raw = nullptr;
  if (git_signature_default(&raw, repository) == 0) return git::SignaturePtr(raw);
  if (git_signature_now(&raw, fallback_name, fallback_email) == 0) return git::SignaturePtr(raw);
  return std::unexpected(git_failure("cannot build a commit signature"));
}

// The tree, or none when there is no id.
Result<git::TreePtr> lookup_tree(git_repository* repository, const std::optional<git_oid>& tree_id) {
  if (!tree_id) return git::TreePtr();
  git_tree* raw = nullptr;
  if (git_tree_lookup(&raw, repository, &*tree_id) != 0) return std::unexpected(git_failure("cannot read tree"));
  return git::TreePtr(raw);
}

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

// The first table file in the working tree at `workdir` that differs from
// its entry in `tables` (the storage's last commit of them): an edit by
// hand that the storage's next commit would write over. A file that is
// missing there is only written again.
std::optional<std::string> hand_edited_table_file(const fs::path& workdir, const git::TreePtr& tables) {
  if (!tables) return std::nullopt;
  for (std::size_t i = 0; i < git_tree_entrycount(tables.get()); ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tables.get(), i);
    const std::string name = git_tree_entry_name(entry);
    if (!git_tables::table_of_file(name) || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) continue;
    const fs::path file = workdir / std::string(git_tables::directory) / name;
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) continue;
    git_oid on_disk{};
    if (!S_ISREG(status.st_mode) || git_odb_hashfile(&on_disk, file.c_str(), GIT_OBJECT_BLOB) != 0 ||
        git_oid_equal(&on_disk, git_tree_entry_id(entry)) == 0) {
      return fmt::format("{}/{}", git_tables::directory, name);
    }
  }
  return std::nullopt;
}

}  // namespace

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
  if (remote.empty() || std::memchr(remote.data(), '\0', remote.size()) != nullptr ||
      git_remote_name_is_valid(&valid, remote_text.c_str()) != 0 || valid == 0) {
    return std::unexpected(Error::validation("invalid git remote name: " + display_lossy(remote)));
  }
  const std::string ref = "refs/heads/" + std::string(branch);
  valid = 0;
  if (branch.empty() || std::memchr(branch.data(), '\0', branch.size()) != nullptr ||
      git_reference_name_is_valid(&valid, ref.c_str()) != 0 || valid == 0) {
    return std::unexpected(Error::validation("invalid git branch name: " + display_lossy(branch)));
  }
  return {};
}

GitStore::GitStore(GitLocation location, git::RepositoryPtr repository)
    : location_(std::move(location)), ref_name_("refs/heads/" + location_.branch), repository_(std::move(repository)) {}

GitStore::~GitStore() = default;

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

  const fs::path common = git_repository_commondir(store->repository_.get());
  ensure_line(common / "info" / "exclude", "/db.lock");
  ensure_line(common / "info" / "attributes",
              fmt::format("/{}/*{} merge=union", git_tables::directory, git_tables::extension));

  if (auto loaded = store->load(connection); !loaded) return std::unexpected(std::move(loaded.error()));
  store->watch(connection);
  return store;
}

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

Result<void> GitStore::load(sql::Connection& connection) {
  git_oid tip{};
  const int found = git_reference_name_to_id(&tip, repository_.get(), ref_name_.c_str());
  if (found == GIT_ENOTFOUND) return {};  // made at the first commit
  if (found != 0) return std::unexpected(git_failure("cannot read branch " + location_.branch));
  tip_ = tip;
  auto table_tree = table_tree_of(tip);
  if (!table_tree) return std::unexpected(std::move(table_tree.error()));
  table_tree_ = *table_tree;
  if (!table_tree_) return {};

  auto found_tree = lookup_tree(repository_.get(), table_tree_);
  if (!found_tree) return std::unexpected(std::move(found_tree.error()));
  const git::TreePtr tree = std::move(*found_tree);
  sqlite3* db = connection.native_handle();
  if (auto begun = connection.execute_unobserved("BEGIN"); !begun) return begun;
  const std::size_t count = git_tree_entrycount(tree.get());
  for (std::size_t i = 0; i < count; ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
    const std::string name = git_tree_entry_name(entry);
    const auto table = git_tables::table_of_file(name);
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

bool GitStore::is_kept_table(std::string_view table) const {
  return git_tables::is_table_name(table) && table != git_tables::memory_only_table;
}

Result<std::vector<std::string>> GitStore::kept_tables(sql::Connection& connection) const {
  return git_tables::stored_tables(connection.native_handle());
}

Result<void> GitStore::persist(sql::Connection& connection, const std::set<std::string, std::less<>>& pending,
                               bool every_table) {
  // A merge (a pull, say) in progress on the branch owns the table files of
  // the working tree and the index; a commit of ours now would be merged
  // over, or would stage our files over the merge's.
  if (git_repository_state(repository_.get()) != GIT_REPOSITORY_STATE_NONE && branch_checked_out()) {
    return std::unexpected(git_storage_error(fmt::format(
        "branch {} is in the middle of a merge in {}; finish or abort the merge first", location_.branch,
        display_path(location_.directory))));
  }
  sqlite3* db = connection.native_handle();
  std::set<std::string, std::less<>> tables = pending;
  auto present = git_tables::stored_tables(db);
  if (!present) return std::unexpected(std::move(present.error()));
  const std::set<std::string, std::less<>> existing(present->begin(), present->end());
  auto builder = tree_builder(repository_.get(), table_tree_);
  if (!builder) return std::unexpected(std::move(builder.error()));
  if (every_table) {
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
    if (auto edited = hand_edited_table_file(git_repository_workdir(repository_.get()), *known)) {
      return std::unexpected(git_storage_error(fmt::format(
          "{} in {} differs from the last commit of branch {}; commit or discard that edit first (git checkout -- "
          "{}), nothing was written",
          *edited, display_path(location_.directory), location_.branch, *edited)));
    }
  }
  git::CommitPtr parent;
  std::optional<git_oid> root_tree_id;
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
  for (const std::string& table : tables) message += " " + table;
  message += "\n";
  const git_commit* parents[] = {parent.get()};
  git_oid commit_id{};
  if (git_commit_create(&commit_id, repository_.get(), nullptr, author->get(), author->get(), "UTF-8", message.c_str(),
                        tree.get(), parent ? 1 : 0, parent ? parents : nullptr) != 0) {
    return std::unexpected(git_failure("cannot create commit"));
  }

  git_reference* moved = nullptr;
  const int swapped =
      base ? git_reference_create_matching(&moved, repository_.get(), ref_name_.c_str(), &commit_id, 1, &*base,
                                           message.c_str())
           : git_reference_create(&moved, repository_.get(), ref_name_.c_str(), &commit_id, 0, message.c_str());
  if (swapped != 0) return std::unexpected(git_failure("branch " + location_.branch + " moved; nothing was written"));
  git_reference_free(moved);

  const std::optional<git_oid> before = table_tree_;
  tip_ = commit_id;
  table_tree_ = table_tree;
  update_working_tree(before, table_tree);
  return {};
}

bool GitStore::branch_checked_out() const {
  if (git_repository_is_bare(repository_.get()) != 0) return false;
  git_reference* head_raw = nullptr;
  if (git_reference_lookup(&head_raw, repository_.get(), "HEAD") != 0) return false;
  const git::ReferencePtr head(head_raw);
  const char* target = git_reference_symbolic_target(head.get());
  return target != nullptr && ref_name_ == target;
}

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

  auto changed = [](const git_tree_entry* a, const git_tree_entry* b) {
    return a == nullptr || b == nullptr || git_oid_equal(git_tree_entry_id(a), git_tree_entry_id(b)) == 0;
  };
  auto entry_named = [](const git::TreePtr& tree, const std::string& name) -> const git_tree_entry* {
    return tree ? git_tree_entry_byname(tree.get(), name.c_str()) : nullptr;
  };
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
      git_index_remove_bypath(index.get(), relative.c_str());
      continue;
    }
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repository_.get(), git_tree_entry_id(new_entry)) != 0) continue;
    const git::BlobPtr blob(blob_raw);
    const std::string_view text(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    if (auto written = security::atomic_write(file, text); !written) {
      spdlog::warn("Cannot update table file in the working tree path={} error={}", display_path(file),
                   written.error().display());
      continue;
    }
    if (git_index_add_bypath(index.get(), relative.c_str()) != 0) {
      spdlog::warn("Cannot stage table file path={} error={}", relative, git::last_error_message());
    }
  }
  if (git_index_write(index.get()) != 0) {
    spdlog::warn("Cannot write the git index error={}", git::last_error_message());
  }
}

}  // namespace mw::local
