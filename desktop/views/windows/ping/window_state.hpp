#pragma once

// The ping notifications window: the pending pings and the queued
// auto-responses, loaded together from the application's ping provider;
// which ping's answer sheet is open; answering, dismissing, adding and
// removing, each followed by a reload; and the one error alert.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "desktop/views/windows/ping/queue_add_sheet.hpp"
#include "desktop/views/windows/ping/queue_item_row.hpp"

namespace mw::views::ping {

class PingWindowState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString selectedTab READ selected_tab WRITE set_selected_tab NOTIFY selectedTabChanged)
  Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
  Q_PROPERTY(bool addButtonVisible READ add_button_visible NOTIFY selectedTabChanged)
  Q_PROPERTY(QVariantList pendingRows READ pending_rows NOTIFY pendingNotificationsChanged)
  Q_PROPERTY(bool pendingEmpty READ pending_empty NOTIFY pendingNotificationsChanged)
  Q_PROPERTY(QList<QObject*> queueRows READ queue_rows NOTIFY queueItemsChanged)
  Q_PROPERTY(bool queueEmpty READ queue_empty NOTIFY queueItemsChanged)
  Q_PROPERTY(bool hasSelectedNotification READ has_selected_notification NOTIFY selectedNotificationChanged)
  Q_PROPERTY(QString selectedNotificationId READ selected_notification_id NOTIFY selectedNotificationChanged)
  // The answer form of the selected ping; none while no ping is selected.
  Q_PROPERTY(mw::views::ping::AnswerSheet* answerSheet READ answer_sheet CONSTANT)
  Q_PROPERTY(QObject* addSheet READ add_sheet CONSTANT)
  Q_PROPERTY(
      bool showAddQueueSheet READ show_add_queue_sheet WRITE set_show_add_queue_sheet NOTIFY showAddQueueSheetChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(QString errorAlertMessage READ error_alert_message NOTIFY errorChanged)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  // The window's fixed texts.
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString pickerTitle READ picker_title CONSTANT)
  Q_PROPERTY(QString doneText READ done_text CONSTANT)
  Q_PROPERTY(QString addAccessibleText READ add_accessible_text CONSTANT)
  Q_PROPERTY(QString dismissAccessibleText READ dismiss_accessible_text CONSTANT)
  Q_PROPERTY(QString errorTitle READ error_title CONSTANT)
  Q_PROPERTY(QString retryText READ retry_text CONSTANT)
  Q_PROPERTY(QString dismissText READ dismiss_text CONSTANT)
  Q_PROPERTY(QString pendingLoadingText READ pending_loading_text CONSTANT)
  Q_PROPERTY(QString pendingEmptyTitle READ pending_empty_title CONSTANT)
  Q_PROPERTY(QString pendingEmptyDescription READ pending_empty_description CONSTANT)
  Q_PROPERTY(QString queueLoadingText READ queue_loading_text CONSTANT)
  Q_PROPERTY(QString queueEmptyTitle READ queue_empty_title CONSTANT)
  Q_PROPERTY(QString queueEmptyDescription READ queue_empty_description CONSTANT)

 public:
  // How long a new auto-response may wait for a ping.
  static constexpr std::chrono::hours queued_response_lifetime{1};

  // `provider`, `clock` and `sleeper` outlive the window; the rows' expiry
  // texts tick through `sleeper` (none: only on demand). `on_dismiss`
  // closes the window.
  PingWindowState(state::PingDataProvider& provider, const platform::Clock& clock, platform::Sleeper* sleeper,
                  std::function<void()> on_dismiss, QObject* parent = nullptr);
  ~PingWindowState() override;

  [[nodiscard]] QString selected_tab() const;
  void set_selected_tab(const QString& tab);
  [[nodiscard]] static QStringList tabs();
  [[nodiscard]] bool add_button_visible() const noexcept { return queue_tab_; }

  [[nodiscard]] const std::vector<models::AgentNotification>& pending_notifications() const noexcept {
    return pending_;
  }
  [[nodiscard]] const std::vector<models::QueuedResponse>& queue_items() const noexcept { return queue_; }
  [[nodiscard]] const std::optional<models::AgentNotification>& selected_notification() const noexcept {
    return selected_;
  }
  [[nodiscard]] const std::optional<std::string>& error() const noexcept { return error_; }

  // Each row: id, message, timeText, expired, enabled, accessibleText,
  // accessibleHint, isDismissing. The times are read when asked.
  [[nodiscard]] QVariantList pending_rows() const;
  [[nodiscard]] bool pending_empty() const noexcept { return pending_.empty(); }
  [[nodiscard]] QList<QObject*> queue_rows() const;
  [[nodiscard]] bool queue_empty() const noexcept { return queue_.empty(); }
  [[nodiscard]] bool has_selected_notification() const noexcept { return selected_.has_value(); }
  [[nodiscard]] QString selected_notification_id() const;
  [[nodiscard]] AnswerSheet* answer_sheet() noexcept { return &answer_sheet_; }
  [[nodiscard]] QueueAddSheetState* add_sheet() noexcept { return &add_sheet_; }
  [[nodiscard]] bool show_add_queue_sheet() const noexcept { return show_add_queue_sheet_; }
  void set_show_add_queue_sheet(bool show);
  [[nodiscard]] bool is_loading() const noexcept { return is_loading_; }
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] QString error_text() const;
  [[nodiscard]] QString error_alert_message() const;
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool show);

  [[nodiscard]] static QString title() { return QStringLiteral("Pings"); }
  [[nodiscard]] static QString picker_title() { return QStringLiteral("View"); }
  [[nodiscard]] static QString done_text() { return QStringLiteral("Done"); }
  [[nodiscard]] static QString add_accessible_text() { return QStringLiteral("Add auto-response"); }
  [[nodiscard]] static QString dismiss_accessible_text() { return QStringLiteral("Dismiss notification"); }
  [[nodiscard]] static QString error_title() { return QStringLiteral("Error"); }
  [[nodiscard]] static QString retry_text() { return QStringLiteral("Retry"); }
  [[nodiscard]] static QString dismiss_text() { return QStringLiteral("Dismiss"); }
  [[nodiscard]] static QString pending_loading_text() { return QStringLiteral("Loading notifications..."); }
  [[nodiscard]] static QString pending_empty_title() { return QStringLiteral("No Pending Notifications"); }
  [[nodiscard]] static QString pending_empty_description() { return QStringLiteral("You're all caught up!"); }
  [[nodiscard]] static QString queue_loading_text() { return QStringLiteral("Loading queue..."); }
  [[nodiscard]] static QString queue_empty_title() { return QStringLiteral("No Queued Responses"); }
  [[nodiscard]] static QString queue_empty_description() {
    return QStringLiteral("Add a message to auto-reply to your next ping.");
  }

  // ---- the window's actions ----
  // The window shown, a pull-to-refresh, and "Retry".
  Q_INVOKABLE void reload();
  // A pending row tapped: its answer sheet opens, unless it has expired.
  Q_INVOKABLE void openNotification(const QString& id);
  // The answer sheet's own dismissal.
  Q_INVOKABLE void closeResponseSheet();
  // The answer sheet's answer for the open ping.
  Q_INVOKABLE void respond(const QString& response);
  Q_INVOKABLE void dismissNotification(const QString& id);
  [[nodiscard]] Q_INVOKABLE bool isDismissing(const QString& id) const;
  // The "plus" button: an empty text, then the sheet.
  Q_INVOKABLE void openAddQueueSheet();
  // "Done".
  Q_INVOKABLE void done();

  // The same, awaitable.
  [[nodiscard]] QCoro::Task<void> load();
  [[nodiscard]] QCoro::Task<void> respond_to_selected(std::string response);
  [[nodiscard]] QCoro::Task<void> dismiss_notification(std::string id);
  // The add sheet's add: the trimmed text, expiring an hour from now.
  [[nodiscard]] QCoro::Task<void> add_queued_response();
  [[nodiscard]] QCoro::Task<void> delete_queued_response(std::string id);

 signals:
  void selectedTabChanged();
  void pendingNotificationsChanged();
  void queueItemsChanged();
  void selectedNotificationChanged();
  void showAddQueueSheetChanged();
  void isLoadingChanged();
  void hasLoadedChanged();
  void errorChanged();
  void showErrorAlertChanged();
  void dismissingChanged();

 private:
  void set_pending(std::vector<models::AgentNotification> pending);
  void set_queue(std::vector<models::QueuedResponse> queue);
  void set_selected(std::optional<models::AgentNotification> selected);
  void set_error(std::optional<std::string> error);
  void fail(const models::MarblewickError& error);
  void set_is_loading(bool loading);

  state::PingDataProvider& provider_;
  const platform::Clock& clock_;
  platform::Sleeper* sleeper_;
  std::function<void()> on_dismiss_;
  AnswerSheet answer_sheet_;
  QueueAddSheetState add_sheet_;

  bool queue_tab_ = false;
  std::vector<models::AgentNotification> pending_;
  std::optional<models::AgentNotification> selected_;
  std::vector<models::QueuedResponse> queue_;
  // Children of the window, so that QML never takes them over.
  std::vector<QPointer<QueueItemRowState>> queue_rows_;
  std::set<std::string> dismissing_;
  bool show_add_queue_sheet_ = false;
  bool is_loading_ = false;
  bool has_loaded_ = false;
  std::optional<std::string> error_;
  bool show_error_alert_ = false;
};

}  // namespace mw::views::ping
