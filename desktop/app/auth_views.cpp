/*
 * Makes sign-in flows over one shared backend, which exists only when account services were given.
 * Flows for a screen belong to their owner, while a separate one, kept here, records owed
 * consents.
 */
#include "desktop/app/auth_views.hpp"

#include <QPointer>

#include <utility>

#include "core/platform/clock.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/url_opener.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "desktop/views/windows/auth/deployment_settings.hpp"
#include "desktop/views/windows/auth/services_auth_backend.hpp"

namespace mw::shell {

AuthViews::AuthViews(AccountServices* accounts, QSettings* preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      runner_(std::make_unique<platform::SystemProcessRunner>()),
      links_(std::make_unique<platform::XdgUrlOpener>(*runner_)) {
  if (accounts != nullptr) {
    backend_ = std::make_unique<views::auth::ServicesAuthBackend>(accounts->auth(), accounts->consents());
  }
}

AuthViews::~AuthViews() {
  // The flows call the backend; those still here go before it.
  delete consent_retry_;
  consent_retry_ = nullptr;
}

views::auth::AuthFlow* AuthViews::make_flow(QObject* owner) {
  // Callers check `backend_` first, as it is dereferenced here.
  return new views::auth::AuthFlow(*backend_, kit::QtViewTimers::shared(), platform::machine_clock(), preferences_,
                                   views::auth::deployment_settings(), links_.get(), owner);
}

QObject* AuthViews::newAuthFlow(QObject* owner) {
  if (!backend_) return nullptr;
  views::auth::AuthFlow* flow = make_flow(owner);
  QPointer<views::auth::AuthFlow> shown(flow);
  // The callback is read when the signal arrives, so one set after the flow was made is still
  // called. The flow belongs to its owner, hence the QPointer check.
  connect(flow, &views::auth::AuthFlow::authenticated, this, [this, shown] {
    if (on_signed_in_ && shown) on_signed_in_(shown->email());
  });
  return flow;
}

void AuthViews::set_on_signed_in(std::function<void(const QString&)> on_signed_in) {
  on_signed_in_ = std::move(on_signed_in);
}

void AuthViews::retry_pending_consents() {
  if (!backend_) return;
  // Made on first use without a parent and reused by later calls; the destructor deletes it.
  if (consent_retry_ == nullptr) consent_retry_ = make_flow(nullptr);
  consent_retry_->retryPendingConsents();
}

}  // namespace mw::shell
