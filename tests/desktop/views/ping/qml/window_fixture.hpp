#pragma once

// The ping notifications window for Qt Quick tests: `WindowPings` makes a
// window over an in-memory ping provider and a clock the test moves, seeds
// pings and queued auto-responses, makes loads fail, and records what
// reached the provider.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/windows/ping/queue_item_row.hpp"
#include "desktop/views/windows/ping/window_state.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::ping_window_fixture {

inline models::Date date_now(const platform::Clock& clock) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
}

// Pending pings and queued answers kept in memory. A failing list request
// answers with a network error, a refused answer with the cloud's refusal;
// everything else succeeds at once.
class MemoryPings final : public state::PingDataProvider {
 public:
  explicit MemoryPings(const platform::Clock& clock) : clock_(clock) {}

  std::vector<models::AgentNotification> pending;
  std::vector<models::QueuedResponse> queue;
  bool fail_pending = false;
  bool fail_queue = false;
  // Answers are recorded, then refused.
  bool fail_respond = false;
  // Pending requests wait for release_pending() while set.
  bool hold_pending = false;
  int pending_requests = 0;
  QStringList responded_ids;
  QStringList responses;
  QStringList dismissed;
  QStringList queued_messages;
  // Seconds from the moment of queueing to each queued expiry; -1 for none.
  QVariantList queued_lifetimes;
  QStringList deleted;

  state::ProviderTask<std::vector<models::AgentNotification>> pending_notifications() override {
    ++pending_requests;
    if (hold_pending) co_await Gate{this};
    if (fail_pending) co_return std::unexpected(network_down());
    // A copy: QCoro's co_return moves from what it is given.
    co_return std::vector(pending);
  }

  // Lets a held pending request answer.
  void release_pending() {
    auto waiting = std::exchange(waiting_, nullptr);
    if (waiting) waiting.resume();
  }

  state::ProviderTask<void> respond(std::string notification_id, std::string response) override {
    responded_ids.append(QString::fromStdString(notification_id));
    responses.append(QString::fromStdString(response));
    if (fail_respond) co_return std::unexpected(already_answered());
    drop_ping(notification_id);
    co_return state::ProviderResult<void>{};
  }

  state::ProviderTask<void> dismiss(std::string notification_id) override {
    dismissed.append(QString::fromStdString(notification_id));
    drop_ping(notification_id);
    co_return state::ProviderResult<void>{};
  }

  state::ProviderTask<models::QueuedResponse> queue_response(std::string message,
                                                             std::optional<models::Date> expires_at) override {
    const models::Date now = date_now(clock_);
    queued_messages.append(QString::fromStdString(message));
    queued_lifetimes.append(
        expires_at ? static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(*expires_at - now).count())
                   : -1);
    models::QueuedResponse item;
    item.id = "queued-" + std::to_string(++made_ids_);
    item.user_id = "user-1";
    item.message = std::move(message);
    item.created_at = now;
    item.expires_at = expires_at;
    queue.push_back(item);
    co_return item;
  }

  state::ProviderTask<std::vector<models::QueuedResponse>> queued_responses() override {
    if (fail_queue) co_return std::unexpected(network_down());
    co_return std::vector(queue);
  }

  state::ProviderTask<void> delete_queued_response(std::string id) override {
    deleted.append(QString::fromStdString(id));
    drop_queued(id);
    co_return state::ProviderResult<void>{};
  }

  void clear() {
    pending.clear();
    queue.clear();
    fail_pending = false;
    fail_queue = false;
    fail_respond = false;
    hold_pending = false;
    release_pending();
    pending_requests = 0;
    for (QStringList* list : {&responded_ids, &responses, &dismissed, &queued_messages, &deleted}) list->clear();
    queued_lifetimes.clear();
  }

 private:
  void drop_ping(const std::string& id) {
    std::erase_if(pending, [&id](const models::AgentNotification& ping) { return ping.id == id; });
  }
  void drop_queued(const std::string& id) {
    std::erase_if(queue, [&id](const models::QueuedResponse& item) { return item.id == id; });
  }

  struct Gate {
    MemoryPings* pings;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { pings->waiting_ = handle; }
    void await_resume() const noexcept {}
  };

  static models::MarblewickError already_answered() {
    return models::MarblewickError{.kind = models::MarblewickErrorKind::conflict,
                                   .payload = "Notification has already been responded to"};
  }
  static models::MarblewickError network_down() {
    return models::MarblewickError{.kind = models::MarblewickErrorKind::network, .payload = "the server is down"};
  }

  const platform::Clock& clock_;
  std::coroutine_handle<> waiting_;
  int made_ids_ = 0;
};

