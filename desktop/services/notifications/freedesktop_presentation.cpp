/*
 * Decides what a notification looks like on a given server: the body's form, the keys it offers
 * and what each key answers as. The server's capability list is first reduced to two flags, which
 * then steer how a category's actions are laid out. Nothing here keeps state or talks to the bus.
 */
#include "desktop/services/notifications/freedesktop_presentation.hpp"

#include <algorithm>

namespace mw::services::freedesktop {

namespace {

// Servers may show the click's label in a menu; it is never a button.
constexpr std::string_view open_label = "Open";

}  // namespace

ServerCapabilities capabilities_of(const std::vector<std::string>& listed) {
  // Names have to match exactly; an unlisted capability counts as missing.
  const auto has = [&](std::string_view name) { return std::ranges::find(listed, name) != listed.end(); };
  return {.body_markup = has("body-markup"), .inline_reply = has("inline-reply")};
}

Presentation presentation_of(const NotificationCategory* category, std::string_view body,
                             const ServerCapabilities& capabilities) {
  Presentation shown;
  shown.body = capabilities.body_markup ? escaped_for_markup(body) : std::string(body);
  const auto offer = [&](std::string key, std::string label, std::string action) {
    // A key offered twice would make its answer ambiguous; the first stays.
    if (shown.action_of_key.contains(key)) return;
    shown.actions.emplace_back(key, std::move(label));
    shown.action_of_key.emplace(std::move(key), std::move(action));
  };
  // Offered first, so no action of the category can take over the key of a plain click.
  offer(std::string(default_key), std::string(open_label), std::string(default_action_identifier));
  if (category == nullptr) return shown;
  shown.reports_dismissal = category->custom_dismiss_action;
  for (const NotificationAction& action : category->actions) {
    // There is one reply field at most. A second text action, or any on a server without inline
    // replies, becomes an ordinary button that brings no text.
    if (action.text_input && capabilities.inline_reply && !shown.inline_reply) {
      shown.inline_reply = InlineReply{.action_identifier = action.identifier,
                                       .placeholder = action.text_input->placeholder,
                                       .button_title = action.text_input->button_title};
      offer(std::string(inline_reply_key), action.title, action.identifier);
      continue;
    }
    offer(action.identifier, action.title, action.identifier);
  }
  return shown;
}

// One pass, so inserted entities are not escaped again: "a < b" becomes "a &lt; b". Text that
// already reads "&lt;" becomes "&amp;lt;" and is shown as written.
std::string escaped_for_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace mw::services::freedesktop
