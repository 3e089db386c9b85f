#include "core/sync/local_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/path.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"
#include "core/sync/synced_text.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

Result<std::string> read_note_file(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) {
    return std::unexpected(
        Error::daemon("failed to read file " + display_path(path) + ": " + text.error().display()));
  }
  return text;
}

Result<ParsedDocument> parse_note_text(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return std::unexpected(Error::daemon("failed to parse document: " + document.error().display()));
  return document;
}

std::string hash_of(const ParsedDocument& document) {
  return security::compute_content_hash(frontmatter::body_below_metadata(document));
}

// Moves the file aside under a conflict-copy name, its metadata stripped.
Result<fs::path> keep_as_conflict_copy(const fs::path& path, const file_note::WriterSeam& seam) {
  auto kept = cleanup::execute_cleanup(cleanup::ConflictCopy{path}, platform::UserPaths{}, &seam);
  if (!kept) return std::unexpected(std::move(kept.error()));
  return std::move(*kept->conflict_copy);
}

}  // namespace

std::optional<fs::path> get_notes_directory(const fs::path& config_dir) {
  auto folder = notes_folder::ensure_notes_folder(config_dir);
  if (!folder) {
    spdlog::warn("Failed to create notes directory: {}",
                 display_path(config_dir / std::string(notes_folder::folder_name)));
    return std::nullopt;
  }
  return std::move(*folder);
}

void warn_not_carrying(const fs::path& path, std::string_view note_id) {
  spdlog::warn("Refusing to change {} for note {}: the file does not carry that note id", display_path(path),
               note_id);
}

Result<std::string> text_with_cloud_body(std::string_view current, std::string_view content) {
  auto document = parse_note_text(current);
  if (!document) return std::unexpected(std::move(document.error()));
  // A body may open with a block of its own: only a block carrying a
  // note's metadata is the content's front matter.
  const std::string body = frontmatter::synced_body(content);
  if (document->raw_frontmatter) return "---\n" + *document->raw_frontmatter + "\n---\n" + body;
  if (document->html_comment && document->html_comment->raw) return *document->html_comment->raw + "\n" + body;
  return body;
}

Result<LocalUpdate> update_local_file(const fs::path& path, const CloudContent& cloud,
                                      watcher::SharedDebouncer& debouncer, SyncBaseStore& bases, LocalEdit local_edit,
                                      const file_note::WriterSeam& seam, const KeepReplaced& keep) {
  auto current = read_note_file(path);
  if (!current) return std::unexpected(std::move(current.error()));
  auto document = parse_note_text(*current);
  if (!document) return std::unexpected(std::move(document.error()));
  if (!file_note::carries_note_id(*document, cloud.note_id)) {
    warn_not_carrying(path, cloud.note_id);
    return LocalUpdate{.outcome = LocalUpdate::Outcome::Refused};
  }

  auto text = text_with_cloud_body(*current, cloud.content);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string new_hash = body_hash_of(*text).value_or("");
  const SyncBase in_step{.cloud_version = cloud.version, .body_hash = new_hash};
  auto judged = judge_pulled_text(*current, cloud.note_id, cloud.content, bases, cloud.previous);
  if (!judged) return std::unexpected(std::move(judged.error()));
  if (*judged == FileText::cloud_body) {
    if (auto recorded = bases.record(cloud.note_id, in_step); !recorded) return std::unexpected(std::move(recorded.error()));
    return LocalUpdate{.outcome = LocalUpdate::Outcome::AlreadyInStep};
  }

  bool keep_first = false;
  if (*judged == FileText::local_edit) {
    auto base = bases.base_of(cloud.note_id);
    if (!base) return std::unexpected(std::move(base.error()));
    // A cloud text no newer than the base is one this edit already
    // follows: the edit's upload is still to come.
    if (local_edit == LocalEdit::Leave || (*base && cloud.version <= (*base)->cloud_version)) {
      spdlog::info("Keeping the local edit of {} for note {}: it changed since its last sync", display_path(path),
                   cloud.note_id);
      return LocalUpdate{.outcome = LocalUpdate::Outcome::KeptLocalEdit};
    }
    // Both sides changed the note: the cloud's text wins, and this
    // device's stays beside it, so that no text is lost and the note is
    // one again.
    spdlog::warn("Note {} was changed here and in the cloud (version {}): keeping this device's text", cloud.note_id,
                 cloud.version);
    keep_first = true;
  }

  LocalUpdate update;
  if (keep_first) {
    auto copy = keep_as_conflict_copy(path, seam);
    if (!copy) return std::unexpected(std::move(copy.error()));
    spdlog::warn("Kept the local text of {} as {} before writing the cloud's version of note {}", display_path(path),
                 display_path(*copy), cloud.note_id);
    update.conflict_copy = std::move(*copy);
  } else if (keep) {
    if (auto kept = keep(*current); !kept) return std::unexpected(std::move(kept.error()));
  }
  sync::debouncer_mark_note(debouncer, path, *text);
  // Through the one writer, over the text read above: an editor's save
  // that landed meanwhile stays, and one that lands as it writes is kept.
  // The copy took the file's name away: the cloud's text is then made new.
  auto written =
      file_note::replace_seen_file(path, *text, keep_first ? std::nullopt : std::optional(*current), seam);
  if (!written) return std::unexpected(std::move(written.error()));
  if (!written->written) {
    spdlog::info("Keeping the local edit of {} for note {}: another program saved it as the cloud's text came",
                 display_path(path), cloud.note_id);
    return LocalUpdate{.outcome = LocalUpdate::Outcome::KeptLocalEdit, .conflict_copy = update.conflict_copy};
  }
  if (!update.conflict_copy && !written->kept_copies.empty()) update.conflict_copy = written->kept_copies.front();
  spdlog::debug("Updated local file: {}", display_path(path));
  if (auto recorded = bases.record(cloud.note_id, in_step); !recorded) {
    spdlog::warn("Failed to record the sync base of note {}: {}", cloud.note_id, recorded.error().display());
  }
  return update;
}

