#pragma once

// Every shared record of the notebook.

#include "core/data/conflict.hpp"
#include "core/data/device.hpp"
#include "core/data/mirror.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/data/sync_delta.hpp"
#include "core/data/tag.hpp"
#include "core/data/team.hpp"
#include "core/data/timestamp.hpp"
#include "core/data/user_settings.hpp"
#include "core/data/version.hpp"
