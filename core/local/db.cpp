#include "core/local/db.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/local/served_notebooks.hpp"
#include "core/local/store/creation_marks.hpp"
#include "core/local/store/left_kept_files.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/schema.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/security/path.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

void ensure_dir_permissions(const fs::path& directory) {
  if (::chmod(directory.c_str(), 0700) != 0) {
    spdlog::warn("Cannot set directory permissions (sandboxed?): {}", os_error_message(errno));
  }
}

std::string host_name() { return display_lossy(platform::host_name().value_or("unknown")); }

namespace {

bool path_exists(const fs::path& directory) {
  struct stat status {};
  return ::stat(directory.c_str(), &status) == 0;
}

// Created with its ancestors when it cannot be looked at; made owner-only
// when it was made here or `always_private` says it is the notebook's own.
Result<void> prepare_data_directory(const fs::path& directory, bool always_private) {
  bool created = false;
  if (!path_exists(directory)) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return std::unexpected(Error::backend_error("failed to create data directory: " + error.message()));
    created = true;
  }
  if (created || always_private) ensure_dir_permissions(directory);
  return {};
}

}  // namespace

file_note::WriterSeam Db::writer_seam(std::string_view note_id) const {
  // The record is read and written in this notebook's rows, as any of its
  // operations reaches them: the caller holds the notebook for the write or
  // the removal as it holds it for that operation.
  Db* self = const_cast<Db*>(this);
  return {.fs = file_system(),
          .kept = kept_aside(),
          .threads = &sync_threads(),
          .spares = &spare_files(),
          .written_hash = [self](std::string_view id, std::int64_t version) {
            return written_text_hash(*self, id, version);
          },
          .wrote = [self, id = std::string(note_id)](const fs::path& file, std::string_view text) {
            record_written_text(*self, id, file, text);
          }};
}

Db::Db(std::optional<DbLock> lock, Storage storage, std::string root_id, std::optional<fs::path> data_dir,
       DbContext context)
    : lock_(std::move(lock)),
      storage_(std::move(storage)),
      root_id_(std::move(root_id)),
      data_dir_(std::move(data_dir)),
      context_(std::move(context)) {}

Result<Db> Db::memory(DbContext context) {
  auto storage = Storage::memory(*context.clock);
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto root = schema::setup(*storage);
  if (!root) return std::unexpected(std::move(root.error()));
  return Db(std::nullopt, std::move(*storage), std::move(*root), std::nullopt, std::move(context));
}

Result<Db> Db::open_reader() const {
  auto storage = storage_.open_reader();
  if (!storage) return std::unexpected(std::move(storage.error()));
  Db reader(std::nullopt, std::move(*storage), root_id_, data_dir_, context_);
  reader.current_device_id_ = current_device_id_;
  reader.memory_contents_ = memory_contents_;
  reader.note_paths_confined_ = note_paths_confined_;
  reader.notes_held_ = notes_held_;
  reader.kept_aside_ = kept_aside_;
  return reader;
}

std::optional<fs::path> Db::note_files_folder() const {
  if (!data_dir_) return std::nullopt;
  if (storage_.git_location() != nullptr) {
    // Checked when the notebook opened.
    auto root = security::validate_uuid(root_id_);
    if (!root) return std::nullopt;
    return *data_dir_ / std::string(notes_folder::served_folder_name) / root->text() /
           std::string(notes_folder::folder_name);
  }
  return *data_dir_ / std::string(notes_folder::folder_name);
}

void Db::hold_notes_folder() {
  if (notes_held_ || !data_dir_) return;
  notes_held_ = path_places::hold_folder(*note_files_folder());
}

Result<Db> Db::single_file(std::string_view path_text, DbContext context) {
  const fs::path path{std::string(path_text)};
  const std::string_view parent_text = security::lexical_parent(path_text).value_or(std::string_view{});
  const fs::path parent{std::string(parent_text)};

  // 1. The database file's directory, created with its ancestors. Only a
  // directory made here is the notebook's to make owner-only: the path may
  // name a file in a folder of the user's.
  fs::path lock_directory = ".";
  if (!parent_text.empty()) {
    const bool existed = path_exists(parent);
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return std::unexpected(Error::backend_error("failed to create directory: " + error.message()));
    if (!existed) ensure_dir_permissions(parent);
    lock_directory = parent;
  }

  // 2. The single-owner lock.
  auto lock = DbLock::acquire(lock_directory);
  if (!lock) return std::unexpected(std::move(lock.error()));

  // 3. The data directory is the database file's directory.
  if (parent_text.empty()) {
    return std::unexpected(Error::backend_error("cannot determine data directory from database path"));
  }
  if (auto prepared = prepare_data_directory(parent, false); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }

  // 4-5. The storage, on a file that is owner-only from its creation on,
  // opened where its folder really lies: a data directory the user keeps
  // behind a link (in a synced folder) is resolved once, here, and the
  // database file itself is still never a link.
  std::error_code unresolved;
  const fs::path real_parent = fs::canonical(parent, unresolved);
  const fs::path opened = unresolved ? path : real_parent / path.filename();
  auto storage = Storage::single_file(opened, *context.clock);
  if (!storage) return std::unexpected(std::move(storage.error()));
  if (::chmod(opened.c_str(), 0600) != 0) {
    spdlog::warn("Failed to set database file permissions: {}", os_error_message(errno));
  }

  // 6-7. The schema and the handle.
  auto root = schema::setup(*storage);
  if (!root) return std::unexpected(std::move(root.error()));
  Db db(std::move(*lock), std::move(*storage), std::move(*root), parent, std::move(context));
  db.hold_notes_folder();

  // 8-9. This device, then the conflict folders without a row.
  if (auto finished = db.finish_opening(); !finished) return std::unexpected(std::move(finished.error()));
  return db;
}

