#include "core/backend/core_backend.hpp"

namespace mw {

// The interface's own bodies: back ends without encryption bookkeeping,
// realtime or bulk version listing keep these.

Result<void> CoreBackend::set_note_encryption_status(const ops::SetNoteEncryptionStatus&) { return {}; }

Result<std::vector<NoteIdVersion>> CoreBackend::fetch_all_note_id_versions(const ops::FetchAllNoteIdVersions&) {
  return std::vector<NoteIdVersion>{};
}

Result<void> CoreBackend::enable_realtime(const ops::EnableRealtime&) { return {}; }

Result<void> CoreBackend::subscribe_all_user_tables(const ops::SubscribeAllUserTables&) { return {}; }

}  // namespace mw
