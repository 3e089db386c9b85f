/*
 * Collects the ids of the notes held by served clones, read from the tip of each clone's branch
 * and not from its working files. A small record in each served folder names the clone and the
 * branch; one function writes it, and the class finds the records by scanning the folder above
 * them. What was read is cached per folder at two levels: a changed record file starts that folder
 * afresh, and a moved branch tip has the ids read again. The cache is used only under its lock.
 */
#include "core/local/served_notebooks.hpp"

#include <git2.h>
#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/git/libgit2.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/platform/file_stamp.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// Far past a branch name and a path.
constexpr std::size_t record_limit = 65536;

// The branch comes first because a Git branch name cannot contain a line break while a path can:
// the reader splits at the first break and takes all the rest as the path.
std::string record_text(const fs::path& repository, std::string_view branch) {
  return std::string(branch) + "\n" + repository.native();
}

// The ids of the rows of a note table file, read as the storage reads its
// files: the first line names the columns, every later line is one row.
std::optional<std::set<std::string>> note_ids_of_table(std::string_view text) {
  // No value means the table could not be understood, an empty set that it holds no rows. The
  // column is found by its header cell, which starts with "id " and goes on after the space; if
  // that is cell 1, value 1 of each later line is taken. Ids are lowercased so that differences in
  // case do not make two of one.
  auto lines = git_tables::read_table_lines(text, "served notebook");
  if (!lines) return std::nullopt;
  std::set<std::string> ids;
  if (lines->empty()) return ids;
  const nlohmann::json& columns = lines->front().value;
  std::optional<std::size_t> id_column;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    if (columns[column].is_string() && columns[column].get_ref<const std::string&>().starts_with("id ")) {
      id_column = column;
    }
  }
  if (!id_column) return std::nullopt;
  for (std::size_t row = 1; row < lines->size(); ++row) {
    const nlohmann::json& values = (*lines)[row].value;
    if (*id_column < values.size() && values[*id_column].is_string()) {
      ids.insert(security::ascii_lower(values[*id_column].get_ref<const std::string&>()));
    }
  }
  return ids;
}

}  // namespace

Result<void> record_served_clone(const fs::path& served_folder, const fs::path& repository, std::string_view branch) {
  const fs::path file = served_folder / std::string(served_clone_record);
  const std::string wanted = record_text(security::absolute_normal(repository), branch);
  // An identical record is left alone, which also keeps its file stamp, so the cached notebook is
  // not thrown away for nothing. A record that cannot be read, such as an absent one, is written.
  if (auto there = security::read_prefix_no_follow(file, record_limit); there && *there == wanted) return {};
  return security::atomic_write(file, wanted, {.mode = 0600});
}

// What is remembered of one served folder between calls. While `tip` is set, `ids` are the ids
// read at that commit; every failure clears `ids`, so stale ones are not answered.
struct ServedNotebookNotes::Notebook {
  struct Record {
    std::string branch;
    fs::path repository;
  };

  std::optional<platform::FileStamp> record_stamp;
  std::optional<Record> record;
  git::RepositoryPtr repository;
  std::optional<git_oid> tip;
  std::set<std::string> ids;
  // What could not be read was said once.
  bool told = false;

  static std::optional<Record> read_record(const fs::path& file) {
    auto text = security::read_prefix_no_follow(file, record_limit);
    if (!text) return std::nullopt;
    const std::size_t line_end = text->find('\n');
    // For "main\n/srv/a" the break is at 4, giving branch "main" and path "/srv/a". A record
    // without a break, with an empty branch or with nothing after the break is refused.
    if (line_end == std::string::npos || line_end == 0 || line_end + 1 == text->size()) return std::nullopt;
    Record read{.branch = text->substr(0, line_end), .repository = fs::path(text->substr(line_end + 1))};
    // A relative path would depend on the working directory of whichever process reads it.
    if (!read.repository.is_absolute()) return std::nullopt;
    return read;
  }

  void tell(std::string_view what) {
    // Logs the first failure only; a later successful read of the ids resets `told`, so a new
    // failure after that is logged again.
    if (std::exchange(told, true)) return;
    spdlog::debug("Served notebook {}: {} ({})", record ? display_path(record->repository) : std::string("?"), what,
                  git::last_error_message("no details"));
  }

