#pragma once

// One request record per asynchronous back-end operation, named after the
// operation's wire variant (`FetchDirectory` for `fetch_directory`), with the
// operation's parameters as fields and its answer as `Result`. Requests with
// parameters have the JSON form of their "data" object.
//
// Each family of the operation list has its own header under
// core/backend/requests/; this one includes them all.

#include "core/backend/requests/notes.hpp"
#include "core/backend/requests/labels.hpp"
#include "core/backend/requests/versions.hpp"
#include "core/backend/requests/devices.hpp"
#include "core/backend/requests/mirrors.hpp"
#include "core/backend/requests/delta.hpp"
#include "core/backend/requests/conflicts.hpp"
#include "core/backend/requests/teams.hpp"
#include "core/backend/requests/shared_workspaces.hpp"
#include "core/backend/requests/releases.hpp"
#include "core/backend/requests/settings.hpp"
#include "core/backend/requests/realtime.hpp"
