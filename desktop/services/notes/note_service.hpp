#pragma once

// The application's reads and writes of the user's notes and folders in
// Marblewick Cloud: the "notes", "directories" and "note_versions" tables
// and the database's note procedures.
//
// Every operation builds its requests afresh with the client the manager
// holds (notInitialized without one) and returns the models, never the
// rows. Where an operation says so it runs through the manager's
// `with_valid_session` (a refused session repaired once) or `with_retry`
// (that, and network failures tried again after 1, 2 and 4 s); everything
// else is sent once and a failure reaches the caller as it came, or mapped
// by `fetch_error` / `write_error` where the operation names them.
//
// Content of an encrypted note is stored sealed under the vault's key;
// sealing and opening are the core vault's, through the encryption
// service. The display form of a note and the restoring of its hidden
// metadata are done here with the core's own rules: a note's text never
// leaves the machine for them.
//
// The service keeps nothing between calls but the root folder lookup in
// flight, which concurrent first calls share. Use it on the GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/notes/root_lookup.hpp"

namespace mw::services {

class NoteService {
 public:
  // What changed in the cloud since a time.
  struct ChangeSet {
    std::vector<models::Note> notes;
    std::vector<models::Directory> directories;
    std::vector<std::string> deleted_note_ids;
    std::vector<std::string> deleted_directory_ids;

    friend bool operator==(const ChangeSet&, const ChangeSet&) = default;
  };

  // All three outlive the service.
  NoteService(SupabaseClientManager& manager, EncryptionService& encryption, const CurrentDevice& device);

  // The rule every new name of a note or folder passes, looked at with
  // white space trimmed from both ends (the name is still sent as given):
  // not empty, at most 255 user-perceived characters, no "..", no "/" or
  // "\", no NUL, no control character but tab, line feed and carriage
  // return. A refusal is a validation error with the broken rule's message.
  [[nodiscard]] static std::expected<void, models::MarblewickError> validate_name(std::string_view name);

  // ---- reads ------------------------------------------------------------

