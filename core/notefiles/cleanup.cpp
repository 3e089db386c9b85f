/*
 * Decides and carries out what happens to a note's file once the note leaves the notebook.
 * determine_cleanup_action turns the note's origin into an action value, and execute_cleanup
 * dispatches on that value to a removal, a strip, a configuration update or a conflict copy.
 * Conflict copies share one naming scheme: conflict_naming splits the path, candidate_name builds
 * the n-th name, and names_copy_of recognises such names again. Texts are read first and handed to
 * the note-file writer as the text seen, so that a change made in between is noticed.
 */
#include "core/notefiles/cleanup.hpp"

#include "core/notefiles/file_note.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/config_writer.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/staging.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::cleanup {
namespace {

namespace fs = std::filesystem;

// stat follows links, so a dangling link counts as unreadable, just like a missing file.
bool status_readable(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// For stem "a" and extension "md", n = 0 gives "a.conflict.md" and n = 2 gives "a.conflict.2.md".
// names_copy_of reads this form back, so the two must change together.
fs::path candidate_name(const fs::path& directory, std::string_view stem, std::size_t n, std::string_view extension) {
  std::string name(stem);
  name += ".conflict.";
  if (n > 0) name += std::to_string(n) + ".";
  name += extension;
  return directory / name;
}

}  // namespace

CleanupAction determine_cleanup_action(NoteOrigin origin, const fs::path& path) {
  if (!status_readable(path)) return NoAction{};
  switch (origin) {
    case NoteOrigin::Created:
      return Delete{path};
    case NoteOrigin::Discovered:
      return StripMetadata{path};
    case NoteOrigin::TomlConfig:
      return RemoveFromConfig{path};
  }
  return NoAction{};
}

std::optional<std::string> without_marblewick_metadata(std::string_view text) {
  // The block is looked for in what the comment's removal left, so with both present
  // `without_block` lacks both. With only a comment, `without_block` is empty and the first result
  // is the answer; with neither, both are empty.
  auto without_comment = html_comment_injector::remove_marblewick_comment(text);
  auto without_block = frontmatter_injector::remove_marblewick_block(without_comment ? *without_comment : text);
  return without_block ? without_block : without_comment;
}

Result<void> strip_marblewick_metadata(const fs::path& path) {
  return strip_marblewick_metadata(path, file_note::process_writer_seam());
}

Result<void> strip_marblewick_metadata(const fs::path& path, const file_note::WriterSeam& seam) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::optional<std::string> stripped = without_marblewick_metadata(*text);
  // A file without metadata is the user's as it is: not even rewritten.
  if (!stripped) return {};
  // Through the one writer: an editor's text written meanwhile stays.
  auto put = file_note::replace_seen_file(path, *stripped, *text, seam);
  if (!put) return std::unexpected(std::move(put.error()));
  // The writer reports a file changed meanwhile as success with `written` false; it becomes an
  // error here so that callers don't take the metadata for removed.
  if (!put->written) {
    return std::unexpected(
        Error::file_write(display_path(path) + ": changed by another program; its metadata was left as it is"));
  }
  return {};
}

namespace {

// Where the conflict copies of `path` are named: its directory, stem and
// extension.
struct ConflictNaming {
  fs::path directory;
  std::string stem;
  std::string extension;
};

Result<ConflictNaming> conflict_naming(const fs::path& path) {
  const std::string_view text = path.native();
  const auto stem = security::lexical_stem(text);
  if (!stem || !security::is_well_formed_utf8(*stem)) {
    return std::unexpected(Error::file_read("cannot determine file stem: " + display_path(path)));
  }
  // "notes" has no extension, so its first copy is "notes.conflict.md". An extension that is
  // present but empty is kept: "file." leads to "file.conflict.".
  const auto found_extension = security::lexical_extension(text);
  const std::string_view extension =
      found_extension && security::is_well_formed_utf8(*found_extension) ? *found_extension : "md";
  // A bare file name has an empty directory, which makes the candidates relative to the working
  // directory too.
  return ConflictNaming{.directory = fs::path(std::string(security::lexical_parent(text).value_or(""))),
                        .stem = std::string(*stem),
                        .extension = std::string(extension)};
}

}  // namespace

