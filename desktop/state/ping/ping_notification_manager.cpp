/*
 * Queues incoming pings, tracks the one to answer and carries answers and dismissals to the ping
 * service. enqueue admits a ping and posts its system notification; respond checks the typed text
 * against the first unexpired ping and send_response sends it, moving a non-secret answer to the
 * offline queue on a network error, from where flush_offline_queue tries it again. The queue and
 * its set of ids must change together, or a ping would be refused or doubled. Coroutines hold a
 * guarded pointer, as the manager may be destroyed while they wait.
 */
#include "desktop/state/ping/ping_notification_manager.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"
#include "desktop/services/notifications/ping_categories.hpp"
#include "desktop/state/bound.hpp"

namespace mw::state {
namespace {

// The input type whose answers send_response keeps out of the offline file.
constexpr std::string_view secure_text_input = "secure_text";

// Bytes that are not well-formed UTF-8 do not count as white space, so trimming stops at them.
bool is_unicode_white_space(const utf8::CodePoint& c) { return c.well_formed() && u_isUWhiteSpace(c.value) != 0; }

// `text` without white space and line breaks (Unicode's White_Space) at
// either end.
std::string_view trimmed_of_white_space(std::string_view text) {
  // For " hi\n" this loop moves `begin` from 0 to 1 and the next moves `end` from 4 to 3, leaving
  // the two bytes "hi". Text that is all white space ends with `begin` at the size, so the second
  // loop does not run and the result is empty. The view points into `text` and must not outlive
  // it.
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = utf8::decode(text, begin);
    if (!is_unicode_white_space(c)) break;
    begin = c.end();
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto c = utf8::decode_before(text, end);
    if (!is_unicode_white_space(c)) break;
    end = c.offset;
  }
  return text.substr(begin, end - begin);
}

// The number counts every lost answer, while the reasons are listed once each in the order first
// seen. Reasons "gone", "gone" and "refused" give "3 queued responses could not be delivered
// (gone; refused)".
std::string dropped_responses_text(const std::vector<std::string>& reasons) {
  std::vector<std::string> distinct;
  for (const auto& reason : reasons) {
    if (std::ranges::find(distinct, reason) == distinct.end()) distinct.push_back(reason);
  }
  return fmt::format("{} queued {} could not be delivered ({})", reasons.size(),
                     reasons.size() == 1 ? "response" : "responses", fmt::join(distinct, "; "));
}

// Two absent failures are equal, and an absent one differs from a present one. The descriptions
// count too, so a changed text alone makes a difference.
bool same_failure(const std::optional<services::CloudFailure>& a, const std::optional<services::CloudFailure>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->domain == b->domain && a->code == b->code && a->cancelled == b->cancelled &&
         a->localized_description == b->localized_description && a->full_description == b->full_description;
}

}  // namespace

// Cloned from the default logger on first use, so a default logger installed after that is not
// picked up here.
spdlog::logger& ping_notifications_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("PingNotifications");
  return *logger;
}

PingNotificationManager::PingNotificationManager(services::PingOperations& pings, services::NotificationCentre& centre,
                                                 std::filesystem::path offline_directory, const platform::Clock& clock,
                                                 platform::Sleeper& sleeper, QObject* parent)
    : QObject(parent),
      pings_(pings),
      centre_(centre),
      clock_(clock),
      sleeper_(sleeper),
      offline_(std::move(offline_directory)) {}

PingNotificationManager::~PingNotificationManager() {
  // The waits end now rather than at their time; the tasks find the
  // manager gone.
  for (auto* task : {&polling_task_, &connection_retry_task_, &subscription_task_}) {
    if (*task) (*task)->cancel();
  }
  // Set by start(). A manager that was never started leaves the centre's handler alone, as it may
  // belong to someone else.
  if (answering_centre_) centre_.set_response_handler(nullptr);
}

// The comparison is strict: a ping whose expiry equals `now` has already expired.
bool PingNotificationManager::is_valid_at(const models::AgentNotification& notification, platform::Clock::Time now) {
  return notification.expires_at > models::to_date(now);
}

