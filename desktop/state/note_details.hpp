#pragma once

// What the note and folder details sheets show: a note's tags, workspaces,
// folder and file on this machine, and how many notes and folders lie
// directly in a folder, with a folder by its id for the walk up to the
// root. It only reads. Owned by AppState, which lends it the notebook as
// last loaded, this device's id, the tree and the note's labels.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/state/providers/directory_info_provider.hpp"
#include "desktop/state/providers/label_providers.hpp"

namespace mw::bridge {
class MarblewickCore;
}

namespace mw::state {

class NotebookIndex;
class SettingsCache;

class NoteDetails final : public QObject, public NoteInfoDataProvider, public DirectoryInfoDataProvider {
  Q_OBJECT

 public:
  struct Parts {
    bridge::MarblewickCore& core;
    // The notebook as last loaded: a folder found there is not asked for.
    const NotebookIndex& index;
    // This device's id, none before it is registered.
    const SettingsCache& settings;
    // Every level under the folder.
    std::function<ProviderTask<std::vector<models::TreeItem>>(std::string directory_id)> tree;
    // The note's labels, as the tag and workspace views read them.
    TagDataProvider& tags;
    WorkspaceDataProvider& workspaces;
  };

  // The parts outlive this one.
  explicit NoteDetails(Parts parts, QObject* parent = nullptr);

  NoteDetails(const NoteDetails&) = delete;
  NoteDetails& operator=(const NoteDetails&) = delete;

  ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) override;
  ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) override;
  // One member serves both sheets.
  ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) override;
  ProviderTask<std::optional<std::string>> note_path(std::string note_id) override;
  // From the tree under the folder, read once per call.
  ProviderTask<std::vector<models::Note>> fetch_notes_in_directory(std::string directory_id) override;
  ProviderTask<std::vector<models::Directory>> fetch_subdirectories_in_directory(std::string directory_id) override;

 private:
  Parts parts_;
};

}  // namespace mw::state
