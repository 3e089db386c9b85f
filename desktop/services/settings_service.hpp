#pragma once

// The signed-in user's synchronised preferences and cloud-sync switch, kept
// in their one row of the backend's "user_settings" (the backend picks the
// row by the session: no user filter or id is sent). Read column by column
// as one object; written through the "upsert_user_settings" procedure,
// which fills in the owner and stamps the row's update time itself. Each
// request goes once, with one session repair after a refusal; nothing is
// cached between calls.

#include <QCoro/QCoroTask>

#include "desktop/models/user_settings.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

class SettingsService {
 public:
  explicit SettingsService(SupabaseClientManager& manager) : manager_(manager) {}

  // No row yet reads as settings with every preference unset, not as a
  // failure. Other failures are fetch errors of "settings" "current";
  // notInitialized without a client and the session wrapper's
  // authentication error pass as they are.
  [[nodiscard]] QCoro::Task<CloudResult<models::UserSettings>> get_user_settings();

  // Replaces the stored preferences as a whole: an unset preference is left
  // out of the body and so is unset afterwards. A failure is the
  // backend's, unmapped.
  [[nodiscard]] QCoro::Task<CloudResult<void>> save_user_settings(models::UserSettings settings, bool sync_enabled);

  // No row yet reads as false; other failures as `get_user_settings`'s.
  [[nodiscard]] QCoro::Task<CloudResult<bool>> is_sync_enabled();

 private:
  SupabaseClientManager& manager_;
};

}  // namespace mw::services
