#pragma once

// How long ago something happened, in words: whole units of the largest
// size that fits, spelled out ("5 minutes ago", "3 hours ago"), the nearest
// ones by name ("yesterday", "last week"), anything under a minute "just
// now". A time ahead of `now` reads the other way ("in 5 minutes",
// "tomorrow"), as a clock that runs behind another machine's may give.

#include <chrono>
#include <string>

namespace mw::views::settings {

[[nodiscard]] std::string sync_relative_phrase(std::chrono::system_clock::time_point then,
                                               std::chrono::system_clock::time_point now);

}  // namespace mw::views::settings
