#pragma once

// What the sign-in screen draws from: one flow per showing, over the
// account services, this build's deployment settings and the application's
// settings store. A completed sign-in is handed to `on_signed_in`; consent
// rows a failed recording left owed are recorded again once signed in.

#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

#include "desktop/app/account_services.hpp"

namespace mw::platform {
class ProcessRunner;
class UrlOpener;
}  // namespace mw::platform

namespace mw::views::auth {
class AuthFlow;
class ServicesAuthBackend;
}  // namespace mw::views::auth

namespace mw::shell {

class AuthViews final : public QObject {
  Q_OBJECT
  // False without the cloud: there is nothing to sign in to.
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  // `accounts` (none without the cloud) and `preferences` (none keeps
  // nothing) outlive this.
  AuthViews(AccountServices* accounts, QSettings* preferences, QObject* parent = nullptr);
  ~AuthViews() override;
  AuthViews(const AuthViews&) = delete;
  AuthViews& operator=(const AuthViews&) = delete;

  [[nodiscard]] bool available() const { return backend_ != nullptr; }

  // A new screen's flow, owned by `owner` (the view it is drawn in); none
  // without the cloud.
  Q_INVOKABLE QObject* newAuthFlow(QObject* owner);

  // Called with the address typed once someone is signed in.
  void set_on_signed_in(std::function<void(const QString&)> on_signed_in);
  // After the stored session was taken up: owed consent rows, if any.
  void retry_pending_consents();

 private:
  [[nodiscard]] views::auth::AuthFlow* make_flow(QObject* owner);

  QSettings* preferences_;
  std::unique_ptr<platform::ProcessRunner> runner_;
  std::unique_ptr<platform::UrlOpener> links_;
  std::unique_ptr<views::auth::ServicesAuthBackend> backend_;
  std::function<void(const QString&)> on_signed_in_;
  // Never shown: it only records the rows owed from an earlier run.
  views::auth::AuthFlow* consent_retry_ = nullptr;
};

}  // namespace mw::shell
