// Dismissing an agent ping: answered "[dismissed]" through the local ping
// files, taken off the lists, and the answer dialog closed either way.

#include <algorithm>
#include <string>

#include "tui/actions/account/pings.hpp"
#include "tui/app/services.hpp"
#include "tui/context/context.hpp"

namespace mw::tui {

void PingActions::dismiss_current() {
  std::optional<std::string> id;
  if (state_.ping_response_dialog) {
    id = state_.ping_response_dialog->notification.id;
  } else if (!state_.pending_pings.empty()) {
    id = state_.pending_pings.front().id;
  }
  if (id && !adapter_) {
    Feedback::alert(modal_, "Ping not available");
  } else if (id) {
    if (auto answered = adapter_->respond_to_notification(*id, "[dismissed]"); !answered) {
      Feedback::alert(modal_, "Failed to dismiss: " + answered.error().display());
    } else {
      const auto same = [&](const PendingPingNotification& p) { return p.id == *id; };
      std::erase_if(state_.pending_pings, same);
      if (auto& dialog = state_.ping_notifications_dialog) {
        std::erase_if(dialog->pending, same);
        if (dialog->selected > 0 && dialog->selected >= dialog->pending.size()) --dialog->selected;
        dialog->update_list_state();
      }
    }
  }
  state_.ping_response_dialog.reset();
}

}  // namespace mw::tui
