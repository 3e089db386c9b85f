#pragma once

// Records changed in the notebook beneath an application's core object, as
// a pull or the store's own pruning leaves them. In a source of their own:
// reaching the notebook names the whole back end.

#include <cstdint>
#include <string>

#include "desktop/bridge/core.hpp"

namespace mw::test {

// The note's record marked sealed, as a pull of a sealed note leaves it.
// False when no notebook is open or the note is not in it.
[[nodiscard]] bool mark_record_sealed(const bridge::MarblewickCore& core, const std::string& note_id);

// One stored version of the note gone. False when no notebook is open or
// the store refused.
[[nodiscard]] bool remove_version_record(const bridge::MarblewickCore& core, const std::string& note_id,
                                         std::int64_t version_number);

}  // namespace mw::test