namespace {

// Whether `name` is one of the conflict-copy names of `naming`'s file.
bool names_copy_of(std::string_view name, const ConflictNaming& naming) {
  // With stem "a" and extension "md", "a.conflict.12.md" leaves the rest "12.md", which splits
  // into the digits "12" and the extension.
  const std::string prefix = naming.stem + ".conflict.";
  if (!name.starts_with(prefix)) return false;
  const std::string_view rest = name.substr(prefix.size());
  if (rest == naming.extension) return true;
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || rest.substr(dot + 1) != naming.extension) return false;
  const std::string_view digits = rest.substr(0, dot);
  // One to four digits without a leading zero are exactly 1 to 9999, the numbers below
  // max_conflict_copies; "0" and "007" are names candidate_name never builds. Raising that limit
  // means widening this test.
  if (digits.empty() || digits.size() > 4 || digits.front() == '0') return false;
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::map<fs::path, std::vector<fs::path>> conflict_copies_beside(const std::vector<fs::path>& files) {
  // Grouped by folder so that many files in one folder cost a single directory read.
  std::map<fs::path, std::vector<std::pair<fs::path, ConflictNaming>>> by_folder;
  for (const fs::path& file : files) {
    auto naming = conflict_naming(file);
    if (!naming) continue;
    // Copied out before the naming is moved into the list, as both are needed in one statement.
    fs::path folder = naming->directory;
    by_folder[std::move(folder)].emplace_back(file, std::move(*naming));
  }
  std::map<fs::path, std::vector<fs::path>> found;
  for (const auto& [folder, owners] : by_folder) {
    std::error_code error;
    // An empty folder is read as ".", but the key stays empty, so the copies come out as
    // "a.conflict.md" and not "./a.conflict.md", matching how the file was given.
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    // A failed open or a failed step ends the loop without an exception; copies found before a
    // failed step are kept.
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
      const std::string name = entries->path().filename().string();
      if (!metadata::is_conflict_copy_name(name)) continue;
      // No stop at the first owner: "a" and "a.md" both name their first copy "a.conflict.md", so
      // it is listed under each.
      for (const auto& [file, naming] : owners) {
        if (names_copy_of(name, naming)) found[file].push_back(folder / name);
      }
    }
  }
  // Directory order is unspecified. Sorting goes by text, not by number: "a.conflict.10.md" comes
  // before "a.conflict.2.md", and "a.conflict.md" after both.
  for (auto& [file, copies] : found) std::ranges::sort(copies);
  return found;
}

Result<fs::path> move_to_conflict_copy_at(int directory, const std::string& entry, const fs::path& path,
                                          const platform::FileSystem& fs) {
  auto naming = conflict_naming(path);
  if (!naming) return std::unexpected(std::move(naming.error()));
  const auto& [folder, stem, extension] = *naming;
  for (std::size_t n = 0; n < max_conflict_copies; ++n) {
    const fs::path candidate = candidate_name(folder, stem, n, extension);
    // The rename works on names within the open `directory`; `folder` only shapes the returned
    // path, so the two must mean the same place.
    const std::string name = candidate.filename().string();
    // Never over another file: where the file system cannot refuse to
    // replace, a link refuses, and where it makes no links the name is
    // checked free just before.
    if (file_note::rename_onto_free(fs, directory, entry, name) == 0) return candidate;
    // Saved at once, because building the message below may change errno.
    const int error = errno;
    // Only a taken name is worth another try; any other error would likely meet the next candidate
    // as well.
    if (error == EEXIST) continue;
    return std::unexpected(Error::file_write("failed to rename " + entry + " to " + display_path(candidate) + ": " +
                                             os_error_message(error)));
  }
  return std::unexpected(Error::file_write("too many conflict copies for " + display_path(path) + " (max " +
                                           std::to_string(max_conflict_copies) + ")"));
}

