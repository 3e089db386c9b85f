/*
 * Turns folder, label and link models into the JSON text of the core's realtime records. Each
 * function copies a model's fields into the matching payload record and lets json::to_string write
 * it; a deletion has no such record and is built by hand.
 */
#include "desktop/state/live/payloads.hpp"

#include "core/data/json/json.hpp"
#include "core/ffi/payloads.hpp"

#include <nlohmann/json.hpp>

namespace mw::state::live {
namespace {

// An absent date stays absent instead of becoming an empty text, so a folder that was not deleted
// carries no deletion date.
std::optional<std::string> date_text(const std::optional<models::Date>& date) {
  if (!date) return std::nullopt;
  return models::format_date(*date);
}

// Label is deduced from the argument, while the caller names Payload. Both need the same five
// fields, so a field that only one label type has cannot be copied here.
template <class Payload, class Label>
std::string label_payload(const Label& label) {
  Payload payload;
  payload.id = label.id;
  payload.name = label.name;
  payload.description = label.description;
  payload.color = label.color;
  payload.icon = label.icon;
  return json::to_string(payload);
}

}  // namespace

std::string directory_payload(const models::Directory& directory) {
  const ffi::RealtimeDirectoryPayload payload{.id = directory.id,
                                              .parent_id = directory.parent_id,
                                              .name = directory.name,
                                              .deleted_at = date_text(directory.deleted_at)};
  return json::to_string(payload);
}

std::string tag_payload(const models::Tag& tag) { return label_payload<ffi::RealtimeTagPayload>(tag); }

std::string workspace_payload(const models::Workspace& workspace) {
  return label_payload<ffi::RealtimeWorkspacePayload>(workspace);
}

std::string note_tag_payload(const services::realtime::NoteTagChange& link) {
  return json::to_string(ffi::RealtimeNoteTagPayload{.note_id = link.note_id, .tag_id = link.tag_id});
}

std::string note_workspace_payload(const services::realtime::NoteWorkspaceChange& link) {
  return json::to_string(ffi::RealtimeNoteWorkspacePayload{.note_id = link.note_id, .workspace_id = link.workspace_id});
}

std::string deletion_payload(const std::string& id) {
  // Built as a JSON value rather than by joining strings, so that quotes or backslashes in the id
  // are escaped. dump() throws when the id is not valid UTF-8.
  nlohmann::json object = nlohmann::json::object();
  object["id"] = id;
  return object.dump();
}

}  // namespace mw::state::live
