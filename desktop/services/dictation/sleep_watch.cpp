/*
 * Subscribes to logind's sleep signal when constructed and calls the given callback when the
 * machine is about to sleep. The constructor picks the shared system bus or a private connection
 * to a given address, and the destructor has to make the same choice to undo it. The watching flag
 * records whether there is a subscription to remove.
 */
#include "desktop/services/dictation/sleep_watch.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>

#include <utility>

#include "desktop/services/dictation/log.hpp"

namespace mw::services {
namespace {

const QString sleep_login_service = QStringLiteral("org.freedesktop.login1");
const QString sleep_login_path = QStringLiteral("/org/freedesktop/login1");
const QString sleep_login_interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sleep_prepare_signal = QStringLiteral("PrepareForSleep");

}  // namespace

LogindSleepWatch::LogindSleepWatch(std::function<void()> on_will_sleep, std::optional<QString> system_bus_address,
                                   QObject* parent)
    : QObject(parent),
      on_will_sleep_(std::move(on_will_sleep)),
      system_bus_address_(std::move(system_bus_address)),
      bus_connection_name_(QStringLiteral("marblewick-dictation-sleep-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  QDBusConnection bus = system_bus_address_ ? QDBusConnection::connectToBus(*system_bus_address_, bus_connection_name_)
                                            : QDBusConnection::systemBus();
  // Returning here leaves watching_ false, so the object stays usable but silent.
  if (!bus.isConnected()) {
    dictation_log().info("No system bus ({}); a recording is not cancelled before a sleep",
                         bus.lastError().message().toStdString());
    return;
  }
  // The slot is found by its text signature at run time, so a renamed slot or a changed parameter
  // still compiles and shows up only as a false result.
  watching_ = bus.connect(sleep_login_service, sleep_login_path, sleep_login_interface, sleep_prepare_signal, this,
                          SLOT(on_prepare_for_sleep(bool)));
  if (!watching_)
    dictation_log().info("Could not watch logind's sleep signal; a recording is not cancelled before a sleep");
}

LogindSleepWatch::~LogindSleepWatch() {
  if (watching_) {
    // Constructing by name looks up the connection opened earlier and opens no new one.
    QDBusConnection bus = system_bus_address_ ? QDBusConnection(bus_connection_name_) : QDBusConnection::systemBus();
    bus.disconnect(sleep_login_service, sleep_login_path, sleep_login_interface, sleep_prepare_signal, this,
                   SLOT(on_prepare_for_sleep(bool)));
  }
  // Outside the condition above because a private connection needs closing even when the
  // subscription failed. The system bus is shared by the whole process and is left open.
  if (system_bus_address_) QDBusConnection::disconnectFromBus(bus_connection_name_);
}

// The false sent on waking is ignored, as is a watch with an empty callback.
void LogindSleepWatch::on_prepare_for_sleep(bool going_to_sleep) {
  // logind sends true before the sleep and false once the machine is back.
  if (going_to_sleep && on_will_sleep_) on_will_sleep_();
}

}  // namespace mw::services
