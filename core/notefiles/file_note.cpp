#include "core/notefiles/file_note.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/backend/operator_failures.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/byte_order_mark.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/side_syncs.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/text/char_class.hpp"
#include "core/text/utf8.hpp"

namespace mw::file_note {

Result<void> validate_file_path(const std::filesystem::path& path) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;

  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return std::unexpected(Error::already_exists(display_path(path)));

  // Read lexically, so "/" and "" have no parent and a bare name has the
  // empty one, which then fails the existence test below.
  const auto parent = security::lexical_parent(path.native());
  if (!parent) return std::unexpected(Error::invalid_path("no parent directory"));
  const std::string parent_path(*parent);
  if (::stat(parent_path.c_str(), &status) != 0) {
    return std::unexpected(Error::invalid_path("parent directory does not exist: " + display_path(parent_path)));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected(Error::invalid_path("parent is not a directory: " + display_path(parent_path)));
  }
  return {};
}

Result<void> update_file_note_content(const std::filesystem::path& path, std::string_view content) {
  if (auto checked = security::validate_no_symlinks(path); !checked) return checked;
  if (auto writable = refuse_read_only(path); !writable) return writable;
  std::optional<std::string> seen;
  if (auto read = security::read_to_string_no_follow(path)) seen = std::move(*read);
  if (auto written = write_over_seen(path, content, seen); !written) {
    return std::unexpected(Error::file_write(display_path(path) + ": " + written.error().display()));
  }
  return {};
}

namespace {

// Removes the file this creation wrote; a failure is only logged.
void remove_written(const std::filesystem::path& path, const char* message) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) spdlog::warn("{} path={} error={}", message, display_path(path), error.message());
}

// Maps `path` to the note on `device_id`; a refusal removes the file this
// call's caller wrote there and is returned.
Result<void> map_written(CoreBackend& backend, std::string device_id, std::string_view note_id,
                         const std::filesystem::path& path) {
  auto mapped = backend.set_note_path(
      {.device_id = std::move(device_id), .note_id = std::string(note_id), .local_path = path.string()});
  if (!mapped) remove_written(path, "Failed to clean up file after path mapping failure");
  return mapped;
}

