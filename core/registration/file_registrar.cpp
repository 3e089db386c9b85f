#include "core/registration/file_registrar.hpp"

#include "core/metadata/byte_order_mark.hpp"
#include "core/registration/registration_steps.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
using registration::add_error;
using registration::apply_metadata;
using registration::has_device;
using registration::map_to_this_device;
using registration::id_is_taken;
using registration::registered_as_this_file;
using registration::saturating_increment;

// The ids a text may carry, each absent when it cannot be read.
struct TextIds {
  // The front matter's id, else the leading comment's.
  std::optional<std::string> document_id;
  // The front matter's id alone.
  std::optional<std::string> frontmatter_id;
  // The leading comment's id.
  std::optional<std::string> comment_id;
};

std::optional<std::string> comment_id_of(std::string_view text) {
  auto comment = ParsedComment::parse(text);
  if (!comment || !comment->meta) return std::nullopt;
  return comment->meta->id;
}

TextIds ids_of(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return {.comment_id = comment_id_of(text)};
  return {.document_id = document->marblewick_id(),
          .frontmatter_id = document->frontmatter ? document->frontmatter->marblewick.id : std::nullopt,
          .comment_id = comment_id_of(text)};
}

// Whether the file at `path` may be written in place, judged on `checked`
// (the path, or its directory): the read refuses only a final link, and
// the writes replace the file through whatever directory the path passes.
// A refused file becomes an error entry.
bool writable_in_place(const fs::path& path, const fs::path& checked, RegistrationResult& result) {
  auto walked = security::validate_no_links_on_path(checked);
  if (!walked) add_error(result, path, "Failed to read file: " + walked.error().display());
  return walked.has_value();
}

// ---- injection ------------------------------------------------------------------

// `injected`, made from the text `read`, written over it through the one
// writer of note files: a file changed since it was read is left as it is.
Result<std::string> put_injected(const fs::path& path, const std::string& read, Result<std::string> injected) {
  if (!injected) return injected;
  auto put = file_note::replace_seen_file(path, *injected, read);
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) {
    return std::unexpected(Error::validation("file was modified during processing - skipping to avoid data loss"));
  }
  return injected;
}

// The file's text, refused as every reader of a note's file refuses bytes
// that are no note's text: a file no front end could open is made no note.
Result<std::string> read_note_text(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path, {.utf8 = false});
  if (!text) return text;
  if (auto fault = security::note_text_fault(*text)) {
    return std::unexpected(Error::binary_file(display_path(path), std::move(*fault)));
  }
  return text;
}

// Puts the text first read back, unless someone changed the file after the
// injection: their edit matters more than removing our metadata.
void roll_back(const fs::path& path, std::string_view original, std::string_view injected) {
  const std::string shown = display_path(path);
  auto current = security::read_to_string_no_follow(path);
  if (!current) {
    spdlog::warn("Failed to roll back injected metadata for {}: {}", shown, current.error().display());
    return;
  }
  if (security::compute_content_hash(*current) != security::compute_content_hash(injected)) {
    spdlog::warn("Injected metadata not rolled back for {}: the file changed after the injection", shown);
    return;
  }
  if (auto written = file_note::write_over_seen(path, original, *current); !written) {
    spdlog::warn("Failed to roll back injected metadata for {}: {}", shown, written.error().display());
  }
}

std::optional<std::string> regenerate_id(const FileRegistrar& registrar, const fs::path& path, std::string_view text,
                                         bool has_comment_id, NoteOrigin origin, RegistrationResult& result);