// Returns a copy of the oldest unexpired ping. Expired ones ahead of it are skipped but not
// removed, so a filled queue can still have no current ping. The time is read once, so all entries
// are judged at the same instant.
std::optional<models::AgentNotification> PingNotificationManager::current_notification() const {
  const auto at = now();
  for (const auto& notification : notification_queue_) {
    if (is_valid_at(notification, at)) return notification;
  }
  return std::nullopt;
}

void PingNotificationManager::set_show_response_sheet(bool value) {
  publish(show_response_sheet_, value, &PingNotificationManager::showResponseSheetChanged);
}

void PingNotificationManager::set_connection_state(services::PingConnectionState value) {
  // Compared before `value` is moved from. The new state is stored either way, but listeners hear
  // of it only when the kind or the failure differs.
  const bool same = connection_state_.kind == value.kind && same_failure(connection_state_.error, value.error);
  connection_state_ = std::move(value);
  if (!same) emit connectionStateChanged();
}

bool PingNotificationManager::remove_queued(const std::string& notification_id) {
  const auto removed = std::erase_if(
      notification_queue_, [&](const models::AgentNotification& queued) { return queued.id == notification_id; });
  // The id set is cleared even when no entry was found, since an id left behind would make
  // append_queued refuse that ping from then on.
  const bool had_id = queued_notification_ids_.erase(notification_id) > 0;
  if (removed == 0 && !had_id) return false;
  emit notificationQueueChanged();
  return true;
}

// Emits no signal; the caller does so after a successful append. The id is copied into the set
// before the notification that holds it is moved away.
bool PingNotificationManager::append_queued(models::AgentNotification notification) {
  if (queued_notification_ids_.contains(notification.id)) return false;
  queued_notification_ids_.insert(notification.id);
  notification_queue_.push_back(std::move(notification));
  return true;
}

void PingNotificationManager::show_sheet_while_current() {
  // An answer that lands after the user closed the sheet opens nothing.
  set_show_response_sheet(show_response_sheet_ && current_notification().has_value());
}

void PingNotificationManager::close_unsent_answer(bool answer_again) {
  set_unsent_answer(std::nullopt);
  // The sheet opens again only while an unexpired ping is there to answer.
  if (answer_again && current_notification()) set_show_response_sheet(true);
}

void PingNotificationManager::remove_delivered(const std::vector<std::string>& notification_ids) {
  if (notification_ids.empty()) return;
  // The ids are forgotten here as well as at the centre, so that shown_ids_ does not list
  // notifications that have been taken down.
  std::erase_if(shown_ids_, [&](const std::string& id) {
    return std::ranges::find(notification_ids, id) != notification_ids.end();
  });
  centre_.remove_delivered(notification_ids);
}

// ---- notification categories and permission ----

void PingNotificationManager::register_notification_categories() {
  centre_.set_categories(services::ping_notifications::categories());
  (void)request_authorization(Self(this));
}

// Static, with the guarded pointer passed by value, so that the coroutine's frame holds it while
// the user decides. The status is read after the result is handled, so the centre's current status
// has the last word on whether permission is denied.
QCoro::Task<void> PingNotificationManager::request_authorization(Self self) {
  auto& centre = self->centre_;
  const auto result = co_await bound(self, centre.request_authorization({.alert = true, .sound = true, .badge = true}));
  self->handle_authorization_result(result);
  co_await self->refresh_permission_status();
}

// An error counts as a denial, and its text is shown through the subscription error.
void PingNotificationManager::handle_authorization_result(const services::NotificationAuthorization& result) {
  if (result.error) {
    set_subscription_error("Permission error: " + result.error->description());
    set_permission_denied(true);
    return;
  }
  set_permission_denied(!result.granted);
}

QCoro::Task<void> PingNotificationManager::refresh_permission_status() {
  const Self self(this);
  const auto status = co_await bound(self, centre_.authorization_status());
  set_permission_status(status);
  set_permission_denied(status == services::NotificationAuthorizationStatus::denied);
}