  // Live notes in sync, in the backend's order.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_notes();
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_notes_in_directory(std::string directory_id);
  // Ids that are no UUIDs are refused before sending; none sends nothing.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_notes_by_ids(std::vector<std::string> ids);
  // A live note, in sync or not; a fetch error of "note" otherwise.
  [[nodiscard]] QCoro::Task<CloudResult<models::Note>> fetch_note(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> note_exists(std::string id);
  // The note's text, opened when it is stored sealed: content and flag are
  // read together, so a concurrent change of the flag never hands out
  // sealed text as the note's. vaultLocked while the vault is locked.
  [[nodiscard]] QCoro::Task<CloudResult<std::string>> fetch_note_content(std::string id);
  // The note's text as an editor shows it, its system metadata hidden.
  [[nodiscard]] QCoro::Task<CloudResult<models::DisplayContent>> get_display_content(std::string note_id);
  // `edited`, a display form of the note, with what the display hid put
  // back from the note's stored text and the note's own id in it
  // (file_note::shown_text_under_note_id); not sealed. A text that rule
  // refuses fails with its Validation.
  [[nodiscard]] QCoro::Task<CloudResult<std::string>> restore_content(std::string note_id, std::string edited);
  // Of the row whatever its deletion; a fetch error of "note" otherwise.
  [[nodiscard]] QCoro::Task<CloudResult<std::int64_t>> fetch_current_version_number(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> is_note_encrypted(std::string id);

  // ---- creation and updates ---------------------------------------------

  // Sealed when the vault is unlocked, plain when no vault is set up;
  // refused with vaultLocked while a vault is set up and locked. The first
  // version row goes with it; when that fails the note is deleted again.
  [[nodiscard]] QCoro::Task<CloudResult<models::Note>> create_note(std::string directory_id, std::string name,
                                                                   std::string content);
  // Without a parent the folder is made at the top level.
  [[nodiscard]] QCoro::Task<CloudResult<models::Directory>> create_directory(std::optional<std::string> parent_id,
                                                                             std::string name);
  // Through the database's atomic update when this machine is registered,
  // else `update_note_content`. A change by another device in between is
  // a conflict.
  [[nodiscard]] QCoro::Task<CloudResult<void>> save_note_content(std::string id, std::string content);
  // The new version guarded by the version read before it, for a live note
  // only; a lost race is a conflict and leaves no version row behind.
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_note_content(std::string id, std::string content);
  [[nodiscard]] QCoro::Task<CloudResult<void>> rename_note(std::string id, std::string name);
  // None clears the alias.
  [[nodiscard]] QCoro::Task<CloudResult<void>> set_note_alias(std::string id, std::optional<std::string> alias);
  [[nodiscard]] QCoro::Task<CloudResult<void>> pin_note(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> unpin_note(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> set_note_sync(std::string id, bool enabled);
  [[nodiscard]] QCoro::Task<CloudResult<void>> move_note(std::string id, std::string to_directory);
  [[nodiscard]] QCoro::Task<CloudResult<void>> set_note_sort_order(std::string id, std::int64_t sort_order);
  [[nodiscard]] QCoro::Task<CloudResult<void>> set_directory_sort_order(std::string id, std::int64_t sort_order);
  // The pinned state after the call.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> toggle_note_pin(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> is_note_sync_enabled(std::string id);
  // The sync state after the call.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> toggle_note_sync(std::string id);

  // ---- atomic updates, deletion and restore -------------------------------

  // The database's answer as it came: a refusal is a result, not an error.
  [[nodiscard]] QCoro::Task<CloudResult<notes::AtomicUpdateResult>> update_note_content_atomic(
      std::string id, std::string content, std::int64_t expected_version, std::string device_id);
  [[nodiscard]] QCoro::Task<CloudResult<notes::AtomicUpdateResult>> update_note_name_atomic(
      std::string id, std::string name, std::int64_t expected_version, std::string device_id);
  [[nodiscard]] QCoro::Task<CloudResult<std::int64_t>> fetch_note_version(std::string id);
  // Deleting a deleted note keeps its first deletion time.
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_note(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> restore_note(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_directory(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> restore_directory(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<void>> permanently_delete_directory(std::string id);

  // ---- folders, search and recent notes -----------------------------------

  // The oldest live top-level folder marked "root", made as "My Notes"
  // when there is none; concurrent first calls share one lookup.
  [[nodiscard]] QCoro::Task<CloudResult<models::Directory>> fetch_root_directory();
  [[nodiscard]] QCoro::Task<CloudResult<models::Directory>> fetch_directory(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> directory_exists(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Directory>>> fetch_child_directories(std::string parent_id);
  [[nodiscard]] QCoro::Task<CloudResult<models::Directory>> rename_directory(std::string id, std::string name);
  // Without a parent the folder goes to the top level. A folder is never
  // moved into itself or below one of its own descendants.
  [[nodiscard]] QCoro::Task<CloudResult<void>> move_directory(std::string id, std::optional<std::string> to_parent);
  // Live notes in sync whose name or alias holds `query` literally, case
  // ignored; the most recently changed first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> search_notes(std::string query);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_recent_notes(std::int64_t limit);
  // Live folders by name; `excluding` drops that one folder (not its
  // children).
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Directory>>> fetch_all_directories(
      std::optional<std::string> excluding);
  // Whether `ancestor` is reached walking up from `candidate`'s parent; a
  // cycle on the way counts as yes, so a move is refused.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> is_directory_descendant_of(std::string candidate,
                                                                          std::string ancestor);

  // ---- tree listings and change sets --------------------------------------

  // One folder's live child folders by name, then its live notes in sync
  // by name.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::TreeItem>>> fetch_tree_items(std::string parent_id);
  // Every live folder, then every live note in sync, read in pages of 1000
  // in flight together; each row once.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::TreeItem>>> fetch_full_tree();
  // Rows changed or deleted at `since` or later, each once: a change in
  // the cursor's own millisecond is never lost.
  [[nodiscard]] QCoro::Task<CloudResult<ChangeSet>> fetch_changes(models::Date since);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Note>>> fetch_notes_updated(models::Date since);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<std::string>>> fetch_deleted_note_ids(models::Date since);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Directory>>> fetch_directories_updated(
      models::Date since);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<std::string>>> fetch_deleted_directory_ids(models::Date since);

 private:
  // `content` as the note `id` stores it: sealed when the note is.
  [[nodiscard]] QCoro::Task<CloudResult<std::string>> text_to_store(std::string id, std::string content);

  SupabaseClientManager& manager_;
  EncryptionService& encryption_;
  const CurrentDevice& device_;
  notes::RootLookup root_lookup_;
};

}  // namespace mw::services