class WindowPings final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool failPending READ fail_pending WRITE set_fail_pending NOTIFY recorded)
  Q_PROPERTY(bool failQueue READ fail_queue WRITE set_fail_queue NOTIFY recorded)
  Q_PROPERTY(bool failRespond READ fail_respond WRITE set_fail_respond NOTIFY recorded)
  Q_PROPERTY(bool holdPending READ hold_pending WRITE set_hold_pending NOTIFY recorded)
  Q_PROPERTY(int pendingRequests READ pending_requests NOTIFY recorded)
  Q_PROPERTY(QStringList respondedIds READ responded_ids NOTIFY recorded)
  Q_PROPERTY(QStringList responses READ responses NOTIFY recorded)
  Q_PROPERTY(QStringList dismissed READ dismissed NOTIFY recorded)
  Q_PROPERTY(QStringList queuedMessages READ queued_messages NOTIFY recorded)
  Q_PROPERTY(QVariantList queuedLifetimes READ queued_lifetimes NOTIFY recorded)
  Q_PROPERTY(QStringList deleted READ deleted NOTIFY recorded)
  Q_PROPERTY(int closes READ closes NOTIFY recorded)

 public:
  WindowPings() = default;
  // The window goes before the provider and the clock it reads.
  ~WindowPings() override { delete window_.data(); }

  [[nodiscard]] bool fail_pending() const noexcept { return provider_.fail_pending; }
  void set_fail_pending(bool fail) {
    provider_.fail_pending = fail;
    emit recorded();
  }
  [[nodiscard]] bool fail_queue() const noexcept { return provider_.fail_queue; }
  void set_fail_queue(bool fail) {
    provider_.fail_queue = fail;
    emit recorded();
  }
  [[nodiscard]] bool fail_respond() const noexcept { return provider_.fail_respond; }
  void set_fail_respond(bool fail) {
    provider_.fail_respond = fail;
    emit recorded();
  }
  [[nodiscard]] bool hold_pending() const noexcept { return provider_.hold_pending; }
  void set_hold_pending(bool hold) {
    provider_.hold_pending = hold;
    emit recorded();
  }
  // The held pending request answers; the load goes on from there.
  Q_INVOKABLE void releasePending() {
    provider_.release_pending();
    emit recorded();
  }
  [[nodiscard]] int pending_requests() const noexcept { return provider_.pending_requests; }
  [[nodiscard]] QStringList responded_ids() const { return provider_.responded_ids; }
  [[nodiscard]] QStringList responses() const { return provider_.responses; }
  [[nodiscard]] QStringList dismissed() const { return provider_.dismissed; }
  [[nodiscard]] QStringList queued_messages() const { return provider_.queued_messages; }
  [[nodiscard]] QVariantList queued_lifetimes() const { return provider_.queued_lifetimes; }
  [[nodiscard]] QStringList deleted() const { return provider_.deleted; }
  [[nodiscard]] int closes() const noexcept { return closes_; }

  // Drops the window and everything earlier tests seeded or recorded.
  Q_INVOKABLE void reset() {
    delete window_.data();
    provider_.clear();
    closes_ = 0;
    emit recorded();
  }

  // A fresh window over what is seeded; it loads when its view asks.
  Q_INVOKABLE QObject* makeWindow() {
    delete window_.data();
    window_ = new views::ping::PingWindowState(
        provider_, clock_, nullptr,
        [this] {
          ++closes_;
          emit recorded();
        },
        this);
    return window_.data();
  }

  // A pending ping of `fields`: id, message, inputType, options; made
  // `ageSeconds` ago (default 0); `expired` makes it a minute past its
  // expiry, else it has an hour left.
  Q_INVOKABLE void addPing(const QVariantMap& fields) {
    models::AgentNotification ping;
    ping.id = fields.value(QStringLiteral("id"), QStringLiteral("ping-1")).toString().toStdString();
    ping.user_id = "user-1";
    ping.message =
        fields.value(QStringLiteral("message"), QStringLiteral("Deploy the release?")).toString().toStdString();
    if (fields.contains(QStringLiteral("inputType"))) {
      ping.input_type = fields.value(QStringLiteral("inputType")).toString().toStdString();
    }
    if (fields.contains(QStringLiteral("options"))) {
      std::vector<std::string> options;
      for (const QVariant& option : fields.value(QStringLiteral("options")).toList()) {
        options.push_back(option.toString().toStdString());
      }
      ping.options = std::move(options);
    }
    const models::Date now = date_now(clock_);
    ping.created_at = now - std::chrono::seconds(fields.value(QStringLiteral("ageSeconds"), 0).toLongLong());
    ping.expires_at =
        fields.value(QStringLiteral("expired")).toBool() ? now - std::chrono::minutes(1) : now + std::chrono::hours(1);
    provider_.pending.push_back(std::move(ping));
  }

  // A queued auto-response; `expiresInSeconds` undefined gives none.
  Q_INVOKABLE void addQueued(const QString& id, const QString& message, const QVariant& expires_in_seconds) {
    models::QueuedResponse item;
    item.id = id.toStdString();
    item.user_id = "user-1";
    item.message = message.toStdString();
    item.created_at = date_now(clock_);
    if (expires_in_seconds.isValid() && !expires_in_seconds.isNull()) {
      item.expires_at = item.created_at + std::chrono::seconds(expires_in_seconds.toLongLong());
    }
    provider_.queue.push_back(std::move(item));
  }

  Q_INVOKABLE void advance(int seconds) { clock_.advance(std::chrono::seconds(seconds)); }

  // The queue rows' minute timer firing once.
  Q_INVOKABLE void tickQueueRows() {
    if (!window_) return;
    for (QObject* row : window_->queue_rows()) {
      if (auto* queue_row = qobject_cast<views::ping::QueueItemRowState*>(row)) queue_row->tick();
    }
  }

  // Tells the test what reached the provider since it last looked.
  Q_INVOKABLE void refresh() { emit recorded(); }

 signals:
  void recorded();

 private:
  ManualClock clock_;
  MemoryPings provider_{clock_};
  QPointer<views::ping::PingWindowState> window_;
  int closes_ = 0;
};

}  // namespace mw::test::ping_window_fixture