Result<Db> Db::git(std::string_view path_text, std::string_view remote, std::string_view branch, DbContext context) {
  const fs::path path{std::string(path_text)};
  const GitLocation location{.directory = path, .remote = std::string(remote), .branch = std::string(branch)};
  if (auto clone = check_served_clone(location); !clone) return std::unexpected(std::move(clone.error()));

  // 1. The lock lies in the repository directory itself.
  auto lock = DbLock::acquire(path);
  if (!lock) return std::unexpected(std::move(lock.error()));

  // 2-3. The data directory is always the one in the home directory.
  const auto home_data_dir = context.paths.home_data_dir();
  if (!home_data_dir) return std::unexpected(Error::backend_error("cannot determine home directory"));
  const fs::path data_dir = *home_data_dir;
  if (auto prepared = prepare_data_directory(data_dir, true); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }

  // 4-5. The storage on the branch, and the schema.
  auto storage = Storage::git(location, *context.clock);
  if (!storage) return std::unexpected(std::move(storage.error()));
  // Held by this notebook alone now: what a write ended by a kill left is
  // mended before anything is written.
  storage->recover_interrupted_git_write();
  auto root = schema::setup(*storage);
  if (!root) return std::unexpected(std::move(root.error()));
  // The root's id names the folder of the notebook's note files (the
  // branch's rows are whoever pushed them: only a canonical id will do).
  auto root_id = security::validate_uuid(*root);
  if (!root_id) return std::unexpected(std::move(root_id.error()));
  const fs::path served = data_dir / std::string(notes_folder::served_folder_name) / root_id->text();
  if (auto prepared = prepare_data_directory(served, true); !prepared) {
    return std::unexpected(std::move(prepared.error()));
  }
  // Where the other programs of this home read which notes are this
  // notebook's, whichever of them starts first from now on.
  if (auto recorded = record_served_clone(served, path, branch); !recorded) {
    spdlog::warn(
        "Could not record where this notebook's clone lies in {} (the daemon may take its notes for its own): {}",
        display_path(served), recorded.error().display());
  }

  // 6-7. The handle and this device. The conflict folders in the data
  // directory belong to the single-file notebook that shares it; this
  // database knows none of them, so they are not cleaned up here.
  Db db(std::move(*lock), std::move(*storage), std::move(*root), data_dir, std::move(context));
  db.hold_notes_folder();
  if (auto device = db.register_device(host_name(), std::string(platform_name)); !device) {
    return std::unexpected(std::move(device.error()));
  }
  // The files an earlier build made among the daemon's, which would take
  // them for its own.
  (void)take_in_older_note_files(db);
  take_over_left_kept_files(db);
  return db;
}

Result<void> Db::reload_storage() {
  const GitLocation* location = storage_.git_location();
  if (location == nullptr) return {};
  auto storage = Storage::git(*location, clock());
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto root = schema::setup(*storage);
  if (!root) return std::unexpected(std::move(root.error()));
  if (*root != root_id_) {
    return std::unexpected(Error::invalid_state("the pulled notebook has another root directory"));
  }
  storage_ = std::move(*storage);
  return {};
}

Result<void> Db::finish_opening() {
  if (auto device = register_device(host_name(), std::string(platform_name)); !device) {
    return std::unexpected(std::move(device.error()));
  }
  // What a creation killed before its commit left in the notes folder.
  if (const std::size_t swept = sweep_unfinished_creations(*this); swept > 0) {
    spdlog::info("Swept the files of note creations that never ended count={}", swept);
  }
  // What this notebook's writes kept aside in a process that ended first.
  take_over_left_kept_files(*this);
  auto cleaned = cleanup_orphaned_conflict_files();
  if (!cleaned) {
    spdlog::warn("Failed to cleanup orphaned conflict files during startup (non-fatal) error={}",
                 cleaned.error().display());
  } else if (*cleaned > 0) {
    spdlog::info("Cleaned up orphaned conflict files during single-file startup count={}", *cleaned);
  }
  return {};
}

std::string Db::new_uuid_v7() const { return security::generate_uuid_v7(clock().wall_now()); }

std::error_code Db::make_private_folder(std::string_view name) const {
  if (!data_dir_) return {};
  const fs::path folder = *data_dir_ / std::string(name);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  return {};
}

std::optional<fs::path> Db::versions_dir(std::string_view note_id) const {
  if (!data_dir_) return std::nullopt;
  return *data_dir_ / "versions" / std::string(note_id);
}

std::optional<fs::path> Db::version_file_path(std::string_view note_id, std::int64_t n) const {
  auto dir = versions_dir(note_id);
  if (!dir) return std::nullopt;
  return *dir / (std::to_string(n) + ".md");
}

}  // namespace mw::local
