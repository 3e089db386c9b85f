// The sync status has no code of its own beyond its header; this unit
// carries its meta-object.

#include "desktop/state/sync/sync_status.hpp"
