#pragma once

// The requests of one family of the operation set:
// workspaces shared with a team.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// creates a workspace shared by a team
struct CreateSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const CreateSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(CreateSharedWorkspace, "variant ProxyRequest::CreateSharedWorkspace",
                MW_FIELD(team_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// one shared workspace
struct FetchSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string workspace_id;

  bool operator==(const FetchSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchSharedWorkspace, "variant ProxyRequest::FetchSharedWorkspace",
                MW_FIELD(workspace_id));

// the shared workspaces of a team
struct FetchTeamSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;
  std::string team_id;

  bool operator==(const FetchTeamSharedWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchTeamSharedWorkspaces, "variant ProxyRequest::FetchTeamSharedWorkspaces",
                MW_FIELD(team_id));

// the shared workspaces of all the signed-in user's teams
struct FetchUserSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;

  bool operator==(const FetchUserSharedWorkspaces&) const = default;
};

// changes the fields that are given
struct UpdateSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string workspace_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(UpdateSharedWorkspace, "variant ProxyRequest::UpdateSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// deletes a shared workspace
struct DeleteSharedWorkspace {
  using Result = void;
  std::string workspace_id;

  bool operator==(const DeleteSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(DeleteSharedWorkspace, "variant ProxyRequest::DeleteSharedWorkspace",
                MW_FIELD(workspace_id));

// shares a note through the workspace
struct AddNoteToSharedWorkspace {
  using Result = void;
  std::string workspace_id;
  std::string note_id;

  bool operator==(const AddNoteToSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(AddNoteToSharedWorkspace, "variant ProxyRequest::AddNoteToSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(note_id));

// stops sharing a note through the workspace
struct RemoveNoteFromSharedWorkspace {
  using Result = void;
  std::string workspace_id;
  std::string note_id;

  bool operator==(const RemoveNoteFromSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveNoteFromSharedWorkspace, "variant ProxyRequest::RemoveNoteFromSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(note_id));

// the notes of a shared workspace
struct FetchSharedWorkspaceNotes {
  using Result = std::vector<Note>;
  std::string workspace_id;

  bool operator==(const FetchSharedWorkspaceNotes&) const = default;
};
MW_RECORD_NAMED(FetchSharedWorkspaceNotes, "variant ProxyRequest::FetchSharedWorkspaceNotes",
                MW_FIELD(workspace_id));

// the shared workspaces that hold a note
struct FetchNoteSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;
  std::string note_id;

  bool operator==(const FetchNoteSharedWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchNoteSharedWorkspaces, "variant ProxyRequest::FetchNoteSharedWorkspaces",
                MW_FIELD(note_id));

}  // namespace mw::ops
