#pragma once

// The one save of a note's edited text over what its writer saw: the note's
// metadata put back one way, the file compared with what was read as it is
// replaced, the version checked. NoteSave, NoteSaved and the contract are in
// core/local/local_notebook.hpp, through which front ends reach it.
//
// Needs the Db exclusively from its first step to its last, as every Db
// operation does. Another program may write the file meanwhile: that is
// what the exchange at the end finds out.

#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::local {

[[nodiscard]] Result<NoteSaved> save_note_text(Db& db, const NoteSave& save);

}  // namespace mw::local
