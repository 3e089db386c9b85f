// The editor's note: read whole, shown without its metadata block, the
// block put back, and saved by the one rule of every save (notes.cpp):
// over a note that still shows the text the edits started from; edits
// that meet another program's change kept beside the file.

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/notefiles/file_note.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/services/notes/note_support.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::state {
namespace editor_provider_steps {

// An editor whose note never loaded has no version to save over; a write
// then would land over whatever the note holds now.
models::MarblewickError unknown_version_error() {
  return {models::MarblewickErrorKind::validation,
          "the note's version is not known; open the note again before saving"};
}

// Of the ways a refusal's two files can be parted, the first whose two
// both carry `note_id` as they stand now; none once either changed.
QFuture<std::vector<std::string>> files_carrying_id(std::vector<std::pair<std::string, std::string>> partings,
                                                    std::string note_id) {
  return work::run_blocking([partings = std::move(partings), note_id = std::move(note_id)] {
    for (const auto& [first, second] : partings) {
      if (file_note::file_carries_note_id(std::filesystem::path(first), note_id) &&
          file_note::file_carries_note_id(std::filesystem::path(second), note_id)) {
        // In the order of their paths, so the question lists them the same
        // way whichever the core's walk met first.
        return first < second ? std::vector<std::string>{first, second} : std::vector<std::string>{second, first};
      }
    }
    return std::vector<std::string>{};
  });
}

// Whether `file` carries `note_id`, on the work pool.
QFuture<bool> file_carries_id_elsewhere(std::string file, std::string note_id) {
  return work::run_blocking([file = std::move(file), note_id = std::move(note_id)] {
    return file_note::file_carries_note_id(std::filesystem::path(file), note_id);
  });
}

}  // namespace editor_provider_steps

ProviderTask<models::Note> AppState::load_note(std::string id) {
  QPointer<AppState> self(this);
  auto note = co_await bound(self, core_.get_note(std::move(id)), std::unexpected(state_gone()));
  if (!note) co_return std::unexpected(provider_error(note.error()));
  models::Note loaded = bridge::to_model(*note);
  co_return loaded;
}

ProviderTask<models::DisplayContent> AppState::display_content(std::string id) {
  QPointer<AppState> self(this);
  // A sealed note with the vault locked is refused by the core (vaultLocked),
  // never answered with its sealed text.
  auto content = co_await bound(self, core_.get_display_content(std::move(id)), std::unexpected(state_gone()));
  if (!content) co_return std::unexpected(locked_note_error(provider_error(content.error()), vault_here()));
  models::DisplayContent shown = bridge::to_model(*content);
  co_return shown;
}

ProviderTask<std::string> AppState::restore_content(std::string id, std::string edited) {
  QPointer<AppState> self(this);
  auto restored =
      co_await bound(self, core_.restore_content(std::move(id), std::move(edited)), std::unexpected(state_gone()));
  if (!restored) co_return std::unexpected(provider_error(restored.error()));
  std::string text = std::move(*restored);
  co_return text;
}

namespace {

bool note_file_is_there(const std::optional<std::string>& path) {
  std::error_code unread;
  return path && std::filesystem::symlink_status(*path, unread).type() == std::filesystem::file_type::regular;
}

}  // namespace

ProviderTask<std::optional<models::DisplayContent>> AppState::deleted_file_text(std::string id) {
  QPointer<AppState> self(this);
  auto note = co_await bound(self, core_.get_note(id), std::unexpected(state_gone()));
  if (!note) co_return std::unexpected(provider_error(note.error()));
  auto path = co_await bound(self, note_details_.note_path(id), std::unexpected(state_gone()));
  if (!path) co_return std::unexpected(std::move(path.error()));
  std::error_code unread;
  if (!*path || std::filesystem::symlink_status(**path, unread).type() != std::filesystem::file_type::not_found) {
    co_return std::optional<models::DisplayContent>();
  }
  // Gone from its place, but carried elsewhere by another file or by more
  // than one (a copy, the original renamed): not deleted.
  auto found = co_await note_file_elsewhere(id);
  if (self.isNull()) co_return std::unexpected(state_gone());
  if (!found) co_return std::unexpected(std::move(found.error()));
  if (found->file || !found->claimants.empty()) co_return std::optional<models::DisplayContent>();
  auto versions = co_await bound(self, core_.get_note_versions(id), std::unexpected(state_gone()));
  if (!versions) co_return std::unexpected(provider_error(versions.error()));
  const auto newest = std::ranges::max_element(
      *versions, {}, [](const ffi::FfiNoteVersionInfo& version) { return version.version_number; });
  if (newest == versions->end()) co_return std::optional<models::DisplayContent>(models::DisplayContent{});
  auto snapshot =
      co_await bound(self, core_.get_note_version(id, newest->version_number), std::unexpected(state_gone()));
  if (!snapshot) co_return std::unexpected(provider_error(snapshot.error()));
  std::string text = std::move(snapshot->content);
  if (note->is_encrypted) {
    // Never shown sealed: without the vault's key it is not shown at all.
    auto opened = co_await bound(self, core_.decrypt_content(std::move(text)), std::unexpected(state_gone()));
    if (!opened) co_return std::unexpected(provider_error(opened.error()));
    text = std::move(*opened);
  }
  co_return std::optional<models::DisplayContent>(services::notes::display_form(text));
}

ProviderTask<NoteFileFound> AppState::note_file(std::string id) {
  QPointer<AppState> self(this);
  auto recorded = co_await bound(self, note_details_.note_path(id), std::unexpected(state_gone()));
  if (!recorded) co_return std::unexpected(std::move(recorded.error()));
  if (note_file_is_there(*recorded)) co_return NoteFileFound{.file = std::move(*recorded)};
  co_return co_await note_file_elsewhere(std::move(id));
}

ProviderTask<NoteFileFound> AppState::note_file_elsewhere(std::string id) {
  QPointer<AppState> self(this);
  // A read of a note whose file is gone from its place looks for the file
  // carrying its id and records where it is now; its text is not needed.
  // Where more than one carries it the core takes none and names two.
  auto read = co_await bound(self, core_.get_note_content(id), std::unexpected(state_gone()));
  auto found = co_await bound(self, note_details_.note_path(id), std::unexpected(state_gone()));
  if (!found) co_return std::unexpected(std::move(found.error()));
  if (note_file_is_there(*found)) co_return NoteFileFound{.file = std::move(*found)};
  NoteFileFound answer;
  if (!read) {
    answer.claimants = co_await editor_provider_steps::files_carrying_id(files_sharing_note_id(read.error(), id), id);
    if (self.isNull()) co_return std::unexpected(state_gone());
  }
  co_return answer;
}

ProviderTask<void> AppState::choose_note_file(std::string id, std::string file) {
  QPointer<AppState> self(this);
  const bool carries = co_await editor_provider_steps::file_carries_id_elsewhere(file, id);
  if (self.isNull()) co_return std::unexpected(state_gone());
  if (!carries) {
    co_return std::unexpected(models::MarblewickError{
        models::MarblewickErrorKind::validation, "that file no longer carries this note's id; it was left as it is"});
  }
  const std::optional<std::string> device_id = settings_cache_.device_id();
  if (!device_id) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::notInitialized, "this device is not registered yet"});
  }
  auto recorded = co_await bound(self, core_.set_note_path(*device_id, id, file), std::unexpected(state_gone()));
  if (!recorded) co_return std::unexpected(provider_error(recorded.error()));
  app_state_log().info("Note {} has its file at {}, as the user chose", id, file);
  co_return ProviderResult<void>{};
}

ProviderTask<std::int64_t> AppState::save_content(std::string id, std::string content, std::int64_t expected_version,
                                                  std::optional<std::string> base_text, bool skip_version_check,
                                                  bool shown) {
  if (!skip_version_check && expected_version <= 0) {
    co_return std::unexpected(editor_provider_steps::unknown_version_error());
  }
  QPointer<AppState> self(this);

  // Without the version check (the file another program deleted saved
  // anew) the text goes over the stored version, with the note's id block
  // put in front of it.
  SeenTextWrite write{.shown = shown, .keep_edits_beside = true};
  if (skip_version_check) {
    write.recreate_missing = true;
  } else {
    write.expected_version = expected_version;
    write.base_text = std::move(base_text);
  }
  // changedOnDisk: another program wrote the file since the editor read
  // it; its text stays, and the edits went beside it.
  co_return co_await bound(self, write_over_seen_text(std::move(id), std::move(content), std::move(write)),
                           std::unexpected(state_gone()));
}

}  // namespace mw::state
