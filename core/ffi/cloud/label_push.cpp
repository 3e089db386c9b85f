// A tag or a workspace pushed to the cloud, and its deletion told to it. The
// two kinds share every step and differ only in the calls and texts that
// `TagPushKind` and `WorkspacePushKind` name. A label is paired with its
// hosted twin by name, not by id; when the cloud knows it under another id,
// the local label takes that id with all its links in one local
// transaction, so a failure there never leaves a label without its notes.
#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

// Passed as `Kind` to the templates below, which reach everything by name through static members,
// so no object of it is ever made.
struct TagPushKind {
  using Data = TagData;
  using Update = ops::UpdateTag;
  static constexpr std::string_view push_method = "sync_tag_to_cloud";
  // Read by `push_label` alone; a deletion without a client logs nothing for either kind.
  static constexpr bool logs_not_connected = true;
  // The key written before the id in log lines: with id `t1` a finished push logs `Synced tag to
  // Supabase tag_id=t1`.
  static constexpr std::string_view id_field = "tag_id";
  static constexpr std::string_view not_synced = "Failed to sync tag to cloud";
  // Ends in a colon and a space because the error text is appended directly, while `not_synced` is
  // a log text followed by fields.
  static constexpr std::string_view not_synced_error = "Failed to sync tag: ";
  static constexpr std::string_view metadata_failed = "Failed to update tag metadata in cloud";
  static constexpr std::string_view synced = "Synced tag to Supabase";
  static constexpr std::string_view mismatch = "Tag ID mismatch (matched by name) — reconciling local ID";
  static constexpr std::string_view rekey_failed = "Failed to reconcile local tag ID (the tag keeps its local ID)";
  static constexpr std::string_view not_deleted = "Failed to delete tag from Supabase: ";
  static constexpr std::string_view deleted = "Deleted tag from Supabase";

  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_tag({.tag_id = id});
  }
  // The answer's id may differ from `label.id`; `push_label` compares the two to decide whether
  // the local label needs a new id.
  static Result<Data> pair(supabase::SupabaseClient& client, const Data& label) {
    return client.add_tag_with_id(label);
  }
  static Result<Data> update(supabase::SupabaseClient& client, const Update& request) {
    return client.update_tag(request);
  }
  // The old id comes first. Both are plain strings, so swapped arguments would still compile.
  static Result<Data> rekey(local::LocalBackend& notebook, const std::string& old_id, const std::string& new_id) {
    return local::rekey_tag(notebook, old_id, new_id);
  }
  static Result<void> remove(supabase::SupabaseClient& client, const std::string& id) {
    return client.remove_tag({.tag_id = id});
  }
};

// Must offer the same member names as `TagPushKind`, since one template body is compiled against
// both; a missing one stops the build.
struct WorkspacePushKind {
  using Data = WorkspaceData;
  using Update = ops::UpdateWorkspace;
  static constexpr std::string_view push_method = "sync_workspace_to_cloud";
  // A workspace push without a client is therefore skipped without a log line.
  static constexpr bool logs_not_connected = false;
  static constexpr std::string_view id_field = "workspace_id";
  static constexpr std::string_view not_synced = "Failed to sync workspace to cloud";
  static constexpr std::string_view not_synced_error = "Failed to sync workspace: ";
  static constexpr std::string_view metadata_failed = "Failed to update workspace metadata in cloud";
  static constexpr std::string_view synced = "Synced workspace to Supabase";
  static constexpr std::string_view mismatch = "Workspace ID mismatch (matched by name) — reconciling local ID";
  static constexpr std::string_view rekey_failed =
      "Failed to reconcile local workspace ID (the workspace keeps its local ID)";
  static constexpr std::string_view not_deleted = "Failed to delete workspace from Supabase: ";
  static constexpr std::string_view deleted = "Deleted workspace from Supabase";

  static Result<Data> read(local::LocalBackend& notebook, const std::string& id) {
    return notebook.fetch_workspace({.workspace_id = id});
  }
  static Result<Data> pair(supabase::SupabaseClient& client, const Data& label) {
    return client.add_workspace_with_id(label);
  }
  // `push_label` fills the request by position (id, name, description, color, icon), so both
  // `Update` types must keep that field order.
  static Result<Data> update(supabase::SupabaseClient& client, const Update& request) {
    return client.update_workspace(request);
  }
  static Result<Data> rekey(local::LocalBackend& notebook, const std::string& old_id, const std::string& new_id) {
    return local::rekey_workspace(notebook, old_id, new_id);
  }
  static Result<void> remove(supabase::SupabaseClient& client, const std::string& id) {
    return client.remove_workspace({.workspace_id = id});
  }
};

