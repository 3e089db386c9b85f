#include "core/supabase/realtime/io_thread.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <spdlog/spdlog.h>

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
  }
};

}  // namespace

boost::asio::io_context& realtime_io() {
  // The thread logs until it is joined at exit, so the loggers must outlive
  // it: statics are destroyed in the reverse order they were made.
  static const bool loggers_first = (static_cast<void>(spdlog::default_logger_raw()), true);
  static_cast<void>(loggers_first);
  static IoThread shared;
  return shared.io;
}

}  // namespace mw::supabase::realtime
