// `discover_files` and `track_file`: markdown files on disk, listed or
// brought under tracking.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/discovery/file_discovery.hpp"
#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/unique_fd.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"
#include "mcp/tools/search.hpp"
#include "mcp/tools/tool_checks.hpp"

namespace mw::mcp::tools {

namespace fs = std::filesystem;

namespace {

std::unexpected<McpError> refuse(std::string text) {
  return std::unexpected(McpError::invalid_params(std::move(text)));
}

// The final component must not be a symbolic link (a core Security error).
McpResult<void> validate_not_a_link(const std::string& path) {
  if (auto plain = security::validate_no_symlinks(path); !plain) return core_failure(std::move(plain.error()));
  return {};
}

std::string_view tracking_method(const discovery::DiscoveredFile& file) {
  if (file.has_frontmatter_metadata) return "frontmatter";
  if (file.has_comment_metadata) return "html_comment";
  return "none";
}

std::optional<InjectionMethod> injection_method(std::string_view method) {
  if (method == "frontmatter") return InjectionMethod::Frontmatter;
  if (method == "html_comment") return InjectionMethod::HtmlComment;
  return std::nullopt;
}

bool has_note_extension(const std::string& path) {
  const auto extension = security::lexical_extension(path);
  if (!extension) return false;
  // The extensions discovery lists, so what discover_files shows can be tracked.
  for (const std::string& accepted : discovery::DiscoveryConfig::for_path(path, {}).extensions) {
    if (security::equals_ignoring_ascii_case(*extension, accepted)) return true;
  }
  return false;
}

// An agent must not turn any readable file into a note (the registrar
// rewrites it and stores its text): only a regular markdown file of at most
// the note content limit. Opened without following a link and without
// blocking, so a FIFO or a device is looked at, never read.
McpResult<void> validate_trackable(const std::string& path) {
  security::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.is_open()) {
    if (errno == ELOOP) return core_failure(Error::security("path is a symbolic link: " + display_path(path)));
    return refuse("Cannot open file: " + path);
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return refuse("Cannot open file: " + path);
  if (!S_ISREG(status.st_mode)) return refuse("Not a regular file: " + path);
  if (!has_note_extension(path)) return refuse("Not a markdown file (.md or .mdx): " + path);
  if (static_cast<std::uint64_t>(status.st_size) > security::max_note_content_length) {
    return refuse("File is larger than " + std::to_string(security::max_note_content_length) + " bytes: " + path);
  }
  return {};
}

// The data directory of another notebook that holds `file` (a real path),
// its notes folder included: those notes are that notebook's.
std::optional<fs::path> other_notebook_holding(const fs::path& file, const local::LocalBackend& backend) {
  const std::optional<fs::path>& own = backend.db().data_dir();
  for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (platform::is_notebook_data_directory(folder)) {
      std::error_code error;
      if (!own || !fs::equivalent(folder, *own, error)) return folder;
    }
    if (folder == folder.root_path()) break;
  }
  return std::nullopt;
}

// The notebook's own files (database, snapshots, conflict copies, keys) are
// never tracked, also when reached through a linked parent directory; the
// notes folder's files are notes like any other. Another notebook's files,
// its notes too, are never this one's.
McpResult<void> validate_outside(const std::string& path, const local::LocalBackend& backend) {
  std::error_code error;
  const fs::path file = fs::canonical(path, error);
  if (error) return refuse("Cannot open file: " + path);
  if (local::notebook_directory_holding(backend, file)) {
    return refuse("File is inside the Marblewick data directory: " + path);
  }
  if (auto other = other_notebook_holding(file, backend)) {
    return refuse("File belongs to another notebook, whose data directory is " + display_path(*other) + ": " + path);
  }
  return {};
}

// Which of `files` are tracked notes: never a second file carrying one
// note's id (a copy made beside it), where the file the notebook maps the
// id to stays tracked. Discovery already tracks no kept conflict copy.
std::vector<bool> tracked_files(ServerState& state, const std::vector<discovery::DiscoveredFile>& files) {
  std::vector<bool> tracked(files.size());
  std::map<std::string, std::vector<std::size_t>> by_id;
  for (std::size_t i = 0; i < files.size(); ++i) {
    tracked[i] = files[i].is_tracked;
    if (tracked[i] && files[i].note_id) {
      std::string id = *files[i].note_id;
      for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      by_id[std::move(id)].push_back(i);
    }
  }
  std::erase_if(by_id, [](const auto& group) { return group.second.size() < 2; });
  if (by_id.empty()) return tracked;
  auto guard = state.lock();
  local::LocalBackend& backend = guard.backend();
  const std::optional<std::string> device = backend.current_device_id();
  for (const auto& [id, group] : by_id) {
    std::optional<std::string> mapped;
    if (device) {
      if (auto path = backend.fetch_note_path({.device_id = *device, .note_id = id}); path) mapped = std::move(*path);
    }
    for (const std::size_t i : group) tracked[i] = mapped && display_path(files[i].path) == *mapped;
  }
  return tracked;
}

nlohmann::json registration_answer(const RegistrationResult& result) {
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& [path, message] : result.errors)
    errors.push_back({{"error", message}, {"path", display_path(path)}});
  return {{"error_count", result.errors.size()},
          {"errors", std::move(errors)},
          {"migrated_count", result.migrated_count},
          {"success_count", result.success_count}};
}

}  // namespace

