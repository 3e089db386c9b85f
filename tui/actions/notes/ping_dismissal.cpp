// Dismissing an agent ping: answered "[dismissed]" through the local ping
// files, taken off the lists, and the answer dialog closed either way.

#include <algorithm>
#include <string>

#include "tui/actions/account/pings.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {

void PingActions::dismiss_current() {
  App& app = app_;
  auto& context = app.context;
  std::optional<std::string> id;
  if (context.ping_response_dialog) {
    id = context.ping_response_dialog->notification.id;
  } else if (!context.pending_pings.empty()) {
    id = context.pending_pings.front().id;
  }
  if (id && !adapter_) {
    context.alert_message = "Ping not available";
  } else if (id) {
    if (auto answered = adapter_->respond_to_notification(*id, "[dismissed]"); !answered) {
      context.alert_message = "Failed to dismiss: " + answered.error().display();
    } else {
      const auto same = [&](const PendingPingNotification& p) { return p.id == *id; };
      std::erase_if(context.pending_pings, same);
      if (auto& dialog = context.ping_notifications_dialog) {
        std::erase_if(dialog->pending, same);
        if (dialog->selected > 0 && dialog->selected >= dialog->pending.size()) --dialog->selected;
        dialog->update_list_state();
      }
    }
  }
  context.ping_response_dialog.reset();
}

}  // namespace mw::tui