// Works in turns: client check, notebook read, pairing and update on the client, then a notebook
// step if the ids differ. Say local tag `a1` is named `Work` and pairing answers `c9`: the update
// goes to `c9`, then the notebook changes `a1` to `c9`. Had pairing answered `a1`, the push would
// end at the comparison.
template <class Kind>
std::expected<FfiSyncResult, FfiError> push_label(MarblewickCore& core, const std::string& id) {
  {
    // The block ends this turn before the notebook is waited for, as `on_notebook` demands a
    // caller that holds no slot.
    const cloud::ClientTurn client(core);
    if (!client) {
      if constexpr (Kind::logs_not_connected) spdlog::debug("{}: Supabase not connected, skipping", Kind::push_method);
      return cloud::sync_skipped();
    }
  }

  // The step returns its own expected, so a missing notebook and a failed read arrive in one
  // layer, and either ends the push before anything is sent.
  auto read =
      cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<typename Kind::Data, FfiError> {
        auto label = Kind::read(notebook, id);
        if (!label) return std::unexpected(FfiError::from(label.error()));
        return std::move(*label);
      });
  if (!read) return std::unexpected(std::move(read.error()));
  // Refers into `read`, a copy outside the notebook, so `label.id` still gives the old id after
  // the rekey.
  const typename Kind::Data& label = *read;

  // Declared outside the block because it is needed after the client has been let go.
  std::string cloud_id;
  {
    // A client lost since the first check is an error here, not a skip.
    auto client = cloud::retake_client(core);
    if (!client) return std::unexpected(std::move(client.error()));
    auto paired = Kind::pair(**client, label);
    // Without a paired id there is nothing to address the update to, so this failure ends the
    // push.
    if (!paired) {
      spdlog::warn("{} {}={} error={}", Kind::not_synced, Kind::id_field, id, paired.error().display());
      return std::unexpected(
          FfiError{FfiErrorKind::NetworkError, std::string(Kind::not_synced_error) + paired.error().display()});
    }
    cloud_id = std::move(paired->id);
    // A field the label lacks is not sent, so the hosted value stays.
    if (auto updated = Kind::update(**client, {cloud_id, label.name, label.description, label.color, label.icon});
        !updated) {
      // Only a warning: the pairing already stands, so the push goes on to compare the ids and
      // still answers success.
      spdlog::warn("{} {}={} error={}", Kind::metadata_failed, Kind::id_field, id, updated.error().display());
    }
    spdlog::info("{} {}={}", Kind::synced, Kind::id_field, id);
  }
  if (cloud_id == label.id) return cloud::sync_success();

  // The label is in the cloud either way; a local id left behind is taken
  // up by the next push, which pairs by name again.
  spdlog::info("{} local_id={} cloud_id={}", Kind::mismatch, label.id, cloud_id);
  // Runs after the client's block has closed, so the wait for the store thread holds no slot.
  auto rekeyed = cloud::on_notebook(
      core, [&](local::LocalBackend& notebook) { return Kind::rekey(notebook, label.id, cloud_id); });
  // Two layers: the outer expected fails when no notebook is open, the inner one when the rekey
  // itself fails. Both are only logged.
  if (!rekeyed) {
    spdlog::debug("{}: no notebook open, local ID not reconciled local_id={} cloud_id={}", Kind::push_method, label.id,
                  cloud_id);
  } else if (!*rekeyed) {
    spdlog::error("{} local_id={} cloud_id={} error={}", Kind::rekey_failed, label.id, cloud_id,
                  rekeyed->error().display());
  }
  return cloud::sync_success();
}

// Uses the id exactly as given, with no pairing by name, and holds the client through the request.
// False means no client was connected; a failed request is an error instead.
template <class Kind>
std::expected<bool, FfiError> push_label_deletion(MarblewickCore& core, const std::string& id) {
  const cloud::ClientTurn client(core);
  if (!client) return false;
  if (auto removed = Kind::remove(*client, id); !removed) {
    return std::unexpected(
        FfiError{FfiErrorKind::NetworkError, std::string(Kind::not_deleted) + removed.error().display()});
  }
  spdlog::info("{} {}={}", Kind::deleted, Kind::id_field, id);
  return true;
}

template <class Kind>
std::shared_ptr<CoreFuture> label_push_future(const std::shared_ptr<MarblewickCore>& core, std::string id) {
  // The job owns a share of the core and its own id string, because `push_label` takes both by
  // reference and may run after the caller has returned.
  return CoreFuture::make(worker_pool(),
                          [core, id = std::move(id)] { return outcome_of(push_label<Kind>(*core, id)); });
}

template <class Kind>
std::shared_ptr<CoreFuture> label_deletion_future(const std::shared_ptr<MarblewickCore>& core, std::string id) {
  return CoreFuture::make(worker_pool(),
                          [core, id = std::move(id)] { return outcome_of(push_label_deletion<Kind>(*core, id)); });
}

}  // namespace

std::shared_ptr<CoreFuture> sync_tag_to_cloud(const std::shared_ptr<MarblewickCore>& core, std::string tag_id) {
  return label_push_future<TagPushKind>(core, std::move(tag_id));
}

// The notebook is never read on this path, so the tag may already be gone locally.
std::shared_ptr<CoreFuture> sync_tag_deletion_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                       std::string tag_id) {
  return label_deletion_future<TagPushKind>(core, std::move(tag_id));
}

std::shared_ptr<CoreFuture> sync_workspace_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                    std::string workspace_id) {
  return label_push_future<WorkspacePushKind>(core, std::move(workspace_id));
}

std::shared_ptr<CoreFuture> sync_workspace_deletion_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                             std::string workspace_id) {
  return label_deletion_future<WorkspacePushKind>(core, std::move(workspace_id));
}

}  // namespace mw::ffi::bodies
