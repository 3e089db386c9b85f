#pragma once

// How a notification request is shown by a freedesktop notification
// server: the flat list of action keys and labels Notify takes, the hints
// of an inline reply, the body as the server reads it, and which action
// identifier each offered key answers as.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/services/notifications/notification_centre.hpp"

namespace mw::services::freedesktop {

// The key a server sends for a click on the notification.
inline constexpr std::string_view default_key = "default";
// The key of a text field in the notification, answered by a reply signal.
inline constexpr std::string_view inline_reply_key = "inline-reply";

// What the running server says it can do.
struct ServerCapabilities {
  bool body_markup = false;
  bool inline_reply = false;
};

[[nodiscard]] ServerCapabilities capabilities_of(const std::vector<std::string>& listed);

// The reply field's texts, when the notification has one.
struct InlineReply {
  std::string action_identifier;  // what a reply answers as
  std::string placeholder;
  std::string button_title;
};

struct Presentation {
  // Key and label, in the order offered.
  std::vector<std::pair<std::string, std::string>> actions;
  // The action identifier of every offered key.
  std::map<std::string, std::string> action_of_key;
  std::optional<InlineReply> inline_reply;
  std::string body;
  bool reports_dismissal = false;
};

// `category` is none when the request names no registered category. A click
// is always offered; the first text action becomes the inline reply when
// the server has one, else a plain button that answers without text.
[[nodiscard]] Presentation presentation_of(const NotificationCategory* category, std::string_view body,
                                           const ServerCapabilities& capabilities);

// `&`, `<` and `>` as entities, for a server that reads the body as markup.
[[nodiscard]] std::string escaped_for_markup(std::string_view text);

}  // namespace mw::services::freedesktop