ToolResult discover_files(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<DiscoverFilesParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto checked = validate_search_text(params->pattern, "Pattern"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const std::size_t limit = effective_limit(params->limit);
  if (auto checked = validate_absolute(params->path); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = validate_not_a_link(params->path); !checked) return std::unexpected(std::move(checked.error()));
  std::error_code error;
  if (!fs::is_directory(params->path, error)) return refuse("Path is not a valid directory");

  auto discovery = discovery::FileDiscovery::for_path(params->path, state.paths());
  if (!discovery) return refuse("Cannot search path " + params->path + ": " + discovery.error().display());
  std::optional<discovery::DiscoveryFilter> filter;
  if (params->pattern) {
    if (params->pattern->find_first_of("*?") != std::string::npos) {
      filter = discovery::Glob{*params->pattern};
    } else {
      filter = discovery::NameContains{*params->pattern};
    }
  }
  const discovery::DiscoveryResult found = discovery->search(filter);

  const std::vector<bool> tracked = tracked_files(state, found.files);
  nlohmann::json files = nlohmann::json::array();
  for (std::size_t i = 0; i < found.files.size() && files.size() < limit; ++i) {
    const discovery::DiscoveredFile& file = found.files[i];
    files.push_back({{"is_tracked", bool(tracked[i])},
                     {"path", display_path(file.path)},
                     {"size", file.size},
                     {"tracking_method", tracking_method(file)}});
  }
  nlohmann::json reply{{"files", std::move(files)},
                       {"total_found", found.stats.files_found},
                       {"total_tracked", std::count(tracked.begin(), tracked.end(), true)}};
  // A file left out because it is no note's text is named with why, so the
  // user can mend it instead of wondering where it went.
  nlohmann::json not_text = nlohmann::json::array();
  for (const discovery::DiscoveryWarning& warning : found.stats.warnings) {
    if (const auto* skipped = std::get_if<discovery::NotText>(&warning); skipped && not_text.size() < limit) {
      not_text.push_back({{"path", display_path(skipped->path)}, {"reason", "the file is not text: it " + skipped->reason}});
    }
  }
  if (!not_text.empty()) reply["not_text"] = std::move(not_text);
  return answer(std::move(reply));
}

ToolResult track_file(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<TrackFileParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto checked = validate_optional_id(params->directory_id, "directory_id"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = validate_absolute(params->path); !checked) return std::unexpected(std::move(checked.error()));
  if (auto checked = validate_not_a_link(params->path); !checked) return std::unexpected(std::move(checked.error()));
  struct stat status {};
  if (::lstat(params->path.c_str(), &status) != 0) return refuse("File does not exist: " + params->path);
  const auto method = injection_method(params->method);
  if (!method) return refuse("Invalid method '" + params->method + "'. Use 'frontmatter' or 'html_comment'.");
  if (auto checked = validate_trackable(params->path); !checked) return std::unexpected(std::move(checked.error()));

  auto registered = [&]() -> McpResult<RegistrationResult> {
    auto guard = state.lock();
    if (auto outside = validate_outside(params->path, guard.backend()); !outside) {
      return std::unexpected(std::move(outside.error()));
    }
    const FileRegistrar registrar{.backend = guard.backend(),
                                  .root_directory_id = params->directory_id.value_or(guard.backend().root_id()),
                                  .device_id = guard.backend().current_device_id(),
                                  .clock = &guard.backend().db().clock()};
    return registrar.inject_and_register({fs::path(params->path)}, *method);
  }();
  if (!registered) return std::unexpected(std::move(registered.error()));
  return answer(registration_answer(*registered));
}

}  // namespace mw::mcp::tools