// ---- start and stop ----

void PingNotificationManager::start() {
  // A second start while subscribed would replace the handler and subscribe again.
  if (is_subscribed_) return;
  centre_.set_response_handler([self = Self(this)](services::NotificationResponse response) {
    if (self) self->handle_centre_response(std::move(response));
  });
  answering_centre_ = true;
  register_notification_categories();
  // A new number sets this subscription apart from earlier ones; end_pings raises it too.
  ++session_;
  set_is_subscribed(true);
  // A fresh handle, as the one from an earlier subscription has been cancelled and could not serve
  // this one.
  subscription_task_ = TaskHandle{};
  (void)subscribe(Self(this), *subscription_task_);
}

void PingNotificationManager::stop() { end_pings(true); }

void PingNotificationManager::shut_down() { end_pings(false); }

// The clean-up runs even when no subscription is active; only the last part, which tells the
// service, depends on is_subscribed_.
void PingNotificationManager::end_pings(bool discard_offline) {
  stop_polling();
  if (subscription_task_) subscription_task_->cancel();
  subscription_task_.reset();
  if (connection_retry_task_) connection_retry_task_->cancel();
  connection_retry_task_.reset();
  // Whatever the channel still reports of this subscription is stale.
  ++session_;

  if (!notification_queue_.empty() || !queued_notification_ids_.empty()) {
    notification_queue_.clear();
    queued_notification_ids_.clear();
    emit notificationQueueChanged();
  }
  set_show_response_sheet(false);
  set_is_responding(false);
  // Cleared before the offline answers are discarded, because discarding reports its loss through
  // this same error and a later reset would wipe it.
  set_response_error(std::nullopt);
  set_unsent_answer(std::nullopt);
  set_subscription_error(std::nullopt);
  // Given up, but never in silence: the sheet's error tells how many. At
  // quit they stay in their file for the next start to send.
  if (discard_offline) {
    if (offline_.empty()) {
      // An empty queue may stand for a file that could not be read. clear() writes even then and
      // replaces that file with an empty array, which discard_offline_responses would skip.
      offline_.clear();
    } else {
      discard_offline_responses("pings were stopped");
    }
  }

  shown_ids_.clear();
  centre_.remove_all_delivered();

  if (!is_subscribed_) return;
  set_is_subscribed(false);
  set_connection_state(services::PingConnectionState{});
  (void)unsubscribe(pings_);
}

// Takes the service rather than the manager, so it can finish after the manager is gone; the
// service has to live that long.
QCoro::Task<void> PingNotificationManager::unsubscribe(services::PingOperations& pings) {
  co_await pings.unsubscribe();
}

// ---- the queue ----

void PingNotificationManager::remove_expired_notifications() {
  // One instant serves both passes. With a second reading, a ping expiring in between would leave
  // the queue without being listed in `expired`, and its id would stay in the set and block it.
  const auto at = now();
  std::vector<std::string> expired;
  for (const auto& notification : notification_queue_) {
    if (!is_valid_at(notification, at)) expired.push_back(notification.id);
  }
  if (!expired.empty()) {
    std::erase_if(notification_queue_,
                  [&](const models::AgentNotification& queued) { return !is_valid_at(queued, at); });
    for (const auto& id : expired) queued_notification_ids_.erase(id);
    emit notificationQueueChanged();
    remove_delivered(expired);
  }
  // Checked even when nothing was removed above, so a sheet left without a current ping is closed
  // here as well.
  if (show_response_sheet_ && !current_notification()) {
    set_show_response_sheet(false);
    set_response_error("Notification has expired");
  }
}

