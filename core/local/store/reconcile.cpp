#include "core/local/store/reconcile.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

void add_one(std::uint64_t& count) {
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

struct PathVerdict {
  enum Kind { Exists, Gone, Unknown } kind;
  int errnum = 0;  // for Unknown
};

PathVerdict check_path(const std::string& path) {
  // The kernel would stop at the first NUL and judge a different path; a
  // name holding one can never be a file.
  if (path.find('\0') != std::string::npos) return {PathVerdict::Gone};
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return {PathVerdict::Exists};
  const int errnum = errno;
  // Only these say that the entry is not there (a dangling link reports
  // ENOENT). Anything else, such as an unreadable directory on the way or an
  // I/O error, says nothing about the file, and removing its mapping would
  // lose a path that may well still be good.
  if (errnum == ENOENT || errnum == ENOTDIR) return {PathVerdict::Gone};
  return {PathVerdict::Unknown, errnum};
}

}  // namespace

Result<ReconciliationResult> reconcile_orphaned_mappings(Db& db) {
  const auto device_id = db.current_device_id();
  if (!device_id) return std::unexpected(Error::backend_error("no device registered - cannot reconcile mappings"));
  spdlog::info("Starting orphaned mapping reconciliation device_id={}", *device_id);

  auto device = security::validate_uuid(*device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  auto mappings = fetch_device_mappings(db, *device);
  if (!mappings) return std::unexpected(std::move(mappings.error()));

  ReconciliationResult result;
  for (auto& mapping : *mappings) {
    const auto verdict = check_path(mapping.local_path);
    if (verdict.kind == PathVerdict::Exists) {
      add_one(result.valid_count);
      continue;
    }
    const std::string shown = display_lossy(mapping.local_path);
    if (verdict.kind == PathVerdict::Unknown) {
      const std::string error = os_error_message(verdict.errnum);
      spdlog::warn("Could not check mapped path, mapping kept note_id={} path={} error={}", mapping.note_id, shown,
                   error);
      result.errors.push_back("Failed to check path for note " + mapping.note_id + " at " + shown + ": " + error);
      continue;
    }

    spdlog::debug("Found orphaned mapping - file no longer exists note_id={} path={}", mapping.note_id, shown);
    // An id read from the mapping row; one that is no UUID names no note.
    auto note = security::validate_uuid(mapping.note_id);
    auto name = note ? fetch_note_name(db, *note) : Result<std::string>(std::string("Unknown"));
    auto removed = note ? remove_note_path(db, *device, *note) : Result<void>(std::unexpected(std::move(note.error())));
    if (!removed) {
      std::string message = "Failed to remove mapping for note " + mapping.note_id + ": " + removed.error().display();
      spdlog::warn("{}", message);
      result.errors.push_back(std::move(message));
      continue;
    }
    add_one(result.cleaned_count);
    spdlog::info("Removed orphaned mapping note_id={} path={}", mapping.note_id, shown);
    result.orphaned_mappings.push_back({.note_id = std::move(mapping.note_id),
                                        .local_path = std::move(mapping.local_path),
                                        .note_name = name ? std::move(*name) : std::string("Unknown")});
  }

  spdlog::info("Orphaned mapping reconciliation complete valid={} cleaned={} errors={}", result.valid_count,
               result.cleaned_count, result.errors.size());
  return result;
}

}  // namespace mw::local
