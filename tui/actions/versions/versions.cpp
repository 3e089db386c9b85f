#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/requests.hpp"
#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/metadata/frontmatter.hpp"
#include "tui/actions/versions/versions.hpp"

#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/text.hpp"

namespace mw::tui {
namespace {

VersionEntry version_entry(const NoteVersionInfo& info) {
  return VersionEntry{
      .version_number = info.version_number, .created_at = info.created_at, .content_size = info.content_size};
}

// The back end's restore: a local notebook's one restore, which names where
// it kept texts another program wrote into the file as it went; any other
// back end restores on its side, the note's file following as it syncs.
struct Restored {
  NoteVersion snapshot;
  std::optional<std::int64_t> version;
  std::vector<std::filesystem::path> kept_copies;
};
Result<Restored> restore_on(CoreBackend& backend, std::string_view note_id, std::int64_t version) {
  if (auto* notebook = backend.as<local::LocalBackend>()) {
    auto restored =
        local::restore_note_version(*notebook, {.note_id = std::string(note_id), .version_number = version});
    if (!restored) return std::unexpected(std::move(restored.error()));
    return Restored{.snapshot = std::move(restored->snapshot),
                    .version = restored->version,
                    .kept_copies = std::move(restored->kept_copies)};
  }
  auto restored = backend.restore_note_version({.note_id = std::string(note_id), .version_number = version});
  if (!restored) return std::unexpected(std::move(restored.error()));
  std::optional<std::int64_t> current;
  if (auto number = backend.fetch_note_version_number({.note_id = std::string(note_id)})) current = *number;
  return Restored{.snapshot = std::move(*restored), .version = current, .kept_copies = {}};
}

}  // namespace

VersionHistoryActions& VersionHistoryActions::of(App& app) { return app.version_history(); }

void VersionHistoryActions::open(std::string_view note_id) {
  auto& context = context_;
  steps_.leave_store_note_menu();
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  if (!backend->supports_version_history()) {
    Feedback::alert(context, "Version history not supported for this backend");
    return;
  }
  auto versions = backend->fetch_note_versions({.note_id = std::string(note_id)});
  if (!versions) {
    Feedback::alert(context, "Failed to fetch version history: " + versions.error().display());
    return;
  }
  VersionHistoryContext dialog;
  dialog.note_id = std::string(note_id);
  const auto* row = context.notebook.selected_item();
  dialog.note_name = row ? std::string(row->name()) : "Unknown";
  dialog.versions.reserve(versions->size());
  for (const auto& info : *versions) dialog.versions.push_back(version_entry(info));
  dialog.list.select(dialog.versions.empty() ? std::nullopt : std::optional<std::size_t>(0));
  context.version_history = std::move(dialog);
}

void VersionHistoryActions::preview(std::string_view note_id, std::int64_t version) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto found = backend->fetch_note_version({.note_id = std::string(note_id), .version_number = version});
  if (!found) {
    Feedback::alert(context, "Failed to fetch version: " + found.error().display());
    return;
  }
  // Closed meanwhile: nothing to show it in.
  if (!context.version_history) return;
  context.version_history->preview_text = std::move(found->content);
  context.version_history->detail_scroll = 0;
  context.version_history->diff_text.reset();
}

void VersionHistoryActions::show_diff(std::string_view note_id, std::int64_t from, std::int64_t to) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  auto diff =
      backend->diff_note_versions({.note_id = std::string(note_id), .from_version = from, .to_version = to});
  if (!diff) {
    Feedback::alert(context, "Failed to compute diff: " + diff.error().display());
    return;
  }
  if (!context.version_history) return;
  auto& dialog = *context.version_history;
  dialog.diff_text = std::move(diff->diff);
  dialog.preview_text.reset();
  // In view from a line before the first change: a front matter that did
  // not change would fill the pane otherwise.
  dialog.detail_scroll = 0;
  std::size_t row = 0;
  for (const std::string_view line : text::lines_of(*dialog.diff_text)) {
    const bool change = (line.starts_with('+') && !line.starts_with("+++")) ||
                        (line.starts_with('-') && !line.starts_with("---"));
    if (change) {
      dialog.detail_scroll = row > 0 ? row - 1 : 0;
      break;
    }
    ++row;
  }
}

void VersionHistoryActions::restore(std::string_view note_id, std::int64_t version) {
  auto& context = context_;
  CoreBackend* backend = actions::backend_or_alert(store_, context);
  if (!backend) return;
  // Unsaved edits are saved first, so that they become a version of their
  // own instead of being lost under the restored text.
  auto& editors = context.notebook.editors;
  if (const auto editor = editors.find(note_id); editor != editors.end() && editor->second.dirty) {
    saves_.save(EditorSaves::SaveKind::Ordinary);
    if (const auto after = editors.find(note_id); after != editors.end() && after->second.dirty) return;
  }
  auto restored = restore_on(*backend, note_id, version);
  if (!restored) {
    Feedback::alert(context, "Failed to restore version: " + restored.error().display());
    return;
  }
  show_restored_text(note_id, restored->snapshot.content);
  // An open tab saves only over the version its editor was given: it is
  // given the restore's, so the next save of a database note goes through.
  if (restored->version) {
    if (const auto state = store_.get_inner_mut(); state && *state) {
      for (auto& tab : (*state)->tabs) {
        if (tab.note.id == note_id) tab.note.version_number = *restored->version;
      }
      context.notebook.tabs = (*state)->tabs;
    }
  }
  context.version_history.reset();
  std::string told = "Restored to version " + std::to_string(version);
  if (!restored->kept_copies.empty()) {
    told += ". Another program wrote into the note's file as it was restored; its text is kept in";
    for (const std::filesystem::path& copy : restored->kept_copies) told += " " + display_path(copy);
  }
  Feedback::alert(context, std::move(told));
}

void VersionHistoryActions::show_restored_text(std::string_view note_id, std::string_view content) {
  auto& context = context_;
  auto& notebook = context.notebook;
  if (!notebook.editors.contains(note_id)) return;
  // The editor's text is what the note opens with: the system's metadata
  // hidden, an encrypted note opened with the unlocked key.
  std::string text(content);
  const auto tab = std::ranges::find(notebook.tabs, note_id, [](const store::Tab& t) { return t.note.id; });
  if (tab != notebook.tabs.end() && tab->note.is_encrypted) {
    auto plain = context.decrypt_content(text);
    if (!plain) {
      // Nothing stale may stay behind to be saved over the restored note.
      notebook.editors.erase(notebook.editors.find(note_id));
      return;
    }
    text = std::move(*plain);
  }
  if (auto document = ParsedDocument::parse(text)) text = document->display_content();
  // Clean, so open_note replaces it, highlights and all.
  notebook.mark_clean(note_id);
  notebook.open_note(std::string(note_id), text, saves_.current_file_hash(note_id));
}

}  // namespace mw::tui
