/*
 * Builds names for recovery files and writes text under them. Both public savers go through
 * write_into, which checks the name, makes the folder and then writes atomically. One saver tries
 * a single folder, the other walks the list from folders() until a write succeeds.
 */
#include "core/security/recovery_file.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/security/atomic_write.hpp"
#include "core/security/private_directory.hpp"

namespace mw::security {

std::string recovery_file_name(std::string_view note_id, std::chrono::system_clock::time_point when) {
  std::string name = "note-";
  for (const char c : note_id) {
    // Dots, slashes and spaces are dropped, so the id "../a b" at 1500 ms gives "note-ab-1500.md".
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) name.push_back(c);
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  name += "-" + std::to_string(millis) + ".md";
  return name;
}

namespace {

Result<std::filesystem::path> write_into(const std::filesystem::path& directory, std::string_view name,
                                         std::string_view text) {
  const std::filesystem::path file_name(name);
  // "a/b" and "/x" have a parent path and are refused before any folder is made; "." and ".." have
  // none, so they are tested by name.
  if (name.empty() || file_name.has_parent_path() || name == "." || name == "..") {
    return std::unexpected(Error::validation("a recovery file needs a plain file name"));
  }
  if (const std::error_code made = create_private_directories(directory)) {
    return std::unexpected(Error::io("Failed to create the recovery directory: " + made.message()));
  }
  const std::filesystem::path target = directory / file_name;
  if (auto written = atomic_write(target, text, {.mode = 0600}); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return target;
}

}  // namespace

Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir, std::string_view name,
                                                 std::string_view text) {
  return write_into(config_dir / "recovery", name, text);
}

std::vector<std::filesystem::path> RecoveryPlaces::folders() const {
  std::vector<std::filesystem::path> all;
  // Joined to an empty path, this would be a relative "recovery" under the working directory.
  if (!config_dir.empty()) all.push_back(config_dir / "recovery");
  for (const auto& folder : elsewhere) {
    if (!folder.empty()) all.push_back(folder);
  }
  return all;
}

Result<std::filesystem::path> keep_recovery_text(const RecoveryPlaces& places, std::string_view name,
                                                 std::string_view text) {
  std::optional<Error> first_failure;
  for (const auto& folder : places.folders()) {
    auto kept = write_into(folder, name, text);
    if (kept) return kept;
    // Later failures are dropped; the first folder is the preferred one, so its error is reported.
    if (!first_failure) first_failure = std::move(kept.error());
  }
  if (first_failure) return std::unexpected(std::move(*first_failure));
  // Reached only when folders() gave an empty list, so no write was tried.
  return std::unexpected(Error::io("no folder to keep the text in"));
}

}  // namespace mw::security
