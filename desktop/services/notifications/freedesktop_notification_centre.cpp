/*
 * Talks to the desktop's notification server over D-Bus and matches the ids it hands out to the
 * program's own requests. A post waits for two answers in turn, the server's capabilities and then
 * the id it gave, and after each it checks that the centre still exists and that the post is still
 * wanted. server_ids_ leads from a request to its server id and delivered_ from that id to its
 * record, so the two have to change together. Signals come back by id, are looked up in delivered_
 * and reach the response handler. Removal drops the records first, so the closing signal that
 * follows finds nothing to report.
 */
#include "desktop/services/notifications/freedesktop_notification_centre.hpp"

#include <QCoro/QCoroSignal>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <utility>

namespace mw::services {

namespace {

const QString notifications_service = QStringLiteral("org.freedesktop.Notifications");
const QString notifications_path = QStringLiteral("/org/freedesktop/Notifications");
const QString notifications_interface = QStringLiteral("org.freedesktop.Notifications");

// NotificationClosed's reason when the user cleared the notification (1 is
// expiry, 3 a CloseNotification call, 4 anything else).
constexpr uint closed_by_user = 2;
// The type matters as much as the value: QtDBus sends an unsigned char as a D-Bus byte, which is
// what the urgency hint is defined to be.
constexpr unsigned char normal_urgency = 1;
// The server's own choice of how long a notification stays.
constexpr int server_default_timeout = -1;

// Failures to reach or use the server all carry permissionDenied, so they reach the caller as a
// refused permission with the reason in the payload.
models::MarblewickError notification_refusal(std::string why) {
  return {.kind = models::MarblewickErrorKind::permissionDenied, .payload = std::move(why)};
}

// Why a call to the server failed, as the user reads it.
models::MarblewickError refusal_of(const QDBusMessage& reply, std::string_view doing) {
  const QString name = reply.errorName();
  // Both names mean that nobody owns the service name on the bus, so there is no server whose
  // message could be quoted.
  if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    return notification_refusal("No desktop notification service is running");
  }
  // `doing` has to start with "to": "to answer" gives "The desktop notification service failed to
  // answer: " and then the server's message.
  return notification_refusal("The desktop notification service failed " + std::string(doing) + ": " +
                              reply.errorMessage().toStdString());
}

// The centre went while the server was still answering.
models::MarblewickError centre_closed() {
  return {.kind = models::MarblewickErrorKind::internal, .payload = "The notification centre has closed"};
}

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

FreedesktopNotificationCentre::FreedesktopNotificationCentre(QObject* parent)
    : FreedesktopNotificationCentre(QDBusConnection::sessionBus(), parent) {}

// The watcher is built from bus_, so bus_ has to stay declared before server_watcher_ in the
// class: members are initialised in declaration order.
FreedesktopNotificationCentre::FreedesktopNotificationCentre(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      server_watcher_(notifications_service, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  // Fires when a server starts, quits or gives way to another, since each of these changes the
  // owner of the name.
  connect(&server_watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          &FreedesktopNotificationCentre::on_server_changed);
  subscribe();
}

FreedesktopNotificationCentre::~FreedesktopNotificationCentre() {
  if (!bus_.isConnected()) return;
  // Each disconnect has to name the same path, interface, signal and slot signature as its connect
  // in subscribe(), or it matches nothing.
  bus_.disconnect(notifications_service, notifications_path, notifications_interface, QStringLiteral("ActionInvoked"),
                  this, SLOT(on_action_invoked(uint, QString)));
  bus_.disconnect(notifications_service, notifications_path, notifications_interface,
                  QStringLiteral("NotificationReplied"), this, SLOT(on_notification_replied(uint, QString)));
  bus_.disconnect(notifications_service, notifications_path, notifications_interface,
                  QStringLiteral("NotificationClosed"), this, SLOT(on_notification_closed(uint, uint)));
}

void FreedesktopNotificationCentre::subscribe() {
  // The centre can still be used without a bus: server_capabilities() then refuses, and every post
  // ends with that error.
  if (!bus_.isConnected()) {
    spdlog::warn("No session bus; desktop notifications are off reason={}", bus_.lastError().message().toStdString());
    return;
  }
  // The chain stops at the first connect that fails, so the signals after it are not connected
  // either. SLOT is matched as text at run time: a slot whose signature changes has to be changed
  // here and in the destructor too.
  const bool subscribed =
      bus_.connect(notifications_service, notifications_path, notifications_interface, QStringLiteral("ActionInvoked"),
                   this, SLOT(on_action_invoked(uint, QString))) &&
      bus_.connect(notifications_service, notifications_path, notifications_interface,
                   QStringLiteral("NotificationReplied"), this, SLOT(on_notification_replied(uint, QString))) &&
      bus_.connect(notifications_service, notifications_path, notifications_interface,
                   QStringLiteral("NotificationClosed"), this, SLOT(on_notification_closed(uint, uint)));
  if (!subscribed) spdlog::warn("Could not watch the desktop notification service's signals; answers are lost");
}

void FreedesktopNotificationCentre::set_categories(std::vector<NotificationCategory> categories) {
  categories_.clear();
  for (auto& category : categories) {
    // Copied first, because the category itself is moved from in the next statement. Of two
    // categories with the same identifier the later one stays. Notifications already shown keep
    // the presentation stored in their record.
    std::string identifier = category.identifier;
    categories_.insert_or_assign(std::move(identifier), std::move(category));
  }
}

QCoro::Task<NotificationAuthorization> FreedesktopNotificationCentre::request_authorization(
    NotificationAuthorizationOptions /*options*/) {
  const auto capabilities = co_await server_capabilities();
  NotificationAuthorization answer;
  // Any well-formed answer grants, even one that lists no capabilities; what is in the list
  // matters only to post().
  answer.granted = capabilities.has_value();
  if (!capabilities) answer.error = capabilities.error();
  co_return answer;
}

QCoro::Task<NotificationAuthorizationStatus> FreedesktopNotificationCentre::authorization_status() {
  const auto capabilities = co_await server_capabilities();
  co_return capabilities ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
}

QCoro::Task<NotificationPosting> FreedesktopNotificationCentre::post(NotificationRequest request) {
  // Numbers the post and makes it the request's current one before the first wait. If posts 1 and
  // 2 share an identifier, the entry then holds 2, and post 1 finds itself outdated when it
  // resumes.
  const std::uint64_t post = ++last_post_;
  pending_posts_.insert_or_assign(request.identifier, post);
  // The centre may be destroyed while the coroutine is suspended. After each wait this has to be
  // checked before any member is touched.
  const QPointer<FreedesktopNotificationCentre> self(this);

  // Asked every time: what the server can do decides the body and the
  // actions, and the server may have changed since the last post.
  const auto capabilities = co_await server_capabilities();
  if (!self) co_return std::unexpected(centre_closed());
  if (!capabilities) {
    // Only the post's own entry is taken out; a later post of the same request has overwritten it
    // and still needs it.
    if (is_current(request.identifier, post)) pending_posts_.erase(request.identifier);
    co_return std::unexpected(capabilities.error());
  }
  // Removed or posted again meanwhile: this one is no longer wanted.
  if (!is_current(request.identifier, post)) co_return NotificationPosting{};

  // Looked up after the wait, so no iterator is held while set_categories() could replace the map.
  // An unknown category is no error: the notification is shown with the default click only.
  const auto category = categories_.find(request.category_identifier);
  freedesktop::Presentation presentation = freedesktop::presentation_of(
      category == categories_.end() ? nullptr : &category->second, request.body, *capabilities);
  // Also read after the wait, since the delivered notification may have closed meanwhile. 0 tells
  // the server to show a new notification instead of replacing one.
  const auto replaced = server_ids_.find(request.identifier);
  const std::uint32_t replaces = replaced == server_ids_.end() ? 0 : replaced->second;

  const QDBusMessage call = notify_call(request, presentation, replaces);
  const QDBusMessage reply = co_await reply_to(bus_.asyncCall(call));
  if (!self) co_return std::unexpected(centre_closed());
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    if (is_current(request.identifier, post)) pending_posts_.erase(request.identifier);
    co_return std::unexpected(refusal_of(reply, "to show the notification"));
  }
  const std::uint32_t server_id = reply.arguments().constFirst().toUInt();
  // Removed or posted again while the server was showing it. Its id was not known until now, so
  // remove_delivered() could not close it and that is done here.
  if (!is_current(request.identifier, post)) {
    close(server_id);
    co_return NotificationPosting{};
  }
  pending_posts_.erase(request.identifier);
  // A server that does not replace numbers the new one afresh.
  const auto still_delivered = server_ids_.find(request.identifier);
  // Say the request was shown as 7 and the server answers 9: 7 is closed and its record erased, so
  // its closing signal is not taken for a dismissal. When the server answers 7 again nothing is
  // closed, and the record is overwritten below.
  if (still_delivered != server_ids_.end() && still_delivered->second != server_id) {
    close(still_delivered->second);
    delivered_.erase(still_delivered->second);
  }
  server_ids_.insert_or_assign(request.identifier, server_id);
  Delivered delivered;
  delivered.request_identifier = request.identifier;
  delivered.user_info = std::move(request.user_info);
  delivered.presentation = std::move(presentation);
  // A fresh record also resets `answered`, so a replacement under the same id can be answered or
  // dismissed anew.
  delivered_.insert_or_assign(server_id, std::move(delivered));
  co_return NotificationPosting{};
}

void FreedesktopNotificationCentre::remove_delivered(const std::vector<std::string>& identifiers) {
  for (const std::string& identifier : identifiers) {
    // A post still waiting for the server sees by this that it is no longer wanted, even when
    // nothing has been delivered yet.
    pending_posts_.erase(identifier);
    const auto found = server_ids_.find(identifier);
    if (found == server_ids_.end()) continue;
    const std::uint32_t server_id = found->second;
    server_ids_.erase(found);
    delivered_.erase(server_id);
    close(server_id);
  }
}

void FreedesktopNotificationCentre::remove_all_delivered() {
  pending_posts_.clear();
  // The ids are taken out before any is closed, as they are still needed for the calls once the
  // map is empty.
  const auto server_ids = std::exchange(server_ids_, {});
  delivered_.clear();
  for (const auto& [identifier, server_id] : server_ids) close(server_id);
}

void FreedesktopNotificationCentre::set_response_handler(NotificationResponseHandler handler) {
  on_response_ = std::move(handler);
}

void FreedesktopNotificationCentre::on_action_invoked(uint id, const QString& action_key) {
  const auto found = delivered_.find(id);
  if (found == delivered_.end()) return;
  const auto& keys = found->second.presentation.action_of_key;
  const auto action = keys.find(action_key.toStdString());
  // Only the keys this notification offered.
  if (action == keys.end()) return;
  // The record stays until the server reports the closing, which this flag then keeps from
  // counting as a dismissal.
  found->second.answered = true;
  NotificationResponse response;
  response.request_identifier = found->second.request_identifier;
  response.user_info = found->second.user_info;
  response.action_identifier = action->second;
  // Has to come last: the handler may remove this very notification, which would leave `found`
  // dangling. The response holds copies for the same reason.
  respond(std::move(response));
}

void FreedesktopNotificationCentre::on_notification_replied(uint id, const QString& text) {
  const auto found = delivered_.find(id);
  // A reply counts only where the notification was sent with a reply field, whose action it then
  // answers as.
  if (found == delivered_.end() || !found->second.presentation.inline_reply) return;
  found->second.answered = true;
  NotificationResponse response;
  response.request_identifier = found->second.request_identifier;
  response.user_info = found->second.user_info;
  response.action_identifier = found->second.presentation.inline_reply->action_identifier;
  response.user_text = text.toStdString();
  respond(std::move(response));
}

void FreedesktopNotificationCentre::on_notification_closed(uint id, uint reason) {
  const auto found = delivered_.find(id);
  if (found == delivered_.end()) return;
  // All three have to hold. Cleared by the user (2) without an answer is reported if the category
  // asked for it; an expiry (1), or a 2 that follows a click, is not.
  const bool dismissed =
      reason == closed_by_user && !found->second.answered && found->second.presentation.reports_dismissal;
  NotificationResponse response;
  response.request_identifier = found->second.request_identifier;
  response.user_info = std::move(found->second.user_info);
  response.action_identifier = std::string(dismiss_action_identifier);
  // The response is filled before this, because the record is erased here, and sent after it, so
  // the handler finds the request no longer delivered and can post it again.
  forget(id);
  if (dismissed) respond(std::move(response));
}

void FreedesktopNotificationCentre::on_server_changed() {
  // The notifications went with the server that showed them, and the next
  // one numbers its own (another program's among them) from the start.
  delivered_.clear();
  server_ids_.clear();
}

QCoro::Task<std::expected<freedesktop::ServerCapabilities, models::MarblewickError>>
FreedesktopNotificationCentre::server_capabilities() {
  if (!bus_.isConnected()) {
    co_return std::unexpected(notification_refusal("No session bus to reach the desktop notification service"));
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(notifications_service, notifications_path,
                                                           notifications_interface, QStringLiteral("GetCapabilities"));
  // No member is used after this wait, so the coroutine can finish even when the centre is gone;
  // post() relies on that to make its own check.
  const QDBusMessage reply = co_await reply_to(bus_.asyncCall(call));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    co_return std::unexpected(refusal_of(reply, "to answer"));
  }
  std::vector<std::string> listed;
  for (const QString& capability : reply.arguments().constFirst().toStringList()) {
    listed.push_back(capability.toStdString());
  }
  co_return freedesktop::capabilities_of(listed);
}

// Static, so it needs no centre when it resumes. The watcher lives in the coroutine's frame until
// the reply has been read from it. An error comes back as a message too, so callers have to check
// its type.
QCoro::Task<QDBusMessage> FreedesktopNotificationCentre::reply_to(QDBusPendingCall call) {
  // A call that has already ended still reports it through the event loop.
  QDBusPendingCallWatcher watcher(call);
  co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  co_return watcher.reply();
}

QDBusMessage FreedesktopNotificationCentre::notify_call(const NotificationRequest& request,
                                                        const freedesktop::Presentation& presentation,
                                                        std::uint32_t replaces) const {
  QStringList actions;
  // The protocol wants one flat list of alternating keys and labels, such as "default", "Open",
  // and so on; an odd count would shift every pair after it.
  for (const auto& [key, label] : presentation.actions) actions << qt_text(key) << qt_text(label);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(normal_urgency));
  if (request.sound) {
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  } else {
    hints.insert(QStringLiteral("suppress-sound"), true);
  }
  if (presentation.inline_reply) {
    hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), qt_text(presentation.inline_reply->placeholder));
    hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), qt_text(presentation.inline_reply->button_title));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(notifications_service, notifications_path, notifications_interface,
                                                     QStringLiteral("Notify"));
  // Order and types are fixed by Notify's signature: application name, id to replace, icon, title,
  // body, actions, hints, timeout. The cast makes QtDBus send the id as an unsigned 32-bit
  // integer.
  call << QStringLiteral("Marblewick") << static_cast<uint>(replaces) << QString() << qt_text(request.title)
       << qt_text(presentation.body) << actions << hints << server_default_timeout;
  return call;
}

