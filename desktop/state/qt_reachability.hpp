#pragma once

// The machine's reachability on Linux: Qt's network information back end
// (NetworkManager or GLib) for the paths, logind's PrepareForSleep(false)
// on the system bus for the wakes. Everything arrives on the thread that
// made the source, which must run an event loop.

#include <QNetworkInformation>
#include <QObject>
#include <QString>

#include <optional>

#include "desktop/state/network_monitor.hpp"

namespace mw::state {

// Only a reachable internet counts as satisfied; a captive portal wants a
// sign-in first. Unknown is what a back end says when it cannot tell,
// which is no reason to stop the cloud's work.
[[nodiscard]] PathStatus path_status_of(QNetworkInformation::Reachability reachability) noexcept;

class QtReachability final : public QObject, public ReachabilitySource {
  Q_OBJECT

 public:
  // `system_bus_address`: a bus of its own instead of the system bus (a
  // test's); none is the system bus itself.
  explicit QtReachability(std::optional<QString> system_bus_address = std::nullopt, QObject* parent = nullptr);
  ~QtReachability() override;

  QtReachability(const QtReachability&) = delete;
  QtReachability& operator=(const QtReachability&) = delete;

  // Delivers the present path at once: satisfied when no back end loads.
  void start(PathHandler on_path, WakeHandler on_wake) override;
  void stop() override;

  // Whether the sleep signal is subscribed (a bus was reached).
  [[nodiscard]] bool watches_wakes() const noexcept { return watching_sleep_; }

 private slots:
  void on_prepare_for_sleep(bool going_to_sleep);

 private:
  void watch_sleep();
  void unwatch_sleep();

  std::optional<QString> system_bus_address_;
  QString bus_connection_name_;
  PathHandler on_path_;
  WakeHandler on_wake_;
  QMetaObject::Connection reachability_connection_;
  bool watching_sleep_ = false;
};

}  // namespace mw::state
