#include "desktop/services/network_worker.hpp"

#include "core/platform/thread_handoff.hpp"

namespace mw::services {

NetworkWorker::NetworkWorker() { pool_.setMaxThreadCount(1); }

NetworkWorker::~NetworkWorker() { pool_.waitForDone(); }

NetworkWorker& NetworkWorker::shared() {
  static NetworkWorker worker;
  return worker;
}

QCoro::Task<bool> wait_for(platform::Sleeper& sleeper, std::chrono::nanoseconds delay, std::stop_token stop) {
  if (stop.stop_requested()) co_return false;
  auto waiting =
      QtConcurrent::run(platform::handed_over([&sleeper, delay, stop] { return sleeper.sleep_for(delay, stop); }));
  const bool waited = co_await waiting;
  co_return waited && !stop.stop_requested();
}

}  // namespace mw::services
