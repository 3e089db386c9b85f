#pragma once

// logind's signal before (true) or after (false) a sleep, sent by
// python-dbusmock's logind template on `bus` (tests/support/private_dbus.hpp).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <string>

namespace mw::test {

// The mock's error text when it refused; empty once the signal went out.
inline std::string emit_prepare_for_sleep(QDBusConnection& bus, bool going_to_sleep) {
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                             QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
  call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
       << QVariant::fromValue(QVariantList{QVariant::fromValue(QDBusVariant(going_to_sleep))});
  const QDBusMessage reply = bus.call(call);
  return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage().toStdString() : std::string();
}

}  // namespace mw::test
