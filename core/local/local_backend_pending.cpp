// Operations whose local answer comes with a later part of the local back
// end. Each fails plainly instead of pretending to succeed.

#include "core/local/local_backend.hpp"

namespace mw::local {

#define MW_LOCAL_PENDING(Request, name)                                   \
  Result<ops::Request::Result> LocalBackend::name(const ops::Request&) { \
    return std::unexpected(not_available_locally(#name));                 \
  }

MW_LOCAL_PENDING(FetchUnresolvedConflicts, fetch_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteConflicts, fetch_note_conflicts)
MW_LOCAL_PENDING(FetchConflict, fetch_conflict)
MW_LOCAL_PENDING(ResolveConflict, resolve_conflict)
MW_LOCAL_PENDING(HasUnresolvedConflicts, has_unresolved_conflicts)
MW_LOCAL_PENDING(FetchNoteVersionNumber, fetch_note_version_number)

#undef MW_LOCAL_PENDING

}  // namespace mw::local
