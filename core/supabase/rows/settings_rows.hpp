#pragma once

// The body of the "upsert_user_settings" procedure: every preference key
// (an absent one as null) and the settings-sync switch.

#include "core/data/json/describe.hpp"
#include "core/data/user_settings.hpp"

namespace mw::supabase {

struct UpsertUserSettings {
  UserSettings p_settings;
  bool p_sync_enabled = false;

  bool operator==(const UpsertUserSettings&) const = default;
};
MW_OBJECT_RECORD(UpsertUserSettings,
                 MW_FIELD(p_settings),
                 MW_FIELD(p_sync_enabled));

}  // namespace mw::supabase
