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
  if (auto written = security::atomic_write(path, content); !written) {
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
void flush_directory(int directory, const std::filesystem::path& shown, security::SideSyncs* later) {
  security::UniqueFd opened(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return;
  auto flush = [opened = std::move(opened), shown]() -> Result<void> {
    if (security::full_sync(opened.get()) != 0) {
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

Result<void> flush_staged_at(int fd) {
  if (security::full_sync(fd) != 0) {
    return std::unexpected(Error::file_write("sync temp file: " + os_error_message(errno)));
  }
  return {};
}

// The permission bits of the entry `name`, none where nothing is there; a
// symbolic link there is refused.
Result<std::optional<mode_t>> mode_of_entry(int directory, const std::filesystem::path& name,
                                            const std::filesystem::path& shown) {
  if (struct stat status {}; ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) return std::unexpected(Error::security("path is a symbolic link: " + display_path(shown)));
    return std::optional<mode_t>(status.st_mode & 07777);
  }
  return std::optional<mode_t>();
}

Error rename_error(const std::filesystem::path& shown, int error) {
  return Error::file_write(fmt::format("atomic rename to {}: {}", display_path(shown), os_error_message(error)));
}

// Removes the file an exchange displaced when it is the one the writer saw,
// unless an editor that saves in place (truncate, then write) still holds
// it open: what it writes next would go into an unlinked file, so the file
// is kept beside the note as a conflict copy instead. The lease is held
// across the read and the unlink, so no writer opens it in between.
// Answers false, touching nothing, when it holds another text: someone
// wrote the note's file meanwhile. A file the unlink leaves with no name is
// freed on `threads` where given, after the caller goes on.
bool drop_displaced(int directory, const std::string& temp, const std::filesystem::path& shown,
                    const std::string& seen, security::SyncThreads* threads) {
  // A read lease is granted only while no one holds the file open for
  // writing; where none can be had (a file system without leases, a file of
  // another user) no writer is known of.
  security::UniqueFd held(
      ::openat(directory, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!held.is_open()) return false;
  const bool leased = ::fcntl(held.get(), F_SETLEASE, F_RDLCK) == 0;
  const bool written_into = !leased && errno == EAGAIN;
  auto displaced = security::read_descriptor_to_string(held.get(), shown);
  if (!displaced || *displaced != seen) {
    if (leased) ::fcntl(held.get(), F_SETLEASE, F_UNLCK);
    return false;
  }
  if (!written_into) {
    ::unlinkat(directory, temp.c_str(), 0);
    if (leased) ::fcntl(held.get(), F_SETLEASE, F_UNLCK);
    struct stat status {};
    if (threads && ::fstat(held.get(), &status) == 0 && status.st_nlink == 0) {
      security::close_aside(*threads, std::move(held));
    }
    return true;
  }
  auto kept = cleanup::move_to_conflict_copy_at(directory, temp, shown);
  if (!kept) {
    spdlog::error("A replaced note file still open for writing could not be kept as a copy path={} kept_as={} error={}",
                  display_path(shown), temp, kept.error().display());
    return true;
  }
  spdlog::warn("A replaced note file is still open for writing in another program; kept beside the note path={} "
               "copy={}",
               display_path(shown), display_path(*kept));
  return true;
}

}  // namespace

StagedReplacement::StagedReplacement(int directory, std::filesystem::path name, std::string text,
                                     std::optional<mode_t> mode, security::StagedFile staged,
                                     security::SyncThreads& threads)
    : threads_(threads),
      directory_(directory),
      name_(std::move(name)),
      text_(std::move(text)),
      mode_(mode),
      staged_(std::move(staged)),
      flush_(&threads) {
  // Named as soon as its data is on stable storage, beside the caller's
  // other syncs; replace_seen_file_at names it where this could not.
  flush_.start([directory, staged = &*staged_, final_name = name_.filename().native()] {
    auto flushed = flush_staged_at(staged->fd.get());
    if (flushed) (void)security::name_staged_at(directory, *staged, final_name);
    return flushed;
  });
}

StagedReplacement::~StagedReplacement() {
  (void)flush_.wait();
  if (!staged_) return;
  if (staged_->named) ::unlinkat(directory_, staged_->name.c_str(), 0);
  // Unnamed or unlinked, the file is freed as it closes.
  security::close_aside(threads_, std::move(staged_->fd));
}

std::unique_ptr<StagedReplacement> stage_replacement(int directory, const std::filesystem::path& name,
                                                     const std::filesystem::path& shown, std::string_view text,
                                                     const StagingAhead& ahead) {
  auto mode = mode_of_entry(directory, name, shown);
  if (!mode) return nullptr;
  auto staged = security::stage_temp_at(directory, shown.parent_path(), name.filename().native(), text, *mode,
                                        ahead.spares.take_only(directory));
  std::unique_ptr<StagedReplacement> early;
  if (staged) {
    early.reset(new StagedReplacement(directory, name, std::string(text), *mode, std::move(*staged), ahead.threads));
  }
  // The folder's next spare is made once the text's flush is handed over.
  ahead.spares.refill(directory, ahead.threads);
  return early;
}

Result<bool> replace_seen_file_at(int directory, const std::filesystem::path& name, const std::filesystem::path& shown,
                                  std::string_view text, const std::optional<std::string>& seen,
                                  const std::function<void()>& before_rename, security::SideSyncs* syncs,
                                  const StagingAhead* ahead, StagedReplacement* early) {
  auto entry_mode = mode_of_entry(directory, name, shown);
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
  if (!taken) flushes.add([fd = staged->fd.get()] { return flush_staged_at(fd); });
  auto flushed = flushes.wait();
  if (flushed && !early_flush) flushed = std::move(early_flush);
  if (flushed && !security::name_staged_at(directory, *staged, name.filename().native())) {
    // A spare /proc would not name after all: the text is staged as
    // without one, and synced here.
    staged = security::stage_temp_at(directory, shown.parent_path(), name.filename().native(), text, mode);
    if (!staged) return std::unexpected(std::move(staged.error()));
    flushed = flush_staged_at(staged->fd.get());
  }
  const std::string temp = staged->name.native();
  const bool named = staged->named;
  staged->fd.reset();
  const auto drop_temp = [&] { ::unlinkat(directory, temp.c_str(), 0); };
  if (!flushed) {
    if (named) drop_temp();
    return std::unexpected(std::move(flushed.error()));
  }
  if (before_rename) before_rename();

  if (!seen) {
    // A file that appeared meanwhile is someone's: it stays.
    if (::renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_NOREPLACE) != 0) {
      const int error = errno;
      drop_temp();
      if (error == EEXIST) return false;
      return std::unexpected(rename_error(shown, error));
    }
    flush_directory(directory, shown, syncs);
    return true;
  }
  if (::renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_EXCHANGE) == 0) {
    if (drop_displaced(directory, temp, shown, *seen, ahead ? &ahead->threads : nullptr)) {
      flush_directory(directory, shown, syncs);
      return true;
    }
    if (::renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_EXCHANGE) != 0) {
      // Theirs is beside the file under the temporary name: kept, not removed.
      const int error = errno;
      spdlog::error("A note file written meanwhile could not be put back path={} kept_as={} error={}",
                    display_path(shown), temp, os_error_message(error));
      return std::unexpected(rename_error(shown, error));
    }
    drop_temp();
    return false;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP && error != ENOENT) {
    drop_temp();
    return std::unexpected(rename_error(shown, error));
  }
  // A file system that cannot exchange (or the file went): compared as
  // late as it can be.
  auto now = security::read_file_at(directory, name, shown, security::FinalLink::Refuse);
  if (!now || *now != *seen) {
    drop_temp();
    return false;
  }
  if (::renameat(directory, temp.c_str(), directory, name.c_str()) != 0) {
    const int failed = errno;
    drop_temp();
    return std::unexpected(rename_error(shown, failed));
  }
  flush_directory(directory, shown, syncs);
  return true;
}

Result<bool> replace_seen_file(const std::filesystem::path& target, std::string_view text,
                               const std::optional<std::string>& seen, const std::function<void()>& before_rename) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const security::UniqueFd directory(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    return std::unexpected(Error::file_write("create temp file: " + os_error_message(errno)));
  }
  return replace_seen_file_at(directory.get(), target.filename(), target, text, seen, before_rename);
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
