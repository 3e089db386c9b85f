// The sign-in screen under Qt Quick Test: the kit and the screen's module
// registered as the application registers them, and `AuthFixture`, which
// makes real flows over a backend the test answers by hand, a clock it
// moves, a settings file of its own and a link opener that only records.

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <chrono>
#include <memory>
#include <string>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "desktop/views/windows/auth/qml_types.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/windows/auth/fake_auth_backend.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::auth_qml {

// An error the fake answers with, by kind name: "validation", "notFound",
// "authentication", anything else internal.
models::MarblewickError error_named(const QString& kind, const QString& text) {
  using models::MarblewickErrorKind;
  const MarblewickErrorKind chosen = kind == QLatin1String("validation")       ? MarblewickErrorKind::validation
                                     : kind == QLatin1String("notFound")       ? MarblewickErrorKind::notFound
                                     : kind == QLatin1String("authentication") ? MarblewickErrorKind::authentication
                                                                               : MarblewickErrorKind::internal;
  return models::MarblewickError{chosen, text.toStdString()};
}

class AuthFixture : public QObject {
  Q_OBJECT

 public:
  AuthFixture() { reset(); }

  // A fresh backend, clock, settings file and opener; flows made before
  // keep working on the old ones until they go.
  Q_INVOKABLE void reset() {
    flows_.clear();
    backend_ = std::make_unique<FakeAuthBackend>();
    clock_ = std::make_unique<ManualClock>();
    timers_ = std::make_unique<ManualViewTimers>(*clock_);
    links_ = std::make_unique<FakeUrlOpener>();
    dir_ = std::make_unique<QTemporaryDir>();
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  }

  // A flow owned by the fixture; empty strings keep the default pages and
  // no review address.
  Q_INVOKABLE QObject* newFlow(const QString& terms_url = QString(), const QString& privacy_url = QString(),
                               const QString& review_address = QString()) {
    views::auth::AuthSettings deployment{
        terms_url.isEmpty() ? QStringLiteral("https://marblewick.app/infopages/terms") : terms_url,
        privacy_url.isEmpty() ? QStringLiteral("https://marblewick.app/infopages/privacy") : privacy_url,
        review_address};
    flows_.push_back(std::make_unique<views::auth::AuthFlow>(*backend_, *timers_, *clock_, settings_.get(),
                                                             std::move(deployment), links_.get()));
    QObject* flow = flows_.back().get();
    QQmlEngine::setObjectOwnership(flow, QQmlEngine::CppOwnership);
    return flow;
  }

  Q_INVOKABLE void advance(int milliseconds) { timers_->advance(std::chrono::milliseconds(milliseconds)); }

  // The terms flag as the settings store holds it.
  Q_INVOKABLE bool termsFlag() const {
    return settings_->value(views::auth::AuthFlow::tos_accepted_key, false).toBool();
  }
  Q_INVOKABLE void setTermsFlag(bool accepted) {
    settings_->setValue(views::auth::AuthFlow::tos_accepted_key, accepted);
  }

  // What reached the backend.
  Q_INVOKABLE int sentCount() const { return static_cast<int>(backend_->sent.size()); }
  Q_INVOKABLE QString lastSentType() const {
    return backend_->sent.empty() ? QString() : kit::qt_text(backend_->sent.back().type);
  }
  Q_INVOKABLE int verifyCount() const { return static_cast<int>(backend_->verified.size()); }
  Q_INVOKABLE QString lastVerifiedCode() const {
    return backend_->verified.empty() ? QString() : kit::qt_text(backend_->verified.back().second);
  }
  Q_INVOKABLE int pendingSends() const { return static_cast<int>(backend_->send_calls.waiting()); }
  Q_INVOKABLE int pendingVerifications() const {
    return static_cast<int>(backend_->verify_login_calls.waiting() + backend_->verify_signup_calls.waiting());
  }
  Q_INVOKABLE int pendingConsents() const { return static_cast<int>(backend_->consent_calls.waiting()); }

  // The oldest waiting call of its kind answers: success with an empty
  // kind, otherwise an error of that kind with `text`.
  Q_INVOKABLE void answerSend(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->send_calls, kind, text);
  }
  Q_INVOKABLE void answerVerifyLogin(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->verify_login_calls, kind, text);
  }
  Q_INVOKABLE void answerVerifySignup(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->verify_signup_calls, kind, text);
  }
  Q_INVOKABLE void answerConsents() {
    while (backend_->consent_calls.waiting() > 0) backend_->consent_calls.answer({});
  }

  // The addresses the screen asked the browser to open.
  Q_INVOKABLE QStringList openedLinks() const {
    QStringList opened;
    for (const auto& url : links_->opened) opened.push_back(kit::qt_text(url));
    return opened;
  }

 private:
  static void answer(PendingAuthCalls<void>& calls, const QString& kind, const QString& text) {
    if (calls.waiting() == 0) return;
    if (kind.isEmpty()) {
      calls.answer({});
    } else {
      calls.fail(error_named(kind, text));
    }
  }

  std::unique_ptr<FakeAuthBackend> backend_;
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<ManualViewTimers> timers_;
  std::unique_ptr<FakeUrlOpener> links_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QSettings> settings_;
  // Declared last: they go before what they use.
  std::vector<std::unique_ptr<views::auth::AuthFlow>> flows_;
};

class AuthSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  AuthSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    kit::register_kit(*engine);
    views::auth::register_auth_views(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("AuthFixture"), &fixture_);
  }

 private:
  AuthFixture fixture_;
};

}  // namespace mw::test::auth_qml

QUICK_TEST_MAIN_WITH_SETUP(auth_views, mw::test::auth_qml::AuthSetup)

#include "qml_test_main.moc"
