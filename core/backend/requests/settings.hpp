#pragma once

// The requests of one family of the operation set:
// the signed-in user's settings.
// core/backend/requests.hpp includes every family.

#include <optional>

#include "core/data/records.hpp"

namespace mw::ops {

// the signed-in user's stored settings
struct FetchUserSettings {
  using Result = std::optional<UserSettingsRecord>;

  bool operator==(const FetchUserSettings&) const = default;
};

// stores the settings and whether settings sync is on
struct SaveUserSettings {
  using Result = void;
  UserSettings settings;
  bool sync_enabled = false;

  bool operator==(const SaveUserSettings&) const = default;
};
MW_RECORD_NAMED(SaveUserSettings, "variant ProxyRequest::SaveUserSettings",
                MW_FIELD(settings),
                MW_FIELD(sync_enabled));

}  // namespace mw::ops
