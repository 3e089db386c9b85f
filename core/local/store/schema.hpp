#pragma once

// The local database's tables, and the set-up every opening runs.

#include <string>

#include "core/error/error.hpp"
#include "core/local/store/storage.hpp"

namespace mw::local::schema {

// Creates every table that is missing (existing tables keep their rows and
// get the columns added since they were first made: NoteVersion's
// note_version, NULL in older rows; a single-file notebook's NoteDeletion),
// empties Log, records schema version "1" once, makes sure a root directory
// exists (creating one named "Notes") and answers the root's id. In a
// database file or in memory the set-up is one transaction: a failure keeps
// none of it. In a git or CSV storage statements run one by one: a failure
// stops set-up with the tables made so far kept.
// Two directories without a parent make the database impossible to open
// (RowConversion "more than one row: 2").
[[nodiscard]] Result<std::string> setup(Storage& storage);

}  // namespace mw::local::schema
