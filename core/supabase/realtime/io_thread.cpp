#include "core/supabase/realtime/io_thread.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mw::supabase::realtime {
namespace {

struct IoThread {
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread{[this] { io.run(); }};

  ~IoThread() {
    work.reset();
    io.stop();
    thread.join();
    // Work queued when the loop stopped still runs, here: a client's
    // teardown is posted, and a closed socket's aborted read completes only
    // through the loop (until it does, the socket's reader holds the
    // connection that holds the socket). Only ready work runs; nothing waits
    // on the network. The ceiling is only for a client still alive whose
    // traffic never lets the loop go idle: on a loaded machine the ready
    // work itself may take long, and must still all run.
    io.restart();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && io.poll_one() > 0) {
    }
  }
};

std::atomic<bool> in_forked_child{false};

// Joined at exit, except in a child forked from this process that exits
// without exec: the loop's threads were not copied into it, and tearing down
// what they waited on would wait for them forever.
struct SharedIoThread {
  IoThread* io_thread = new IoThread;

  SharedIoThread() { ::pthread_atfork(nullptr, nullptr, [] { in_forked_child.store(true); }); }
  ~SharedIoThread() {
    if (!in_forked_child.load()) delete io_thread;
  }
  SharedIoThread(const SharedIoThread&) = delete;
  SharedIoThread& operator=(const SharedIoThread&) = delete;
};

}  // namespace

boost::asio::io_context& realtime_io() {
  // The thread logs until it is joined at exit, so the loggers must outlive
  // it: statics are destroyed in the reverse order they were made.
  static const bool loggers_first = (static_cast<void>(spdlog::default_logger_raw()), true);
  static_cast<void>(loggers_first);
  static SharedIoThread shared;
  return shared.io_thread->io;
}

}  // namespace mw::supabase::realtime
