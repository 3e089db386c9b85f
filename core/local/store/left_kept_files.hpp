#pragma once

// What writes of processes that ended before they were done kept beside the
// notebook's note files, taken over as the notebook opens
// (file_note::take_over_left): in the notes folder and in the folder of
// every note file this device maps. A left file that holds a text of its
// note's history, or the text its note's file holds, is removed once no one
// holds it; any other is kept beside the note as a copy.

#include "core/local/db.hpp"

namespace mw::local {

void take_over_left_kept_files(Db& db);

}  // namespace mw::local
