// What the sync daemon reads of the cloud beyond the operation set.

#include "core/supabase/client.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {

Result<std::vector<Note>> SupabaseClient::fetch_all_notes() {
  std::lock_guard lock(mutex_);
  auto reply = checked(get_with_query("notes", {{"select", std::string(note_select_list)}, {"deleted_at", "is.null"}}),
                       {.logged = "Failed to fetch all notes from Supabase",
                        .error_type = "fetch_all_notes_failed",
                        .returned = "Failed to fetch all notes"});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return decode_notes(reply->body.expose());
}

}  // namespace mw::supabase
