// Tags, workspaces, their links and teams changed on other devices. Tags,
// workspaces and the links of notes to them are handed to the core first,
// which writes them into the notebook; then the part of the published state
// they touch is reloaded after a quiet time, so that a burst reloads once.
// Shared workspaces and their notes live in the cloud only: they just
// reload. Team changes refresh the settings' counts and tell the team views.

#include <QPointer>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/live/payloads.hpp"
#include "desktop/state/live/subscribe_support.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// What a label table's changes are called in the failure text, and the
// subject of its reload line (none for the links, which log nothing).
struct LabelTable {
  // Compared whole with the table name that the handlers pass in, so it has to stay spelled as
  // they spell it.
  std::string_view table;
  const char* noun;
  // Null is a meaning here, not a gap: apply_label_change tests for it before it formats the line.
  const char* subject;
};

// Static storage: label_table_of hands out pointers into this array, and they stay good for the
// whole run.
constexpr LabelTable label_tables[] = {
    {"tags", "tag", "Tag"},
    {"workspaces", "workspace", "Workspace"},
    {"note_tags", "note tag", nullptr},
    {"note_workspaces", "note workspace", nullptr},
};

// A linear search by content, null when no row matches. Both callers turn that null into a
// fallback of their own, so an unlisted table is not an error.
const LabelTable* label_table_of(std::string_view table) {
  for (const auto& known : label_tables) {
    if (known.table == table) return &known;
  }
  return nullptr;
}

// An unlisted table is called by its own name: "note_tags" gives "note tag", while a name without
// a row comes back unchanged. The result is a copy, so it does not depend on the argument living
// on.
std::string label_noun_of(const std::string& table) {
  const LabelTable* known = label_table_of(table);
  return known != nullptr ? known->noun : table;
}

// Null has two causes, a link table's row or no row at all, and the caller treats both alike.
const char* label_subject_of(std::string_view table) {
  const LabelTable* known = label_table_of(table);
  return known != nullptr ? known->subject : nullptr;
}

// Only the two exact words are tested; whatever else comes in reads as "deleted". The callers here
// pass INSERT, UPDATE or DELETE.
const char* label_event_past(std::string_view event_type) {
  if (event_type == "INSERT") return "inserted";
  if (event_type == "UPDATE") return "updated";
  return "deleted";
}

// Takes the object by reference and does not suspend, so the caller's test of its QPointer just
// before the call is enough.
void reload_workspaces_for_shared_change(LiveChanges& changes, std::string_view event_type) {
  changes.reload_soon(ListReload::workspaces);
  app_state_log().info("Shared workspace {} from remote - scheduled reload", label_event_past(event_type));
}

}  // namespace

// The texts are taken by value because the handlers drop the returned task and go on: the
// coroutine's frame has to own what it reads after the await. The table's name also picks the list
// to reload: "tags" and "workspaces" have their own, and the two link tables fall through to the
// tree.
QCoro::Task<void> LiveChanges::apply_label_change(std::string table, std::string event_type, std::string payload) {
  auto& log = app_state_log();
  // Plain texts: the coroutine's frame holds no type of this file.
  const std::string noun = label_noun_of(table);
  // Points at a string literal or is null, so it is still good after the await.
  const char* subject = label_subject_of(table);
  // Copies are moved into the core call because event_type and table are read again after it. The
  // payload is not, so it is moved itself.
  std::string event = event_type;
  std::string target = table;
  // This object can be destroyed while the core works, and the lines after the await use its
  // members; the guard goes to bound for that reason.
  QPointer<LiveChanges> self(this);
  auto processed =
      co_await bound(self, parts_.core.process_realtime_event(std::move(event), std::move(target), std::move(payload)));
  // No return here, unlike in apply_directory_change, whose caller does the reload: this coroutine
  // has to reach its own reload below. A failed tag link reads "Failed to sync remote note tag: "
  // and then the core's description.
  if (!processed) {
    const std::string text = "Failed to sync remote " + noun + ": " + bridge::to_model(processed.error()).description();
    log.error("{}", text);
    parts_.sync_status.failed(text);
  }
  // Also after a failure: the lists show what the notebook holds.
  reload_soon(table == "tags" ? ListReload::tags : table == "workspaces" ? ListReload::workspaces : ListReload::tree);
  // Reports the scheduled reload, not the core's success, so it is written after a failure too. An
  // UPDATE of "tags" gives "Tag updated from remote - scheduled reload"; a link's change gives
  // nothing.
  if (subject != nullptr) {
    log.info("{} {} from remote - scheduled reload", subject, label_event_past(event_type));
  }
}

namespace {

// A label feed's handlers: each change handed to the core as `table`'s.
template <class Label>
services::ChangeHandlers<Label> label_handlers(QPointer<LiveChanges> self, const char* table,
                                               std::string (*payload)(const Label&)) {
  // Makes one handler for each event word. Everything is captured by value, since the handlers run
  // after label_handlers has returned. The table and event are bare pointers, so they must be
  // literals or live as long as the handlers do.
  const auto changed = [self, table, payload](const char* event) {
    return [self, table, payload, event](Label label) {
      if (self) self->apply_label_change(table, event, payload(label));
    };
  };
  // Built apart from the other two because a deletion brings only the id, not a row that `payload`
  // could turn into text.
  return {.on_insert = changed("INSERT"), .on_update = changed("UPDATE"), .on_delete = [self, table](std::string id) {
            if (self) self->apply_label_change(table, "DELETE", live::deletion_payload(id));
          }};
}

}  // namespace

