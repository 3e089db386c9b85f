#pragma once

// The top of the tree is named differently on the two sides: the notebook
// has its own root directory, the cloud the user's root row (whose own
// parent is "root"). A top-level item carries one side's marker and must
// arrive with the other's.

#include <string>
#include <string_view>

namespace mw::ffi::cloud {

// The parent that goes up for a local `parent_id`: the cloud root for the
// local root, any other directory as it is.
[[nodiscard]] std::string cloud_parent_of(std::string_view parent_id, std::string_view local_root,
                                          std::string_view cloud_root);

// The parent that comes down for a cloud `parent_id`: the local root for
// "root" and for the cloud root, any other directory as it is.
[[nodiscard]] std::string local_parent_of(std::string_view parent_id, std::string_view cloud_root,
                                          std::string_view local_root);

}  // namespace mw::ffi::cloud
