#pragma once

// Where the core keeps the lock of a local notebook, for a front end that
// wants to see who holds it without opening the notebook.

#include <filesystem>

namespace mw::ffi {

// The lock file of the notebook opened in `data_path` (the directory
// open_local_backend is given).
[[nodiscard]] std::filesystem::path notebook_lock_file(const std::filesystem::path& data_path);

}  // namespace mw::ffi
