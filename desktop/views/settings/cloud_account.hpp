#pragma once

// The signed-in Marblewick Cloud account as the settings panes need it:
// whether a session lives and whose it is, the notebook's core connected
// to it, and the sign-out. The application's implementation sits over its
// cloud services; without the cloud there is no session and nothing to
// connect.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::settings {

struct CloudSessionSummary {
  std::string user_id;
  // Empty when the account has none.
  std::string email;
};

class CloudAccount {
 public:
  virtual ~CloudAccount() = default;

  // The session signed in now; none when signed out.
  [[nodiscard]] virtual std::optional<CloudSessionSummary> session() const = 0;
  // Connects the notebook's core to the live session when it is not
  // connected yet and the cloud's address is known, then registers this
  // device (its failure dropped). False when nothing was connected.
  [[nodiscard]] virtual QCoro::Task<bool> connect_core() = 0;
  // This machine signed out of the cloud and the application's session
  // state reset. A failure leaves the account as it was, as far as it can.
  [[nodiscard]] virtual state::ProviderTask<void> sign_out() = 0;
};

}  // namespace mw::views::settings
