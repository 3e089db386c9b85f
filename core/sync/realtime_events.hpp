#pragma once

// The daemon's cloud-to-local direction for one realtime event: note rows
// inserted, updated or deleted in the cloud become files created, rewritten
// or removed here; tag and workspace links become edits of the files'
// metadata; everything else, the connection's own events included (the sync
// loop acts on those itself), is logged.
//
// A note update that the daemon is sending to the cloud, or sent less than
// five seconds ago, is skipped unless another device made it: it is the
// daemon's own coming back (core/sync/syncing_notes.hpp). Label links are
// never skipped; the echo of the daemon's own finds nothing to change. Every file written or removed is the note's own
// (see core/sync/local_writes.hpp), at its mapped path inside the allowed
// roots, under a SyncingGuard and a debouncer mark. A note is given a new
// file only when this device has no mapping for it, never when its mapping
// was refused or could not be read, and an insert for a note whose mapped
// file already carries its id is skipped, so a late echo never duplicates.
//
// Never fails: every problem is logged and the event is done. Runs on the
// calling thread (the sync loop's), blocking on files and the network.

#include "core/supabase/realtime/events.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::sync {

void handle_realtime_event(supabase::realtime::RealtimeEvent event, const SyncContext& context);

}  // namespace mw::sync
