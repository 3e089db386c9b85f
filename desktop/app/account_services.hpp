#pragma once

// The cloud services that work through the notebook's own core: the
// user's devices, the notes they send (which the team service reads
// through), the teams, and the sign-in service with its sign-out. Made
// once the application state, which owns the core, exists; handed to it.

#include <memory>

#include "desktop/services/auth_service.hpp"
#include "desktop/services/consent_service.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::shell {

class AccountServices {
 public:
  // Both outlive it; the state is given the team and device services.
  AccountServices(services::SupabaseClientManager& manager, state::AppState& state);
  ~AccountServices();
  AccountServices(const AccountServices&) = delete;
  AccountServices& operator=(const AccountServices&) = delete;

  [[nodiscard]] services::AuthService& auth() noexcept { return auth_; }
  [[nodiscard]] services::DeviceService& devices() noexcept { return devices_; }
  [[nodiscard]] services::TeamService& teams() noexcept { return teams_; }
  [[nodiscard]] services::ConsentService& consents() noexcept { return consents_; }

 private:
  state::AppState& state_;
  services::EncryptionService encryption_;
  services::DeviceService devices_;
  services::NoteService notes_;
  services::CloudTeamService teams_;
  services::AuthService auth_;
  services::ConsentService consents_;
};

}  // namespace mw::shell
