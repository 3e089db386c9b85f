/*
 * Checks paths for symbolic links, either at the last component alone or by opening the
 * directories on the way one after another. The walk resolves each name relative to the directory
 * it already holds open, so renaming a directory behind it does not redirect the next step. Both
 * open functions prepare a start directory and hand it to the walk; the whole-path check then
 * looks at the final entry too.
 */
#include "core/security/symlinks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/error/os_error.hpp"

namespace mw::security {

namespace fs = std::filesystem;

namespace {

Error link_refusal(const fs::path& link) { return Error::security("path is a symbolic link: " + display_path(link)); }

}  // namespace

Result<void> validate_no_symlinks(const fs::path& path) {
  struct stat status {};
  // lstat describes the link itself, where stat would follow it.
  if (::lstat(path.c_str(), &status) != 0) return {};
  if (S_ISLNK(status.st_mode)) return std::unexpected(link_refusal(path));
  return {};
}

namespace {

// Walks from `directory` through `components`, each opened with O_NOFOLLOW
// relative to the one before; `walked` is the path the first one is below.
Result<std::optional<UniqueFd>> walk_without_links(UniqueFd directory, const fs::path& components, fs::path walked) {
  for (const fs::path& component : components) {
    if (component.empty()) continue;
    walked /= component;
    const int next = ::openat(directory.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Kept aside because fstatat below may overwrite errno.
      const int error = errno;
      if (error == ENOENT) return std::optional<UniqueFd>();
      struct stat status {};
      // O_DIRECTORY with O_NOFOLLOW gives ENOTDIR for a link as well as for a plain file, so a
      // second look tells which it was.
      if (error == ENOTDIR && ::fstatat(directory.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode)) {
        return std::unexpected(link_refusal(walked));
      }
      return std::unexpected(Error::file_read(os_error_message(error)));
    }
    // Closes the directory before it, so the walk holds one descriptor between steps however deep
    // the path is.
    directory.reset(next);
  }
  return std::optional<UniqueFd>(std::move(directory));
}

}  // namespace

Result<std::optional<UniqueFd>> open_parent_without_links(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) return std::unexpected(Error::file_read(os_error_message(ec.value())));
  UniqueFd directory(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return std::unexpected(Error::file_read(os_error_message(errno)));
  return walk_without_links(std::move(directory), absolute.parent_path().relative_path(), "/");
}

Result<std::optional<UniqueFd>> open_parent_beneath(int folder, const fs::path& shown_folder,
                                                    const fs::path& relative) {
  if (relative.empty()) return std::unexpected(Error::security("path leaves its folder: " + display_path(shown_folder)));
  // In "a/../b" the second component is refused; a trailing slash shows up as an empty last
  // component.
  for (const fs::path& component : relative) {
    if (component.empty() || component == "." || component == ".." || component == "/") {
      return std::unexpected(Error::security("path leaves its folder: " + display_path(shown_folder / relative)));
    }
  }
  // A separate descriptor, since the walk closes its start as it moves on and `folder` stays the
  // caller's.
  UniqueFd start(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!start.is_open()) return std::unexpected(Error::file_read(os_error_message(errno)));
  return walk_without_links(std::move(start), relative.parent_path(), shown_folder);
}

Result<void> validate_no_links_on_path(const fs::path& path) {
  auto parent = open_parent_without_links(path);
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (!*parent) return {};
  const fs::path name = path.filename();
  // For "/a/b/" the name is empty and the parent is "/a/b", so the walk has already examined b.
  if (name.empty() || name == "." || name == "..") return {};
  struct stat status {};
  if (::fstatat((*parent)->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
    return std::unexpected(link_refusal(path));
  }
  return {};
}

}  // namespace mw::security
