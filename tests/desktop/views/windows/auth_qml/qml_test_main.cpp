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
#include <string_view>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "desktop/views/kit/avatar_loader.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "desktop/views/windows/auth/qml_types.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/windows/auth/fake_auth_backend.hpp"
#include "tests/support/fake_url_opener.hpp"
#include "tests/support/loopback_server.hpp"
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

  // ---- The password steps ----
  Q_INVOKABLE void answerSignIn(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->sign_in_calls, kind, text);
  }
  // Success hands over the two tokens `resetAccessToken` and `resetRefreshToken`.
  Q_INVOKABLE void answerVerifyReset(const QString& kind = QString(), const QString& text = QString()) {
    auto& calls = backend_->verify_reset_calls;
    if (calls.waiting() == 0) return;
    if (kind.isEmpty()) {
      calls.answer(services::PasswordResetTokens{SecretString(std::string(reset_access_token)),
                                                 SecretString(std::string(reset_refresh_token))});
    } else {
      calls.fail(error_named(kind, text));
    }
  }
  Q_INVOKABLE void answerUpdatePassword(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->update_password_calls, kind, text);
  }
  Q_INVOKABLE void answerSetSession(const QString& kind = QString(), const QString& text = QString()) {
    answer(backend_->set_session_calls, kind, text);
  }
  Q_INVOKABLE int pendingResetVerifications() const { return static_cast<int>(backend_->verify_reset_calls.waiting()); }
  // The passwords sign-in and sign-up sent, the new passwords a reset sent,
  // and the sessions installed as "access refresh", oldest first.
  Q_INVOKABLE QStringList signInPasswords() const { return texts(backend_->sign_in_passwords); }
  Q_INVOKABLE QStringList updatedPasswords() const { return texts(backend_->updated_passwords); }
  Q_INVOKABLE QStringList sessions() const {
    QStringList installed;
    for (const auto& [access, refresh] : backend_->sessions) {
      installed.push_back(kit::qt_text(access) + QLatin1Char(' ') + kit::qt_text(refresh));
    }
    return installed;
  }
  Q_INVOKABLE QString resetAccessToken() const { return kit::qt_text(reset_access_token); }
  Q_INVOKABLE QString resetRefreshToken() const { return kit::qt_text(reset_refresh_token); }
  Q_INVOKABLE bool holdsResetTokens(QObject* flow) const {
    const auto* auth = qobject_cast<views::auth::AuthFlow*>(flow);
    return auth != nullptr && auth->holdsResetTokens();
  }
  // ---- end of the password steps ----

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

  static QStringList texts(const std::vector<std::string>& values) {
    QStringList shown;
    for (const auto& value : values) shown.push_back(kit::qt_text(value));
    return shown;
  }

  static constexpr std::string_view reset_access_token = "reset-access-token";
  static constexpr std::string_view reset_refresh_token = "reset-refresh-token";

  std::unique_ptr<FakeAuthBackend> backend_;
  std::unique_ptr<ManualClock> clock_;
  std::unique_ptr<ManualViewTimers> timers_;
  std::unique_ptr<FakeUrlOpener> links_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QSettings> settings_;
  // Declared last: they go before what they use.
  std::vector<std::unique_ptr<views::auth::AuthFlow>> flows_;
};

// ---- The avatars of the account controls ----
// An AvatarLoader over a loopback HTTPS server that records every request,
// and the settings file its "showAvatar" is read from.
class AvatarFixture : public QObject {
  Q_OBJECT

 public:
  AvatarFixture() { reset(); }

  // A fresh server, settings file and loader, no choice of avatars stored,
  // no picture cached.
  Q_INVOKABLE void reset() {
    loader_.reset();
    kit::AvatarCache::shared().clear();
    server_ = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::Https, "avatars.example.test");
    dir_ = std::make_unique<QTemporaryDir>();
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    loader_ = std::make_unique<kit::AvatarLoader>(QString::fromStdString(server_->url()), settings_.get(),
                                                  std::make_shared<net::CurlHttpClient>(server_->transport()));
    QQmlEngine::setObjectOwnership(loader_.get(), QQmlEngine::CppOwnership);
  }

  Q_INVOKABLE QObject* loader() const { return loader_.get(); }
  Q_INVOKABLE void setShowAvatar(bool shown) {
    settings_->setValue(QLatin1String(kit::AvatarLoader::show_avatar_key.data(),
                                      static_cast<qsizetype>(kit::AvatarLoader::show_avatar_key.size())),
                        shown);
  }

  // The loader goes, waiting for every download it started, so the server
  // has seen all it ever will; views holding it see none from then on.
  Q_INVOKABLE void finishDownloads() { loader_.reset(); }

  Q_INVOKABLE QStringList requestedPaths() const {
    QStringList paths;
    for (const auto& request : server_->received()) paths.push_back(kit::qt_text(request.path));
    return paths;
  }

 private:
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QSettings> settings_;
  // Declared last: it goes before the settings it reads.
  std::unique_ptr<kit::AvatarLoader> loader_;
};
// ---- end of the avatars ----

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
    engine->rootContext()->setContextProperty(QStringLiteral("AvatarFixture"), &avatars_);
  }

 private:
  AuthFixture fixture_;
  AvatarFixture avatars_;
};

}  // namespace mw::test::auth_qml

QUICK_TEST_MAIN_WITH_SETUP(auth_views, mw::test::auth_qml::AuthSetup)

#include "qml_test_main.moc"
