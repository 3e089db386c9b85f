/*
 * Turns two desktop signals into callbacks: network reachability, mapped to a PathStatus, and the
 * machine's return from sleep. start first stops any earlier run, stores the handlers, subscribes
 * to both sources and then reports the present path itself, because Qt's signal tells only of
 * changes. stop undoes both subscriptions and clears the handlers, and the destructor goes through
 * it. A missing back end or bus is logged and start carries on without it.
 */
#include "desktop/state/qt_reachability.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>

#include <utility>

#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// Subscribing and unsubscribing both use these four names. They have to be identical in both
// calls, or the disconnect would not find the subscription.
const QString login_manager_service = QStringLiteral("org.freedesktop.login1");
const QString login_manager_path = QStringLiteral("/org/freedesktop/login1");
const QString login_manager_interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepare_for_sleep_signal = QStringLiteral("PrepareForSleep");

// The back end is the process's one instance; the first source loads it.
QNetworkInformation* loaded_network_information() {
  if (QNetworkInformation::instance() == nullptr &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    app_state_log().info("No network information back end; the network counts as reachable");
    return nullptr;
  }
  return QNetworkInformation::instance();
}

}  // namespace

PathStatus path_status_of(QNetworkInformation::Reachability reachability) noexcept {
  switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
      return PathStatus::satisfied;
    case QNetworkInformation::Reachability::Site:
      return PathStatus::requiresConnection;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
      return PathStatus::unsatisfied;
  }
  // The switch lists each enumerator and has no default, so a compiler can warn when Qt adds one.
  // This line answers for a value outside the list.
  return PathStatus::unsatisfied;
}

// Qt keeps bus connections by name in a process-wide table. The UUID gives each source its own
// entry, so closing one does not cut off another.
QtReachability::QtReachability(std::optional<QString> system_bus_address, QObject* parent)
    : QObject(parent),
      system_bus_address_(std::move(system_bus_address)),
      bus_connection_name_(QStringLiteral("marblewick-sleep-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QtReachability::~QtReachability() {
  stop();
  // Only after stop, which still looks the connection up by this name to unsubscribe. The shared
  // system bus is left open for its other users.
  if (system_bus_address_) QDBusConnection::disconnectFromBus(bus_connection_name_);
}

void QtReachability::start(PathHandler on_path, WakeHandler on_wake) {
  stop();
  on_path_ = std::move(on_path);
  on_wake_ = std::move(on_wake);
  QNetworkInformation* information = loaded_network_information();
  if (information != nullptr) {
    reachability_connection_ = connect(information, &QNetworkInformation::reachabilityChanged, this,
                                       [this](QNetworkInformation::Reachability reachability) {
                                         if (on_path_) on_path_(path_status_of(reachability));
                                       });
  }
  watch_sleep();
  // Last, so the handler's first call finds both subscriptions already tried and watches_wakes up
  // to date.
  if (on_path_) on_path_(information != nullptr ? path_status_of(information->reachability()) : PathStatus::satisfied);
}

void QtReachability::stop() {
  disconnect(reachability_connection_);
  unwatch_sleep();
  on_path_ = nullptr;
  on_wake_ = nullptr;
}

void QtReachability::watch_sleep() {
  QDBusConnection bus = system_bus_address_ ? QDBusConnection::connectToBus(*system_bus_address_, bus_connection_name_)
                                            : QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    app_state_log().info("No system bus ({}); wakes from sleep go unnoticed", bus.lastError().message().toStdString());
    return;
  }
  // The slot is matched by its text at run time, so renaming it or changing its bool parameter
  // breaks the subscription without a compile error.
  watching_sleep_ = bus.connect(login_manager_service, login_manager_path, login_manager_interface,
                                prepare_for_sleep_signal, this, SLOT(on_prepare_for_sleep(bool)));
  if (!watching_sleep_) app_state_log().info("Could not watch logind's sleep signal; wakes from sleep go unnoticed");
}

void QtReachability::unwatch_sleep() {
  if (!watching_sleep_) return;
  // Given only a name, the constructor finds the connection opened by watch_sleep and opens no new
  // one.
  QDBusConnection bus = system_bus_address_ ? QDBusConnection(bus_connection_name_) : QDBusConnection::systemBus();
  bus.disconnect(login_manager_service, login_manager_path, login_manager_interface, prepare_for_sleep_signal, this,
                 SLOT(on_prepare_for_sleep(bool)));
  watching_sleep_ = false;
}

void QtReachability::on_prepare_for_sleep(bool going_to_sleep) {
  // logind sends true before the sleep and false once the machine is back.
  if (!going_to_sleep && on_wake_) on_wake_();
}

}  // namespace mw::state
