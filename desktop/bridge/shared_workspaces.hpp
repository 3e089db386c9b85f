#pragma once

// The shared workspaces a note is in, as the application lists them after
// the note's ordinary workspaces. The local notebook keeps no teams: its
// refusal ("todo: ", a DatabaseError) means the note is in none.

#include <QCoro/QCoroTask>

#include <string>
#include <vector>

#include "desktop/bridge/core.hpp"

namespace mw::bridge {

// Every other failure is passed on as it came.
[[nodiscard]] QCoro::Task<CoreResult<std::vector<ffi::FfiSharedWorkspaceData>>> note_shared_workspaces(
    MarblewickCoreProtocol& core, std::string note_id);

}  // namespace mw::bridge