// False both when the request was removed (no entry) and when a later post took its place (another
// number).
bool FreedesktopNotificationCentre::is_current(const std::string& request_identifier, std::uint64_t post) const {
  const auto found = pending_posts_.find(request_identifier);
  return found != pending_posts_.end() && found->second == post;
}

void FreedesktopNotificationCentre::close(std::uint32_t server_id) {
  QDBusMessage call = QDBusMessage::createMethodCall(notifications_service, notifications_path, notifications_interface,
                                                     QStringLiteral("CloseNotification"));
  call << static_cast<uint>(server_id);
  // Sent without waiting for an answer. The warning covers only a message that could not be sent,
  // not a server that refuses it.
  if (!bus_.send(call)) spdlog::warn("Could not close a desktop notification id={}", server_id);
}

void FreedesktopNotificationCentre::forget(std::uint32_t server_id) {
  const auto found = delivered_.find(server_id);
  if (found == delivered_.end()) return;
  const auto mapped = server_ids_.find(found->second.request_identifier);
  // The request may already be shown under another id; that mapping has to survive the closing of
  // the old one.
  if (mapped != server_ids_.end() && mapped->second == server_id) server_ids_.erase(mapped);
  delivered_.erase(found);
}

void FreedesktopNotificationCentre::respond(NotificationResponse response) {
  // Without a handler the response is dropped, not kept for one set later.
  if (on_response_) on_response_(std::move(response));
}

}  // namespace mw::services
