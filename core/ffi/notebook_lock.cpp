/*
 * Gets the lock file's path from `local::DbLock` itself, without opening the notebook.
 */
#include "core/ffi/notebook_lock.hpp"

#include "core/local/db.hpp"

namespace mw::ffi {

std::filesystem::path notebook_lock_file(const std::filesystem::path& data_path) {
  return local::DbLock::file_in(data_path);
}

}  // namespace mw::ffi
