/*
 * Checks what an agent sends and tells it where texts from other programs were kept. The checks
 * work on the values alone. The notice is built in two stages: kept_beside_notes finds conflict
 * copies through the back end, and tell_kept_copies puts their places into an answer, merged with
 * those a call has just made.
 */
#include "mcp/tools/tool_support.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/security/validation.hpp"

namespace mw::mcp::tools {

McpResult<Uuid> validate_id(std::string_view value, std::string_view field) {
  auto canonical = security::validate_uuid(value);
  if (!canonical) {
    return std::unexpected(McpError::invalid_params(fmt::format("{} is not a valid UUID: '{}'", field, value)));
  }
  return std::move(*canonical);
}

McpResult<void> validate_name(std::string_view value) {
  if (value.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain path separators"));
  }
  // Any two adjacent dots are enough, so "a..b" is refused as well as "..".
  if (value.find("..") != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain '..'"));
  }
  if (value.find('\0') != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain null bytes"));
  }
  return {};
}

McpResult<void> validate_optional_field(const std::optional<std::string>& value, std::string_view field,
                                        std::size_t max) {
  if (value && security::exceeds_character_limit(*value, max)) {
    return std::unexpected(McpError::invalid_params(fmt::format("{} must be at most {} characters", field, max)));
  }
  return {};
}

namespace {

std::string listed_places(const std::vector<std::filesystem::path>& copies) {
  std::string places;
  for (const std::filesystem::path& copy : copies) {
    if (!places.empty()) places += ", ";
    places += display_path(copy);
  }
  return places;
}

}  // namespace

ToolResult answer_keeping(nlohmann::json value, const std::vector<std::filesystem::path>& kept) {
  Answer out(std::move(value));
  tell_kept_copies(out, kept, {});
  return out;
}

// Works in three steps: collect the note files mapped on this device, ask once for the copies
// beside all of them, then turn the result from paths back to note ids. Notes without copies get
// no entry, so a caller must look ids up rather than expect each one.
std::map<std::string, std::vector<std::filesystem::path>> kept_beside_notes(local::LocalBackend& backend,
                                                                           const std::optional<std::string>& note_id) {
  std::map<std::string, std::vector<std::filesystem::path>> kept;
  const std::optional<std::string> device = backend.current_device_id();
  // Note paths are looked up per device, so without a current device there is nothing to search.
  if (!device) return kept;
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  if (note_id) {
    auto path = backend.fetch_note_path({.device_id = *device, .note_id = *note_id});
    // Two tests are needed: the lookup may fail, or succeed without a path for this note. Either
    // way `files` stays empty and so does the answer.
    if (path && *path) files.emplace_back(*note_id, **path);
  } else if (auto mappings = backend.fetch_device_mappings({.device_id = *device})) {
    for (NoteMapping& mapping : *mappings) files.emplace_back(std::move(mapping.note_id), mapping.local_path);
  }
  std::vector<std::filesystem::path> paths;
  paths.reserve(files.size());
  for (const auto& [id, path] : files) paths.push_back(path);
  auto copies = cleanup::conflict_copies_beside(paths);
  for (auto& [id, path] : files) {
    auto found = copies.find(path);
    if (found != copies.end()) kept[id] = found->second;
  }
  return kept;
}

void tell_kept_copies(Answer& answer, const std::vector<std::filesystem::path>& made,
                      const std::vector<std::filesystem::path>& beside) {
  std::vector<std::filesystem::path> before;
  for (const std::filesystem::path& copy : beside) {
    // A copy in both lists is told once, as made by this call: with `made` {a} and `beside` {a,
    // b}, `before` becomes {b}.
    if (std::ranges::find(made, copy) == made.end()) before.push_back(copy);
  }
  std::string notice;
  if (!made.empty()) {
    notice = "Another program wrote into this note's file as it was replaced; its text is kept in " +
             listed_places(made) + ".";
  }
  if (!before.empty()) {
    if (!notice.empty()) notice += " ";
    notice += "Texts other programs saved into this note's file are kept beside it in " + listed_places(before) + ".";
  }
  // Returning here leaves a notice already on the answer as it was.
  if (notice.empty()) return;
  // Setting a notice would otherwise drop the earlier one, so its text is put in front, parted by
  // a space.
  if (answer.notice()) notice = *answer.notice() + " " + notice;
  answer.set_notice(std::move(notice));
}

}  // namespace mw::mcp::tools
