#include "core/ffi/cloud/cloud_body.hpp"

#include <chrono>

#include "core/daemon/watch_setup.hpp"
#include "core/local/note_text.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/sync/synced_text.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::ffi::cloud {

std::vector<std::filesystem::path> cloud_write_roots(const MarblewickCore& core) {
  const auto& config_dir = core.paths().config_dir;
  if (!config_dir) return {};
  return daemon::effective_watch_roots(*config_dir, core.paths());
}

Result<sync::LocalUpdate::Outcome> take_cloud_body(MarblewickCore& core, local::LocalBackend& notebook,
                                                   const std::filesystem::path& path, std::string_view current,
                                                   const sync::CloudContent& cloud, sync::SyncBaseStore& bases) {
  if (!file_note::file_carries_note_id(path, cloud.note_id)) {
    sync::warn_not_carrying(path, cloud.note_id);
    return sync::LocalUpdate::Outcome::Refused;
  }
  auto judged = sync::judge_pulled_text(current, cloud.note_id, cloud.content, bases, cloud.previous);
  if (!judged) return std::unexpected(std::move(judged.error()));
  if (*judged == sync::FileText::local_edit) return sync::LocalUpdate::Outcome::KeptLocalEdit;
  core.record_written_path(path.string());
  // The core keeps no watcher of its own to tell; the write is marked above.
  watcher::SharedDebouncer unwatched(std::chrono::milliseconds(0));
  // The history here keeps the text replaced, whatever the cloud's keeps.
  const sync::KeepReplaced keep = [&](std::string_view replaced) {
    return local::keep_replaced_text(notebook, cloud.note_id, replaced);
  };
  // The desktop shows a split note as a conflict: the edit stays.
  // Through the notebook's keeper, as its saves are.
  auto updated =
      sync::update_local_file(path, cloud, unwatched, bases, sync::LocalEdit::Leave, notebook.db().writer_seam(), keep);
  if (!updated) return std::unexpected(std::move(updated.error()));
  return updated->outcome;
}

}  // namespace mw::ffi::cloud
