/*
 * Builds the cloud services, each after those it is given, and lends two of them to the
 * application state while this object lives.
 */
#include "desktop/app/account_services.hpp"

namespace mw::shell {

AccountServices::AccountServices(services::SupabaseClientManager& manager, state::AppState& state)
    : state_(state),
      encryption_(state.core(), state.paths()),
      devices_(manager, state.core()),
      notes_(manager, encryption_, devices_),
      teams_(manager, notes_),
      auth_(manager, &devices_),
      consents_(manager) {
  state_.attach_core_cloud_services(&teams_, &devices_);
}

// Runs before the members are destroyed, so the state keeps no dangling pointers.
AccountServices::~AccountServices() { state_.attach_core_cloud_services(nullptr, nullptr); }

}  // namespace mw::shell
