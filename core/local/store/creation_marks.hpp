#pragma once

// A note's creation under way, named in the data directory's "creating"
// folder from before its file is made until its row stands or is taken
// back. A process killed in between leaves the name behind, and the next
// opening of the notebook sweeps what that creation left: a file holding
// only the note's block goes, one holding text becomes its note again.
// Only names this notebook wrote are swept: the notes folder may be shared
// with another notebook (the git storage's data directory is the home's).
//
// Like every operation on a `Db`, these need it exclusively.

#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// Names the creation of `note_id`; nothing to do without a data directory.
// Fails with FileWrite "failed to mark a note's creation {path}: {error}".
[[nodiscard]] Result<void> mark_creation(const Db& db, const Uuid& note_id);

// Takes the name away again; a failure is only logged.
void unmark_creation(const Db& db, const Uuid& note_id);

// At opening: for each creation named and not ended, whose note has no
// row, the files directly in the notes folder that carry its id are
// removed when they hold what a creation writes first (the block alone),
// else made its note again (named after the file, in the root, mapped to
// this device). Then the name goes. Never fails; what it does and what it
// cannot do is logged. Answers how many files it removed or took back.
std::size_t sweep_unfinished_creations(Db& db);

}  // namespace mw::local
