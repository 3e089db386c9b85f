/*
 * Reads the cloud's notes, this device's file mappings, tags, workspaces and their links once,
 * then answers lookups from memory. `read` fills the maps, and the setters let a caller record
 * later changes so that the following lookups reflect them. Note ids and link ids pass through one
 * key function on the way in and on the way out, so differing spellings of an id meet in the same
 * entry. A note can also be marked forgotten, which withdraws the answer about it until its state
 * is set again.
 */
#include "core/sync/cloud_snapshot.hpp"

#include "core/security/canonical_uuid.hpp"
#include "core/supabase/client.hpp"

namespace mw::sync {

namespace {

// Cloud ids are stored canonical; a file may spell its id otherwise.
std::string key_of(std::string_view id) {
  // Text that is not a valid UUID is used as it stands, so it matches only the same spelling.
  auto canonical = security::validate_uuid(id);
  return canonical ? canonical->text() : std::string(id);
}

// The pointer refers to the value inside the map, not to a copy, so it must not outlive the
// snapshot.
template <class Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// All or nothing: the first failing query returns its error and drops what was read so far, so a
// caller never takes a missing part for an empty one.
Result<CloudSnapshot> CloudSnapshot::read(supabase::SupabaseClient& client) {
  CloudSnapshot snapshot;
  auto notes = client.list_note_sync_states();
  if (!notes) return std::unexpected(std::move(notes.error()));
  for (auto& row : *notes) {
    // Deleted notes are kept and flagged, which lets a lookup tell a deleted note from one the
    // cloud does not have.
    snapshot.notes_.insert_or_assign(key_of(row.id), CloudNoteState{.version_number = row.version_number,
                                                                    .content_hash = std::move(row.content_hash),
                                                                    .sync = row.sync,
                                                                    .is_encrypted = row.is_encrypted,
                                                                    .alias = std::move(row.alias),
                                                                    .tombstoned = row.deleted_at.has_value()});
  }
  // Without a device id there are no mappings to ask for; the paths stay empty and the read goes
  // on.
  if (const auto device = client.current_device_id()) {
    auto mappings = client.fetch_device_mappings({.device_id = *device});
    if (!mappings) return std::unexpected(std::move(mappings.error()));
    for (auto& mapping : *mappings) {
      snapshot.mapped_paths_.emplace(key_of(mapping.note_id), std::move(mapping.local_path));
    }
  }
  auto tags = client.fetch_tags({});
  if (!tags) return std::unexpected(std::move(tags.error()));
  for (auto& tag : *tags) snapshot.add_tag(std::move(tag.name), std::move(tag.id));
  auto workspaces = client.fetch_workspaces({});
  if (!workspaces) return std::unexpected(std::move(workspaces.error()));
  for (auto& workspace : *workspaces) snapshot.add_workspace(std::move(workspace.name), std::move(workspace.id));
  auto tag_links = client.list_note_label_links<TagData>();
  if (!tag_links) return std::unexpected(std::move(tag_links.error()));
  for (const auto& link : *tag_links) snapshot.add_tag_link(link.note_id, link.label_id);
  auto workspace_links = client.list_note_label_links<WorkspaceData>();
  if (!workspace_links) return std::unexpected(std::move(workspace_links.error()));
  for (const auto& link : *workspace_links) snapshot.add_workspace_link(link.note_id, link.label_id);
  return snapshot;
}

// Gives three answers: an empty optional when the note was forgotten, a null pointer when the
// snapshot has no row for it, else its state. Testing the optional alone does not show that the
// note exists. The forgotten set is asked first because `forget` leaves the old state in the map.
std::optional<const CloudNoteState*> CloudSnapshot::lookup(std::string_view note_id) const {
  const std::string key = key_of(note_id);
  if (forgotten_.contains(key)) return std::nullopt;
  return find_in(notes_, key);
}

void CloudSnapshot::set_note(std::string_view note_id, CloudNoteState state) {
  std::string key = key_of(note_id);
  // A fresh state ends the forgotten mark; otherwise `lookup` would go on hiding it.
  forgotten_.erase(key);
  notes_.insert_or_assign(std::move(key), std::move(state));
}

void CloudSnapshot::forget(std::string_view note_id) { forgotten_.insert(key_of(note_id)); }

const std::string* CloudSnapshot::mapped_path(std::string_view note_id) const {
  return find_in(mapped_paths_, key_of(note_id));
}

// Replaces an earlier path, whereas `read` keeps the first one it meets for a note.
void CloudSnapshot::set_mapped_path(std::string_view note_id, std::string path) {
  mapped_paths_.insert_or_assign(key_of(note_id), std::move(path));
}

// Names are looked up as given, without the id normalisation.
const std::string* CloudSnapshot::tag_id(std::string_view name) const { return find_in(tags_, name); }
const std::string* CloudSnapshot::workspace_id(std::string_view name) const { return find_in(workspaces_, name); }
// A name already present keeps its first id; the later one is dropped.
void CloudSnapshot::add_tag(std::string name, std::string id) { tags_.emplace(std::move(name), std::move(id)); }
void CloudSnapshot::add_workspace(std::string name, std::string id) {
  workspaces_.emplace(std::move(name), std::move(id));
}

// Both ids are normalised here, so an id can be passed just as `tag_id` returned it. The pair is
// ordered, note first.
bool CloudSnapshot::has_tag_link(std::string_view note_id, std::string_view tag_id) const {
  return tag_links_.contains({key_of(note_id), key_of(tag_id)});
}
bool CloudSnapshot::has_workspace_link(std::string_view note_id, std::string_view workspace_id) const {
  return workspace_links_.contains({key_of(note_id), key_of(workspace_id)});
}
void CloudSnapshot::add_tag_link(std::string_view note_id, std::string_view tag_id) {
  tag_links_.emplace(key_of(note_id), key_of(tag_id));
}
void CloudSnapshot::add_workspace_link(std::string_view note_id, std::string_view workspace_id) {
  workspace_links_.emplace(key_of(note_id), key_of(workspace_id));
}

}  // namespace mw::sync
