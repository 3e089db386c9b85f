/*
 * Realtime events are applied to this device's note files, or just logged, by one dispatch on the
 * event's type at the end. Note events bring a file in, rewrite it or remove it; tag and workspace
 * links edit the frontmatter of the note's file through one shared routine. The note and link
 * handlers first rule out what must not touch a file (another notebook's note, an upload's echo
 * where that applies, a missing mapping) and create a SyncingGuard just before the work that may
 * write. Failures are logged and go no further, so one bad event does not stop the caller.
 */
#include "core/sync/realtime_events.hpp"

#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <type_traits>

#include "core/data/json/codec.hpp"
#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/sync/label_edits.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/materialize.hpp"
#include "core/sync/note_paths.hpp"
#include "core/sync/syncing_notes.hpp"

namespace mw::sync {

namespace fs = std::filesystem;
namespace ev = supabase::realtime::events;
using supabase::realtime::NoteRecord;

namespace {

// Gives a log line the text of a value through its JSON codec's `debug`, which appends to `out`.
// `T` needs a codec that has it; here it serves a conflict's resolution and a directory's parent
// id.
template <class T>
std::string debug_form(const T& value) {
  std::string out;
  json::Codec<T>::debug(value, out);
  return out;
}

const char* flag(bool value) { return value ? "true" : "false"; }

// What the connection reports of each lost connection and each reconnection
// attempt that failed: an outage fails them all alike, and the connection
// logged each already, at the level its cause deserves.
bool tells_a_failed_attempt(std::string_view message) {
  // Whole messages are compared, letter case included ("Reconnection timeout" has a capital). A
  // message with a cause added to it would match none of them and be logged as an error.
  return message == "reconnection failed" || message == "Reconnection timeout" || message == "connection error";
}

// Another notebook's note of this home: the cloud's change of it reaches no
// file here (a copy of it an earlier daemon sent up, say).
bool left_to_its_notebook(const SyncContext& context, const std::string& note_id) {
  if (!context.leaves_alone(note_id)) return false;
  // Logged here once for every handler, so a caller has only to return on true. Each of them asks
  // before it looks up the note's path.
  spdlog::debug("Leaving the cloud's change of note {} alone: it belongs to another notebook of this home", note_id);
  return true;
}

// ---- notes -------------------------------------------------------------------

// A note new to this device, or back from its removal.
void bring_in(const NoteRecord& note, const SyncContext& context) {
  // Shared by inserts and by updates that undo a deletion, so its log lines say NoteInsert for
  // both. The tests that need no mapping come first, and the lookup is made only for a note that
  // could be written.
  if (left_to_its_notebook(context, note.id)) return;
  if (is_note_uploading(note.id)) {
    spdlog::trace("Skipping NoteInsert for {} (currently syncing)", note.id);
    return;
  }
  if (note.is_encrypted) {
    spdlog::debug("Skipping NoteInsert for {} (encrypted, daemon cannot decrypt)", note.id);
    return;
  }
  const auto mapped = look_up_local_path(context.client, note.id, context.allowed_roots);
  // A mapping alone does not show that the note is here: after a deletion the mapping can still be
  // found while the file is gone. Only a mapped file that carries this note's id ends the work;
  // otherwise the note is written out below.
  if (mapped.kind == MappedPath::Kind::Found && file_note::file_carries_note_id(mapped.path, note.id)) {
    spdlog::debug("Skipping NoteInsert for {} (its file is here already: {})", note.id, display_path(mapped.path));
    return;
  }
  const auto notes = get_notes_directory(context.config_dir);
  if (!notes) return;
  // Made after the last early return, so a skipped note is never marked as being synced from the
  // cloud. The guard has to be in place before the file is written.
  SyncingGuard guard(note.id, SyncDirection::FromCloud);
  auto path = materialize_cloud_note(*notes, context, note);
  if (path) {
    spdlog::info("Materialized cloud note {} to {}", note.id, display_path(*path));
  } else {
    spdlog::debug("Could not materialize note {}: {}", note.id, path.error().display());
  }
  // Reached after a failure too: the error has been logged by then, and nothing here tries again.
  guard.complete();
}

void on_insert(const NoteRecord& note, const SyncContext& context) {
  spdlog::debug("Note inserted from cloud: {}", note.name);
  bring_in(note, context);
}

// Serves both a deleted row and an update that sets `deleted_at`. It makes no check for a running
// upload, since the two callers differ in that; a new caller has to decide it for itself.
void remove_deleted_note_file(const NoteRecord& old, const SyncContext& context) {
  if (left_to_its_notebook(context, old.id)) return;
  // Starts empty for each event, so nothing found in the notes folder while handling one removal
  // is reused for a later one.
  std::optional<NotesFolderFiles> scanned;
  const auto mapped =
      file_of_removed_note(look_up_local_path(context.client, old.id, context.allowed_roots), old.id, context, scanned);
  // Also the end of a removal reported twice: once no file is found for the note, there is nothing
  // left to do.
  if (mapped.kind != MappedPath::Kind::Found) return;
  const fs::path* path = &mapped.path;
  SyncingGuard guard(old.id, SyncDirection::FromCloud);
  spdlog::info("Deleting local file {} for cloud-deleted note {}", display_path(*path), old.id);
  // The note id goes along with the path, and so do the debouncer and the bases, because the
  // removal is sync's own work and not an edit by the user.
  auto removed = remove_local_file(*path, old.id, context.debouncer, context.bases, UnsyncedText::Remove,
                                   file_note::process_writer_seam(), context.config_dir);
  if (!removed) spdlog::warn("Failed to delete local file {}: {}", display_path(*path), removed.error().display());
  guard.complete();
}

void on_delete(const NoteRecord& old, const SyncContext& context) {
  spdlog::debug("Note deleted from cloud: {}", old.id);
  // A deleted row is ignored while this device's upload of the note counts as running, whereas a
  // removal that arrives as an update is not. The test therefore stands here and not in the shared
  // removal.
  if (is_note_uploading(old.id)) {
    spdlog::trace("Skipping NoteDelete for {} (currently syncing)", old.id);
    return;
  }
  remove_deleted_note_file(old, context);
}

void on_update(const ev::NoteUpdate& change, const SyncContext& context) {
  const NoteRecord& note = change.new_;
  const auto& old = change.old.row;
  spdlog::debug("Note updated from cloud: {}", note.name);
  // Another device's removal sets deleted_at and reaches us as an update;
  // waiting for the next tombstone pass would leave the file for hours.
  // No upload of this device marks a note deleted, so this is never the
  // echo of one, even just after this device sent the note: a file that
  // holds what the cloud never saw is kept as a conflict copy.
  if (note.deleted_at && (change.old.partial || !old.deleted_at)) {
    // With a partial old row it is unknown whether the note was deleted before, so a set
    // `deleted_at` is enough. With a full one only the change from unset to set counts, and a
    // later update of a note already deleted does not come this way.
    spdlog::debug("Note deleted from cloud: {}", note.id);
    return remove_deleted_note_file(note, context);
  }
  // A note restored elsewhere comes back like a new one: the file this
  // device had went with its deletion, and its text may well be unchanged.
  if (!note.deleted_at && !change.old.partial && old.deleted_at) {
    // Needs a full old row: a partial one cannot show that `deleted_at` was set before, and such
    // an update goes on as an ordinary edit.
    spdlog::debug("Note restored in cloud: {}", note.name);
    return bring_in(note, context);
  }
  // Only the echo of this device's own upload is skipped: another device's
  // edit close behind that upload must still reach the file.
  const auto here = context.client.current_device_id();
  // True only when both ids are known and differ. On device A, an update last made by B passes
  // even during A's upload; one made by A, or one that names no device, is taken for the echo and
  // dropped while the upload lasts.
  const bool from_elsewhere = note.last_device_id && here && *note.last_device_id != *here;
  if (is_note_uploading(note.id) && !from_elsewhere) {
    spdlog::trace("Skipping NoteUpdate for {} (currently syncing)", note.id);
    return;
  }
  // Stops updates that changed other columns, such as the name, and left the text alone. An old
  // row that lacks its content compares unequal to a text that is there, so such an update goes on
  // and the file is written if need be.
  if (old.content == note.content) {
    spdlog::trace("Skipping NoteUpdate for {} (content unchanged)", note.id);
    return;
  }
  if (note.is_encrypted) {
    spdlog::debug("Skipping NoteUpdate for {} (encrypted, daemon cannot decrypt)", note.id);
    return;
  }
  // Without content there is no text to put in the file, and the code below reads `*note.content`
  // without testing it again.
  if (!note.content || left_to_its_notebook(context, note.id)) return;
  const auto mapped = look_up_local_path(context.client, note.id, context.allowed_roots);
  if (mapped.kind == MappedPath::Kind::Found) {
    SyncingGuard guard(note.id, SyncDirection::FromCloud);
    std::optional<std::string_view> previous;
    // The text before this change is passed on only when the old row is complete; otherwise the
    // update has to manage without it. The view points into `change`, which outlives the call.
    if (!change.old.partial && old.content) previous = *old.content;
    auto updated = update_local_file(
        mapped.path, {.note_id = note.id, .content = *note.content, .version = note.version_number, .previous = previous},
        context.debouncer, context.bases, LocalEdit::KeepAsConflictCopy);
    // Three ends: a failure warns, a written file is noted, and any other outcome passes without a
    // line.
    if (!updated) {
      spdlog::warn("Failed to update local file {} for note {}: {}", display_path(mapped.path), note.id,
                   updated.error().display());
    } else if (updated->outcome == LocalUpdate::Outcome::Written) {
      spdlog::debug("Updated local file {} from cloud", display_path(mapped.path));
    }
    guard.complete();
    return;
  }
  // A refused mapping, or mappings that could not be read, leave the note
  // alone: a second file would take its mapping from the first.
  if (mapped.kind != MappedPath::Kind::Unmapped) return;
  // One way here: a note arrived encrypted and was skipped, so it has no mapping. When a later
  // update brings it decrypted, with a changed text, its file is made now. The old row's flag in
  // the log line tells this case from others.
  const auto notes = get_notes_directory(context.config_dir);
  if (!notes) return;
  SyncingGuard guard(note.id, SyncDirection::FromCloud);
  auto path = materialize_cloud_note(*notes, context, note);
  if (path) {
    spdlog::info("Materialized previously-unmapped note {} to {} (was_encrypted: {})", note.id, display_path(*path),
                 flag(old.is_encrypted));
  } else {
    spdlog::debug("Could not materialize note {} on update: {}", note.id, path.error().display());
  }
  guard.complete();
}

// ---- tag and workspace links -------------------------------------------------

using Edit = Result<void> (*)(const fs::path&, std::string_view, std::string_view, watcher::SharedDebouncer&,
                              const file_note::WriterSeam&);

// What sets the four link events apart; the steps are the same for all. `noticed` takes the note
// id and the label id, `unfetched` the label id and the error, `failed` the label's name, the path
// and the error. The texts are formatted as runtime strings, so the compiler does not check that
// placeholders and arguments agree.
struct LinkTexts {
  const char* noticed;
  const char* unfetched;
  const char* failed;
  Edit edit;
};

constexpr LinkTexts tag_added{"Tag assigned to note: note={} tag={}", "Failed to fetch tag {}: {}",
                              "Failed to add tag '{}' to frontmatter of {}: {}", add_tag_to_frontmatter};
constexpr LinkTexts tag_removed{"Tag removed from note: note={} tag={}", "Failed to fetch tag {}: {}",
                                "Failed to remove tag '{}' from frontmatter of {}: {}", remove_tag_from_frontmatter};
constexpr LinkTexts workspace_added{"Note added to workspace: note={} workspace={}",
                                    "Failed to fetch workspace {}: {}",
                                    "Failed to add workspace '{}' to frontmatter of {}: {}",
                                    add_workspace_to_frontmatter};
constexpr LinkTexts workspace_removed{"Note removed from workspace: note={} workspace={}",
                                      "Failed to fetch workspace {}: {}",
                                      "Failed to remove workspace '{}' from frontmatter of {}: {}",
                                      remove_workspace_from_frontmatter};

// The event carries ids only, while the frontmatter edit takes the label's name, so the name is
// fetched from the cloud first. `fetch_name` is called before this returns, which lets the
// callers' lambdas capture by reference.
template <class FetchName>
void on_link(const LinkTexts& texts, const std::string& note_id, const std::string& label_id, FetchName fetch_name,
             const SyncContext& context) {
  spdlog::debug(fmt::runtime(texts.noticed), note_id, label_id);
  // Not skipped while this device's own upload of the note is fresh: its
  // echo finds the file holding the label already and changes nothing, and
  // another device's change close behind must still reach the file.
  if (left_to_its_notebook(context, note_id)) return;
  const auto path = get_local_path_for_note(context.client, note_id, context.allowed_roots);
  // A note without a usable path here is left alone: a link event never creates a file. The
  // label's name is not asked for in that case, which saves a request.
  if (!path) return;
  Result<std::string> name = fetch_name(label_id);
  // Without the name the file stays as it is, for a removed label as for an added one, since the
  // edit could not tell which entry is meant.
  if (!name) {
    spdlog::warn(fmt::runtime(texts.unfetched), label_id, name.error().display());
    return;
  }
  // Made after the fetch, so the guard does not span the wait for the label's name and a failed
  // fetch leaves none behind.
  SyncingGuard guard(note_id, SyncDirection::FromCloud);
  // Through the open notebook's writer, which records what it wrote for a
  // later removal of the note to compare with where the file is the
  // notebook's file of the note the text names.
  const file_note::WriterSeam seam =
      context.notebook ? context.notebook->db().writer_seam() : file_note::process_writer_seam();
  if (auto edited = texts.edit(*path, note_id, *name, context.debouncer, seam); !edited) {
    spdlog::warn(fmt::runtime(texts.failed), *name, display_path(*path), edited.error().display());
  }
  guard.complete();
}

// Turns a failed fetch into the error `on_link` logs, and keeps only the name of the fetched tag.
void on_tag_link(const LinkTexts& texts, const supabase::realtime::NoteTagRecord& link, const SyncContext& context) {
  on_link(texts, link.note_id, link.tag_id,
          [&](const std::string& id) -> Result<std::string> {
            auto tag = context.client.fetch_tag({.tag_id = id});
            if (!tag) return std::unexpected(std::move(tag.error()));
            return std::move(tag->name);
          },
          context);
}

// The same adapter for workspaces; it is separate because the link record's field and the fetch
// call have other names and types.
void on_workspace_link(const LinkTexts& texts, const supabase::realtime::NoteWorkspaceRecord& link,
                       const SyncContext& context) {
  on_link(texts, link.note_id, link.workspace_id,
          [&](const std::string& id) -> Result<std::string> {
            auto workspace = context.client.fetch_workspace({.workspace_id = id});
            if (!workspace) return std::unexpected(std::move(workspace.error()));
            return std::move(workspace->name);
          },
          context);
}

// ---- the connection, team memberships and the tables only logged ---------------

void unhandled(const supabase::realtime::RealtimeEvent& event, const SyncContext& context) {
  // The roots may be empty, and `front()` on an empty list is undefined, hence the test first.
  spdlog::trace("Realtime event (root: {}): {}",
                context.allowed_roots.empty() ? std::string("<none>") : display_path(context.allowed_roots.front()),
                supabase::realtime::debug_text(event));
}

}  // namespace

// Takes the event by value and hands the handlers references into it, so they must be done with it
// on return, as they are. Nothing is returned: a caller learns of a failure from the log alone.
void handle_realtime_event(supabase::realtime::RealtimeEvent event, const SyncContext& context) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // The tests have to be `if constexpr`: the event kinds have different members (`record`,
        // `new_`, `old`), and a plain `if` would have to compile every branch for each kind. The
        // types exclude one another, so the order of the branches does not matter.
        if constexpr (std::is_same_v<E, ev::NoteInsert>) {
          on_insert(e.record, context);
        } else if constexpr (std::is_same_v<E, ev::NoteUpdate>) {
          on_update(e, context);
        } else if constexpr (std::is_same_v<E, ev::NoteDelete>) {
          on_delete(e.old.row, context);
        } else if constexpr (std::is_same_v<E, ev::NoteTagInsert>) {
          on_tag_link(tag_added, e.record, context);
        } else if constexpr (std::is_same_v<E, ev::NoteTagDelete>) {
          on_tag_link(tag_removed, e.old.row, context);
        } else if constexpr (std::is_same_v<E, ev::NoteWorkspaceInsert>) {
          on_workspace_link(workspace_added, e.record, context);
        } else if constexpr (std::is_same_v<E, ev::NoteWorkspaceDelete>) {
          on_workspace_link(workspace_removed, e.old.row, context);
        } else if constexpr (std::is_same_v<E, ev::Connected>) {
          spdlog::info("Realtime connected");
        } else if constexpr (std::is_same_v<E, ev::Reconnected>) {
          // The connection's events are only logged here, this one and FullSyncRequired included;
          // no sync starts from this function.
          spdlog::info("Realtime reconnected after {} attempt(s), triggering sync", e.attempt);
        } else if constexpr (std::is_same_v<E, ev::Disconnected>) {
          // The connection has warned of the loss already.
          spdlog::info("Realtime disconnected: {}", e.reason);
        } else if constexpr (std::is_same_v<E, ev::Reconnecting>) {
          spdlog::info("Realtime reconnecting (attempt {})", e.attempt);
        } else if constexpr (std::is_same_v<E, ev::Error>) {
          // Expected while offline, so kept out of the error level; any other message is an error.
          if (tells_a_failed_attempt(e.message)) {
            spdlog::debug("Realtime error: {}", e.message);
          } else {
            spdlog::error("Realtime error: {}", e.message);
          }
        } else if constexpr (std::is_same_v<E, ev::FullSyncRequired>) {
          spdlog::warn("Full sync required: {} ({} events dropped)", e.reason, e.dropped_count);
        } else if constexpr (std::is_same_v<E, ev::TeamMembershipLost>) {
          spdlog::warn("Team membership lost: {} ({})", e.team_name.value_or("unknown"), e.team_id);
        } else if constexpr (std::is_same_v<E, ev::TeamMembershipGained>) {
          spdlog::info("Team membership gained: {} ({})", e.team_name, e.team_id);
        } else if constexpr (std::is_same_v<E, ev::TeamMembershipReconciled>) {
          // A reconciliation that found no difference is not logged.
          if (e.lost_count != 0 || e.gained_count != 0) {
            spdlog::info("Team membership reconciliation complete: {} lost, {} gained", e.lost_count, e.gained_count);
          }
        } else if constexpr (std::is_same_v<E, ev::NoteVersionInsert>) {
          spdlog::debug("Version {} created for note {} by device {}", e.record.version_number, e.record.note_id,
                        e.record.device_id.value_or("unknown"));
        } else if constexpr (std::is_same_v<E, ev::ConflictInsert>) {
          spdlog::info("Conflict detected for note {}: base={} local={} remote={}", e.record.note_id,
                       e.record.base_version, e.record.local_version, e.record.remote_version);
        } else if constexpr (std::is_same_v<E, ev::ConflictUpdate>) {
          // Only the step from open to resolved is told at info level. A later change to a
          // conflict already resolved, or one that leaves it open, goes to debug.
          if (e.new_.resolved && !e.old.row.resolved) {
            spdlog::info("Conflict resolved for note {}: resolution={}", e.new_.note_id, debug_form(e.new_.resolution));
          } else {
            spdlog::debug("Conflict updated for note {}: resolved={}", e.new_.note_id, flag(e.new_.resolved));
          }
        } else if constexpr (std::is_same_v<E, ev::DirectoryInsert>) {
          spdlog::debug("Directory created from cloud: {} (parent: {})", e.record.name, debug_form(e.record.parent_id));
        } else if constexpr (std::is_same_v<E, ev::DirectoryUpdate>) {
          spdlog::debug("Directory updated from cloud: {}", e.new_.name);
        } else if constexpr (std::is_same_v<E, ev::DirectoryDelete>) {
          spdlog::debug("Directory deleted from cloud: {}", e.old.row.id);
        } else if constexpr (std::is_same_v<E, ev::DeviceNoteMappingInsert>) {
          spdlog::debug("Device mapping added for note: {}", e.record.note_id);
        } else if constexpr (std::is_same_v<E, ev::DeviceNoteMappingUpdate>) {
          spdlog::debug("Device mapping updated for note: {}", e.new_.note_id);
        } else if constexpr (std::is_same_v<E, ev::DeviceNoteMappingDelete>) {
          spdlog::debug("Device mapping deleted for note: {}", e.old.row.note_id);
        } else if constexpr (std::is_same_v<E, ev::TagInsert>) {
          spdlog::debug("Tag created: {} ({})", e.record.name, e.record.id);
        } else if constexpr (std::is_same_v<E, ev::TagUpdate>) {
          // A renamed tag reaches no file from here, and neither does a renamed workspace or
          // directory: of the label events, only the links edit frontmatter.
          spdlog::debug("Tag updated: {} ({})", e.new_.name, e.new_.id);
        } else if constexpr (std::is_same_v<E, ev::TagDelete>) {
          spdlog::debug("Tag deleted: {} ({})", e.old.row.name, e.old.row.id);
        } else if constexpr (std::is_same_v<E, ev::WorkspaceInsert>) {
          spdlog::debug("Workspace created: {} ({})", e.record.name, e.record.id);
        } else if constexpr (std::is_same_v<E, ev::WorkspaceUpdate>) {
          spdlog::debug("Workspace updated: {} ({})", e.new_.name, e.new_.id);
        } else if constexpr (std::is_same_v<E, ev::WorkspaceDelete>) {
          spdlog::debug("Workspace deleted: {} ({})", e.old.row.name, e.old.row.id);
        } else {
          // Takes each kind without a branch above, so a kind added to the variant compiles
          // without one and shows up at trace level only. It is given the whole `event`, which the
          // visit has not moved from.
          unhandled(event, context);
        }
      },
      event.variant());
}

}  // namespace mw::sync