Result<fs::path> save_conflict_copy(const fs::path& path) {
  if (!status_readable(path)) {
    return std::unexpected(Error::file_read("file does not exist: " + display_path(path)));
  }
  auto naming = conflict_naming(path);
  if (!naming) return std::unexpected(std::move(naming.error()));
  const auto& [directory, stem, extension] = *naming;

  for (std::size_t n = 0; n < max_conflict_copies; ++n) {
    // Both paths are resolved against the working directory when relative, hence AT_FDCWD with
    // whole paths instead of an entry name.
    const fs::path candidate = candidate_name(directory, stem, n, extension);
    // Testing a name and renaming onto it in two steps could replace a file
    // made in between; the kernel refuses to replace instead, and any entry
    // (a dangling link too) counts as taken. Where it cannot refuse, a link
    // refuses, and where it makes no links the name is checked just before.
    if (file_note::rename_onto_free(platform::system_file_system(), AT_FDCWD, path.native(), candidate.native()) ==
        0) {
      return candidate;
    }
    const int error = errno;
    if (error == EEXIST) continue;
    return std::unexpected(Error::file_write("failed to rename " + display_path(path) + " to " +
                                             display_path(candidate) + ": " + os_error_message(error)));
  }
  return std::unexpected(Error::file_write("too many conflict copies for " + display_path(path) + " (max " +
                                           std::to_string(max_conflict_copies) + ")"));
}

Result<fs::path> write_conflict_copy(const fs::path& path, std::string_view text) {
  auto naming = conflict_naming(path);
  if (!naming) return std::unexpected(std::move(naming.error()));
  const auto& [directory, stem, extension] = *naming;
  // The callback maps the attempt number to a bare name, the directory being passed separately.
  // Returning none after n = 9999 ends the search.
  auto created = security::atomic_create_new(directory, text, [&](std::size_t n) -> std::optional<std::string> {
    if (n >= max_conflict_copies) return std::nullopt;
    return candidate_name({}, stem, n, extension).string();
  });
  if (!created) return std::unexpected(std::move(created.error()));
  // Two layers of outcome: the outer error is a failure to create, while an empty inner value
  // means the names ran out.
  if (!*created) {
    return std::unexpected(Error::file_write("too many conflict copies for " + display_path(path) + " (max " +
                                             std::to_string(max_conflict_copies) + ")"));
  }
  return std::move(**created);
}

Result<fs::path> write_conflict_copy_without_id(const fs::path& path, std::string_view text) {
  const std::optional<std::string> stripped = without_marblewick_metadata(text);
  // The view points into `stripped`, which therefore has to live until the write returns.
  return write_conflict_copy(path, stripped ? std::string_view(*stripped) : text);
}

