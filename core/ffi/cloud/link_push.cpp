// A note's tag and workspace links added in the cloud and taken out of it.
// Only the cloud is touched: the ids go up as given, whether or not the
// notebook knows them.
#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/outcome.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

// What tells a tag link from a workspace link.
struct NoteLinkKind {
  // Both ids are plain strings, so swapping them still compiles: each entry must take the note's
  // id first and the label's second. The lambdas below convert to these pointers only because they
  // capture nothing; whatever an entry needs has to come in through its arguments.
  Result<void> (*add)(supabase::SupabaseClient&, const std::string& note_id, const std::string& label_id);
  Result<void> (*remove)(supabase::SupabaseClient&, const std::string& note_id, const std::string& label_id);
  const char* added_line;    // INFO, then "note_id=... <label_field>=..."
  const char* removed_line;  // the same
  const char* label_field;
  const char* add_failure;     // the NetworkError's prefix
  const char* remove_failure;  // the same
  const char* base_kind;       // its link base's kind (metadata_base.hpp)
};

// Handed on by address to jobs that run later on the worker pool, so an entry has to outlive every
// call; being at namespace scope gives it that.
constexpr NoteLinkKind note_tag_link{
    .add = [](supabase::SupabaseClient& client, const std::string& note_id,
              const std::string& tag_id) { return client.add_note_tag({.note_id = note_id, .tag_id = tag_id}); },
    .remove = [](supabase::SupabaseClient& client, const std::string& note_id,
                 const std::string& tag_id) { return client.remove_note_tag({.note_id = note_id, .tag_id = tag_id}); },
    .added_line = "Synced note tag to Supabase",
    .removed_line = "Removed note tag from Supabase",
    .label_field = "tag_id",
    .add_failure = "Failed to sync note tag: ",
    .remove_failure = "Failed to remove note tag from Supabase: ",
    .base_kind = "note-tag",
};

// Differs from the tag entry only in the client calls, the wording and the base kind. The shared
// functions below never ask which entry they hold, so another kind of link needs an entry and its
// entry points, not another branch.
constexpr NoteLinkKind note_workspace_link{
    .add =
        [](supabase::SupabaseClient& client, const std::string& note_id, const std::string& workspace_id) {
          return client.add_note_workspace({.note_id = note_id, .workspace_id = workspace_id});
        },
    .remove =
        [](supabase::SupabaseClient& client, const std::string& note_id, const std::string& workspace_id) {
          return client.remove_note_workspace({.note_id = note_id, .workspace_id = workspace_id});
        },
    .added_line = "Synced note workspace to Supabase",
    .removed_line = "Removed note workspace from Supabase",
    .label_field = "workspace_id",
    .add_failure = "Failed to sync note workspace: ",
    .remove_failure = "Failed to remove note workspace from Supabase: ",
    .base_kind = "note-workspace",
};

// Skipped while not connected; a disconnect between the check and the
// request an error, as in every single-item push.
std::expected<FfiSyncResult, FfiError> add_note_link(MarblewickCore& core, const NoteLinkKind& kind,
                                                     const std::string& note_id, const std::string& label_id) {
  {
    // The inner block ends this turn before retake_client asks for the client again; the answer
    // found here can therefore be out of date by then.
    const cloud::ClientTurn client(core);
    if (!client) return cloud::sync_skipped();
  }
  {
    // An error from the retake is passed on unchanged, without the add_failure prefix, because no
    // request has been made yet. The client comes wrapped twice, hence the double dereference
    // below.
    auto client = cloud::retake_client(core);
    if (!client) return std::unexpected(std::move(client.error()));
    if (auto added = kind.add(**client, note_id, label_id); !added) {
      // Returning here leaves the link base as it was, so a link that the cloud did not confirm is
      // never recorded as in step.
      return std::unexpected(FfiError{FfiErrorKind::NetworkError, kind.add_failure + added.error().display()});
    }
    // For tag t1 on note n1 this reads "Synced note tag to Supabase note_id=n1 tag_id=t1".
    spdlog::info("{} note_id={} {}={}", kind.added_line, note_id, kind.label_field, label_id);
  }
  // In step now: a later removal by another device is one to follow.
  cloud::note_link_base_follows(core, kind.base_kind, note_id, label_id, true);
  return cloud::sync_success();
}

