#pragma once

#include <string>

namespace mw::security {

// A new random UUID (version 4) as lower-case hyphenated text.
[[nodiscard]] std::string generate_uuid_v4();

// A new time-ordered UUID (version 7: milliseconds since the epoch, then
// random bits) as lower-case hyphenated text. Ids made later in the same
// process sort after earlier ones.
[[nodiscard]] std::string generate_uuid_v7();

}  // namespace mw::security
