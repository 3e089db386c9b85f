/*
 * Deletes one file by opening its parent directory without following links and then unlinking the
 * last name relative to that descriptor, so the full path is not resolved a second time.
 */
#include "core/security/no_follow_remove.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error/os_error.hpp"
#include "core/security/symlinks.hpp"

namespace mw::security {

namespace fs = std::filesystem;

namespace {

Error refusal(int error) { return Error::file_write(os_error_message(error)); }

}  // namespace

Result<bool> remove_file_without_links(const fs::path& path) {
  if (!path.is_absolute()) return std::unexpected(Error::security("path is not absolute"));
  const fs::path normal = path.lexically_normal();
  const fs::path name = normal.filename();
  // Normalising "/a/b/" leaves an empty file name, so a path written as a directory is refused
  // here, as is "/".
  if (name.empty() || name == "." || name == "..") return std::unexpected(refusal(EISDIR));

  auto parent = open_parent_without_links(normal);
  if (!parent) {
    // The walk's other refusals are this removal's.
    if (parent.error().kind() == ErrorKind::FileRead) return std::unexpected(Error::file_write(*parent.error().text()));
    return std::unexpected(std::move(parent.error()));
  }
  if (!*parent) return false;
  const security::UniqueFd& directory = **parent;
  if (::unlinkat(directory.get(), name.c_str(), 0) != 0) {
    // An entry that vanished after its directory was opened counts as nothing to remove.
    if (errno == ENOENT) return false;
    return std::unexpected(refusal(errno));
  }
  return true;
}

}  // namespace mw::security
