#pragma once

// `Db`: the handle of one opened local metadata database. It bundles the
// storage, the root directory's id, this device's id, the data directory
// (version snapshots and conflict files), the single-owner lock and the note
// texts of an in-memory database.
//
// A Db has one owner and no lock of its own: an operation uses it exclusively
// from its first statement to its last. Dropping it closes the storage first
// and releases the lock last, so no other process takes the database over
// while the storage is still open.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/index/file_index_handle.hpp"
#include "core/data/device.hpp"
#include "core/error/error.hpp"
#include "core/local/store/db_lock.hpp"
#include "core/local/store/storage.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/file_system.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/platform/host.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/side_syncs.hpp"

namespace mw::path_places {
struct HeldFolder;
}

namespace mw::local {

// What notebook_places found, kept by each handle until its configuration
// file changes (notebook_files.cpp).
struct PlacesCache;

// The file name of the default single-file database in the data directory;
// every front end opens this one.
inline constexpr std::string_view default_database_file = "data.redb";

// This system's platform identifier.
inline constexpr std::string_view platform_name = platform::platform_name;

// Sets `directory` to mode 0700; a failure is only a warning.
void ensure_dir_permissions(const std::filesystem::path& directory);

// What a notebook takes from the world around it, built once by the front
// end that opens it: where the user's files are (the configuration
// directory is one of the notebook's own files; the git storage keeps its
// data in the home's data directory) and the clock that stamps its rows and
// ids, and the file system its note files are written through. The default
// has no user directories (the data directory is then the notebook's only
// own one), the machine's clock and file system. Both must outlive every Db
// opened with them.
struct DbContext {
  platform::UserPaths paths;
  const platform::Clock* clock = &platform::machine_clock();
  const platform::FileSystem* file_system = &platform::system_file_system();
};

class Db {
 public:
  // Opens (creating it when missing) the single-file database at `path`,
  // used verbatim: creates the parent directory, takes the lock in it, opens
  // the file (0600), sets up the schema, registers this device and removes
  // orphaned conflict folders. The parent is the data directory; it is made
  // owner-only (0700) only when this opening created it, since an existing
  // directory may be the user's own. On failure nothing stays locked.
  [[nodiscard]] static Result<Db> single_file(std::string_view path, DbContext context = {});
  // Opens the database kept in the git repository at `path` (which must
  // exist and be a repository; none is created) on `branch`, pushing to and
  // pulling from `remote`: takes the lock in the repository directory, uses
  // the home data directory of `context.paths` as the data directory, sets
  // up the schema and registers this device. That data directory is shared
  // with the default single-file notebook, so its conflict folders are left
  // alone. Without a home directory: BackendError "cannot determine home
  // directory". On failure nothing stays locked.
  [[nodiscard]] static Result<Db> git(std::string_view path, std::string_view remote, std::string_view branch,
                                      DbContext context);
  // A fresh database in memory: no lock, no data directory, no device.
  [[nodiscard]] static Result<Db> memory(DbContext context = {});

  // A second handle on this memory or single-file database for reads only,
  // to be used on another thread: its own connection (the same functions,
  // every write refused), the same root, data directory, user paths, clock,
  // memory note texts and confinement of note paths, this handle's current
  // device as it is now, no lock and no file index. Precondition: it is
  // used only while nothing writes through this handle, and dropped before
  // it.
  [[nodiscard]] Result<Db> open_reader() const;

  Db(Db&&) noexcept = default;
  Db& operator=(Db&&) noexcept = default;

  Storage& storage() noexcept { return storage_; }
  const Storage& storage() const noexcept { return storage_; }
  Storage::Kind storage_kind() const noexcept { return storage_.kind(); }
  const std::string& root_id() const noexcept { return root_id_; }
  const std::optional<std::string>& current_device_id() const noexcept { return current_device_id_; }
  void set_current_device_id(std::optional<std::string> id) { current_device_id_ = std::move(id); }
  const std::optional<std::filesystem::path>& data_dir() const noexcept { return data_dir_; }
  // The folder the notebook gives its notes' files in, none without a data
  // directory: "notes" in the data directory, for a git-served notebook
  // "served/<root directory id>/notes" there (notes_folder.hpp).
  [[nodiscard]] std::optional<std::filesystem::path> note_files_folder() const;
  // The data directory's notes folder as it was when the notebook opened
  // (a link the user had set up resolved then), none when it was not there.
  const std::shared_ptr<const path_places::HeldFolder>& notes_held() const noexcept { return notes_held_; }
  // Holds the notes folder, when none is held yet and it is there now.
  void hold_notes_folder();
  // This handle's places, read again when its configuration file changes.
  std::shared_ptr<PlacesCache>& places_cache() const noexcept { return places_cache_; }
  // The user's directories and the clock this database was opened with.
  const platform::UserPaths& user_paths() const noexcept { return context_.paths; }
  const platform::Clock& clock() const noexcept { return *context_.clock; }
  // What the writer of its note files calls (file_note::replace_seen_file_at).
  const platform::FileSystem& file_system() const noexcept { return *context_.file_system; }
  // A new time-ordered id (UUID version 7) stamped by this database's clock.
  [[nodiscard]] std::string new_uuid_v7() const;
  void set_file_index(FileIndexHandle index) { file_index_ = std::move(index); }
  const FileIndexHandle& file_index() const noexcept { return file_index_; }
  // Whether a stored note path is read and written only where a path from
  // outside may lead (path_places::check_place), as when the notebook is
  // served: its mapping rows may be whoever's wrote the branch or the file.
  bool note_paths_confined() const noexcept { return note_paths_confined_; }
  void confine_note_paths() noexcept { note_paths_confined_ = true; }
  // The threads this handle's writes run their side-by-side syncs on.
  security::SyncThreads& sync_threads() const noexcept { return *sync_threads_; }
  // The unnamed files its saves stage their texts in, made ahead.
  file_note::SpareFiles& spare_files() const noexcept { return *spare_files_; }
  // Where the writer keeps a displaced file until it can be freed.
  file_note::KeptAside& kept_aside() const noexcept { return *kept_aside_; }
  // The note-file writer's seam of this notebook: its file system, keeper,
  // threads and spare files, and the record of what it wrote
  // (record_written_text) for the note `note_id` (empty: the note whose id
  // the text written carries).
  [[nodiscard]] file_note::WriterSeam writer_seam(std::string_view note_id = {}) const;

