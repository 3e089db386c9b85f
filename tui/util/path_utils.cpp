/*
 * Resolves the notes folder from its setting and turns it into display text; the hint goes through
 * the same function that picks the folder, so what is shown follows the same rules as what is
 * used.
 */
#include "tui/util/path_utils.hpp"

#include "core/error/os_error.hpp"
#include "core/security/path.hpp"

namespace mw::tui::path_utils {

namespace fs = std::filesystem;

std::string expand_user_home_path(std::string_view path, const std::optional<fs::path>& home) {
  if (!home || !(path == "~" || path.starts_with("~/"))) return std::string(path);
  // Only the "~" is dropped and the slash stays: with home /home/u, "~/notes" becomes "/home/u"
  // and "/notes".
  return display_path(*home) + std::string(path.substr(1));
}

std::optional<fs::path> effective_notes_directory_path(std::string_view setting, const std::optional<fs::path>& home,
                                                       const std::optional<fs::path>& data_dir) {
  if (!security::trim_white_space(setting).empty()) return fs::path(expand_user_home_path(setting, home));
  if (!data_dir) return std::nullopt;
  return *data_dir / "notes";
}

std::string notes_directory_hint(std::string_view setting, const std::optional<fs::path>& home,
                                 const std::optional<fs::path>& data_dir) {
  const auto path = effective_notes_directory_path(setting, home, data_dir);
  return path ? display_path(*path) : std::string("~/.marblewick/notes");
}

}  // namespace mw::tui::path_utils
