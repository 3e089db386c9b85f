/*
 * Awaits the core's answer for one note and turns a single kind of refusal into an empty list.
 */
#include "desktop/bridge/shared_workspaces.hpp"

#include <utility>

namespace mw::bridge {
namespace {

// Exactly the notebook's "no teams here": a DatabaseError of the team stubs.
bool is_local_notebook_team_refusal(const CallError& error) {
  const ffi::FfiError* core_error = error.core_error();
  // Kind and prefix must both match: a DatabaseError with any other text stays a failure.
  return core_error != nullptr && core_error->kind == ffi::FfiErrorKind::DatabaseError &&
         core_error->message.starts_with("todo: ");
}

}  // namespace

// `core` is kept by reference across the await, so it must outlive the task; `note_id` is the
// coroutine's own copy.
QCoro::Task<CoreResult<std::vector<ffi::FfiSharedWorkspaceData>>> note_shared_workspaces(MarblewickCoreProtocol& core,
                                                                                          std::string note_id) {
  auto found = co_await core.get_note_shared_workspaces(std::move(note_id));
  if (!found && is_local_notebook_team_refusal(found.error())) {
    co_return std::vector<ffi::FfiSharedWorkspaceData>{};
  }
  co_return found;
}

}  // namespace mw::bridge
