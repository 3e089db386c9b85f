/*
 * Wraps the core's line diff of two texts in a `VersionDiff`, passing the two version numbers
 * through as given.
 */
#include "desktop/services/text_diff.hpp"

#include <utility>

#include "core/merge/line_diff.hpp"

namespace mw::services {

models::VersionDiff text_diff(std::string_view from, std::string_view to, std::int64_t from_version,
                              std::int64_t to_version) {
  merge::LineDiff diff = merge::diff_lines(from, to);
  // Only the text is moved out of `diff`; the counts are separate members and stay readable
  // afterwards.
  return models::VersionDiff{.from_version = from_version,
                             .to_version = to_version,
                             .diff = std::move(diff.text),
                             .additions = diff.additions,
                             .deletions = diff.deletions};
}

}  // namespace mw::services