// Writes `text` as a new file at `path`, never over an entry: one that is
// there by the time of the rename is left alone.
Result<void> write_new(const std::filesystem::path& path, std::string_view text,
                       const security::StableStorage* storage = nullptr) {
  const security::AtomicWriteOptions write{.replace_existing = false, .storage = storage};
  if (auto written = security::atomic_write(path, text, write); !written) {
    return std::unexpected(Error::file_write(display_path(path) + ": " + written.error().display()));
  }
  return {};
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

Result<Note> create_file_note(CoreBackend& backend, const NewFileNote& note, const security::StableStorage* storage) {
  if (auto checked = validate_file_path(note.path); !checked) return std::unexpected(std::move(checked.error()));

  std::string id = security::generate_uuid_v7();
  auto content = FrontmatterInjector::inject_into_content(note.content, {
                                                                            .id = id,
                                                                            .workspaces = note.workspaces,
                                                                            .alias = std::nullopt,
                                                                            .include_id = true,
                                                                        });
  if (!content) return std::unexpected(std::move(content.error()));
  // Never over an entry: a file that appeared since the check is the
  // user's, and the rollback below must only ever remove this call's own.
  if (auto written = write_new(note.path, *content, storage); !written) return std::unexpected(std::move(written.error()));

  auto added = backend.add_note_with_id({
      .note_id = id,
      .directory_id = std::string(note.directory_id),
      .name = std::string(note.name),
      .origin = NoteOrigin::Created,
      .sort_order = 0,
  });
  if (!added) {
    remove_written(note.path, "Failed to clean up file after note creation failure");
    return std::unexpected(std::move(added.error()));
  }

  if (auto device_id = backend.current_device_id()) {
    if (auto mapped = map_written(backend, std::move(*device_id), id, note.path); !mapped) {
      if (auto removed = backend.remove_note({.note_id = id}); !removed) {
        spdlog::warn("Failed to clean up database record after path mapping failure note_id={} error={}", id,
                     removed.error().display());
      }
      return std::unexpected(std::move(mapped.error()));
    }
  }
  return std::move(*added);
}

std::string note_file_slug(std::string_view name) {
  std::string slug;
  slug.reserve(name.size());
  for (const utf8::CodePoint& c : utf8::code_points(name)) {
    const bool kept = c.value == '-' || c.value == '.' || c.value == '_' || utf8::is_alphanumeric(c.value);
    if (!kept) {
      if (!slug.empty() && slug.back() != '-') slug += '-';
      continue;
    }
    if (c.value == '-' && !slug.empty() && slug.back() == '-') continue;
    if (c.value == '-' && slug.empty()) continue;
    slug.append(name.substr(c.offset, c.size));
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

namespace {

bool names_note(const std::optional<std::string>& id, std::string_view note_id) {
  if (!id) return false;
  auto left = security::validate_uuid(*id);
  auto right = security::validate_uuid(note_id);
  return left && right && *left == *right;
}

// Whether the front matter's YAML has the product key on a line of its own.
bool holds_product_key(std::string_view yaml) {
  std::size_t at = 0;
  while (at <= yaml.size()) {
    std::size_t end = yaml.find('\n', at);
    if (end == std::string_view::npos) end = yaml.size();
    if (security::trim_white_space(yaml.substr(at, end - at)).starts_with("marblewick:")) return true;
    at = end + 1;
  }
  return false;
}

// The note's block, then `text` byte for byte (one byte order mark in front
// when it had any), so that the text reads back as the body below the block.
std::string with_block_in_front(std::string_view text, const InjectionOptions& options) {
  const std::string_view rest = metadata::without_byte_order_marks(text);
  auto block = FrontmatterInjector::inject_into_content("", options);
  if (!block) {
    // Values the block cannot hold are left to the note's records.
    block = FrontmatterInjector::inject_into_content("", {.id = options.id, .include_id = true});
  }
  if (!block) {
    spdlog::error("The metadata block of note {} could not be written: {}", options.id.value_or(""),
                  block.error().display());
    return std::string(text);
  }
  std::string out;
  if (rest.size() != text.size()) out += metadata::byte_order_mark;
  out += *block;
  out += rest;
  return out;
}

}  // namespace

std::string text_under_note_id(std::optional<std::string_view> current, std::string_view text,
                               std::string_view note_id) {
  // The block the notebook writes itself is read without a YAML parser.
  if (auto own = frontmatter_injector::read_own_block(text); own && names_note(std::string(own->id), note_id)) {
    return std::string(text);
  }
  auto document = ParsedDocument::parse(text);
  if (document && names_note(document->marblewick_id(), note_id)) return std::string(text);

  // A file that names no note, or another, is not this note's to claim.
  ExistingMetadata given;
  bool comment_form = false;
  if (current) {
    ExistingMetadata existing = frontmatter_injector::extract_existing_metadata(*current);
    if (!names_note(existing.id, note_id)) return std::string(text);
    given = std::move(existing);
    if (!frontmatter_injector::read_own_block(*current)) {
      auto parsed = ParsedDocument::parse(*current);
      comment_form = parsed && !parsed->frontmatter && parsed->html_comment;
    }
  }
  auto canonical = security::validate_uuid(note_id);
  InjectionOptions options{.id = canonical ? canonical->text() : std::string(note_id),
                           .include_id = true,
                           .replace_existing_id = true};
  const bool own_values = document && (document->frontmatter ? document->raw_frontmatter &&
                                                                   holds_product_key(*document->raw_frontmatter)
                                                             : document->html_comment.has_value());
  if (!own_values) {
    options.workspaces = std::move(given.workspaces);
    options.alias = std::move(given.alias);
    options.sync_disabled = given.sync_disabled;
  }
  if (document) {
    const bool as_comment = !document->frontmatter && (document->html_comment || comment_form);
    auto injected = as_comment ? HtmlCommentInjector::inject_into_content(text, options)
                               : FrontmatterInjector::inject_into_content(text, options);
    if (injected) {
      if (auto own = frontmatter_injector::read_own_block(*injected); own && names_note(std::string(own->id), note_id)) {
        return std::move(*injected);
      }
      auto written = ParsedDocument::parse(*injected);
      if (written && names_note(written->marblewick_id(), note_id)) return std::move(*injected);
    }
  }
  return with_block_in_front(text, options);
}

Result<std::string> shown_text_under_note_id(std::optional<std::string_view> current, std::string_view shown,
                                             std::string_view note_id) {
  std::string text(shown);
  if (current) {
    if (auto document = ParsedDocument::parse(*current)) text = document->restore_hidden_metadata(text);
  }
  return security::validate_note_content(text_under_note_id(current, text, note_id));
}

Result<std::string> text_with_note_id(std::string_view content, std::string_view note_id) {
  // A new file names its note in a front matter, even where a comment did.
  if (auto document = ParsedDocument::parse(content); document && !document->frontmatter && document->html_comment) {
    auto injected = FrontmatterInjector::inject_into_content(content, {.id = std::string(note_id), .include_id = true});
    if (injected) return injected;
  }
  return text_under_note_id(std::nullopt, content, note_id);
}

namespace {

// The folder's flush after the rename, on `later` when given (the caller
// waits for it before it answers), else here. A failure is only logged: the
// rename stands.
void flush_directory(int directory, const std::filesystem::path& shown, security::SideSyncs* later,
                     const platform::FileSystem& fs) {
  security::UniqueFd opened(fs.openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return;
  auto flush = [opened = std::move(opened), shown, &fs]() -> Result<void> {
    if (fs.fsync(opened.get()) != 0) {
      spdlog::warn("Failed to flush the directory of a saved note path={} error={}", display_path(shown),
                   os_error_message(errno));
    }
    return {};
  };
  if (later) {
    later->start(std::move(flush));
  } else {
    (void)flush();
  }
}

Result<void> flush_staged_at(int fd, const platform::FileSystem& fs) {
  if (fs.fsync(fd) != 0) {
    return std::unexpected(Error::file_write("sync temp file: " + os_error_message(errno)));
  }
  return {};
}

Error rename_error(const std::filesystem::path& shown, int error) {
  return Error::file_write(fmt::format("atomic rename to {}: {}", display_path(shown), os_error_message(error)));
}

// The permission bits of the entry `name`, none where nothing is there; a
// symbolic link there is refused.
Result<std::optional<mode_t>> mode_of_entry(int directory, const std::filesystem::path& name,
                                            const std::filesystem::path& shown, const platform::FileSystem& fs) {
  if (struct stat status {}; fs.fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return std::unexpected(Error::security("path is a symbolic link: " + display_path(shown)));
    if (S_ISDIR(status.st_mode)) return std::unexpected(rename_error(shown, EISDIR));
    return std::optional<mode_t>(status.st_mode & 07777);
  }
  return std::optional<mode_t>();
}


// Unlinks `name` only while it still names the file `file` is: a name that
// another program's rename gave to its own file meanwhile stays.
void unlink_if_still(int directory, const std::string& name, const struct stat& file, const platform::FileSystem& fs) {
  struct stat now {};
  if (fs.fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, file)) {
    (void)fs.unlinkat(directory, name.c_str(), 0);
  }
}

// The note's file as the write found it just before its text became
// visible: held open, leased where a lease can be had, and read.
struct Displaced {
  security::UniqueFd file;
  struct stat status {};
  enum class Lease { Held, WrittenInto, Unknown } lease = Lease::Unknown;
};

// The note's file opened, leased where a lease can be had, and compared
// with `seen`: held so from here on, so that what a write displaces can be
// told apart from a file another program put there meanwhile. None where
// it is not that text (or no regular file), the lease given back;
// `missing` tells a name that was not there.
std::optional<Displaced> open_compared(int directory, const std::filesystem::path& name, const std::string& seen,
                                       const platform::FileSystem& fs, bool* missing = nullptr) {
  Displaced displaced{security::UniqueFd(
      fs.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))};
  if (!displaced.file.is_open()) {
    if (missing) *missing = errno == ENOENT;
    return std::nullopt;
  }
  if (::fstat(displaced.file.get(), &displaced.status) != 0 || !S_ISREG(displaced.status.st_mode)) {
    return std::nullopt;
  }
  if (fs.set_lease(displaced.file.get(), F_RDLCK) == 0) {
    displaced.lease = Displaced::Lease::Held;
  } else if (errno == EAGAIN) {
    displaced.lease = Displaced::Lease::WrittenInto;
  }
  if (auto now = security::read_from_start(displaced.file.get()); !now || *now != seen) {
    if (displaced.lease == Displaced::Lease::Held) (void)fs.set_lease(displaced.file.get(), F_UNLCK);
    return std::nullopt;
  }
  return displaced;
}

// Another program's text under `temp`, kept beside the note as a copy and
// said; none where even that failed (it stays under `temp`, logged).
std::optional<std::filesystem::path> keep_as_copy(int directory, const std::string& temp,
                                                  const std::filesystem::path& shown, const platform::FileSystem& fs,
                                                  std::string_view why) {
  auto kept = cleanup::move_to_conflict_copy_at(directory, temp, shown, fs);
  if (!kept) {
    spdlog::error("Another program's text could not be kept as a copy path={} kept_as={} error={}",
                  display_path(shown), temp, kept.error().display());
    return std::nullopt;
  }
  spdlog::warn("{}; its text is kept beside the note path={} copy={}", why, display_path(shown), display_path(*kept));
  return std::move(*kept);
}

// What becomes of the file an exchange displaced, now under `temp`: freed
// only where it is known that no one can still write into it (a read lease
// held across the unlink and unbroken after it, and no other name); kept
// beside the note as a copy where it is not what the save read; kept aside
// to be looked at again where nothing can be known. Answers the copy made.
std::optional<std::filesystem::path> settle_displaced(int directory, const std::string& temp,
                                                      const std::filesystem::path& shown, const std::string& seen,
                                                      Displaced displaced, const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  const auto release = [&] {
    if (displaced.lease == Displaced::Lease::Held) (void)fs.set_lease(displaced.file.get(), F_UNLCK);
  };
  struct stat now {};
  if (fs.fstatat(directory, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    release();
    return std::nullopt;
  }
  if (!same_file(now, displaced.status)) {
    // A file another program put at the path after it was read: theirs.
    release();
    return keep_as_copy(directory, temp, shown, fs, "Another program saved a note's file as it was written");
  }
  // A read lease held and unbroken since the compare means no one opened
  // it for writing since: it holds what was compared. A broken one means a
  // writer's open waits on it.
  const bool held_lease = displaced.lease == Displaced::Lease::Held;
  const bool broken_before = held_lease && fs.lease_held(displaced.file.get()) != F_RDLCK;
  if (!held_lease || broken_before) {
    if (auto text = security::read_from_start(displaced.file.get()); !text || *text != seen) {
      release();
      return keep_as_copy(directory, temp, shown, fs, "Another program wrote into a note's file as it was written");
    }
  }
  struct stat held {};
  if (::fstat(displaced.file.get(), &held) == 0 && held.st_nlink > 1) {
    // The user's other names of the file keep it, with the text it held.
    release();
    unlink_if_still(directory, temp, displaced.status, fs);
    spdlog::warn("A note's file had other names; they keep the text the write replaced, and no longer follow the "
                 "note path={} other_names={}",
                 display_path(shown), held.st_nlink - 1);
    return std::nullopt;
  }
  const auto keep_aside = [&](std::string name) -> std::optional<std::filesystem::path> {
    seam.kept.keep(directory, std::move(name), std::move(displaced.file), seen, shown);
    return std::nullopt;
  };
  if (broken_before) {
    // The waiting writer gets a named file.
    displaced.lease = Displaced::Lease::WrittenInto;
    (void)fs.set_lease(displaced.file.get(), F_UNLCK);
  }
  if (displaced.lease == Displaced::Lease::Held) {
    if (fs.unlinkat(directory, temp.c_str(), 0) != 0) {
      release();
      return std::nullopt;
    }
    // An open for writing that came as the last name went broke the lease:
    // the file is held until that writer is done with it.
    const bool broken = fs.lease_held(displaced.file.get()) != F_RDLCK;
    release();
    if (broken) return keep_aside({});
    if (seam.threads) security::close_aside(*seam.threads, std::move(displaced.file));
    return std::nullopt;
  }
  // Open for writing somewhere, or no lease to tell: kept under a hidden
  // name, where what a writer writes next still lands in a file.
  const std::string aside = kept_aside_name(shown.filename().native());
  if (fs.renameat2(directory, temp.c_str(), directory, aside.c_str(), RENAME_NOREPLACE) != 0) {
    return keep_aside(temp);
  }
  return keep_aside(aside);
}

}  // namespace

StagedReplacement::StagedReplacement(int directory, std::filesystem::path name, std::string text,
                                     std::optional<mode_t> mode, security::StagedFile staged,
                                     security::SyncThreads& threads, const platform::FileSystem& fs)
    : threads_(threads),
      fs_(fs),
      directory_(directory),
      name_(std::move(name)),
      text_(std::move(text)),
      mode_(mode),
      staged_(std::move(staged)),
      flush_(&threads) {
  // Named as soon as its data is on stable storage, beside the caller's
  // other syncs; replace_seen_file_at names it where this could not.
  flush_.start([directory, staged = &*staged_, final_name = name_.filename().native(), &fs] {
    auto flushed = flush_staged_at(staged->fd.get(), fs);
    if (flushed) (void)security::name_staged_at(directory, *staged, final_name);
    return flushed;
  });
}

StagedReplacement::~StagedReplacement() {
  (void)flush_.wait();
  if (!staged_) return;
  if (staged_->named) {
    struct stat own {};
    if (::fstat(staged_->fd.get(), &own) == 0) unlink_if_still(directory_, staged_->name.native(), own, fs_);
  }
  // Unnamed or unlinked, the file is freed as it closes.
  security::close_aside(threads_, std::move(staged_->fd));
}

std::unique_ptr<StagedReplacement> stage_replacement(int directory, const std::filesystem::path& name,
                                                     const std::filesystem::path& shown, std::string_view text,
                                                     const StagingAhead& ahead) {
  auto mode = mode_of_entry(directory, name, shown, ahead.fs);
  if (!mode) return nullptr;
  auto staged = security::stage_temp_at(directory, shown.parent_path(), name.filename().native(), text, *mode,
                                        ahead.spares.take_only(directory));
  std::unique_ptr<StagedReplacement> early;
  if (staged) {
    early.reset(new StagedReplacement(directory, name, std::string(text), *mode, std::move(*staged), ahead.threads,
                                      ahead.fs));
  }
  // The folder's next spare is made once the text's flush is handed over.
  ahead.spares.refill(directory, ahead.threads);
  return early;
}

KeptAside& process_kept_aside() {
  static KeptAside kept;
  return kept;
}

Result<Replaced> replace_seen_file_at(int directory, const std::filesystem::path& name,
                                      const std::filesystem::path& shown, std::string_view text,
                                      const std::optional<std::string>& seen, const WriterSeam& seam,
                                      security::SideSyncs* syncs, const StagingAhead* ahead,
                                      StagedReplacement* early) {
  const platform::FileSystem& fs = seam.fs;
  // Files kept aside by earlier writes are looked at again first, so what
  // another program wrote into one is surfaced as soon as it can be.
  std::vector<std::filesystem::path> surfaced = seam.kept.look_again();
  auto entry_mode = mode_of_entry(directory, name, shown, fs);
  if (!entry_mode) return std::unexpected(std::move(entry_mode.error()));
  const std::optional<mode_t> mode = *entry_mode;
  // Written once, under a temporary file's name, so that what a killed
  // process leaves is swept as any write's leftovers are; its data reaches
  // stable storage beside the caller's other syncs (in a spare, before any
  // entry names it, so that its sync writes the file alone), and the
  // directory is flushed once, after the exchange.
  const bool taken = early && early->staged_ && early->directory_ == directory && early->name_ == name &&
                     early->text_ == text && early->mode_ == mode;
  // The early text's flush names it too, so it is waited for before the
  // text is taken.
  Result<void> early_flush = taken ? early->flush_.wait() : Result<void>();
  Result<security::StagedFile> staged =
      taken ? Result<security::StagedFile>(std::move(*early->staged_))
            : security::stage_temp_at(directory, shown.parent_path(), name.filename().native(), text, mode,
                                      ahead ? ahead->spares.take(directory, ahead->threads) : security::UniqueFd());
  if (taken) early->staged_.reset();
  if (!staged) return std::unexpected(std::move(staged.error()));
  security::SideSyncs own;
  security::SideSyncs& flushes = syncs ? *syncs : own;
  if (!taken) flushes.add([fd = staged->fd.get(), &fs] { return flush_staged_at(fd, fs); });
  auto flushed = flushes.wait();
  if (flushed && !early_flush) flushed = std::move(early_flush);
  if (flushed && !security::name_staged_at(directory, *staged, name.filename().native())) {
    // A spare /proc would not name after all: the text is staged as
    // without one, and synced here.
    staged = security::stage_temp_at(directory, shown.parent_path(), name.filename().native(), text, mode);
    if (!staged) return std::unexpected(std::move(staged.error()));
    flushed = flush_staged_at(staged->fd.get(), fs);
  }
  const std::string temp = staged->name.native();
  const bool named = staged->named;
  struct stat ours {};
  const bool known = ::fstat(staged->fd.get(), &ours) == 0;
  staged->fd.reset();
  // The staged name is removed only while it still names the staged file.
  const auto drop_temp = [&] {
    if (named && known) unlink_if_still(directory, temp, ours, fs);
  };
  const auto replaced = [&](bool written, std::optional<std::filesystem::path> copy = std::nullopt) {
    Replaced answer{.written = written, .kept_copies = std::move(surfaced)};
    if (copy) answer.kept_copies.push_back(std::move(*copy));
    return answer;
  };
  if (!flushed) {
    drop_temp();
    return std::unexpected(std::move(flushed.error()));
  }

  if (!seen) {
    // A file that appeared meanwhile is someone's: it stays.
    if (fs.renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      drop_temp();
      if (error == EEXIST) return replaced(false);
      return std::unexpected(rename_error(shown, error));
    }
    flush_directory(directory, shown, syncs, fs);
    return replaced(true);
  }

  // The file is compared before the text becomes visible, so a text the
  // compare rejects is never shown at the path.
  std::optional<Displaced> compared = open_compared(directory, name, *seen, fs);
  if (!compared) {
    drop_temp();
    return replaced(false);
  }
  Displaced& displaced = *compared;
  const auto release = [&] {
    if (displaced.lease == Displaced::Lease::Held) (void)fs.set_lease(displaced.file.get(), F_UNLCK);
  };
  if (fs.renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_EXCHANGE) == 0) {
    auto copy = settle_displaced(directory, temp, shown, *seen, std::move(displaced), seam);
    flush_directory(directory, shown, syncs, fs);
    return replaced(true, std::move(copy));
  }
  const int error = errno;
  if (error == ENOENT) {
    // Deleted by another program since it was compared: that stands.
    release();
    drop_temp();
    return replaced(false);
  }
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    release();
    drop_temp();
    return std::unexpected(rename_error(shown, error));
  }
  // A file system that cannot exchange: the file gets a second, hidden name
  // first, so the rename over it frees nothing, and what it held is then
  // settled as an exchange's is.
  const std::string aside = kept_aside_name(name.filename().native());
  if (fs.linkat(directory, name.c_str(), directory, aside.c_str(), 0) != 0) {
    release();
    drop_temp();
    return std::unexpected(rename_error(shown, errno));
  }
  struct stat linked {};
  if (fs.fstatat(directory, aside.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(linked, displaced.status)) {
    // Another program's file got the name between the open and the link:
    // theirs stays at the path, and the hidden name is theirs too.
    release();
    drop_temp();
    auto copy = keep_as_copy(directory, aside, shown, fs, "Another program saved a note's file as it was written");
    return replaced(false, std::move(copy));
  }
  if (fs.renameat2(directory, temp.c_str(), directory, name.c_str(), 0) != 0) {
    const int failed = errno;
    release();
    drop_temp();
    unlink_if_still(directory, aside, displaced.status, fs);
    return std::unexpected(rename_error(shown, failed));
  }
  auto copy = settle_displaced(directory, aside, shown, *seen, std::move(displaced), seam);
  flush_directory(directory, shown, syncs, fs);
  return replaced(true, std::move(copy));
}

Result<Replaced> replace_seen_file(const std::filesystem::path& target, std::string_view text,
                                   const std::optional<std::string>& seen, const WriterSeam& seam) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const security::UniqueFd directory(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    return std::unexpected(Error::file_write("create temp file: " + os_error_message(errno)));
  }
  return replace_seen_file_at(directory.get(), target.filename(), target, text, seen, seam);
}

Result<Replaced> remove_seen_file_at(int directory, const std::filesystem::path& name,
                                     const std::filesystem::path& shown, const std::string& seen,
                                     const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  std::vector<std::filesystem::path> surfaced = seam.kept.look_again();
  const auto removed = [&](bool gone, std::optional<std::filesystem::path> copy = std::nullopt) {
    Replaced answer{.written = gone, .kept_copies = std::move(surfaced)};
    if (copy) answer.kept_copies.push_back(std::move(*copy));
    return answer;
  };
  bool missing = false;
  std::optional<Displaced> compared = open_compared(directory, name, seen, fs, &missing);
  if (!compared) return removed(missing);
  Displaced& displaced = *compared;
  const auto release = [&] {
    if (displaced.lease == Displaced::Lease::Held) (void)fs.set_lease(displaced.file.get(), F_UNLCK);
  };
  // The note's name is moved to a hidden one, never unlinked: whatever
  // holds the name at that moment moves, so another program's file that
  // took it since the compare is found there and put back. Ours is then
  // settled as a replaced file is, freed only where no one can still write
  // into it.
  const std::string aside = kept_aside_name(name.filename().native());
  int moved = fs.renameat2(directory, name.c_str(), directory, aside.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL) moved = fs.renameat2(directory, name.c_str(), directory, aside.c_str(), 0);
  if (moved != 0) {
    const int error = errno;
    release();
    // Deleted by another program since it was compared: that stands.
    return removed(error == ENOENT);
  }
  struct stat now {};
  if (fs.fstatat(directory, aside.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, displaced.status)) {
    release();
    if (fs.fstatat(directory, aside.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return removed(false);
    if (fs.renameat2(directory, aside.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) return removed(false);
    return removed(false, keep_as_copy(directory, aside, shown, fs,
                                       "Another program saved a note's file as it was removed"));
  }
  auto copy = settle_displaced(directory, aside, shown, seen, std::move(displaced), seam);
  flush_directory(directory, shown, nullptr, fs);
  return removed(true, std::move(copy));
}

Result<Replaced> remove_seen_file(const std::filesystem::path& target, const std::string& seen,
                                  const WriterSeam& seam) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const security::UniqueFd directory(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    if (errno == ENOENT) return Replaced{.written = true, .kept_copies = {}};
    return std::unexpected(Error::io("open " + display_path(parent) + ": " + os_error_message(errno)));
  }
  return remove_seen_file_at(directory.get(), target.filename(), target, seen, seam);
}

Result<void> write_over_seen(const std::filesystem::path& path, std::string_view text,
                             const std::optional<std::string>& seen) {
  auto put = replace_seen_file(path, text, seen);
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
  return {};
}

Result<void> refuse_read_only(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  mode_t write_bit = S_IWOTH;
  if (status.st_uid == ::geteuid()) {
    write_bit = S_IWUSR;
  } else if (status.st_gid == ::getegid()) {
    write_bit = S_IWGRP;
  }
  if ((status.st_mode & write_bit) != 0) return {};
  return std::unexpected(Error::file_write(display_path(path) + ": " + std::string(read_only_note_file_text)));
}

namespace {

// The numbered names after "{slug}.md".
inline constexpr int max_numbered_names = 99;

// The first name in `dir` at which nothing exists: `first` (only while
// `after` is 0), then the numbered names after number `after`; none when
// all are taken.
std::optional<std::pair<std::filesystem::path, int>> free_name(const std::filesystem::path& dir,
                                                              const std::filesystem::path& first, int after) {
  if (after == 0 && !entry_exists(first)) return std::pair{first, 0};
  const std::string stem = first.stem().string();
  const std::string extension = first.has_extension() ? first.extension().string().substr(1) : "md";
  for (int n = after + 1; n <= max_numbered_names; ++n) {
    auto candidate = dir / (stem + "-" + std::to_string(n) + "." + extension);
    if (!entry_exists(candidate)) return std::pair{std::move(candidate), n};
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> materialize_note(CoreBackend& backend, std::string_view note_id, std::string_view name,
                                               std::string_view content, const std::filesystem::path& notes_dir,
                                               const security::StableStorage* storage) {
  // Asked first, so a device that cannot map the file never gets one.
  auto device_id = backend.current_device_id();
  if (!device_id) return std::unexpected(Error::device_not_found("no device registered"));
  if (const auto made = security::create_private_directories(notes_dir)) {
    return std::unexpected(Error::invalid_path("failed to create directory: " + made.message()));
  }
  if (std::error_code error; !std::filesystem::is_directory(notes_dir, error)) {
    const auto cause = error ? error : std::make_error_code(std::errc::not_a_directory);
    return std::unexpected(Error::invalid_path("failed to create directory: " + cause.message()));
  }
  auto text = text_with_note_id(content, note_id);
  if (!text) return std::unexpected(std::move(text.error()));

  const std::filesystem::path first = notes_dir / (note_file_slug(name) + ".md");
  if (!first.has_stem()) return std::unexpected(Error::invalid_path("invalid file stem"));
  int after = 0;
  while (true) {
    auto chosen = free_name(notes_dir, first, after);
    if (!chosen) return std::unexpected(Error::already_exists("too many files with name: " + first.stem().string()));
    auto& [path, number] = *chosen;
    if (!utf8::is_well_formed(path.native())) {
      return std::unexpected(Error::validation("file path contains invalid UTF-8"));
    }
    if (auto written = write_new(path, *text, storage); !written) {
      // Taken between the look and the write: the next name.
      if (entry_exists(path)) {
        after = number;
        continue;
      }
      return std::unexpected(std::move(written.error()));
    }
    if (auto mapped = map_written(backend, std::move(*device_id), note_id, path); !mapped) {
      return std::unexpected(std::move(mapped.error()));
    }
    return std::move(path);
  }
}

bool carries_note_id(const ParsedDocument& document, std::string_view note_id) {
  const auto id = document.marblewick_id();
  return id && security::equals_ignoring_ascii_case(*id, note_id);
}

bool file_carries_note_id(const std::filesystem::path& path, std::string_view note_id) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  return document && carries_note_id(*document, note_id);
}

}  // namespace mw::file_note
