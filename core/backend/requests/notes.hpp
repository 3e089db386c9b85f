#pragma once

// The requests of one family of the operation set:
// the notebook root, its directories and notes, and the back end's log.
// core/backend/requests.hpp includes every family.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// records whether a note's stored content is encrypted, and with which encryption version; has a default body
struct SetNoteEncryptionStatus {
  using Result = void;
  std::string note_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;

  bool operator==(const SetNoteEncryptionStatus&) const = default;
};
MW_RECORD_NAMED(SetNoteEncryptionStatus, "variant ProxyRequest::SetNoteEncryptionStatus",
                MW_FIELD(note_id),
                MW_FIELD(is_encrypted),
                MW_FIELD(encryption_version));

// one directory
struct FetchDirectory {
  using Result = Directory;
  std::string directory_id;

  bool operator==(const FetchDirectory&) const = default;
};
MW_RECORD_NAMED(FetchDirectory, "variant ProxyRequest::FetchDirectory",
                MW_FIELD(directory_id));

// the child directories of a directory
struct FetchDirectories {
  using Result = std::vector<Directory>;
  std::string parent_id;

  bool operator==(const FetchDirectories&) const = default;
};
MW_RECORD_NAMED(FetchDirectories, "variant ProxyRequest::FetchDirectories",
                MW_FIELD(parent_id));

// creates a directory under a parent and answers it
struct AddDirectory {
  using Result = Directory;
  std::string parent_id;
  std::string name;

  bool operator==(const AddDirectory&) const = default;
};
MW_RECORD_NAMED(AddDirectory, "variant ProxyRequest::AddDirectory",
                MW_FIELD(parent_id),
                MW_FIELD(name));

// removes a directory
struct RemoveDirectory {
  using Result = void;
  std::string directory_id;

  bool operator==(const RemoveDirectory&) const = default;
};
MW_RECORD_NAMED(RemoveDirectory, "variant ProxyRequest::RemoveDirectory",
                MW_FIELD(directory_id));

// gives a directory another parent
struct MoveDirectory {
  using Result = void;
  std::string directory_id;
  std::string parent_id;