QCoro::Task<bool> LiveChanges::subscribe_to_tags() {
  // The table name must match both its row in label_tables and the comparison that picks the
  // reload in apply_label_change.
  auto handlers = label_handlers<models::Tag>(QPointer<LiveChanges>(this), "tags", &live::tag_payload);
  auto joined = co_await parts_.feeds->subscribe_to_tags(std::move(handlers));
  co_return live::joined_or_logged(joined, "Tag realtime sync not available: {}");
}

QCoro::Task<bool> LiveChanges::subscribe_to_workspaces() {
  auto handlers = label_handlers<models::Workspace>(QPointer<LiveChanges>(this), "workspaces", &live::workspace_payload);
  auto joined = co_await parts_.feeds->subscribe_to_workspaces(std::move(handlers));
  co_return live::joined_or_logged(joined, "Workspace realtime sync not available: {}");
}

// The handlers ignore the row they are given: only the event word is used, and only for the log
// line.
QCoro::Task<bool> LiveChanges::subscribe_to_shared_workspaces() {
  const QPointer<LiveChanges> self(this);
  services::ChangeHandlers<models::SharedWorkspace> handlers{
      .on_insert =
          [self](const models::SharedWorkspace&) {
            if (self) reload_workspaces_for_shared_change(*self, "INSERT");
          },
      .on_update =
          [self](const models::SharedWorkspace&) {
            if (self) reload_workspaces_for_shared_change(*self, "UPDATE");
          },
      .on_delete =
          [self](const std::string&) {
            if (self) reload_workspaces_for_shared_change(*self, "DELETE");
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_shared_workspaces(std::move(handlers));
  co_return live::joined_or_logged(joined, "Shared workspace realtime sync not available: {}");
}

// Links have no update handler, only insert and delete. A deletion brings the whole link here, so
// both events share one payload function and the event word alone tells them apart.
QCoro::Task<bool> LiveChanges::subscribe_to_note_workspaces() {
  const QPointer<LiveChanges> self(this);
  services::LinkHandlers<services::realtime::NoteWorkspaceChange> handlers{
      .on_insert =
          [self](const services::realtime::NoteWorkspaceChange& link) {
            if (self) self->apply_label_change("note_workspaces", "INSERT", live::note_workspace_payload(link));
          },
      .on_delete =
          [self](const services::realtime::NoteWorkspaceChange& link) {
            if (self) self->apply_label_change("note_workspaces", "DELETE", live::note_workspace_payload(link));
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_note_workspaces(std::move(handlers));
  co_return live::joined_or_logged(joined, "Note-workspace realtime sync not available: {}");
}

// Asks for the same tree reload that a personal workspace's link ends in, but straight from the
// handler and without a log line.
QCoro::Task<bool> LiveChanges::subscribe_to_shared_workspace_notes() {
  const QPointer<LiveChanges> self(this);
  services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange> handlers{
      .on_insert =
          [self](const services::realtime::SharedWorkspaceNoteChange&) {
            if (self) self->reload_soon(ListReload::tree);
          },
      .on_delete =
          [self](const services::realtime::SharedWorkspaceNoteChange&) {
            if (self) self->reload_soon(ListReload::tree);
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_shared_workspace_notes(std::move(handlers));
  co_return live::joined_or_logged(joined, "Shared workspace note realtime sync not available: {}");
}

// The reload that follows is the tree's, not the tags': apply_label_change compares the whole
// name, and "note_tags" is not "tags".
QCoro::Task<bool> LiveChanges::subscribe_to_note_tags() {
  const QPointer<LiveChanges> self(this);
  services::LinkHandlers<services::realtime::NoteTagChange> handlers{
      .on_insert =
          [self](const services::realtime::NoteTagChange& link) {
            if (self) self->apply_label_change("note_tags", "INSERT", live::note_tag_payload(link));
          },
      .on_delete =
          [self](const services::realtime::NoteTagChange& link) {
            if (self) self->apply_label_change("note_tags", "DELETE", live::note_tag_payload(link));
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_note_tags(std::move(handlers));
  co_return live::joined_or_logged(joined, "Note-tag realtime sync not available: {}");
}

QCoro::Task<bool> LiveChanges::subscribe_to_teams() {
  const QPointer<LiveChanges> self(this);
  services::ChangeHandlers<models::Team> handlers{
      .on_insert =
          [self](const models::Team&) {
            if (self) self->parts_.teams_changed(true);
          },
      .on_update =
          [self](const models::Team&) {
            // The flag is false only here: a team that appears or goes passes true, a change to an
            // existing one does not.
            if (self) self->parts_.teams_changed(false);
          },
      .on_delete =
          [self](const std::string&) {
            if (self) self->parts_.teams_changed(true);
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_teams(std::move(handlers));
  co_return live::joined_or_logged(joined, "Teams realtime sync not available: {}");
}

// Unlike for teams, an update passes true as well, so all three events reach teams_changed alike.
QCoro::Task<bool> LiveChanges::subscribe_to_team_invitations() {
  const QPointer<LiveChanges> self(this);
  services::ChangeHandlers<models::TeamInvitation> handlers{
      .on_insert =
          [self](const models::TeamInvitation&) {
            if (self) self->parts_.teams_changed(true);
          },
      .on_update =
          [self](const models::TeamInvitation&) {
            if (self) self->parts_.teams_changed(true);
          },
      .on_delete =
          [self](const std::string&) {
            if (self) self->parts_.teams_changed(true);
          },
  };
  auto joined = co_await parts_.feeds->subscribe_to_team_invitations(std::move(handlers));
  co_return live::joined_or_logged(joined, "Team invitations realtime sync not available: {}");
}

}  // namespace mw::state
