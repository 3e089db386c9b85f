/*
 * Swaps one side's root id for the other's when a parent id crosses between notebook and cloud,
 * returning an owned copy that outlives the views.
 */
#include "core/ffi/cloud/root_markers.hpp"

namespace mw::ffi::cloud {

std::string cloud_parent_of(std::string_view parent_id, std::string_view local_root, std::string_view cloud_root) {
  return std::string(parent_id == local_root ? cloud_root : parent_id);
}

std::string local_parent_of(std::string_view parent_id, std::string_view cloud_root, std::string_view local_root) {
  return std::string(parent_id == "root" || parent_id == cloud_root ? local_root : parent_id);
}

}  // namespace mw::ffi::cloud
