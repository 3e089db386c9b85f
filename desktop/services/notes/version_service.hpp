#pragma once

// A note's version history in Marblewick Cloud: the "note_versions" rows
// listed, read, compared and restored.
//
// Reads are sent once, as the backend answers them; single rows failing
// as a fetch error of "version" or "note". Content read for the caller is
// opened with the vault's key where it is sealed under it and handed out
// as stored otherwise; the restore's own reads keep it as stored and
// renew a refused session once.
//
// A restore writes the old text back as the note's next version, guarded
// by the version it read: a note changed or deleted meanwhile is a
// conflict and the version row it made is removed again. The row's hash
// follows its text, as a push of the note would set it. Of an encrypted
// note only text that opens with the vault's key is restored, sealed
// afresh: never stored bytes unchecked, never anything while the vault is
// locked.
//
// Versions are compared with the core's line diff. The service keeps
// nothing between calls. Use it on the GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/platform/sleeper.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"

namespace mw::services {

class VersionService {
 public:
  // All outlive the service; `sleeper` makes the pause between the two
  // tries of a restore's cleanup.
  VersionService(SupabaseClientManager& manager, NoteService& notes, EncryptionService& encryption,
                 const CurrentDevice& device, platform::Sleeper& sleeper = platform::machine_sleeper());

  // Summaries without content, the highest version first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::NoteVersionInfo>>> fetch_versions(std::string note_id);
  [[nodiscard]] QCoro::Task<CloudResult<models::NoteVersion>> fetch_version(std::string id);
  // Not found (for the note's id) when the note has no version.
  [[nodiscard]] QCoro::Task<CloudResult<models::NoteVersion>> fetch_latest_version(std::string note_id);
  // The note as stored after the restore.
  [[nodiscard]] QCoro::Task<CloudResult<models::Note>> restore_version(std::string version_id);
  // Against the note's nearest lower version that is still there; none
  // for a first version or when no lower one is left.
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::VersionDiff>>> diff_with_previous(std::string version_id);
  // From the first to the second, whichever notes they belong to.
  [[nodiscard]] QCoro::Task<CloudResult<models::VersionDiff>> diff_versions(std::string from_id, std::string to_id);
  // The content exactly as stored.
  [[nodiscard]] QCoro::Task<CloudResult<models::NoteVersion>> fetch_version_record(std::string id);
  // Of the row whatever its deletion; no flag counts as plain.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> is_note_encrypted(std::string note_id);
  // `stored` opened when it is sealed under the loaded key; otherwise (no
  // key, no Base64, another key, empty) as it came.
  [[nodiscard]] QCoro::Task<std::string> decrypt_if_needed(std::string stored);

  // `older` to `newer`, by the core's line diff of their contents.
  [[nodiscard]] static models::VersionDiff compute_diff(const models::NoteVersion& older,
                                                        const models::NoteVersion& newer);

 private:
  [[nodiscard]] QCoro::Task<CloudResult<models::NoteVersion>> opened(CloudResult<models::NoteVersion> read);
  // What the restore writes for the version's `stored` content, and the
  // hash the cloud keeps of it, as the core's push sends it: of a sealed
  // text the key's hash of the opened one, else the text's SHA-256.
  struct TextToRestore {
    std::string content;
    std::string content_hash;
  };
  [[nodiscard]] QCoro::Task<CloudResult<TextToRestore>> text_to_restore(std::string stored, bool encrypted);
  // Takes the restore's version row away again, tried twice; logs when it
  // stays. `only_ours`: of the row, only one this machine wrote.
  [[nodiscard]] QCoro::Task<void> remove_restored_row(std::string note_id, std::int64_t version,
                                                      std::optional<std::string> device_id, bool only_ours);

  SupabaseClientManager& manager_;
  NoteService& notes_;
  EncryptionService& encryption_;
  const CurrentDevice& device_;
  platform::Sleeper& sleeper_;
};

}  // namespace mw::services
