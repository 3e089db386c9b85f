// A folder's realtime row applied to the notebook: made under the cloud's
// id, renamed and moved, or removed once its notes and direct subfolders
// have been moved to the root (what lies deeper stays with them). A
// soft-deleted row is a removal.
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/payloads.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi {
namespace realtime {
namespace {

// Where a cloud parent lands here: the local root for none and for the
// cloud's root (known only while a client is connected), else itself.
std::string local_parent_for_folder_row(const std::optional<std::string>& parent_id,
                                        const std::optional<std::string>& cloud_root, const std::string& local_root) {
  if (!parent_id || (cloud_root && *parent_id == *cloud_root)) return local_root;
  return *parent_id;
}

void create_folder_from_row(local::LocalBackend& notebook, const RealtimeDirectoryPayload& row,
                            const std::optional<std::string>& cloud_root) {
  const std::string parent = local_parent_for_folder_row(row.parent_id, cloud_root, notebook.root_id());
  if (auto made = local::add_directory_with_id(notebook, row.id, parent, row.name.value_or("New Folder")); !made) {
    spdlog::warn("Failed to create directory from realtime event directory_id={} error={}", row.id,
                 made.error().display());
    return;
  }
  spdlog::info("Created directory from realtime event directory_id={}", row.id);
}

// A failed rename does not hold back the move of the same row.
void update_folder_from_row(local::LocalBackend& notebook, const RealtimeDirectoryPayload& row,
                            const std::optional<std::string>& cloud_root) {
  if (row.name) {
    if (auto renamed = notebook.rename_directory({.directory_id = row.id, .name = *row.name}); !renamed) {
      spdlog::warn("Failed to rename directory from realtime event directory_id={} error={}", row.id,
                   renamed.error().display());
    }
  }
  if (row.parent_id) {
    const std::string parent = local_parent_for_folder_row(row.parent_id, cloud_root, notebook.root_id());
    if (auto moved = notebook.move_directory({.directory_id = row.id, .parent_id = parent}); !moved) {
      spdlog::warn("Failed to move directory from realtime event directory_id={} error={}", row.id,
                   moved.error().display());
    }
  }
  spdlog::debug("Processed directory UPDATE event directory_id={}", row.id);
}

// The removal takes everything filed below the folder with it, so its notes
// and direct subfolders go to the root first; while any of them could not
// be listed or moved, the folder stays, so that nothing goes with it.
void remove_folder(local::LocalBackend& notebook, const std::string& directory_id) {
  const std::string root = notebook.root_id();
  bool emptied = true;
  auto notes = notebook.fetch_notes({.directory_id = directory_id});
  if (!notes) {
    spdlog::warn("Failed to list notes during directory DELETE directory_id={} error={}", directory_id,
                 notes.error().display());
    emptied = false;
  } else {
    for (const auto& note : *notes) {
      if (auto moved = notebook.move_note({.note_id = note.id, .directory_id = root}); !moved) {
        spdlog::warn("Failed to reparent note during directory DELETE note_id={} error={}", note.id,
                     moved.error().display());
        emptied = false;
      }
    }
  }
  auto children = notebook.fetch_directories({.parent_id = directory_id});
  if (!children) {
    spdlog::warn("Failed to list subdirectories during directory DELETE directory_id={} error={}", directory_id,
                 children.error().display());
    emptied = false;
  } else {
    for (const auto& child : *children) {
      if (auto moved = notebook.move_directory({.directory_id = child.id, .parent_id = root}); !moved) {
        spdlog::warn("Failed to reparent subdirectory during directory DELETE directory_id={} error={}", child.id,
                     moved.error().display());
        emptied = false;
      }
    }
  }
  if (!emptied) {
    spdlog::warn("Keeping directory whose contents could not all be moved to the root directory_id={}", directory_id);
    return;
  }
  if (auto removed = notebook.remove_directory({.directory_id = directory_id}); !removed) {
    spdlog::warn("Failed to remove directory from local DB directory_id={} error={}", directory_id,
                 removed.error().display());
    return;
  }
  spdlog::info("Processed directory DELETE event (children reparented to root) directory_id={}", directory_id);
}

}  // namespace

RealtimeChange forget_cloud_deleted_directory(MarblewickCore& core, const std::string& directory_id) {
  return cloud::on_notebook(core, [&](local::LocalBackend& notebook) { remove_folder(notebook, directory_id); });
}

std::expected<void, FfiError> apply_directories_change(MarblewickCore& core, const std::string& event_type,
                                                       const std::string& payload) {
  auto row = parse_directory_payload(payload);
  if (!row) return std::unexpected(unreadable_row("directories", row.error()));
  std::string event = event_type;
  if (event == "UPDATE" && row->deleted_at) {
    spdlog::info("Detected soft-delete via deleted_at on UPDATE, treating as DELETE directory_id={}", row->id);
    event = "DELETE";
  }
  std::optional<std::string> cloud_root;
  {
    const cloud::ClientTurn client(core);
    if (client) {
      if (auto id = client->root_id(); !id.empty()) cloud_root = std::move(id);
    }
  }
  return cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
    if (event == "INSERT") {
      create_folder_from_row(notebook, *row, cloud_root);
    } else if (event == "UPDATE") {
      update_folder_from_row(notebook, *row, cloud_root);
    } else if (event == "DELETE") {
      remove_folder(notebook, row->id);
    } else {
      spdlog::warn("Unknown directory realtime event type event_type={}", event);
    }
  });
}

}  // namespace realtime

namespace bodies {

std::shared_ptr<CoreFuture> process_directory_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                             std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_directories_change, std::move(event_type),
                                       std::move(payload_json));
}

}  // namespace bodies
}  // namespace mw::ffi