// False while not connected; a link the cloud does not hold is removed all
// the same.
std::expected<bool, FfiError> remove_note_link(MarblewickCore& core, const NoteLinkKind& kind,
                                               const std::string& note_id, const std::string& label_id) {
  {
    // Unlike the add, the check and the request share one turn, so there is no second look at the
    // connection and no error for losing it in between.
    const cloud::ClientTurn client(core);
    // Leaves before the base is touched: with nothing asked of the cloud, the link's base must not
    // say it is gone.
    if (!client) return false;
    if (auto removed = kind.remove(*client, note_id, label_id); !removed) {
      return std::unexpected(FfiError{FfiErrorKind::NetworkError, kind.remove_failure + removed.error().display()});
    }
    spdlog::info("{} note_id={} {}={}", kind.removed_line, note_id, kind.label_field, label_id);
  }
  // Reached only after the cloud accepted the removal, and after the block above has ended the
  // client's turn. The last argument is the link's new state: false here, true after an add.
  cloud::note_link_base_follows(core, kind.base_kind, note_id, label_id, false);
  return true;
}

// Returns at once with a future; the work is done on the worker pool. The job owns its copies of
// the ids and a share of the core, so the caller may drop both before it runs.
std::shared_ptr<CoreFuture> note_link_added(const std::shared_ptr<MarblewickCore>& core, const NoteLinkKind& kind,
                                            std::string note_id, std::string label_id) {
  // The capture is the address of the entry itself, not of the reference parameter, so it stays
  // valid after this function returns. An entry built on a caller's stack would dangle.
  return CoreFuture::make(worker_pool(),
                          [core, kind = &kind, note_id = std::move(note_id), label_id = std::move(label_id)] {
                            return outcome_of(add_note_link(*core, *kind, note_id, label_id));
                          });
}

std::shared_ptr<CoreFuture> note_link_removed(const std::shared_ptr<MarblewickCore>& core, const NoteLinkKind& kind,
                                              std::string note_id, std::string label_id) {
  // The same ownership holds as for an add, but the outcome carries a bool: true once the cloud
  // took the removal, false when there was no connection.
  return CoreFuture::make(worker_pool(),
                          [core, kind = &kind, note_id = std::move(note_id), label_id = std::move(label_id)] {
                            return outcome_of(remove_note_link(*core, *kind, note_id, label_id));
                          });
}

}  // namespace

std::shared_ptr<CoreFuture> sync_note_tag_to_cloud(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                                   std::string tag_id) {
  // The strings are taken by value and moved all the way into the job, so no step here copies them
  // again.
  return note_link_added(core, note_tag_link, std::move(note_id), std::move(tag_id));
}

std::shared_ptr<CoreFuture> sync_note_tag_removal_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                           std::string note_id, std::string tag_id) {
  return note_link_removed(core, note_tag_link, std::move(note_id), std::move(tag_id));
}

std::shared_ptr<CoreFuture> sync_note_workspace_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                         std::string note_id, std::string workspace_id) {
  return note_link_added(core, note_workspace_link, std::move(note_id), std::move(workspace_id));
}

std::shared_ptr<CoreFuture> sync_note_workspace_removal_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                                 std::string note_id, std::string workspace_id) {
  // The entry passed must match the kind of label id: with note_tag_link here, a workspace id
  // would be sent as a tag id, and nothing in the types would object.
  return note_link_removed(core, note_workspace_link, std::move(note_id), std::move(workspace_id));
}

}  // namespace mw::ffi::bodies
