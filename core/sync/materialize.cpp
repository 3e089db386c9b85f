/*
 * Composes the text of a cloud note, has it written into the notes folder, and then registers the
 * resulting path for the current device. The folder writer gets two callbacks: one marks a path in
 * the debouncer with the exact text, the other brings a file that is already there up to date.
 * Only a newly created file gets its sync base here.
 */
#include "core/sync/materialize.hpp"

#include <spdlog/spdlog.h>

#include <optional>
#include <string>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/cloud_note_file.hpp"
#include "core/sync/local_writes.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

std::string injected_text(const supabase::realtime::NoteRecord& note) {
  const std::string content = note.content.value_or("");
  auto injected = FrontmatterInjector::inject_into_synced_body(
      content, InjectionOptions{.id = note.id, .include_id = true, .replace_existing_id = true});
  if (injected) return std::move(*injected);
  spdlog::warn("Failed to inject frontmatter via FrontmatterInjector, using content as-is note_id={}", note.id);
  return content;
}

Result<fs::path> write_note_file(const fs::path& notes_dir, const SyncContext& context,
                                 const supabase::realtime::NoteRecord& note) {
  const std::string text = injected_text(note);
  auto file = notes_folder::write_cloud_note_file(
      notes_dir, note.id, note.name, text, {},
      [&](const fs::path& path) { sync::debouncer_mark_note(context.debouncer, path, text); },
      [&](const fs::path& path) -> Result<void> {
        // The record's raw content is passed rather than the injected text, since
        // update_local_file keeps the metadata block of the existing file and replaces only the
        // body.
        auto updated = update_local_file(
            path, {.note_id = note.id, .content = note.content.value_or(""), .version = note.version_number},
            context.debouncer, context.bases, LocalEdit::KeepAsConflictCopy);
        if (!updated) return std::unexpected(std::move(updated.error()));
        return {};
      });
  if (!file) return std::unexpected(std::move(file.error()));
  // For a file that was already there, update_local_file looks after the sync base. Recording one
  // here would claim the new version as synced even when that call wrote nothing.
  if (!file->created) return std::move(file->path);
  if (!file->numbered) spdlog::info("Materializing cloud note {} to {}", note.id, display_path(file->path));
  const SyncBase base{.cloud_version = note.version_number, .body_hash = body_hash_of(text).value_or("")};
  // A failed record costs only a warning: the file is on disk by now, so its path is still
  // returned and registered.
  if (auto recorded = context.bases.record(note.id, base); !recorded) {
    spdlog::warn("Failed to record the sync base of note {}: {}", note.id, recorded.error().display());
  }
  return std::move(file->path);
}

}  // namespace

Result<fs::path> materialize_cloud_note(const fs::path& notes_dir, const SyncContext& context,
                                        const supabase::realtime::NoteRecord& note) {
  const auto device = context.client.current_device_id();
  if (!device) return std::unexpected(Error::daemon("no device ID available"));
  auto path = write_note_file(notes_dir, context, note);
  if (!path) return std::unexpected(std::move(path.error()));
  auto registered =
      context.client.set_note_path({.device_id = *device, .note_id = note.id, .local_path = display_path(*path)});
  if (!registered) return std::unexpected(std::move(registered.error()));
  return std::move(*path);
}

}  // namespace mw::sync
