#pragma once

#include <chrono>
#include <string>

namespace mw::security {

// A new random UUID (version 4) as lower-case hyphenated text.
[[nodiscard]] std::string generate_uuid_v4();

// A new time-ordered UUID (version 7: the milliseconds of `now` since the
// epoch, then random bits) as lower-case hyphenated text. Ids made later in
// the same process sort after earlier ones whatever `now` says: a time at or
// before the last id's keeps that id's milliseconds and counts up. Any
// thread may call it.
[[nodiscard]] std::string generate_uuid_v7(std::chrono::system_clock::time_point now);

// The same at the system clock's present time, for code that has no clock
// handed to it (tests, tools); a notebook stamps its ids by its own clock.
[[nodiscard]] inline std::string generate_uuid_v7() { return generate_uuid_v7(std::chrono::system_clock::now()); }

}  // namespace mw::security
