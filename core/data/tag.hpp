/*
 * Holds the labels and groupings a user puts on notes, and joins them to notes through separate
 * link records that carry only ids and times. Neither a note nor a tag lists the other, so tagging
 * a note adds a link and leaves both records as they are.
 */
#pragma once

// Tags and workspaces, and their links to notes.

#include <optional>
#include <string>

#include "core/data/json/json.hpp"

namespace mw {

struct TagData {
  std::string id;
  std::string name;
  // None and an empty text are different values here and compare unequal.
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TagData&) const = default;
};

MW_RECORD(TagData,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description),
          MW_FIELD(color),
          MW_FIELD(icon),
          MW_FIELD(created_at),
          MW_FIELD(updated_at));

// A virtual folder that groups notes without moving their files. It has the
// fields and forms of a tag, so either reads the other's JSON.
struct WorkspaceData {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string created_at;
  std::string updated_at;

  bool operator==(const WorkspaceData&) const = default;
};

// Keep this list in step with that of TagData: a field added to one alone ends the exchange of
// JSON between the two.
MW_RECORD(WorkspaceData,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description),
          MW_FIELD(color),
          MW_FIELD(icon),
          MW_FIELD(created_at),
          MW_FIELD(updated_at));

// One record for each pair of note and tag: a note with three tags has three of these.
struct NoteTagAssignment {
  std::string note_id;
  std::string tag_id;
  std::string assigned_at;
  std::string updated_at;

  // The times count too, so two records of the same link can differ; compare note_id and tag_id to
  // ask whether the link is the same.
  bool operator==(const NoteTagAssignment&) const = default;
};

MW_RECORD(NoteTagAssignment,
          MW_FIELD(note_id),
          MW_FIELD(tag_id),
          MW_FIELD(assigned_at),
          MW_FIELD(updated_at));

// A note names a single directory_id, but can have several of these links and so appear in several
// workspaces.
struct NoteWorkspaceAssignment {
  std::string note_id;
  std::string workspace_id;
  std::string assigned_at;
  std::string updated_at;

  bool operator==(const NoteWorkspaceAssignment&) const = default;
};

MW_RECORD(NoteWorkspaceAssignment,
          MW_FIELD(note_id),
          MW_FIELD(workspace_id),
          MW_FIELD(assigned_at),
          MW_FIELD(updated_at));

}  // namespace mw
