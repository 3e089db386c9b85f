#pragma once

// NotificationCentre: the desktop's system notifications as the application
// uses them. Categories (named lists of actions) are registered once; a
// notification is posted under a request identifier of the caller's choice
// and names its category; delivered notifications are removed by those
// identifiers or all at once; and what the user does with one (an action,
// a click on it, clearing it, a typed reply) reaches the one response
// handler with the request's identifier and user info.
//
// Threads. A centre belongs to the thread that made it, which runs an
// event loop (the GUI thread); every call is made there and the response
// handler runs there.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/error.hpp"

namespace mw::services {

// The response's action when the user clicked the notification itself.
inline constexpr std::string_view default_action_identifier = "default";
// The response's action when the user cleared the notification; only for
// categories that ask for it (`custom_dismiss_action`).
inline constexpr std::string_view dismiss_action_identifier = "dismiss";

// A field the user types into, shown in place of the action's button.
struct NotificationTextInput {
  std::string button_title;
  std::string placeholder;

  friend bool operator==(const NotificationTextInput&, const NotificationTextInput&) = default;
};

struct NotificationAction {
  std::string identifier;
  std::string title;
  // Brings the application to the front; shown as destructive. Kept for the
  // platforms that show them: a freedesktop server has neither.
  bool foreground = false;
  bool destructive = false;
  // None: a plain button.
  std::optional<NotificationTextInput> text_input;

  friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};

struct NotificationCategory {
  std::string identifier;
  // In the order they are offered.
  std::vector<NotificationAction> actions;
  // Clearing the notification is reported as `dismiss_action_identifier`.
  bool custom_dismiss_action = false;

  friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};

// Plain texts under plain keys, kept by the centre and handed back with
// every response; nothing of it is shown.
using NotificationUserInfo = std::map<std::string, std::string>;

struct NotificationRequest {
  // The caller's name for the notification: posting it again replaces the
  // delivered one, and removals go by it.
  std::string identifier;
  std::string title;
  // Plain text, never markup.
  std::string body;
  // The desktop's usual notification sound.
  bool sound = false;
  // A registered category's identifier; an unknown one offers no actions.
  std::string category_identifier;
  NotificationUserInfo user_info;

  friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

struct NotificationResponse {
  std::string request_identifier;
  NotificationUserInfo user_info;
  // A registered action's identifier, `default_action_identifier` or
  // `dismiss_action_identifier`.
  std::string action_identifier;
  // What the user typed into a text action (under that action's
  // identifier), exactly as typed.
  std::optional<std::string> user_text;

  friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

using NotificationResponseHandler = std::function<void(NotificationResponse)>;

// What the application asks to be allowed.
struct NotificationAuthorizationOptions {
  bool alert = false;
  bool sound = false;
  bool badge = false;
};

struct NotificationAuthorization {
  bool granted = false;
  // Why the request itself failed.
  std::optional<models::MarblewickError> error;

  friend bool operator==(const NotificationAuthorization&, const NotificationAuthorization&) = default;
};

enum class NotificationAuthorizationStatus : std::uint8_t { not_determined, denied, authorized };

using NotificationPosting = std::expected<void, models::MarblewickError>;

class NotificationCentre {
 public:
  virtual ~NotificationCentre() = default;

  // Replaces every category registered before.
  virtual void set_categories(std::vector<NotificationCategory> categories) = 0;

  // Asks to show notifications; the answer may come without asking anyone.
  [[nodiscard]] virtual QCoro::Task<NotificationAuthorization> request_authorization(
      NotificationAuthorizationOptions options) = 0;
  // Whether notifications are shown now.
  [[nodiscard]] virtual QCoro::Task<NotificationAuthorizationStatus> authorization_status() = 0;

  // Shows `request` at once. Fails with permissionDenied when nothing can
  // show it. A request removed (or posted again) before it was shown
  // succeeds and leaves nothing delivered of this post.
  [[nodiscard]] virtual QCoro::Task<NotificationPosting> post(NotificationRequest request) = 0;

  // Unknown identifiers are skipped; removing a notification is no response.
  virtual void remove_delivered(const std::vector<std::string>& identifiers) = 0;
  virtual void remove_all_delivered() = 0;

  // The one handler of responses (none: they are dropped), called once per
  // user answer.
  virtual void set_response_handler(NotificationResponseHandler handler) = 0;
};

}  // namespace mw::services
