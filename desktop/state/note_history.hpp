#pragma once

// A note's version history and the notebook's conflicts, as the history
// and conflict views ask for them: the versions listed and compared, a
// version restored as the next one, the conflicts listed and resolved, and
// a text merged by hand written over them. Each write goes over the
// version the caller saw, so a change made in between is a conflict
// rather than lost; the note written is then pushed, and the open note
// follows. Owned by AppState, which lends it the steps it shares with the
// editor.

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/core.hpp"
#include "desktop/state/providers/note_providers.hpp"

namespace mw::state {

class NoteHistory final : public QObject, public VersionDataProvider, public ConflictDataProvider {
  Q_OBJECT

 public:
  struct Parts {
    bridge::MarblewickCore& core;
    // The text as the note's file holds it: sealed for a sealed note, a
    // locked vault's refusal otherwise.
    std::function<QCoro::Task<bridge::CoreResult<std::string>>(bool sealed_note, std::string text)> text_for_file;
    // The notebook's unresolved conflicts, as the settings count them.
    std::function<QCoro::Task<bridge::CoreResult<std::vector<models::ConflictInfo>>>()> unresolved_conflicts;
    // The note written here goes up.
    std::function<void(const std::string& note_id)> push_note;
    // A version restored: the open note shows it unless its editor holds
    // unsaved edits.
    std::function<QCoro::Task<void>(std::string note_id)> restored;
    // A merge written: the open note's next save goes over its version.
    std::function<QCoro::Task<void>(std::string note_id)> merged;
    // A conflict resolved, by a choice or a merge.
    std::function<QCoro::Task<void>()> settled = [] -> QCoro::Task<void> { co_return; };
  };

  // The parts outlive this one.
  explicit NoteHistory(Parts parts, QObject* parent = nullptr);

  NoteHistory(const NoteHistory&) = delete;
  NoteHistory& operator=(const NoteHistory&) = delete;

  ProviderTask<std::vector<models::NoteVersionInfo>> fetch_versions(std::string note_id) override;
  ProviderTask<std::int64_t> fetch_note_version(std::string note_id) override;
  ProviderTask<models::Note> restore_version(std::string note_id, std::int64_t version_number,
                                             std::int64_t expected_version) override;
  ProviderTask<std::optional<models::VersionDiff>> fetch_diff(std::string version_id, std::string note_id) override;
  ProviderTask<std::vector<models::ConflictInfo>> fetch_unresolved_conflicts() override;
  ProviderTask<void> resolve_conflict(std::string id, models::ConflictResolution resolution) override;
  // Resolved keep-local, then the merge written as a new version with the
  // note's id block.
  ProviderTask<void> save_merged_content(std::string conflict_id, std::string content) override;
  // Refused with vaultLocked for a sealed note while the vault is locked.
  ProviderTask<void> may_merge(std::string conflict_id) override;

 private:
  // vaultLocked when the note is sealed and the vault locked.
  ProviderTask<void> sealed_note_waits(std::string note_id);

  Parts parts_;
};

}  // namespace mw::state
