#pragma once

// The display fields of a tag in the cloud, changed with one update of its
// row (`TagService::update_tag`, defined in label_updates.cpp): the name
// always, the other fields only when given (an absent one keeps its stored
// value; an empty text is written), and the time of the change. Sent
// through the retry wrapper (three more runs after network failures), each
// run through the session wrapper; an update is safe to send twice. The
// workspace's update is `WorkspaceService::update_workspace`.

#include "desktop/services/notes/tag_service.hpp"
#include "desktop/services/workspaces/workspace_service.hpp"
