#pragma once

// The one event loop every realtime client of the process runs on: an
// io_context served by one thread, started on first use and joined when the
// process ends, after the work still queued then (a client's teardown and
// what it cancels) has run. Each client keeps its state on a strand of it;
// nothing that runs there may block.

#include <boost/asio/io_context.hpp>

namespace mw::supabase::realtime {

[[nodiscard]] boost::asio::io_context& realtime_io();

}  // namespace mw::supabase::realtime