void inject_one(const FileRegistrar& registrar, const fs::path& path, InjectionMethod method,
                RegistrationResult& result) {
  if (!writable_in_place(path, path, result)) return;
  auto text = read_note_text(path);
  if (!text) {
    const auto* not_text = text.error().fields<error_fields::BinaryFile>();
    add_error(result, path,
              not_text != nullptr ? "The file is not text: it " + not_text->reason
                                  : "Failed to read file: " + text.error().display());
    return;
  }
  const TextIds ids = ids_of(*text);
  // Moved from the other form: a file that already carries its id in the
  // requested form is no migration.
  const bool migration = method == InjectionMethod::HtmlComment ? ids.frontmatter_id.has_value()
                                                                : ids.comment_id.has_value();

  InjectionOptions options{.include_id = true};
  if (!ids.document_id) {
    options.id = security::generate_uuid_v7(registrar.clock->wall_now());
  } else {
    ExistingMetadata existing = frontmatter_injector::extract_existing_metadata(*text);
    options.workspaces = std::move(existing.workspaces);
    options.alias = std::move(existing.alias);
    options.sync_disabled = existing.sync_disabled;
    options.preserve_existing_id = true;
    options.remove_other_form = true;
  }

  auto written = put_injected(path, *text,
                              method == InjectionMethod::Frontmatter
                                  ? FrontmatterInjector::inject_into_content(*text, options)
                                  : HtmlCommentInjector::inject_into_content(*text, options));
  if (!written) {
    add_error(result, path, "Failed to inject metadata: " + written.error().display());
    return;
  }
  if (migration) saturating_increment(result.migrated_count);

  const std::optional<std::string> note_id =
      method == InjectionMethod::HtmlComment ? comment_id_of(*written) : ids_of(*written).document_id;
  if (!note_id) {
    add_error(result, path, "No ID found in injected metadata");
    return;
  }

  std::string registered = *note_id;
  auto added = registrar.backend.add_note_with_id({.note_id = *note_id,
                                                   .directory_id = registrar.root_directory_id,
                                                   .name = registration::note_name_from_path(path),
                                                   .origin = NoteOrigin::Discovered,
                                                   .sort_order = 0});
  if (!added && id_is_taken(added.error()) && !registered_as_this_file(registrar, *note_id, path)) {
    // A copy of another note's file (cp, Save As) becomes a note of its own
    // under a new id, as registering it from its folder makes it; the same
    // file tracked again is refused below.
    auto fresh =
        regenerate_id(registrar, path, *written, comment_id_of(*written).has_value(), NoteOrigin::Discovered, result);
    if (!fresh) {
      roll_back(path, *text, *written);
      add_error(result, path, "Failed to register note: the file copies note " + *note_id +
                                  " and could not be given an id of its own");
      return;
    }
    registered = std::move(*fresh);
  } else if (!added) {
    roll_back(path, *text, *written);
    add_error(result, path, "Failed to register note: " + added.error().display());
    return;
  }

  apply_metadata(registrar.backend, path, registered, *written);

  if (!has_device(registrar)) {
    add_error(result, path, "No device_id - path mapping skipped");
    return;
  }
  if (auto mapped = map_to_this_device(registrar, registered, path); !mapped) {
    add_error(result, path, "Path mapping failed: " + mapped.error().display());
    return;
  }
  saturating_increment(result.success_count);
}

// ---- registration of files with an id ---------------------------------------------

void rewrite_comment(const fs::path& path, const InjectionOptions& options) {
  auto rewritten = [&]() -> Result<void> {
    auto text = security::read_to_string_no_follow(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto injected = put_injected(path, *text, HtmlCommentInjector::inject_into_content(*text, options));
    if (!injected) return std::unexpected(std::move(injected.error()));
    return {};
  }();
  if (!rewritten) {
    spdlog::warn("Failed to update HTML comment during dual-metadata UUID regeneration path={} error={}",
                 display_path(path), rewritten.error().display());
  }
}

// Gives the file a fresh id and creates the note under it. Answers the new
// id, or none when the file is to be counted as skipped (already counted).
std::optional<std::string> regenerate_id(const FileRegistrar& registrar, const fs::path& path, std::string_view text,
                                         bool has_comment_id, NoteOrigin origin, RegistrationResult& result) {
  const std::string fresh = security::generate_uuid_v7(registrar.clock->wall_now());
  ExistingMetadata existing = frontmatter_injector::extract_existing_metadata(text);
  const InjectionOptions options{.id = fresh,
                                 .workspaces = std::move(existing.workspaces),
                                 .alias = std::move(existing.alias),
                                 .include_id = true,
                                 .sync_disabled = existing.sync_disabled,
                                 .preserve_existing_id = false,
                                 .remove_other_form = false,
                                 .replace_existing_id = true};

  auto rewritten = put_injected(path, std::string(text), FrontmatterInjector::inject_into_content(text, options));
  // The comment is the file's id while no front matter leads the file, so
  // it must not keep naming the other note.
  if (has_comment_id) rewrite_comment(path, options);
  if (!rewritten) {
    saturating_increment(result.skipped_count);
    return std::nullopt;
  }

  auto added = registrar.backend.add_note_with_id({.note_id = fresh,
                                                   .directory_id = registrar.root_directory_id,
                                                   .name = registration::note_name_from_path(path),
                                                   .origin = origin,
                                                   .sort_order = 0});
  if (!added) {
    saturating_increment(result.skipped_count);
    return std::nullopt;
  }
  saturating_increment(result.regenerated_count);
  return fresh;
}

// The text without a leading comment whose note the front matter below it
// carries as well; none when the comment is no such orphan. Only a result
// that reads back with `note_id` is offered, so the file never loses its id.
std::optional<std::string> without_orphaned_comment(std::string_view text, std::string_view note_id) {
  const bool had_mark = text.starts_with(metadata::byte_order_mark);
  text = metadata::without_byte_order_marks(text);
  auto removed = html_comment_injector::remove_marblewick_comment(text);
  if (!removed) return std::nullopt;
  auto document = ParsedDocument::parse(*removed);
  if (!document || !document->frontmatter || document->marblewick_id() != note_id) return std::nullopt;
  if (had_mark) removed->insert(0, metadata::byte_order_mark);
  return removed;
}

void remove_orphaned_comment(const fs::path& path, std::string_view note_id) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) {
    spdlog::warn("Note {} registered but could not read for HTML comment cleanup: {}", display_path(path),
                 text.error().display());
    return;
  }
  const auto cleaned = without_orphaned_comment(*text, note_id);
  if (!cleaned) return;
  if (auto written = file_note::write_over_seen(path, *cleaned, *text); !written) {
    spdlog::warn("Note {} registered but orphaned HTML comment cleanup failed: {}", display_path(path),
                 written.error().display());
  }
}

