#pragma once

// The requests of one family of the operation set:
// tags, workspaces and the links of notes to them.
// core/backend/requests.hpp includes every family.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// all tags
struct FetchTags {
  using Result = std::vector<TagData>;

  bool operator==(const FetchTags&) const = default;
};

// one tag
struct FetchTag {
  using Result = TagData;
  std::string tag_id;

  bool operator==(const FetchTag&) const = default;
};
MW_RECORD_NAMED(FetchTag, "variant ProxyRequest::FetchTag",
                MW_FIELD(tag_id));

// creates a tag and answers it
struct AddTag {
  using Result = TagData;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const AddTag&) const = default;
};
MW_RECORD_NAMED(AddTag, "variant ProxyRequest::AddTag",
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// changes the fields that are given (an absent field keeps its value) and answers the tag
struct UpdateTag {
  using Result = TagData;
  std::string tag_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateTag&) const = default;
};
MW_RECORD_NAMED(UpdateTag, "variant ProxyRequest::UpdateTag",
                MW_FIELD(tag_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// removes a tag
struct RemoveTag {
  using Result = void;
  std::string tag_id;

  bool operator==(const RemoveTag&) const = default;
};
MW_RECORD_NAMED(RemoveTag, "variant ProxyRequest::RemoveTag",
                MW_FIELD(tag_id));

// all workspaces
struct FetchWorkspaces {
  using Result = std::vector<WorkspaceData>;

  bool operator==(const FetchWorkspaces&) const = default;
};

// one workspace
struct FetchWorkspace {
  using Result = WorkspaceData;
  std::string workspace_id;

  bool operator==(const FetchWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchWorkspace, "variant ProxyRequest::FetchWorkspace",
                MW_FIELD(workspace_id));

// creates a workspace
struct AddWorkspace {
  using Result = WorkspaceData;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const AddWorkspace&) const = default;
};
MW_RECORD_NAMED(AddWorkspace, "variant ProxyRequest::AddWorkspace",
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// changes the fields that are given
struct UpdateWorkspace {
  using Result = WorkspaceData;
  std::string workspace_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateWorkspace&) const = default;
};
MW_RECORD_NAMED(UpdateWorkspace, "variant ProxyRequest::UpdateWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// removes a workspace
struct RemoveWorkspace {
  using Result = void;
  std::string workspace_id;

  bool operator==(const RemoveWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveWorkspace, "variant ProxyRequest::RemoveWorkspace",
                MW_FIELD(workspace_id));

// the tags of one note
struct FetchNoteTags {
  using Result = std::vector<TagData>;
  std::string note_id;

  bool operator==(const FetchNoteTags&) const = default;
};
MW_RECORD_NAMED(FetchNoteTags, "variant ProxyRequest::FetchNoteTags",
                MW_FIELD(note_id));

// tags a note
struct AddNoteTag {
  using Result = void;
  std::string note_id;
  std::string tag_id;

  bool operator==(const AddNoteTag&) const = default;
};
MW_RECORD_NAMED(AddNoteTag, "variant ProxyRequest::AddNoteTag",
                MW_FIELD(note_id),
                MW_FIELD(tag_id));

// untags a note
struct RemoveNoteTag {
  using Result = void;
  std::string note_id;
  std::string tag_id;

  bool operator==(const RemoveNoteTag&) const = default;
};
MW_RECORD_NAMED(RemoveNoteTag, "variant ProxyRequest::RemoveNoteTag",
                MW_FIELD(note_id),
                MW_FIELD(tag_id));

// the workspaces of one note
struct FetchNoteWorkspaces {
  using Result = std::vector<WorkspaceData>;
  std::string note_id;

  bool operator==(const FetchNoteWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchNoteWorkspaces, "variant ProxyRequest::FetchNoteWorkspaces",
                MW_FIELD(note_id));

// puts a note into a workspace
struct AddNoteWorkspace {
  using Result = void;
  std::string note_id;
  std::string workspace_id;

  bool operator==(const AddNoteWorkspace&) const = default;
};
MW_RECORD_NAMED(AddNoteWorkspace, "variant ProxyRequest::AddNoteWorkspace",
                MW_FIELD(note_id),
                MW_FIELD(workspace_id));

// takes a note out of a workspace
struct RemoveNoteWorkspace {
  using Result = void;
  std::string note_id;
  std::string workspace_id;

  bool operator==(const RemoveNoteWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveNoteWorkspace, "variant ProxyRequest::RemoveNoteWorkspace",
                MW_FIELD(note_id),
                MW_FIELD(workspace_id));

// the tags of every note at once
struct FetchAllNoteTags {
  using Result = std::map<std::string, std::vector<TagData>>;

  bool operator==(const FetchAllNoteTags&) const = default;
};

// the workspaces of every note at once
struct FetchAllNoteWorkspaces {
  using Result = std::map<std::string, std::vector<WorkspaceData>>;

  bool operator==(const FetchAllNoteWorkspaces&) const = default;
};

// the notes that carry a tag
struct FetchNotesByTag {
  using Result = std::vector<Note>;
  std::string tag_id;

  bool operator==(const FetchNotesByTag&) const = default;
};
MW_RECORD_NAMED(FetchNotesByTag, "variant ProxyRequest::FetchNotesByTag",
                MW_FIELD(tag_id));

// the notes in a workspace
struct FetchNotesByWorkspace {
  using Result = std::vector<Note>;
  std::string workspace_id;

  bool operator==(const FetchNotesByWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchNotesByWorkspace, "variant ProxyRequest::FetchNotesByWorkspace",
                MW_FIELD(workspace_id));

}  // namespace mw::ops
