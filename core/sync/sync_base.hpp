#pragma once

// The sync base of each note: the cloud version and the body hash that this
// device last had in step with the cloud. Written after every write from the
// cloud into a local file and after every upload that the cloud accepted;
// read before a cloud change replaces or removes a local file, so that text
// the cloud has not seen is never destroyed: a body whose hash differs from
// its base was edited here since.
//
// A note whose file this device removed, and which the cloud deleted on
// that word, keeps no base but a record of that removal instead: a file
// that comes back with the note's id is the user bringing the note back,
// not a stray copy of a note another device deleted.
//
// The bases live in a SQLite file of the daemon's own, "sync_state.db" in
// the configuration directory (owner-only, 0600), never in the notebook.
// Note ids are stored and looked up in ASCII lower case.
//
// Thread-safe: one lock guards the connection for each call.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/clock.hpp"

namespace mw::sync {

inline constexpr std::string_view sync_state_file_name = "sync_state.db";

struct SyncBase {
  std::int64_t cloud_version = 0;
  // compute_content_hash of the note's body (body_hash_of).
  std::string body_hash;
  bool operator==(const SyncBase&) const = default;
};

// The hash a sync base keeps of a note text: the content hash of its body as
// ParsedDocument::parse splits it, so a change of the metadata block alone
// is no edit. None when the text does not parse.
[[nodiscard]] std::optional<std::string> body_hash_of(std::string_view note_text);

// This device's removal of a note.
struct OwnRemoval {
  // The tombstone's "deleted_at" as the cloud keeps it, read just after the
  // removal; empty when it could not be read.
  std::string deleted_at;
  bool operator==(const OwnRemoval&) const = default;
};

class SyncBaseStore {
 public:
  // Opens "sync_state.db" in `config_dir`, creating the directory (0700)
  // and the file (0600) when missing; an existing file is set to 0600. A
  // link at the file's place is refused. Stamps read `clock`, which must
  // outlive the store.
  [[nodiscard]] static Result<std::unique_ptr<SyncBaseStore>> open(
      const std::filesystem::path& config_dir, const platform::Clock& clock = platform::machine_clock());

  ~SyncBaseStore();
  SyncBaseStore(const SyncBaseStore&) = delete;
  SyncBaseStore& operator=(const SyncBaseStore&) = delete;

  // The note's base; none when none was ever recorded (or it was forgotten).
  // RowConversion for a row holding values of other kinds than the store
  // writes (a damaged file, or one another program wrote).
  [[nodiscard]] Result<std::optional<SyncBase>> base_of(std::string_view note_id);
  // Records (or replaces) the note's base; a record of its removal here
  // goes with it, in one transaction.
  [[nodiscard]] Result<void> record(std::string_view note_id, const SyncBase& base);
  // Forgets the note's base; forgetting an unknown note does nothing.
  [[nodiscard]] Result<void> forget(std::string_view note_id);

  // The note's base forgotten and its removal by this device recorded (or
  // replaced), in one transaction.
  [[nodiscard]] Result<void> record_own_removal(std::string_view note_id, const OwnRemoval& removal);
  // This device's removal of the note; none when it made none, or when the
  // note was in step here again since. RowConversion as for base_of.
  [[nodiscard]] Result<std::optional<OwnRemoval>> own_removal_of(std::string_view note_id);

  // The name, place and pin of a note or folder as this device last had
  // them in step with the cloud, in the caller's own text form: by it a
  // change made here since is told from one made elsewhere, so that a
  // device that was closed neither undoes what another changed meanwhile
  // nor loses what it changed itself. None when none was recorded.
  // RowConversion as for base_of.
  [[nodiscard]] Result<std::optional<std::string>> metadata_base_of(std::string_view item_id);
  // Records (or replaces) it.
  [[nodiscard]] Result<void> record_metadata_base(std::string_view item_id, std::string_view fields);

 private:
  struct Impl;
  explicit SyncBaseStore(std::unique_ptr<Impl> impl);
  std::mutex mutex_;
  std::unique_ptr<Impl> impl_;  // guarded by mutex_
};

}  // namespace mw::sync