Result<CleanupResult> execute_cleanup(CleanupAction action, ConfigPathRemover& configs,
                                      const file_note::WriterSeam* seam) {
  CleanupResult result;
  // The pointers taken in these branches point into `action`, so it may be moved into the result
  // only after their last use.
  if (const auto* remove = std::get_if<Delete>(&action)) {
    if (auto checked = security::validate_no_symlinks(remove->path); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // Through the note-file writer's removal, over the text read now: the
    // name is moved aside, never unlinked, and a text another program
    // writes into the file as it goes is kept beside it.
    const auto failed = [&](std::string why) {
      return std::unexpected(Error::file_write("failed to delete file " + display_path(remove->path) + ": " + why));
    };
    struct stat status {};
    // lstat runs before the read so that a missing file is reported with the system's own error
    // text.
    if (::lstat(remove->path.c_str(), &status) != 0) return failed(os_error_message(errno));
    auto seen = security::read_to_string_no_follow(remove->path);
    if (!seen) return failed(seen.error().display());
    // Without a `seen_hash` this test is skipped, and whatever text was just read counts as the
    // one to remove.
    if (remove->seen_hash && security::compute_content_hash(*seen) != *remove->seen_hash) {
      // Another program saved the file since the notebook last read or
      // wrote it: that text is no one's to lose with the note.
      // Renamed, so that a program still writing writes on into the copy.
      const file_note::WriterSeam& writer = seam ? *seam : file_note::process_writer_seam();
      // A bare name such as "a.md" has an empty parent, and opening "" would fail; "." stands for
      // the same folder.
      const fs::path folder = remove->path.has_parent_path() ? remove->path.parent_path() : fs::path(".");
      // O_PATH gives a handle that merely locates the folder, so no read permission on it is
      // needed.
      const security::UniqueFd directory(writer.fs.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!directory.is_open()) return failed(os_error_message(errno));
      auto copy = writer.kept.keep_as_copy(directory.get(), remove->path.filename().native(), remove->path);
      if (!copy) return failed(copy.error().display());
      result.kept_copies.push_back(std::move(*copy));
      // Returns before the removal: the action is still reported as Delete, and the moved file
      // shows up in `kept_copies`, not in `conflict_copy`.
      result.action = std::move(action);
      return result;
    }
    // `*seen` is the text compared above, so a save after that comparison makes the removal answer
    // `written` false.
    auto gone = file_note::remove_seen_file(remove->path, *seen, seam ? *seam : file_note::process_writer_seam());
    if (!gone) return failed(gone.error().display());
    if (!gone->written) return failed("changed by another program");
    result.kept_copies = std::move(gone->kept_copies);
  } else if (const auto* strip = std::get_if<StripMetadata>(&action)) {
    if (auto stripped = strip_marblewick_metadata(strip->path, seam ? *seam : file_note::process_writer_seam());
        !stripped) {
      return std::unexpected(std::move(stripped.error()));
    }
  } else if (const auto* config = std::get_if<RemoveFromConfig>(&action)) {
    auto updated = configs.remove_path_from_all_configs(config->path);
    if (!updated) return std::unexpected(std::move(updated.error()));
    result.updated_configs = std::move(*updated);
  } else if (const auto* conflict = std::get_if<ConflictCopy>(&action)) {
    if (auto checked = security::validate_no_symlinks(conflict->path); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // Checked ahead of opening the folder, so that a missing file yields the FileRead error and
    // not one from a later step.
    if (!status_readable(conflict->path)) {
      return std::unexpected(Error::file_read("file does not exist: " + display_path(conflict->path)));
    }
    const file_note::WriterSeam& writer = seam ? *seam : file_note::process_writer_seam();
    const fs::path folder = conflict->path.has_parent_path() ? conflict->path.parent_path() : fs::path(".");
    const security::UniqueFd directory(writer.fs.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.is_open()) {
      return std::unexpected(Error::file_write("failed to open " + display_path(folder) + ": " + os_error_message(errno)));
    }
    // The one maker: the copy loses the note's block at once, or once a
    // program still writing into it is done.
    auto copy = writer.kept.keep_as_copy(directory.get(), conflict->path.filename().native(), conflict->path);
    if (!copy) return std::unexpected(std::move(copy.error()));
    result.conflict_copy = std::move(*copy);
  }
  // NoAction matches no branch and arrives here with the other result fields empty.
  result.action = std::move(action);
  return result;
}

Result<std::vector<fs::path>> ConfigWriterPathRemover::remove_path_from_all_configs(const fs::path& path) {
  return config::ConfigWriter::remove_path_from_all_configs(path, paths_);
}

Result<CleanupResult> execute_cleanup(CleanupAction action, const platform::UserPaths& paths,
                                      const file_note::WriterSeam* seam) {
  // The remover lives on this stack frame, which suffices because it is used only during the call.
  ConfigWriterPathRemover configs(paths);
  return execute_cleanup(std::move(action), configs, seam);
}

}  // namespace mw::cleanup
