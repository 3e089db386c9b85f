#pragma once

// The text a conflict resolution stores, shared by every back end. The
// back ends differ only in how a merged body is put back behind the local
// document's metadata, which each passes in.

#include <string>
#include <string_view>

#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"

namespace mw::merge {

// `body` behind the metadata of the local document.
using Reconstruct = std::string (*)(const ParsedDocument& local, std::string_view body);

// The text to store for `resolution`:
//   KeepLocal / KeepRemote  the conflict's local / remote text, unchanged;
//   AutoMerge               base, local and remote with LF line ends (B, L,
//                           R), then the first that applies:
//     B empty: L when L equals R, else MergeConflict "cannot auto-merge: no
//       common ancestor";
//     L equals B: R;  R equals B or L equals R: L;
//     one of them is no valid note document: the whole texts merged;
//     otherwise by bodies (b, l, r; a metadata comment is not part of a
//       body): l equals r or r equals b: L; l equals b: `reconstruct` of the
//       local document and r; else `reconstruct` of the merged body.
//   Overlapping changes fail with MergeConflict "auto-merge failed:
//   overlapping changes require manual resolution".
[[nodiscard]] Result<std::string> resolved_content(const ConflictInfo& conflict, ConflictResolution resolution,
                                                   Reconstruct reconstruct);

// `text` with every CR LF pair, then every remaining CR, turned into LF.
[[nodiscard]] std::string normalize_line_endings(std::string_view text);

}  // namespace mw::merge
