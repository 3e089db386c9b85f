/*
 * Changes one name in a note file's tag or workspace list while holding an exclusive lock on the
 * file. The public edit functions only choose the list and the direction for edit_list. Its lambda
 * runs inside modify_file_locked on the text just read, and answers either the rebuilt text or
 * nothing, which leaves the file unwritten and still counts as success.
 */
#include "core/sync/label_edits.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/sync/local_writes.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

// O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
Result<void> modify_file_locked(const fs::path& path,
                                const std::function<std::optional<std::string>(std::string_view)>& transform,
                                const file_note::WriterSeam& seam) {
  // Read-only: a descriptor open for writing would stand for a writer the
  // note-file writer must keep the file for.
  security::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) {
    // Saved at once, because building the message could overwrite errno. ELOOP is what O_NOFOLLOW
    // gives when the last path component is a symbolic link.
    const int error = errno;
    if (error == ELOOP) return std::unexpected(Error::security("path is a symbolic link: " + display_path(path)));
    return std::unexpected(Error::daemon("failed to open file: " + os_error_message(error)));
  }
  // The lock is advisory: it holds off only those who also take flock on this file.
  if (::flock(file.get(), LOCK_EX) != 0) {
    return std::unexpected(Error::daemon("failed to lock file: " + os_error_message(errno)));
  }
  auto text = security::read_descriptor_to_string(file.get(), path);
  if (!text) return std::unexpected(Error::daemon("failed to read file: " + text.error().display()));
  auto changed = transform(*text);
  if (!changed) return {};
  if (!path.has_parent_path()) return std::unexpected(Error::daemon("path has no parent"));
  // The text that was read goes along with the new one. `file` still holds the lock here and
  // releases it when the function returns.
  return file_note::write_over_seen(path, *changed, *text, seam);
}

namespace {

enum class List { Tags, Workspaces };
enum class Change { Add, Remove };

// Front matter wins even when its list is empty. The metadata comment serves workspaces alone, so
// tags without front matter start from an empty list.
std::vector<std::string> current_list(const ParsedDocument& document, List list) {
  if (document.frontmatter) {
    return list == List::Tags ? document.frontmatter->marblewick.tags : document.frontmatter->marblewick.workspaces;
  }
  if (list == List::Workspaces && document.html_comment && document.html_comment->meta) {
    return document.html_comment->meta->workspaces;
  }
  return {};
}

Result<void> edit_list(const fs::path& path, std::string_view note_id, std::string_view name,
                       watcher::SharedDebouncer& debouncer, List list, Change change,
                       const file_note::WriterSeam& seam) {
  // Nothing to write and a wrong note id both answer nullopt, so this flag tells them apart once
  // the lock is released.
  bool refused = false;
  auto edited = modify_file_locked(path, [&](std::string_view text) -> std::optional<std::string> {
    auto document = ParsedDocument::parse(text);
    if (!document) return std::nullopt;
    if (!file_note::carries_note_id(*document, note_id)) {
      refused = true;
      return std::nullopt;
    }
    std::vector<std::string> entries = current_list(*document, list);
    const auto size = entries.size();
    if (change == Change::Add) {
      // A name already listed ends the edit before the debouncer is marked, so repeating an add
      // writes nothing.
      if (std::ranges::find(entries, name) != entries.end()) return std::nullopt;
      entries.emplace_back(name);
    } else {
      std::erase(entries, name);
      // Every duplicate goes at once: removing a from [a, b, a] leaves [b], size 3 to 1. An
      // unchanged size means the name was not there.
      if (entries.size() == size) return std::nullopt;
    }
    auto rebuilt = list == List::Tags ? document->rebuild_with_tags(entries) : document->rebuild_with_workspaces(entries);
    if (!rebuilt || *rebuilt == text) return std::nullopt;
    // Only a file about to be written is marked: a mark holds back the
    // user's own saves of it for a while.
    sync::debouncer_mark_note(debouncer, path, *rebuilt);
    return std::move(*rebuilt);
  }, seam);
  if (!edited) return edited;
  if (refused) {
    warn_not_carrying(path, note_id);
    return {};
  }
  spdlog::debug("{} {} '{}' {} frontmatter of {}", change == Change::Add ? "Added" : "Removed",
                list == List::Tags ? "tag" : "workspace", name, change == Change::Add ? "to" : "from",
                display_path(path));
  return {};
}

}  // namespace

Result<void> add_tag_to_frontmatter(const fs::path& path, std::string_view note_id, std::string_view name,
                                    watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam) {
  return edit_list(path, note_id, name, debouncer, List::Tags, Change::Add, seam);
}

Result<void> remove_tag_from_frontmatter(const fs::path& path, std::string_view note_id, std::string_view name,
                                         watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam) {
  return edit_list(path, note_id, name, debouncer, List::Tags, Change::Remove, seam);
}

Result<void> add_workspace_to_frontmatter(const fs::path& path, std::string_view note_id, std::string_view name,
                                          watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam) {
  return edit_list(path, note_id, name, debouncer, List::Workspaces, Change::Add, seam);
}

Result<void> remove_workspace_from_frontmatter(const fs::path& path, std::string_view note_id, std::string_view name,
                                               watcher::SharedDebouncer& debouncer, const file_note::WriterSeam& seam) {
  return edit_list(path, note_id, name, debouncer, List::Workspaces, Change::Remove, seam);
}

}  // namespace mw::sync
