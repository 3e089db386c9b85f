#pragma once

// What the change feeds hand their subscribers: the handlers a feed calls
// and the link changes it delivers. Apart from the feeds' service and rows,
// so that what subscribes names them without parsing either.

#include <functional>
#include <string>

#include "desktop/models/date.hpp"
#include "desktop/models/note.hpp"

namespace mw::services {

// A feed's three handlers; a missing one is skipped.
template <class Model>
struct ChangeHandlers {
  std::function<void(Model)> on_insert;
  std::function<void(Model)> on_update;
  // The deleted row's id (the membership feed: its team id).
  std::function<void(std::string)> on_delete;
};

// A link feed's two handlers, both given the link.
template <class Change>
struct LinkHandlers {
  std::function<void(Change)> on_insert;
  std::function<void(Change)> on_delete;
};

}  // namespace mw::services

namespace mw::services::realtime {

// What the membership feed delivers. The role is the row's text, unchecked.
struct TeamMembershipChange {
  std::string team_id;
  std::string user_id;
  std::string role;
  models::Date joined_at;

  // The role, lower-cased, is "owner" or "admin".
  [[nodiscard]] bool is_admin() const;
  // Each word's first letter upper-cased, the rest lower-cased.
  [[nodiscard]] std::string display_role() const;

  friend bool operator==(const TeamMembershipChange&, const TeamMembershipChange&) = default;
};

// What the notes feed delivers: the row as the model, for the decisions the
// application makes by it, and as received, for the core to apply.
struct NoteRowChange {
  models::Note note;
  // The row's JSON text.
  std::string row;
};

// What the link feeds deliver, for inserts and deletes alike.
struct NoteTagChange {
  std::string note_id;
  std::string tag_id;
  friend bool operator==(const NoteTagChange&, const NoteTagChange&) = default;
};
struct NoteWorkspaceChange {
  std::string note_id;
  std::string workspace_id;
  friend bool operator==(const NoteWorkspaceChange&, const NoteWorkspaceChange&) = default;
};
struct SharedWorkspaceNoteChange {
  std::string workspace_id;
  std::string note_id;
  friend bool operator==(const SharedWorkspaceNoteChange&, const SharedWorkspaceNoteChange&) = default;
};

}  // namespace mw::services::realtime
