#pragma once

// The machine's reachability for the application state: path updates from
// a ReachabilitySource, on whatever thread it delivers them, turned into
// online/offline transitions on the monitor's own thread.

#include <QObject>

#include <functional>

namespace mw::state {

enum class PathStatus { satisfied, unsatisfied, requiresConnection };

// Where path updates come from; tests give a fake.
class ReachabilitySource {
 public:
  using PathHandler = std::function<void(PathStatus)>;

  virtual ~ReachabilitySource() = default;
  // Delivers every path update to `handler`, from any thread, until stop().
  virtual void start(PathHandler handler) = 0;
  // Once it returns, no update reaches the handler any more.
  virtual void stop() = 0;
};

class NetworkMonitor final : public QObject {
  Q_OBJECT

 public:
  // Called with (was online, is online), which always differ.
  using StateChange = std::function<void(bool, bool)>;

  NetworkMonitor(ReachabilitySource& source, StateChange on_state_change, QObject* parent = nullptr);
  ~NetworkMonitor() override;

  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Online until a path says otherwise.
  [[nodiscard]] bool is_online() const noexcept { return is_online_; }

 private:
  void apply_path(PathStatus status);

  ReachabilitySource& source_;
  StateChange on_state_change_;
  bool is_online_ = true;
};

}  // namespace mw::state
