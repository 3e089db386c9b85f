#include "core/notefiles/file_note.hpp"

#include <sys/stat.h>

#include <string>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/symlinks.hpp"

namespace mw::file_note {

Result<void> validate_file_path(const std::filesystem::path& path) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;

  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::unexpected(Error::already_exists(display_path(path)));

  // Read lexically, so "/" and "" have no parent and a bare name has the
  // empty one, which then fails the existence test below.
  const auto parent = security::lexical_parent(path.native());
  if (!parent) return std::unexpected(Error::invalid_path("no parent directory"));
  const std::string parent_path(*parent);
  if (::stat(parent_path.c_str(), &status) != 0) {
    return std::unexpected(Error::invalid_path("parent directory does not exist: " + display_path(parent_path)));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected(Error::invalid_path("parent is not a directory: " + display_path(parent_path)));
  }
  return {};
}

Result<void> update_file_note_content(const std::filesystem::path& path, std::string_view content) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;
  if (auto written = security::atomic_write(path, content); !written) {
    return std::unexpected(Error::file_write(display_path(path) + ": " + written.error().display()));
  }
  return {};
}

}  // namespace mw::file_note