void register_one(const FileRegistrar& registrar, const fs::path& path, NoteOrigin origin,
                  RegistrationResult& result) {
  // A final link is passed over by the read below, without an entry.
  std::error_code ec;
  if (!writable_in_place(path, fs::absolute(path, ec).parent_path(), result)) return;
  auto text = read_note_text(path);
  if (!text) {
    saturating_increment(result.skipped_count);
    spdlog::debug("Failed to read {}: {}", display_path(path), text.error().display());
    return;
  }
  const TextIds ids = ids_of(*text);
  if (!ids.document_id) {
    saturating_increment(result.skipped_count);
    return;
  }

  std::string note_id = *ids.document_id;
  auto added = registrar.backend.add_note_with_id({.note_id = note_id,
                                                   .directory_id = registrar.root_directory_id,
                                                   .name = registration::note_name_from_path(path),
                                                   .origin = origin,
                                                   .sort_order = 0});
  if (!added) {
    if (!id_is_taken(added.error())) {
      spdlog::warn("Failed to register note {}: {}", display_path(path), added.error().display());
      add_error(result, path, "Failed to register note: " + added.error().display());
      return;
    }
    // Registering a file again must not split it into two notes; its links
    // and path are already in place.
    if (registered_as_this_file(registrar, note_id, path)) {
      saturating_increment(result.success_count);
      return;
    }
    auto fresh = regenerate_id(registrar, path, *text, ids.comment_id.has_value(), origin, result);
    if (!fresh) return;
    note_id = std::move(*fresh);
  }

  apply_metadata(registrar.backend, path, note_id, *text);
  if (ids.comment_id) remove_orphaned_comment(path, note_id);

  if (has_device(registrar)) {
    if (auto mapped = map_to_this_device(registrar, note_id, path); !mapped) {
      spdlog::warn("Note {} registered but path mapping failed: {}", display_path(path), mapped.error().display());
    }
  }
  saturating_increment(result.success_count);
}

}  // namespace

RegistrationResult FileRegistrar::inject_and_register(const std::vector<fs::path>& paths, InjectionMethod method) const {
  RegistrationResult result;
  for (const fs::path& path : paths) inject_one(*this, path, method, result);
  return result;
}

RegistrationResult FileRegistrar::register_from_existing(const std::vector<fs::path>& paths, NoteOrigin origin) const {
  RegistrationResult result;
  for (const fs::path& path : paths) register_one(*this, path, origin, result);
  return result;
}


namespace registration {

bool has_device(const FileRegistrar& registrar) {
  return registrar.device_id && !registrar.device_id->empty();
}

// The path a note is found by from any folder: absolute and normal.
Result<void> map_to_this_device(const FileRegistrar& registrar, std::string_view note_id, const fs::path& path) {
  return registrar.backend.set_note_path({.device_id = *registrar.device_id,
                                          .note_id = std::string(note_id),
                                          .local_path = display_path(security::absolute_normal(path))});
}

void add_error(RegistrationResult& result, const fs::path& path, std::string message) {
  result.errors.emplace_back(path, std::move(message));
}

// The back ends word a taken id differently; their text is all there is.
bool id_is_taken(const Error& error) {
  std::string text = error.display();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 4> phrases = {"duplicate", "unique", "primary key", "already exists"};
  return std::any_of(phrases.begin(), phrases.end(),
                     [&text](std::string_view phrase) { return text.find(phrase) != std::string::npos; });
}

void apply_metadata(CoreBackend& backend, const fs::path& path, std::string_view note_id, std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return;
  if (auto applied = registration::apply_frontmatter_metadata(backend, note_id, *document); !applied) {
    spdlog::warn("Note {} registered but metadata application failed: {}", display_path(path),
                 applied.error().display());
  }
}

bool registered_as_this_file(const FileRegistrar& registrar, const std::string& note_id, const fs::path& path) {
  if (!has_device(registrar)) return false;
  auto mapped = registrar.backend.fetch_note_path({.device_id = *registrar.device_id, .note_id = note_id});
  // A path recorded as once typed still names this file.
  return mapped && *mapped &&
         (**mapped == display_path(security::absolute_normal(path)) || **mapped == display_path(path));
}

}  // namespace registration

}  // namespace mw
