#pragma once

// What the encryption page, its sheets and its recovery-key pages share:
// the one encryption provider they are given, as a QML property. Any
// QObject that is an `EncryptionDataProvider` serves (the application
// state's vault, a test's); another object, or one that has gone, counts as
// none, and a call then fails as the application's still loading.

#include <QObject>
#include <QPointer>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/service_providers.hpp"

namespace mw::views::settings {

class EncryptionController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* provider READ provider_object WRITE set_provider NOTIFY providerChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] QObject* provider_object() const { return provider_object_.data(); }
  void set_provider(QObject* provider);
  // None without a provider, or once its object is gone.
  [[nodiscard]] state::EncryptionDataProvider* provider() const;

  // What a call without a provider answers.
  [[nodiscard]] static models::MarblewickError no_provider() { return {models::MarblewickErrorKind::notInitialized, {}}; }

 signals:
  void providerChanged();

 private:
  QPointer<QObject> provider_object_;
  state::EncryptionDataProvider* provider_ = nullptr;
};

}  // namespace mw::views::settings