  // Loads a git-repository storage again from its branch, as a sync job
  // leaves it; the lock, root and device stay. Nothing to do for the other
  // storages.
  [[nodiscard]] Result<void> reload_storage();
  // Note texts of an in-memory database, by note id.
  std::map<std::string, std::string>& memory_contents() noexcept { return *memory_contents_; }

  // Creates data_dir/<name> owner-only when it is missing; an existing one
  // keeps its mode, as does a data directory the user chose. Answers the
  // system's error, none on success (also without a data directory, where
  // there is nothing to make).
  [[nodiscard]] std::error_code make_private_folder(std::string_view name) const;

  // data_dir/versions/<note id>, or nothing without a data directory.
  std::optional<std::filesystem::path> versions_dir(std::string_view note_id) const;
  // data_dir/versions/<note id>/<n>.md, or nothing without a data directory.
  std::optional<std::filesystem::path> version_file_path(std::string_view note_id, std::int64_t n) const;

  // ---- devices ----
  // Finds the device by name (exact) or registers a new one with a
  // time-ordered id; makes it the current device. A found device's
  // last-seen time is refreshed, but the record answered is the one read
  // before the refresh, with the stored platform.
  [[nodiscard]] Result<DeviceData> register_device(const std::string& name, const std::string& platform);
  [[nodiscard]] Result<std::vector<DeviceData>> fetch_devices();
  // DeviceNotFound "device not found: <id>" when no single row has the id.
  [[nodiscard]] Result<DeviceData> fetch_device(std::string_view device_id);
  // Refreshes the last-seen time; an id without a row changes nothing.
  [[nodiscard]] Result<void> touch_device(std::string_view device_id);

  // ---- conflict folders ----
  // Removes every folder in data_dir/conflicts that is named by a conflict
  // id (a canonical UUID text) and that no Conflict row names; answers how
  // many were removed.
  [[nodiscard]] Result<std::uint64_t> cleanup_orphaned_conflict_files();
  // The walk itself: removes the directories directly in `folder` whose name
  // is a canonical UUID text not in `known_ids` (links removed as links,
  // never followed). Entries with any other name, and plain files, are never
  // touched: the folder may lie in a directory the user chose. Never fails;
  // problems are logged.
  static std::uint64_t remove_orphaned_conflict_dirs(const std::filesystem::path& folder,
                                                     const std::set<std::string, std::less<>>& known_ids);

 private:
  Db(std::optional<DbLock> lock, Storage storage, std::string root_id, std::optional<std::filesystem::path> data_dir,
     DbContext context);
  [[nodiscard]] Result<void> finish_opening();

  // The lock is declared before the storage so that it is destroyed after it.
  std::optional<DbLock> lock_;
  Storage storage_;
  std::string root_id_;
  std::optional<std::string> current_device_id_;
  std::optional<std::filesystem::path> data_dir_;
  // Shared with this database's readers.
  std::shared_ptr<std::map<std::string, std::string>> memory_contents_ =
      std::make_shared<std::map<std::string, std::string>>();
  FileIndexHandle file_index_;
  DbContext context_;
  bool note_paths_confined_ = false;
  // Shared with this database's readers: it never changes once held.
  std::shared_ptr<const path_places::HeldFolder> notes_held_;
  mutable std::shared_ptr<PlacesCache> places_cache_;
  // Shared with the threads that make its spares.
  std::shared_ptr<file_note::SpareFiles> spare_files_ = file_note::make_spare_files(*context_.file_system);
  std::unique_ptr<security::SyncThreads> sync_threads_ = std::make_unique<security::SyncThreads>();
  // Files its writes displaced that another program may still write into.
  std::shared_ptr<file_note::KeptAside> kept_aside_ =
      file_note::make_kept_aside(*context_.file_system, *context_.clock);
};

// The machine's host name (undecodable bytes replaced), "unknown" when it
// cannot be read.
[[nodiscard]] std::string host_name();

}  // namespace mw::local
