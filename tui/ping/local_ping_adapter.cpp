/*
 * Carries pings and prepared answers from the shared files into the Context and the two ping
 * dialogs. The adapter asks the ping library for its records and converts them to the dialogs'
 * types, turning creation times into time points. The poll drives this from the main loop: it
 * reads through the adapter, answers pings that ran out, replaces the Context's lists and only
 * then brings the open dialogs into line with them. Errors from the library are passed up
 * unchanged, and the poll decides what the user sees.
 */
#include "tui/ping/local_ping_adapter.hpp"

#include "core/data/json/codec.hpp"

#include <algorithm>
#include <limits>

namespace mw::tui {

namespace {

using Time = std::chrono::system_clock::time_point;
using std::chrono::seconds;

// Stored as the ping's answer, which also moves it out of the pending status, so a later read no
// longer lists it.
constexpr std::string_view kExpiredAnswer = "[expired]";

// The limit is compared after subtracting the lifetime, so the sum is never formed when it would
// overflow. A `created_at` of 1000 gives second 1300; -5 is taken as 0 and gives 300, long past,
// so the next poll expires that ping.
Time expiry_of(std::int64_t created_at, Time now) {
  const std::int64_t limit = std::chrono::duration_cast<seconds>(Time::max().time_since_epoch()).count();
  const std::int64_t created = std::max<std::int64_t>(created_at, 0);
  if (created <= limit - kPingLifetime.count()) return Time(seconds(created) + kPingLifetime);
  if (now <= Time::max() - kPingLifetime) return now + kPingLifetime;
  return now;
}

template <class T>
std::optional<std::string> name_of(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return std::string(json::EnumInfo<T>::entry(*value).json);
}

PingQuestion to_question(const ping::QuestionPayload& q) {
  return {.id = q.id,
          .label = q.label,
          .kind = std::string(json::EnumInfo<ping::QuestionType>::entry(q.type).json),
          .options = q.options,
          .multi_select = q.multi_select};
}

// None when there is no id or no entry has it any more; with duplicates the first match wins.
template <class Entry>
std::optional<std::size_t> position_of(const std::vector<Entry>& list, const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  const auto found = std::ranges::find(list, *id, &Entry::id);
  if (found == list.end()) return std::nullopt;
  return static_cast<std::size_t>(found - list.begin());
}

// An index past the end is normal here: one selection index is tried on both tabs' lists, which
// differ in length.
template <class Entry>
std::optional<std::string> id_at(const std::vector<Entry>& list, std::size_t index) {
  if (index >= list.size()) return std::nullopt;
  return list[index].id;
}

}  // namespace

PendingPingNotification to_pending(const ping::LocalNotification& record, Time now) {
  PendingPingNotification out{.id = record.id,
                              .message = record.message,
                              .options = record.options,
                              .expires_at = expiry_of(record.created_at, now),
                              .title = record.title,
                              .input_type = name_of(record.input_type),
                              .descriptions = record.descriptions,
                              .default_selection = record.default_selection,
                              .default_value = record.default_value,
                              .mode = name_of(record.mode),
                              .questions = std::nullopt};
  // An absent question list stays absent, distinct from one that is present but empty.
  if (record.questions) {
    out.questions.emplace();
    out.questions->reserve(record.questions->size());
    for (const auto& q : *record.questions) out.questions->push_back(to_question(q));
  }
  return out;
}

ping::PingResult<LocalPingAdapter> LocalPingAdapter::create(const platform::UserPaths& paths,
                                                            const platform::Clock& clock) {
  auto store = ping::LocalBackend::create(paths, clock);
  if (!store) return std::unexpected(std::move(store.error()));
  return LocalPingAdapter(std::move(*store), clock);
}

ping::PingResult<std::vector<PendingPingNotification>> LocalPingAdapter::list_pending_notifications() const {
  auto records = store_.list_pending_notifications(ping::LocalBackend::CorruptFile::Fail);
  if (!records) return std::unexpected(std::move(records.error()));
  // One reading of the clock serves the whole list, so every fallback expiry is measured from the
  // same moment.
  const Time now = clock_->wall_now();
  std::vector<PendingPingNotification> out;
  out.reserve(records->size());
  for (const auto& record : *records) out.push_back(to_pending(record, now));
  return out;
}

ping::PingResult<void> LocalPingAdapter::respond_to_notification(std::string_view id, std::string_view answer) const {
  return store_.respond_to_notification(id, answer);
}

ping::PingResult<std::vector<QueuedResponse>> LocalPingAdapter::list_queued_responses() const {
  auto items = store_.list_queued_responses();
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<QueuedResponse> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    // Only the creation time is converted; a prepared answer gets no expiry.
    out.push_back({item.id, item.message, Time(seconds(std::max<std::int64_t>(item.created_at, 0)))});
  }
  return out;
}

