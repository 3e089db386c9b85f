/*
 * Answers from the cheapest source first: the caller's local flag, then the account key, then the
 * note's cloud row. With a key, the answer turns on whether a team's workspace holds the plain
 * note; without one, on the row's own mark.
 */
#include "core/supabase/sealed_note.hpp"

#include "core/supabase/account_key.hpp"
#include "core/supabase/client.hpp"

namespace mw::supabase {
namespace {

// A validation error counts as absence too: an id the client rejects can have no row.
bool no_row(const Error& error) {
  return error.kind() == ErrorKind::NotFound || error.kind() == ErrorKind::Validation;
}

}  // namespace

Result<bool> readable_to_team(SupabaseClient& client, std::string_view note_id) {
  auto state = client.fetch_note_upload_state(note_id);
  if (!state) {
    if (no_row(state.error())) return false;
    return std::unexpected(std::move(state.error()));
  }
  if (state->is_encrypted) return false;
  auto workspaces = client.fetch_note_shared_workspaces({.note_id = std::string(note_id)});
  if (!workspaces) return std::unexpected(std::move(workspaces.error()));
  return !workspaces->empty();
}

Result<bool> note_sealed_in_cloud(const platform::UserPaths& paths, SupabaseClient& client, std::string_view note_id,
                                  bool sealed_here) {
  if (sealed_here) return true;
  auto keyed = account_has_key(paths, client);
  if (!keyed) return std::unexpected(std::move(keyed.error()));
  if (*keyed) {
    auto team = readable_to_team(client, note_id);
    if (!team) return std::unexpected(std::move(team.error()));
    // With a key, a note without a row counts as sealed (false negated); without one, the branch
    // below answers false.
    return !*team;
  }
  auto state = client.fetch_note_upload_state(note_id);
  if (!state) {
    if (no_row(state.error())) return false;
    return std::unexpected(std::move(state.error()));
  }
  return state->is_encrypted;
}

}  // namespace mw::supabase
