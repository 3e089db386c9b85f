/*
 * Turns JSON text into typed values, with json::read doing the parsing and the target type alone
 * deciding which keys are accepted. The functions keep no state, so they can be called in any
 * order, and a read error goes back to the caller as a result. Only the release reader reshapes
 * what it has read.
 */
#include "core/ffi/payloads.hpp"

#include <utility>

#include "core/data/json/json.hpp"
#include "core/supabase/rows/release_rows.hpp"

namespace mw::ffi {

// With {"id":"n1"} alias.sent stays false and sync stays true; adding "alias":null makes sent true
// with no value.
json::ReadResult<RealtimeNotePayload> parse_note_payload(std::string_view text) {
  return json::read<RealtimeNotePayload>(text);
}

json::ReadResult<RealtimeDirectoryPayload> parse_directory_payload(std::string_view text) {
  return json::read<RealtimeDirectoryPayload>(text);
}

json::ReadResult<RealtimeNoteTagPayload> parse_note_tag_payload(std::string_view text) {
  return json::read<RealtimeNoteTagPayload>(text);
}

json::ReadResult<RealtimeNoteWorkspacePayload> parse_note_workspace_payload(std::string_view text) {
  return json::read<RealtimeNoteWorkspacePayload>(text);
}

json::ReadResult<RealtimeTagPayload> parse_tag_payload(std::string_view text) {
  return json::read<RealtimeTagPayload>(text);
}

json::ReadResult<RealtimeWorkspacePayload> parse_workspace_payload(std::string_view text) {
  return json::read<RealtimeWorkspacePayload>(text);
}

// A row without local_path still reads; apply_mapping_row then ignores it on INSERT or UPDATE,
// while DELETE needs only the two ids.
json::ReadResult<RealtimeDeviceMappingPayload> parse_device_mapping_payload(std::string_view text) {
  return json::read<RealtimeDeviceMappingPayload>(text);
}

json::ReadResult<std::vector<supabase::IdOnly>> parse_json_response_a(std::string_view text) {
  return json::read<std::vector<supabase::IdOnly>>(text);
}

json::ReadResult<std::vector<supabase::HashRow>> parse_json_response_a2(std::string_view text) {
  return json::read<std::vector<supabase::HashRow>>(text);
}

// Shares the reader above, so a change to that one changes this answer too.
json::ReadResult<std::vector<supabase::IdOnly>> parse_json_response_a3(std::string_view text) {
  return parse_json_response_a(text);
}

json::ReadResult<std::vector<supabase::WorkspaceRow>> parse_json_response_b(std::string_view text) {
  return json::read<std::vector<supabase::WorkspaceRow>>(text);
}

json::ReadResult<std::vector<supabase::TagRow>> parse_json_response_c(std::string_view text) {
  return json::read<std::vector<supabase::TagRow>>(text);
}

json::ReadResult<std::optional<AppRelease>> parse_release_response(std::string_view text) {
  auto row = json::read<std::optional<supabase::AppReleaseRow>>(text);
  if (!row) return std::unexpected(std::move(row.error()));
  // The outer check was for a failed read; this one is for a JSON null, which is a success holding
  // no release.
  if (!*row) return std::optional<AppRelease>();
  return std::optional<AppRelease>(supabase::to_release(std::move(**row)));
}

// The text false gives a success holding false, so testing the result tells only whether it was
// read.
json::ReadResult<bool> parse_yanked_status_response(std::string_view text) { return json::read<bool>(text); }

}  // namespace mw::ffi
