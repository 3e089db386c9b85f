// The ping answer views under Qt Quick Test, with the kit and the ping
// views registered in each test's engine as the application registers them.
//
// `Pings` makes answer sheets for the tests: pings given as plain fields,
// a clock that stands still, and a presenter that records what reaches its
// respond and dismiss actions.

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/agent_notifications.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "desktop/views/windows/ping/qml_types.hpp"
#include "tests/desktop/views/ping/qml/questions_fields.hpp"
#include "tests/desktop/views/ping/qml/settings_fixture.hpp"
#include "tests/desktop/views/ping/qml/window_fixture.hpp"
#include "tests/support/manual_clock.hpp"

namespace {

std::optional<std::string> text_field(const QVariantMap& fields, const QString& key) {
  if (!fields.contains(key)) return std::nullopt;
  return fields.value(key).toString().toStdString();
}

std::optional<std::vector<std::string>> texts_field(const QVariantMap& fields, const QString& key) {
  if (!fields.contains(key)) return std::nullopt;
  std::vector<std::string> texts;
  for (const QVariant& text : fields.value(key).toList()) texts.push_back(text.toString().toStdString());
  return texts;
}

class Pings final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList responses READ responses NOTIFY recorded)
  Q_PROPERTY(int dismissals READ dismissals NOTIFY recorded)

 public:
  [[nodiscard]] QStringList responses() const { return responses_; }
  [[nodiscard]] int dismissals() const noexcept { return dismissals_; }

  // Forgets what earlier tests recorded.
  Q_INVOKABLE void reset() {
    responses_.clear();
    dismissals_ = 0;
    emit recorded();
  }

  // A sheet showing the ping of `fields`: id, message, title, inputType,
  // options, optionsData, descriptions, defaultSelection, defaultValue,
  // mode and questions (see questions_fields.hpp);
  // `expired` makes it expire at this very instant, else it has an hour
  // left.
  Q_INVOKABLE QObject* sheetFor(const QVariantMap& fields) {
    mw::models::AgentNotification ping;
    ping.id = fields.value(QStringLiteral("id"), QStringLiteral("ping-1")).toString().toStdString();
    ping.user_id = "user-1";
    ping.message =
        fields.value(QStringLiteral("message"), QStringLiteral("Deploy the release?")).toString().toStdString();
    ping.title = text_field(fields, QStringLiteral("title"));
    ping.input_type = text_field(fields, QStringLiteral("inputType"));
    ping.options = texts_field(fields, QStringLiteral("options"));
    ping.options_data = texts_field(fields, QStringLiteral("optionsData"));
    ping.descriptions = texts_field(fields, QStringLiteral("descriptions"));
    ping.default_selection = text_field(fields, QStringLiteral("defaultSelection"));
    ping.default_value = text_field(fields, QStringLiteral("defaultValue"));
    ping.mode = text_field(fields, QStringLiteral("mode"));
    ping.questions = mw::test::ping_qml::questions_field(fields);
    ping.created_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now());
    ping.expires_at =
        fields.value(QStringLiteral("expired")).toBool() ? ping.created_at : ping.created_at + std::chrono::hours(1);
    auto* sheet = new mw::views::ping::AnswerSheet(
        clock_, [this](std::string response) { return record(this, std::move(response)); },
        [this] {
          ++dismissals_;
          emit recorded();
        },
        this);
    sheet->show(ping);
    return sheet;
  }

 signals:
  void recorded();

 private:
  static QCoro::Task<void> record(Pings* pings, std::string response) {
    pings->responses_.append(QString::fromStdString(response));
    emit pings->recorded();
    co_return;
  }

  mw::test::ManualClock clock_;
  QStringList responses_;
  int dismissals_ = 0;
};

class PingViewsSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  PingViewsSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::ping::register_ping_views(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("Pings"), &pings_);
    engine->rootContext()->setContextProperty(QStringLiteral("WindowPings"), &window_pings_);
    engine->rootContext()->setContextProperty(QStringLiteral("SettingsPings"), &settings_pings_);
  }

 private:
  Pings pings_;
  mw::test::ping_window_fixture::WindowPings window_pings_;
  mw::test::ping_settings_fixture::SettingsPings settings_pings_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(ping_views, PingViewsSetup)

#include "qml_test_main.moc"
// The window fixture's header has no source of its own.
#include "moc_window_fixture.cpp"
// Nor has the settings fixture's.
#include "moc_settings_fixture.cpp"
