#pragma once

// Words the core says that the application shows as they are, kept once
// where the core decides them.

#include "core/supabase/sealed_note.hpp"

namespace mw::ffi {

// Why a note sealed in the cloud is not shared to a team.
using supabase::sealed_note_not_shared;

}  // namespace mw::ffi
