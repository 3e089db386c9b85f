#include "core/notefiles/file_note.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
#include "core/notefiles/note_writer.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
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

namespace {

// Through the writer's one removal, over the text written: what another
// program put at the name or into the file since stays, beside it if need be.
void remove_written(const std::filesystem::path& path, const std::string& written, const char* message,
                    const WriterSeam& seam) {
  auto gone = remove_seen_file(path, written, seam);
  if (!gone) {
    spdlog::warn("{} path={} error={}", message, display_path(path), gone.error().display());
    return;
  }
  if (!gone->written) {
    spdlog::warn("{}: another program wrote into it, so it stays path={}", message, display_path(path));
  }
  for (const auto& copy : gone->kept_copies) {
    spdlog::warn("{}: another program's text in it is kept path={} copy={}", message, display_path(path),
                 display_path(copy));
  }
}

// Maps `path` to the note on `device_id`; a refusal removes the file this
// call's caller wrote there (holding `written`) and is returned.
Result<void> map_written(CoreBackend& backend, std::string device_id, std::string_view note_id,
                         const std::filesystem::path& path, const std::string& written, const WriterSeam& seam) {
  auto mapped = backend.set_note_path(
      {.device_id = std::move(device_id), .note_id = std::string(note_id), .local_path = path.string()});
  if (!mapped) remove_written(path, written, "Failed to clean up file after path mapping failure", seam);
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

Result<Note> create_file_note(CoreBackend& backend, const NewFileNote& note, const security::StableStorage* storage,
                              const WriterSeam* seam) {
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
    remove_written(note.path, *content, "Failed to clean up file after note creation failure",
                   process_writer_seam());
    return std::unexpected(std::move(added.error()));
  }

  if (auto device_id = backend.current_device_id()) {
    if (auto mapped = map_written(backend, std::move(*device_id), id, note.path, *content, process_writer_seam());
        !mapped) {
      if (auto removed = backend.remove_note({.note_id = id}); !removed) {
        spdlog::warn("Failed to clean up database record after path mapping failure note_id={} error={}", id,
                     removed.error().display());
      }
      return std::unexpected(std::move(mapped.error()));
    }
  }
  // A removal here, or in a later process of the notebook, compares with
  // the text written, so that only a save another program makes since is
  // kept as a copy.
  remember_written(seam ? *seam : process_writer_seam(), note.path, *content);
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
                                               const security::StableStorage* storage, const WriterSeam* seam) {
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
    if (auto mapped = map_written(backend, std::move(*device_id), note_id, path, *text,
                                  seam ? *seam : process_writer_seam());
        !mapped) {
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