namespace {

// Whether `path` lies below `folder`, as written or with its links resolved
// (the watch roots are canonical).
bool lies_below(const fs::path& path, const fs::path& folder) {
  if (own_files::path_is_within(security::absolute_normal(path), security::absolute_normal(folder))) return true;
  std::error_code path_error;
  std::error_code folder_error;
  const fs::path real = fs::weakly_canonical(path, path_error);
  const fs::path real_folder = fs::weakly_canonical(folder, folder_error);
  return !path_error && !folder_error && own_files::path_is_within(real, real_folder);
}

// The removed folder, made owner-only when missing and opened to name files
// in; a link or another file in its place is refused.
Result<security::UniqueFd> open_removed_folder(const fs::path& folder, const platform::FileSystem& fs) {
  if (fs.mkdirat(AT_FDCWD, folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(
        Error::file_write("failed to create " + display_path(folder) + ": " + os_error_message(errno)));
  }
  security::UniqueFd opened(fs.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.is_open()) {
    return std::unexpected(Error::file_write(display_path(folder) + " cannot hold a removed note's file: " +
                                             os_error_message(errno)));
  }
  return opened;
}

Result<LocalRemoval> remove_or_move(const fs::path& path, std::string_view note_id,
                                    watcher::SharedDebouncer& debouncer, SyncBaseStore& bases, UnsyncedText unsynced,
                                    const file_note::WriterSeam& seam, const std::optional<fs::path>& data_dir) {
  std::optional<fs::path> removed_folder;
  if (data_dir) {
    const fs::path kept = *data_dir / std::string(notes_folder::removed_folder_name);
    if (in_removed_folder(path, *data_dir)) {
      spdlog::debug("Leaving {} alone: it is kept there for note {}, deleted in the cloud", display_path(path),
                    note_id);
      return LocalRemoval{.outcome = LocalRemoval::Outcome::Refused};
    }
    if (lies_below(path, *data_dir / std::string(notes_folder::folder_name))) removed_folder = kept;
  }
  auto current = security::read_to_string_no_follow(path);
  if (!current) {
    if (current.error().kind() == ErrorKind::NotFound) return LocalRemoval{.outcome = LocalRemoval::Outcome::AlreadyGone};
    return std::unexpected(std::move(current.error()));
  }
  auto document = ParsedDocument::parse(*current);
  if (!document || !file_note::carries_note_id(*document, note_id)) {
    warn_not_carrying(path, note_id);
    return LocalRemoval{.outcome = LocalRemoval::Outcome::Refused};
  }
  auto base = bases.base_of(note_id);
  if (!base) return std::unexpected(std::move(base.error()));

  LocalRemoval removal;
  sync::debouncer_mark_note_removed(debouncer, path);
  const auto keep_local_text = [&](std::string_view why) -> Result<void> {
    auto copy = keep_as_conflict_copy(path, seam);
    if (!copy) return std::unexpected(std::move(copy.error()));
    spdlog::warn("Kept the local text of {} as {}: note {} was deleted in the cloud, {}", display_path(path),
                 display_path(*copy), note_id, why);
    removal = {.outcome = LocalRemoval::Outcome::KeptAsConflictCopy, .conflict_copy = std::move(*copy)};
    return {};
  };
  const bool unseen = *base ? (*base)->body_hash != hash_of(*document) : unsynced == UnsyncedText::Keep;
  if (unseen) {
    if (auto kept = keep_local_text("which may not hold it"); !kept) return std::unexpected(std::move(kept.error()));
  } else {
    // Through the writer's rule, over the text read: a save that lands as
    // the file goes is never lost with it. A file of the daemon's own
    // folder moves where its text stays, since a served notebook of an
    // earlier layout may have had it there.
    Result<file_note::Replaced> gone;
    std::optional<security::UniqueFd> folder;
    if (removed_folder) {
      auto opened = open_removed_folder(*removed_folder, seam.fs);
      if (!opened) return std::unexpected(std::move(opened.error()));
      // A notes folder on another file system (behind a link) cannot move
      // its files there in one step: those are removed as before.
      struct stat folder_status {};
      struct stat file_status {};
      if (seam.fs.fstat(opened->get(), &folder_status) == 0 &&
          seam.fs.fstatat(AT_FDCWD, path.c_str(), &file_status, AT_SYMLINK_NOFOLLOW) == 0 &&
          folder_status.st_dev == file_status.st_dev) {
        folder = std::move(*opened);
      }
    }
    if (folder) {
      auto moved = file_note::move_seen_file(path, *current, folder->get(), *removed_folder, seam);
      if (!moved) return std::unexpected(std::move(moved.error()));
      removal.moved_to = std::move(moved->moved_to);
      gone = std::move(moved->removal);
    } else {
      gone = file_note::remove_seen_file(path, *current, seam);
    }
    if (!gone) return std::unexpected(std::move(gone.error()));
    if (!gone->written) {
      if (auto kept = keep_local_text("and another program had just written it"); !kept) {
        if (kept.error().kind() != ErrorKind::NotFound) return std::unexpected(std::move(kept.error()));
        removal.outcome = LocalRemoval::Outcome::AlreadyGone;
      }
    } else if (removal.moved_to) {
      removal.outcome = LocalRemoval::Outcome::Moved;
      if (!gone->kept_copies.empty()) removal.conflict_copy = gone->kept_copies.back();
    } else if (!gone->kept_copies.empty()) {
      removal = {.outcome = LocalRemoval::Outcome::KeptAsConflictCopy, .conflict_copy = gone->kept_copies.back()};
    }
  }
  if (auto forgotten = bases.forget(note_id); !forgotten) {
    spdlog::warn("Failed to forget the sync base of note {}: {}", note_id, forgotten.error().display());
  }
  return removal;
}

}  // namespace

bool in_removed_folder(const fs::path& path, const fs::path& data_dir) {
  return lies_below(path, data_dir / std::string(notes_folder::removed_folder_name));
}

Result<LocalRemoval> remove_local_file(const fs::path& path, std::string_view note_id,
                                       watcher::SharedDebouncer& debouncer, SyncBaseStore& bases,
                                       UnsyncedText unsynced, const file_note::WriterSeam& seam,
                                       const std::optional<fs::path>& data_dir) {
  auto removal = remove_or_move(path, note_id, debouncer, bases, unsynced, seam, data_dir);
  if (removal && removal->outcome == LocalRemoval::Outcome::Moved) {
    spdlog::info("Moved the local file of note {} to {}: it was deleted in the cloud", note_id,
                 display_path(*removal->moved_to));
  }
  return removal;
}

bool note_needs_local_content_update(const Note& cloud, SyncBaseStore& bases, const fs::path& path) {
  if (cloud.content_hash) {
    if (auto text = security::read_to_string_no_follow(path)) {
      if (auto document = ParsedDocument::parse(*text)) return hash_of(*document) != *cloud.content_hash;
    }
  }
  // The notebook's own number runs ahead with every save here and may meet
  // the cloud's at another text; only the cloud version this device last
  // took or gave says whether the cloud moved since. Where that cannot be
  // read the rewrite, which judges against the base again, decides.
  auto base = bases.base_of(cloud.id);
  if (!base) {
    spdlog::warn("Failed to read the sync base of note {}: {}", cloud.id, base.error().display());
    return true;
  }
  return !*base || (*base)->cloud_version != cloud.version_number;
}

}  // namespace mw::sync
