#include "core/local/store/conflict_resolution.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/three_way_merge.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// The body that a resolution compares and merges. A comment-form document's
// parsed body still begins with its metadata comment; left there, the
// comment would be merged as text and then put in front a second time.
std::string_view content_body(const ParsedDocument& document) {
  std::string_view body = document.body;
  if (!document.html_comment || !document.html_comment->end) return body;
  const std::size_t end = *document.html_comment->end;
  if (end > body.size()) return body;
  body.remove_prefix(end);
  // The one line feed that reconstruction writes back after the comment.
  if (body.starts_with('\n')) body.remove_prefix(1);
  return body;
}

Result<std::string> auto_merge(const ConflictInfo& conflict) {
  std::string base = normalize_line_endings(conflict.base_content);
  std::string local = normalize_line_endings(conflict.local_content);
  std::string remote = normalize_line_endings(conflict.remote_content);

  if (base.empty()) {
    if (local == remote) return local;
    return std::unexpected(Error::merge_conflict(std::string(no_common_ancestor_message)));
  }
  if (local == base) return remote;
  if (remote == base || local == remote) return local;

  const auto base_doc = ParsedDocument::parse(base);
  const auto local_doc = ParsedDocument::parse(local);
  const auto remote_doc = ParsedDocument::parse(remote);
  if (!base_doc || !local_doc || !remote_doc) return three_way_merge(base, local, remote);

  const std::string_view b = content_body(*base_doc);
  const std::string_view l = content_body(*local_doc);
  const std::string_view r = content_body(*remote_doc);
  if (l == r || r == b) return local;
  if (l == b) return reconstruct_with_local_frontmatter(*local_doc, r);
  auto merged = three_way_merge(b, l, r);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return reconstruct_with_local_frontmatter(*local_doc, *merged);
}

}  // namespace

Result<void> verify_conflict_authorization(const ConflictInfo& conflict, std::string_view device_id,
                                           std::string_view conflict_id) {
  if (conflict.local_device_id == device_id || conflict.remote_device_id == device_id) return {};
  return std::unexpected(
      Error::permission_denied(fmt::format("device not authorized to resolve conflict {}", conflict_id)));
}

Result<std::string> determine_resolved_content(const ConflictInfo& conflict, ConflictResolution resolution) {
  switch (resolution) {
    case ConflictResolution::KeepLocal: return conflict.local_content;
    case ConflictResolution::KeepRemote: return conflict.remote_content;
    case ConflictResolution::AutoMerge: return auto_merge(conflict);
  }
  return std::unexpected(Error::invalid_state("unknown conflict resolution"));
}

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string reconstruct_with_local_frontmatter(const ParsedDocument& local, std::string_view body) {
  if (local.html_comment && local.html_comment->raw && !local.html_comment->raw->empty()) {
    return fmt::format("{}\n{}", *local.html_comment->raw, body);
  }
  if (local.frontmatter && local.raw_frontmatter) {
    return fmt::format("---\n{}\n---\n{}", *local.raw_frontmatter, body);
  }
  spdlog::warn(
      "conflict resolution: local version has no frontmatter or HTML comment metadata; resolved content will "
      "lack tracking UUID");
  return std::string(body);
}

void cleanup_conflict_files_safe(Db& db, std::string_view conflict_id) {
  if (!db.data_dir()) return;
  // The id becomes a path component: only a canonical UUID may name the folder.
  auto id = security::validate_uuid(conflict_id);
  if (!id) {
    spdlog::warn("Skipping conflict file clean-up for an invalid conflict id error={}", id.error().display());
    return;
  }
  const fs::path folder = *db.data_dir() / "conflicts" / id->text();
  std::error_code missing;
  [[maybe_unused]] const fs::file_status status = fs::symlink_status(folder, missing);
  if (missing || !fs::exists(status)) return;

  std::error_code failure;
  fs::remove_all(folder, failure);
  if (failure) {
    const Error error =
        Error::backend_error(fmt::format("failed to delete conflict files: {}", os_error_message(failure.value())));
    spdlog::warn("Failed to delete conflict files after resolution; cleanup will handle orphans conflict_id={} error={}",
                 *id, error.display());
  }
}

}  // namespace mw::local
