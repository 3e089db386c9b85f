#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/outcome.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {

// The text as the cloud keeps it: sealed when the note is encrypted, its
// metadata block included; nothing local is read or written.
std::shared_ptr<CoreFuture> fetch_note_content_from_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                          std::string note_id) {
  return core->cloud_call([note_id = std::move(note_id)](supabase::SupabaseClient& client) -> CallOutcome {
    return outcome_of_result(client.fetch_note_content({.note_id = note_id}));
  });
}

}  // namespace mw::ffi::bodies
