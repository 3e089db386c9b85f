// A note's sync flag switched in its own file, then in its cloud row. The
// file decides the answer: the cloud row is brought along when it can be,
// and a later write of the flag catches up a row that was not.
#include <spdlog/spdlog.h>

#include <expected>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/outcome.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

std::expected<void, FfiError> set_note_sync_flag(MarblewickCore& core, const std::string& note_id, bool sync) {
  // The notebook first, let go before the client is taken: a flag the file
  // refused never reaches the cloud.
  auto local = cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<void, FfiError> {
    auto set = notebook.set_note_sync({.note_id = note_id, .sync = sync});
    if (!set) return std::unexpected(FfiError::from(set.error()));
    return {};
  });
  if (!local) return local;

  const cloud::ClientTurn client(core);
  if (!client) return {};
  if (auto sent = client->set_note_sync({.note_id = note_id, .sync = sync}); !sent) {
    spdlog::warn("Failed to sync note sync flag to Supabase (local updated successfully) note_id={} sync={} error={}",
                 note_id, sync, sent.error().display());
  }
  return {};
}

}  // namespace

std::shared_ptr<CoreFuture> set_note_sync(const std::shared_ptr<MarblewickCore>& core, std::string note_id,
                                          bool sync) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id), sync] {
    return outcome_of(set_note_sync_flag(*core, note_id, sync));
  });
}

}  // namespace mw::ffi::bodies
