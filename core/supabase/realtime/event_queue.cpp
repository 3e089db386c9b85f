/*
 * Gives the quoted log text for a queue refusal; anything but Full reads as Closed.
 */
#include "core/supabase/realtime/event_queue.hpp"

namespace mw::supabase::realtime {

const char* refusal_text(Refusal refusal) { return refusal == Refusal::Full ? "\"Full(..)\"" : "\"Closed(..)\""; }

}  // namespace mw::supabase::realtime
