/*
 * Builds a target path from a folder and a typed name by text alone, asks the file system whether
 * two paths lead to one file, and splits path text for display.
 */
#include "desktop/views/windows/mirrors/mirror_paths.hpp"

#include <sys/stat.h>

#include <system_error>

namespace mw::views::mirrors {

namespace fs = std::filesystem;

namespace {

models::MarblewickError refused(std::string_view message) {
  return {.kind = models::MarblewickErrorKind::validation, .payload = std::string(message)};
}

}  // namespace

std::expected<fs::path, models::MarblewickError> compose_target_path(const fs::path& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::unexpected(refused(bad_name_message));
  }
  fs::path base = folder.lexically_normal();
  // Normalizing keeps a trailing slash, so "/notes/out/" has an empty last component; dropping it
  // gives "/notes/out", which the parent comparison below needs. The root "/" stays whole.
  if (base.filename().empty() && base != base.root_path()) base = base.parent_path();
  fs::path composed = (base / fs::path(std::string(name))).lexically_normal();
  // The name check leaves one component; this holds whatever the folder's
  // text looked like.
  if (base.empty() || composed.parent_path() != base) {
    return std::unexpected(refused(outside_folder_message));
  }
  return composed;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path resolved_a = fs::weakly_canonical(a, error);
  if (!error) {
    const fs::path resolved_b = fs::weakly_canonical(b, error);
    if (!error && resolved_a == resolved_b) return true;
  }
  // Hard links keep different canonical paths but share device and inode, so this second look
  // finds them. When either path cannot be read, such as a target not there yet, the answer is
  // false.
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString last_component(const std::string& path) { return QString::fromStdString(fs::path(path).filename().string()); }

QString without_last_component(const std::string& path) {
  return QString::fromStdString(fs::path(path).parent_path().string());
}

}  // namespace mw::views::mirrors