  bool operator==(const MoveDirectory&) const = default;
};
MW_RECORD_NAMED(MoveDirectory, "variant ProxyRequest::MoveDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(parent_id));

// renames a directory
struct RenameDirectory {
  using Result = void;
  std::string directory_id;
  std::string name;

  bool operator==(const RenameDirectory&) const = default;
};
MW_RECORD_NAMED(RenameDirectory, "variant ProxyRequest::RenameDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(name));

// the notes of a directory
struct FetchNotes {
  using Result = std::vector<Note>;
  std::string directory_id;

  bool operator==(const FetchNotes&) const = default;
};
MW_RECORD_NAMED(FetchNotes, "variant ProxyRequest::FetchNotes",
                MW_FIELD(directory_id));

// a note's content
struct FetchNoteContent {
  using Result = std::string;
  std::string note_id;

  bool operator==(const FetchNoteContent&) const = default;
};
MW_RECORD_NAMED(FetchNoteContent, "variant ProxyRequest::FetchNoteContent",
                MW_FIELD(note_id));

// creates a note with a new id
struct AddNote {
  using Result = Note;
  std::string directory_id;
  std::string name;

  bool operator==(const AddNote&) const = default;
};
MW_RECORD_NAMED(AddNote, "variant ProxyRequest::AddNote",
                MW_FIELD(directory_id),
                MW_FIELD(name));

// creates a note under an id that the caller chose
struct AddNoteWithId {
  using Result = Note;
  std::string note_id;
  std::string directory_id;
  std::string name;
  NoteOrigin origin = NoteOrigin::Created;
  std::int64_t sort_order = 0;

  bool operator==(const AddNoteWithId&) const = default;
};
MW_RECORD_NAMED(AddNoteWithId, "variant ProxyRequest::AddNoteWithId",
                MW_FIELD(note_id),
                MW_FIELD(directory_id),
                MW_FIELD(name),
                MW_FIELD(origin),
                MW_FIELD(sort_order));

// removes a note with everything attached to it
struct RemoveNote {
  using Result = void;
  std::string note_id;

  bool operator==(const RemoveNote&) const = default;
};
MW_RECORD_NAMED(RemoveNote, "variant ProxyRequest::RemoveNote",
                MW_FIELD(note_id));

// renames a note
struct RenameNote {
  using Result = void;
  std::string note_id;
  std::string name;

  bool operator==(const RenameNote&) const = default;
};
MW_RECORD_NAMED(RenameNote, "variant ProxyRequest::RenameNote",
                MW_FIELD(note_id),
                MW_FIELD(name));

// replaces a note's content without a version check
struct UpdateNoteContent {
  using Result = void;
  std::string note_id;
  std::string content;

  bool operator==(const UpdateNoteContent&) const = default;
};
MW_RECORD_NAMED(UpdateNoteContent, "variant ProxyRequest::UpdateNoteContent",
                MW_FIELD(note_id),
                MW_FIELD(content));

// moves a note to another directory
struct MoveNote {
  using Result = void;
  std::string note_id;
  std::string directory_id;

  bool operator==(const MoveNote&) const = default;
};
MW_RECORD_NAMED(MoveNote, "variant ProxyRequest::MoveNote",
                MW_FIELD(note_id),
                MW_FIELD(directory_id));

// sets a note's position among its siblings
struct ReorderNote {
  using Result = void;
  std::string note_id;
  std::int64_t sort_order = 0;

  bool operator==(const ReorderNote&) const = default;
};
MW_RECORD_NAMED(ReorderNote, "variant ProxyRequest::ReorderNote",
                MW_FIELD(note_id),
                MW_FIELD(sort_order));

// sets a directory's position among its siblings
struct ReorderDirectory {
  using Result = void;
  std::string directory_id;
  std::int64_t sort_order = 0;

  bool operator==(const ReorderDirectory&) const = default;
};
MW_RECORD_NAMED(ReorderDirectory, "variant ProxyRequest::ReorderDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(sort_order));

// sets or, when absent, clears a note's alias
struct UpdateNoteAlias {
  using Result = void;
  std::string note_id;
  std::optional<std::string> alias;

  bool operator==(const UpdateNoteAlias&) const = default;
};
MW_RECORD_NAMED(UpdateNoteAlias, "variant ProxyRequest::UpdateNoteAlias",
                MW_FIELD(note_id),
                MW_FIELD(alias));

// flips a note's pin and answers the new state
struct ToggleNotePin {
  using Result = bool;
  std::string note_id;

  bool operator==(const ToggleNotePin&) const = default;
};
MW_RECORD_NAMED(ToggleNotePin, "variant ProxyRequest::ToggleNotePin",
                MW_FIELD(note_id));

// whether the note takes part in cloud sync
struct GetNoteSync {
  using Result = bool;
  std::string note_id;

  bool operator==(const GetNoteSync&) const = default;
};
MW_RECORD_NAMED(GetNoteSync, "variant ProxyRequest::GetNoteSync",
                MW_FIELD(note_id));

// switches cloud sync of a note on or off
struct SetNoteSync {
  using Result = void;
  std::string note_id;
  bool sync = false;

  bool operator==(const SetNoteSync&) const = default;
};
MW_RECORD_NAMED(SetNoteSync, "variant ProxyRequest::SetNoteSync",
                MW_FIELD(note_id),
                MW_FIELD(sync));

// appends an entry to the back end's own log
struct Log {
  using Result = void;
  std::string category;
  std::string message;

  bool operator==(const Log&) const = default;
};
MW_RECORD_NAMED(Log, "variant ProxyRequest::Log",
                MW_FIELD(category),
                MW_FIELD(message));

}  // namespace mw::ops