void refresh_ping_notifications_dialog(PingNotificationsContext& dialog, const Context& c) {
  // The ids have to be taken before the lists are replaced, since the index alone may point at
  // another row afterwards. If rows a, b, c with b selected become b, c, the selection moves from
  // 1 to 0.
  const auto pending_id = id_at(dialog.pending, dialog.selected);
  const auto queued_id = id_at(dialog.queue, dialog.selected);
  const std::size_t shown_before = dialog.tab == 0 ? dialog.pending.size() : dialog.queue.size();
  dialog.pending = c.pending_pings;
  dialog.queue = c.queued_responses;
  const std::size_t shown = dialog.tab == 0 ? dialog.pending.size() : dialog.queue.size();
  const std::size_t other = dialog.tab == 0 ? dialog.queue.size() : dialog.pending.size();
  // A tab emptied meanwhile gives way to the other; one the user chose
  // empty (the queue, to add its first answer) stays, and so does the tab
  // of an answer being typed.
  if ((shown == 0 && shown_before == 0) || (dialog.typing && shown == 0)) {
    dialog.selected = 0;
    dialog.list.select(std::nullopt);
    return;
  }
  if (shown == 0 && other > 0) dialog.tab = dialog.tab == 0 ? 1 : 0;
  // A selected row that has gone falls back to the first one. The tab may just have changed, so
  // the list to search is chosen by its new value.
  dialog.selected =
      (dialog.tab == 0 ? position_of(dialog.pending, pending_id) : position_of(dialog.queue, queued_id)).value_or(0);
  dialog.update_list_state();
}

std::optional<std::string> poll_local_pings(Context& c, const LocalPingAdapter* adapter,
                                            std::optional<platform::Clock::Instant>& last_poll,
                                            const platform::Clock& clock) {
  // Checked ahead of the once-a-second limit, so signing out or turning pings off takes effect on
  // the very next pass.
  if (!c.auth_state.user || !c.ping_enabled) {
    c.pending_pings.clear();
    c.queued_responses.clear();
    c.ping_response_dialog.reset();
    c.ping_notifications_dialog.reset();
    return std::nullopt;
  }
  if (adapter == nullptr) return std::nullopt;
  const auto instant = clock.monotonic_now();
  // With the last poll at 10.0 s, a pass at 10.4 s is skipped and one at 11.0 s reads.
  if (last_poll && (instant < *last_poll || instant - *last_poll < seconds(1))) return std::nullopt;
  // Set before reading, so a failing file is also retried, and its error reported, at most once a
  // second.
  last_poll = instant;

  std::optional<std::string> failure;
  auto pending = adapter->list_pending_notifications();
  if (!pending) {
    // Kept as they were, and said: the pings file could not be read.
    failure = "Pings could not be read: " + pending.error().display();
    c.status_message = {*failure, clock.wall_now()};
  } else {
    const Time now = clock.wall_now();
    std::vector<PendingPingNotification> kept;
    for (auto& ping : *pending) {
      // A ping whose expiry equals `now` has already run out. It leaves the list even if writing
      // its answer fails; the file then still has it pending and the next poll tries again.
      if (ping.expires_at > now) {
        kept.push_back(std::move(ping));
      } else {
        (void)adapter->respond_to_notification(ping.id, kExpiredAnswer);
      }
    }
    c.pending_pings = std::move(kept);
  }
  // A failed read of the queue leaves the previous prepared answers in place, without a message.
  if (auto queued = adapter->list_queued_responses()) c.queued_responses = std::move(*queued);

  // Comes after both lists are settled, because the refresh copies them from the Context.
  if (c.ping_notifications_dialog) refresh_ping_notifications_dialog(*c.ping_notifications_dialog, c);
  if (c.ping_response_dialog) {
    const auto& id = c.ping_response_dialog->notification.id;
    // After a failed read the list is the earlier one, so a ping still in it keeps its answer
    // dialog open.
    if (std::ranges::find(c.pending_pings, id, &PendingPingNotification::id) == c.pending_pings.end()) {
      c.ping_response_dialog.reset();
      c.status_message = {"Ping request is no longer pending", clock.wall_now()};
    }
  }
  return failure;
}

}  // namespace mw::tui
