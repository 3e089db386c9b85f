#pragma once

// Two texts compared line by line, as version comparisons show them: the
// same diff text and counts the core gives for two versions of a note.

#include <cstdint>
#include <string_view>

#include "desktop/models/versions.hpp"

namespace mw::services {

[[nodiscard]] models::VersionDiff text_diff(std::string_view from, std::string_view to, std::int64_t from_version,
                                            std::int64_t to_version);

}  // namespace mw::services
