#pragma once

// The machine's reachability for the application state: path updates from
// a ReachabilitySource, on whatever thread it delivers them, turned into
// online/offline transitions on the monitor's own thread; the source's
// wakes from sleep handed on there too.

#include <QObject>

#include <functional>

namespace mw::state {

enum class PathStatus { satisfied, unsatisfied, requiresConnection };

// Where path updates come from; tests give a fake.
class ReachabilitySource {
 public:
  using PathHandler = std::function<void(PathStatus)>;
  using WakeHandler = std::function<void()>;

  virtual ~ReachabilitySource() = default;
  // Delivers every path update to `on_path` and every wake of the machine
  // from sleep to `on_wake`, from any thread, until stop().
  virtual void start(PathHandler on_path, WakeHandler on_wake) = 0;
  // Once it returns, no update reaches the handler any more.
  virtual void stop() = 0;
};

class NetworkMonitor final : public QObject {
  Q_OBJECT

 public:
  // Called with (was online, is online), which always differ.
  using StateChange = std::function<void(bool, bool)>;
  using Wake = std::function<void()>;

  // A wake leaves the reachability alone: the source reports the paths
  // after it as any others.
  NetworkMonitor(ReachabilitySource& source, StateChange on_state_change, Wake on_wake = {}, QObject* parent = nullptr);
  ~NetworkMonitor() override;

  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Online until a path says otherwise.
  [[nodiscard]] bool is_online() const noexcept { return is_online_; }

 private:
  void apply_path(PathStatus status);

  ReachabilitySource& source_;
  StateChange on_state_change_;
  Wake on_wake_;
  bool is_online_ = true;
};

}  // namespace mw::state
