#pragma once

// A line-based three-way merge of note texts.
//
// Lines end at LF only; every carriage return in the inputs is first turned
// into a line feed (`normalize_line_endings`). A region changed on one side
// takes that side's lines, a region changed identically on both sides is
// taken once, and a region changed differently on both sides is an overlap.
// A clean result never holds conflict markers; on an overlap the marked-up
// text is discarded and only the error is returned.

#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::merge {

// The texts of the merge failures, carried by `Error::merge_conflict`.
inline constexpr std::string_view overlap_message =
    "auto-merge failed: overlapping changes require manual resolution";
inline constexpr std::string_view no_common_ancestor_message = "cannot auto-merge: no common ancestor";

// Merges `local` and `remote` against their common ancestor `base`.
// An empty `base` stands for an unknown ancestor: equal sides give that
// text, different ones fail with MergeConflict "cannot auto-merge: no common
// ancestor". Overlapping changes fail with MergeConflict "auto-merge failed:
// overlapping changes require manual resolution" (displayed with the kind's
// own "auto-merge failed: " in front); a failure of the merge engine itself
// fails with Git and the engine's message.
[[nodiscard]] Result<std::string> three_way_merge(std::string_view base, std::string_view local,
                                                  std::string_view remote);

}  // namespace mw::merge