void PingNotificationManager::enqueue(models::AgentNotification notification) {
  if (!is_valid_at(notification, now())) return;
  // Done before the duplicate check: if the queued copy of this ping has expired, its id is freed
  // and the new one, with a later expiry, is accepted.
  remove_expired_notifications();
  if (queued_notification_ids_.contains(notification.id)) return;
  // Every pending ping stays queued: only the notifications on screen are
  // limited (post_system_notification).
  const models::AgentNotification shown = notification;
  // Moves the notification away, which is why `shown` was copied first for the posting below.
  append_queued(std::move(notification));
  emit notificationQueueChanged();
  post_system_notification(shown);
}

void PingNotificationManager::handle_responded(const std::string& notification_id) {
  remove_queued(notification_id);
  // With another unexpired ping queued the sheet stays open and turns to that one.
  if (show_response_sheet_ && !current_notification()) set_show_response_sheet(false);
  remove_delivered({notification_id});
}

// ---- answering from the sheet ----

void PingNotificationManager::respond(std::string text) {
  // One answer at a time: a second would race the first for the same ping.
  if (is_responding_) {
    set_response_error("A response is already being sent");
    return;
  }
  const auto current = current_notification();
  if (!current) {
    set_response_error("No notification to respond to");
    return;
  }
  // Only the checks use the trimmed view; the text goes out as typed. The view points into `text`,
  // so `text` is not moved until the checks are done.
  const std::string_view trimmed = trimmed_of_white_space(text);
  if (trimmed.empty()) {
    set_response_error("Response cannot be empty");
    return;
  }
  // The limit counts grapheme clusters, not bytes, so an accented letter made of two code points
  // uses one character of it.
  if (security::count_grapheme_clusters(trimmed) > max_response_length) {
    set_response_error(fmt::format("Response is too long (max {} characters)", max_response_length));
    return;
  }
  // The clock is read again, since the ping may have expired after current_notification() picked
  // it.
  if (!is_valid_at(*current, now())) {
    set_response_error("Notification has expired");
    remove_queued(current->id);
    show_sheet_while_current();
    return;
  }
  // Set before the send begins, so that an answer given while it is under way is refused at the
  // top.
  set_is_responding(true);
  set_response_error(std::nullopt);
  (void)send_response(Self(this), *current, std::move(text));
}

// Works on its own copies of the ping and the text. By the time the service replies the queue may
// have changed, so asking for the current ping again could name a different one.
QCoro::Task<void> PingNotificationManager::send_response(Self self, models::AgentNotification notification,
                                                         std::string text) {
  auto& pings = self->pings_;
  const auto sent = co_await bound(self, pings.respond(notification.id, text, std::nullopt));
  if (sent) {
    self->set_response_error(std::nullopt);
    // The ping leaves the queue before is_responding_ is reset, so no second answer to it can be
    // accepted in between.
    self->remove_queued(notification.id);
    self->show_sheet_while_current();
    self->set_is_responding(false);
    self->remove_delivered({notification.id});
    co_return;
  }
  self->set_is_responding(false);
  const services::CloudFailure& failure = sent.error();
  // A secret answer is never written down, so it cannot wait for the
  // network: its ping stays to be answered again.
  const bool secret = notification.input_type == secure_text_input;
  if (services::is_network_error(failure) && !secret) {
    // The answer is stored before its ping leaves the queue. The error text set next tells the
    // user that it waits and was not lost.
    self->add_to_offline_queue(notification.id, text);
    self->set_response_error("You're offline. Response will be sent when connected.");
    self->remove_queued(notification.id);
    self->show_sheet_while_current();
    co_return;
  }
  // The answer did not arrive: the ping stays, with the reason, to be
  // answered again or dismissed.
  self->set_response_error("Failed to send response: " + failure.localized_description);
}

// ---- dismissing ----

void PingNotificationManager::dismiss_current_notification() {
  // A copy, so its id is still valid after remove_queued erases the entry.
  const auto current = current_notification();
  if (!current) return;
  set_response_error(std::nullopt);
  remove_queued(current->id);
  show_sheet_while_current();
  remove_delivered({current->id});
  (void)sync_dismissal(Self(this), current->id);
}