  // The ids on the branch's tip, read again when it moved.
  void refresh() {
    if (!record) return;
    if (!repository) {
      git_repository* raw = nullptr;
      // Without the search, only the recorded path itself is opened, never a repository in a
      // folder above it. The handle is then kept for later calls.
      if (git_repository_open_ext(&raw, record->repository.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        ids.clear();
        return tell("the clone cannot be opened");
      }
      repository.reset(raw);
    }
    git_oid now{};
    const std::string ref = "refs/heads/" + record->branch;
    if (git_reference_name_to_id(&now, repository.get(), ref.c_str()) != 0) {
      ids.clear();
      // Forgetting the tip makes the next call read the ids again, even if the branch comes back
      // at the same commit.
      tip.reset();
      return tell("its branch cannot be read");
    }
    // The usual case: the branch has not moved, so neither the tree nor the table is read.
    if (tip && git_oid_equal(&*tip, &now) != 0) return;
    auto read = read_ids(now);
    if (!read) {
      ids.clear();
      tip.reset();
      return tell("its notes cannot be read");
    }
    ids = std::move(*read);
    tip = now;
    told = false;
  }

  // No value is a failure, an empty set a branch without notes. Each raw libgit2 pointer goes to
  // an owner at once, so the early returns free it.
  [[nodiscard]] std::optional<std::set<std::string>> read_ids(const git_oid& commit_id) const {
    git_commit* commit_raw = nullptr;
    if (git_commit_lookup(&commit_raw, repository.get(), &commit_id) != 0) return std::nullopt;
    const git::CommitPtr commit(commit_raw);
    git_tree* tree_raw = nullptr;
    if (git_commit_tree(&tree_raw, commit.get()) != 0) return std::nullopt;
    const git::TreePtr tree(tree_raw);
    const std::string path = std::string(git_tables::directory) + "/" + git_tables::file_name("Note");
    git_tree_entry* entry_raw = nullptr;
    if (git_tree_entry_bypath(&entry_raw, tree.get(), path.c_str()) != 0) {
      // A branch without a note table holds no notes yet.
      return std::set<std::string>{};
    }
    const std::unique_ptr<git_tree_entry, git::Freer<git_tree_entry, git_tree_entry_free>> entry(entry_raw);
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repository.get(), git_tree_entry_id(entry.get())) != 0) return std::nullopt;
    const git::BlobPtr blob(blob_raw);
    // The view points into the blob's own memory; the ids are copied out of it before `blob` is
    // released on return.
    return note_ids_of_table(std::string_view(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                              static_cast<std::size_t>(git_blob_rawsize(blob.get()))));
  }
};

ServedNotebookNotes::ServedNotebookNotes(fs::path home_data_dir)
    : served_(std::move(home_data_dir) / std::string(notes_folder::served_folder_name)) {}

// Defined here, where Notebook is complete, as destroying the owned notebooks requires.
ServedNotebookNotes::~ServedNotebookNotes() = default;

std::set<std::string> ServedNotebookNotes::note_ids() {
  git::ensure_libgit2();
  auto held = notebooks_.lock_logged("SERVED_NOTEBOOKS");
  auto& notebooks = *held;
  std::set<std::string> ids;
  std::set<fs::path> present;
  std::error_code error;
  // A served folder that is missing or unreadable sets `error`, and the loop does not run.
  for (fs::directory_iterator it(served_, error), end; !error && it != end; it.increment(error)) {
    const fs::path record_file = it->path() / std::string(served_clone_record);
    const auto stamp = platform::file_stamp(record_file, false);
    // No record file means this entry is no served notebook; left out of `present`, it also loses
    // its cached state below.
    if (!stamp) continue;
    present.insert(it->path());
    auto& notebook = notebooks[it->path()];
    if (!notebook) notebook = std::make_unique<Notebook>();
    // A new record may name another clone or branch, so the open repository, tip and ids all go.
    // The stamp is taken before the record is read: a change in between shows as a different stamp
    // next time. An unreadable record is not tried again until its file changes.
    if (notebook->record_stamp != stamp) {
      *notebook = Notebook{};
      notebook->record_stamp = stamp;
      notebook->record = Notebook::read_record(record_file);
    }
    notebook->refresh();
    ids.insert(notebook->ids.begin(), notebook->ids.end());
  }
  // Drops the notebooks whose record was not found in this scan, which also closes their
  // repositories.
  std::erase_if(notebooks, [&](const auto& entry) { return !present.contains(entry.first); });
  return ids;
}

}  // namespace mw::local
