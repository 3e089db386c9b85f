#pragma once

// What the tag and workspace views, the note list's filter and the note
// details sheet ask of the application. Local tags and workspaces live in
// the notebook and are pushed to the cloud after each change; a team's
// shared workspace lives only in the cloud, and a note is put into it or
// taken out of it through the team service, with nothing changed here.

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

class TagDataProvider {
 public:
  virtual ~TagDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::Tag>> fetch_all_tags() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) = 0;
  // The tag as the core made it, with the core's id.
  [[nodiscard]] virtual ProviderTask<models::Tag> create_tag(std::string name, std::optional<std::string> color) = 0;
  // The description is left as it is.
  [[nodiscard]] virtual ProviderTask<void> update_tag(std::string id, std::string name,
                                                      std::optional<std::string> color,
                                                      std::optional<std::string> icon) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_tag(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<void> add_tag(std::string note_id, std::string tag_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> remove_tag(std::string note_id, std::string tag_id) = 0;
};

class WorkspaceDataProvider {
 public:
  virtual ~WorkspaceDataProvider() = default;

  // The local workspaces.
  [[nodiscard]] virtual ProviderTask<std::vector<models::Workspace>> fetch_all_workspaces() = 0;
  // The local workspaces, then the shared ones of the user's teams.
  [[nodiscard]] virtual ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) = 0;
  // The note's local workspaces, then its shared ones when the cloud can
  // say.
  [[nodiscard]] virtual ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items_for_note(
      std::string note_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::Workspace> create_workspace(std::string name,
                                                                         std::optional<std::string> description,
                                                                         std::optional<std::string> color,
                                                                         std::optional<std::string> icon) = 0;
  [[nodiscard]] virtual ProviderTask<void> update_workspace(std::string id, std::string name,
                                                            std::optional<std::string> description,
                                                            std::optional<std::string> color,
                                                            std::optional<std::string> icon) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_workspace(std::string id) = 0;
  // A local or a shared workspace; an id that is neither is refused.
  [[nodiscard]] virtual ProviderTask<void> add_workspace(std::string note_id, std::string workspace_id) = 0;
  [[nodiscard]] virtual ProviderTask<void> remove_workspace(std::string note_id, std::string workspace_id) = 0;
  // A shared workspace's ids may name notes this notebook does not hold.
  [[nodiscard]] virtual ProviderTask<std::vector<std::string>> fetch_note_ids_in_workspace(
      std::string workspace_id) = 0;
};

// The note list's filter.
class FilterDataProvider {
 public:
  virtual ~FilterDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::Tag>> fetch_all_tags() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Workspace>> fetch_all_workspaces() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<std::string>> fetch_note_ids_in_workspace(
      std::string workspace_id) = 0;
};

// The note details sheet, which asks for all four at once.
class NoteInfoDataProvider {
 public:
  virtual ~NoteInfoDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) = 0;
  // From the loaded tree when it holds the folder; none when no folder has
  // the id.
  [[nodiscard]] virtual ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) = 0;
  // The note's file on this machine; none before this device is registered
  // or when none is recorded.
  [[nodiscard]] virtual ProviderTask<std::optional<std::string>> note_path(std::string note_id) = 0;
};

}  // namespace mw::state