// The ping has already left the queue when this runs, and a failure is only logged: the ping is
// not put back. After the wait only the frame's own id is used, not the manager.
QCoro::Task<void> PingNotificationManager::sync_dismissal(Self self, std::string notification_id) {
  auto& pings = self->pings_;
  const auto dismissed = co_await pings.dismiss(notification_id);
  if (dismissed) co_return;
  ping_notifications_log().error("Failed to sync dismissal for {}: {}", notification_id,
                                 dismissed.error().localized_description);
}

// ---- the offline queue ----

void PingNotificationManager::add_to_offline_queue(const std::string& notification_id, const std::string& response) {
  // Copied before add() can evict the oldest entry, so that front() still names the answer that
  // was dropped. If the ping already has a stored answer, add() returns false and neither log nor
  // signal follows.
  const auto before = offline_.entries();
  const bool full = before.size() >= max_offline_queue_size;
  if (!offline_.add(notification_id, response, false)) return;
  if (full) {
    ping_notifications_log().error("Dropping offline response for {}: {}", before.front().notification_id,
                                   "the offline queue is full");
  }
  emit offlineResponseQueueChanged();
}

void PingNotificationManager::report_dropped_responses(const std::vector<std::string>& reasons) {
  // Without losses the error already on show is left as it is.
  if (reasons.empty()) return;
  set_response_error(dropped_responses_text(reasons));
}

void PingNotificationManager::discard_offline_responses(std::string_view reason) {
  if (offline_.empty()) return;
  std::vector<std::string> reasons;
  // One reason is added per entry, though they are all alike, because the message takes its count
  // from the list. This runs before clear(), which empties the entries being read.
  for (const auto& entry : offline_.entries()) {
    ping_notifications_log().error("Dropping offline response for {}: {}", entry.notification_id, reason);
    reasons.emplace_back(reason);
  }
  offline_.clear();
  emit offlineResponseQueueChanged();
  report_dropped_responses(reasons);
}

// Sends the stored answers one after another and removes those that are settled, whether delivered
// or refused for good. If of three answers the first is sent, the second meets a network error and
// the third is refused, the second stays queued and the message speaks of 1 queued response.
QCoro::Task<void> PingNotificationManager::flush_offline_queue(std::stop_token stop) {
  const Self self(this);
  if (!is_subscribed_) {
    discard_offline_responses("not subscribed to pings");
    co_return;
  }
  remove_expired_notifications();
  if (show_response_sheet_ && !current_notification()) set_show_response_sheet(false);
  if (offline_.empty()) co_return;

  // A copy, because answers can be added to the queue while a send is awaited, which would
  // invalidate an iteration over it.
  const std::vector<OfflineResponse> entries = offline_.entries();
  std::vector<std::string> handled;
  std::vector<std::string> dropped;
  services::PingOperations& pings = pings_;
  for (const auto& entry : entries) {
    // Leaves the loop but not the function, so answers already delivered are still removed below
    // and not sent twice.
    if (stop.stop_requested()) break;
    const auto sent = co_await bound(self, pings.respond(entry.notification_id, entry.response, std::nullopt));
    if (sent) {
      handled.push_back(entry.notification_id);
      continue;
    }
    const services::CloudFailure& failure = sent.error();
    // These failures say nothing against the answer itself, so it stays for a later flush and the
    // next one is tried.
    if (services::is_network_error(failure) || failure.cancelled) continue;
    ping_notifications_log().error("Dropping offline response for {}: {}", entry.notification_id,
                                   failure.localized_description);
    // Handled as well as dropped: trying a refused answer again is given up, so it must leave the
    // file too.
    handled.push_back(entry.notification_id);
    dropped.push_back(failure.localized_description);
  }
  // Read again after the sends, so the comparison shows only what the removal changed and not
  // answers added meanwhile.
  const auto before = offline_.entries();
  offline_.remove(handled);
  if (offline_.entries() != before) emit offlineResponseQueueChanged();
  report_dropped_responses(dropped);
}

}  // namespace mw::state
