#pragma once

// The application's access to the sync conflicts of the user's notes in
// Marblewick Cloud: the "conflicts" table, whose rows the core makes when a
// versioned write finds the note changed by another device.
//
// Reads run through the manager's `with_retry`; the conditional mark runs
// through `with_valid_session` and is sent once, so that a repeat never
// reads its own earlier success as a lost race. A resolution uploads the
// chosen text through the note service (which refuses a note changed in
// between), marks the row resolved only while it is still unresolved, and
// answers the note's new version. Merges are the core's line-based
// three-way merge; a manual text keeps the note's id block.
//
// Contents of encrypted notes are opened through the core vault after
// every read; a text that does not open stays as stored. Stateless; use it
// on the GUI thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/error.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"

namespace mw::services {

class ConflictService {
 public:
  // All three outlive the service.
  ConflictService(SupabaseClientManager& manager, NoteService& notes, EncryptionService& encryption);

  // Newest first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::ConflictInfo>>> fetch_unresolved_conflicts();
  // A fetch error of "conflict" when there is no such row.
  [[nodiscard]] QCoro::Task<CloudResult<models::ConflictInfo>> fetch_conflict(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<bool>> has_unresolved_conflicts();
  // The backend's exact count; 0 when it gives none.
  [[nodiscard]] QCoro::Task<CloudResult<std::int64_t>> unresolved_conflict_count();

  // The chosen side, or the merge, becomes the note's text; the note's new
  // version. A resolved conflict is a conflict error "Conflict already
  // resolved" and nothing is written.
  [[nodiscard]] QCoro::Task<CloudResult<models::UpdateResult>> resolve_conflict(std::string id,
                                                                                models::ConflictResolution resolution);
  [[nodiscard]] QCoro::Task<CloudResult<models::UpdateResult>> resolve_keeping_local(std::string id);
  [[nodiscard]] QCoro::Task<CloudResult<models::UpdateResult>> resolve_keeping_remote(std::string id);
  // `content` becomes the note's text, with the note's id written into its
  // front matter when it lacks it.
  [[nodiscard]] QCoro::Task<CloudResult<models::UpdateResult>> resolve_manually(std::string id, std::string content);

  // Marks the row resolved with `resolution` now, if it is still
  // unresolved; a row already resolved (or gone) is the conflict error
  // "Conflict already resolved".
  [[nodiscard]] QCoro::Task<CloudResult<void>> mark_resolved(std::string id, std::string resolution);

  // Newest first.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::ConflictInfo>>> fetch_conflicts(std::string note_id);
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::ConflictInfo>>> fetch_unresolved_conflicts(
      std::string note_id);

  // The three texts of each conflict opened where they are sealed; while
  // the vault is locked, or where a text does not open, it stays as given.
  [[nodiscard]] QCoro::Task<std::vector<models::ConflictInfo>> decrypt_conflicts(
      std::vector<models::ConflictInfo> conflicts);
  [[nodiscard]] QCoro::Task<models::ConflictInfo> decrypt_conflict(models::ConflictInfo conflict);

  // The three-way merge of a conflict's texts. No base is the conflict
  // error "Auto-merge unavailable: base version was pruned. Please choose
  // Keep Local or Keep Remote."; overlapping changes the merge's own
  // conflict error.
  [[nodiscard]] static std::expected<std::string, models::MarblewickError> three_way_merge(
      const models::ConflictInfo& conflict);

 private:
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::ConflictInfo>>> listed(
      std::function<QCoro::Task<CloudResult<std::vector<models::ConflictInfo>>>()> read);
  // The conflict, unresolved: a resolved one is "Conflict already resolved".
  [[nodiscard]] QCoro::Task<CloudResult<models::ConflictInfo>> open_conflict(std::string id);
  // `text` uploaded as the note's, the row marked, the note's new version.
  [[nodiscard]] QCoro::Task<CloudResult<models::UpdateResult>> settle(std::string id, std::string note_id,
                                                                      std::string text, std::string resolution);

  SupabaseClientManager& manager_;
  NoteService& notes_;
  EncryptionService& encryption_;
};

}  // namespace mw::services
