#include "server/http_server.hpp"

#include <fmt/format.h>
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/lock_holder.hpp"
#include "core/proxy/proxy_executor.hpp"
#include "core/sync/served_sync.hpp"
#include "server/connections.hpp"
#include "server/pipeline.hpp"
#include "server/served_notebook.hpp"
#include "server/sessions.hpp"

namespace mw::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Connections are served on this many threads, each with its own event
// loop; the store has a thread of its own. Each serving thread runs the
// reads its connections send on a reader handle of its own; the executor
// keeps one more handle on a reader thread of its own, which the serving
// threads never need, one read at a time each.
constexpr unsigned serving_threads = 8;
constexpr unsigned reader_threads = 1;
constexpr unsigned submitter_reads = serving_threads;
// Diffs compare what they read on threads of their own, one at a time for
// each client address, so that one address's diffs leave these for others.
constexpr unsigned comparing_threads = 2;
// After a failed accept (out of descriptors, say) the next waits this long.
constexpr std::chrono::milliseconds accept_pause{100};

void install_logger() {
  auto logger = std::make_shared<spdlog::logger>("marblewick", std::make_shared<spdlog::sinks::stdout_sink_mt>());
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
  spdlog::cfg::load_env_levels();
}

Result<local::Db> open_store(const StorageCommand& command, const platform::UserPaths& paths) {
  const local::DbContext context{.paths = paths};
  return std::visit(
      [&context](const auto& storage) -> Result<local::Db> {
        using Storage = std::decay_t<decltype(storage)>;
        if constexpr (std::is_same_v<Storage, StorageCommand::Memory>) {
          return local::Db::memory(context);
        } else if constexpr (std::is_same_v<Storage, StorageCommand::SingleFile>) {
          // A mistyped path would otherwise serve an empty notebook unnoticed.
          std::error_code error;
          if (!std::filesystem::exists(std::filesystem::symlink_status(storage.path, error))) {
            std::fprintf(stderr, "No notebook at %s: creating a new one there\n",
                         display_lossy(storage.path).c_str());
            std::fflush(stderr);
          }
          return local::Db::single_file(storage.path, context);
        } else {
          return local::Db::git(storage.path, storage.remote, storage.branch, context);
        }
      },
      command.storage);
}

std::unique_ptr<ServedNotebook> served(local::Db db) {
  return std::make_unique<ServedNotebook>(std::make_unique<local::LocalBackend>(std::move(db)));
}

// Reads run on these beside the store thread where a second connection sees
// what the first commits; a git branch's tables live in its one connection.
Result<std::vector<proxy::ProxyServer>> open_readers(const local::Db& db) {
  std::vector<proxy::ProxyServer> readers;
  if (db.storage_kind() != local::Storage::Kind::Memory && db.storage_kind() != local::Storage::Kind::SingleFile) {
    return readers;
  }
  for (unsigned i = 0; i < reader_threads + submitter_reads; ++i) {
    auto reader = db.open_reader();
    if (!reader) return std::unexpected(std::move(reader.error()));
    readers.emplace_back(served(std::move(*reader)), served_sync_steps());
  }
  return readers;
}

// One event loop per serving thread, each with its own share of the
// connections: threads that shared one loop spent their time waking each
// other on its one lock, and a thread descheduled while holding it held up
// every connection. A connection now waits for what the others on its loop
// are doing, a read among them, and for nothing else.
class ServingLoops {
 public:
  explicit ServingLoops(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      loops_.push_back(std::make_unique<asio::io_context>(1));
      kept_.push_back(asio::make_work_guard(*loops_.back()));
    }
  }

  // The loop the acceptor, the signals and the stop run on.
  asio::io_context& first() { return *loops_.front(); }

  // A connection's loop, taken in turn.
  asio::io_context& next() { return *loops_[next_++ % loops_.size()]; }

  // Each loop returns once its connections have closed.
  void release() {
    for (auto& kept : kept_) kept.reset();
  }

  // Runs every loop, one on the calling thread, until each returns.
  void run() {
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < loops_.size(); ++i) threads.emplace_back([loop = loops_[i].get()] { loop->run(); });
    loops_.front()->run();
  }

 private:
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> kept_;
  std::size_t next_ = 0;  // on the acceptor's loop only
};

class Acceptor {
 public:
  Acceptor(ServingLoops& loops, tcp::acceptor acceptor, ConnectionRegistry& registry, const ServingContext& context)
      : loops_(loops), acceptor_(std::move(acceptor)), pause_(loops.first()), registry_(registry), context_(context) {}

  void accept() {
    auto& loop = loops_.next();
    acceptor_.async_accept(asio::make_strand(loop), [this](boost::system::error_code error, tcp::socket socket) {
      if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
      if (error) {
        spdlog::warn("accepting a connection failed error={}", error.message());
        pause_.expires_after(accept_pause);
        pause_.async_wait([this](boost::system::error_code waited) {
          if (!waited) accept();
        });
        return;
      }
      admit(std::move(socket));
      accept();
    });
  }

  void close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
  }

 private:
  void admit(tcp::socket socket) {
    boost::system::error_code error;
    const auto peer = socket.remote_endpoint(error);
    if (error) return;
    std::string address = peer.address().to_string();
    auto registration = registry_.admit(address);
    // Over a limit the newcomer is closed at once rather than left to wait.
    if (!registration) {
      // Once per run of refusals, so that a flood does not flood the log too.
      if (registration.error() == Refusal::address_newly_full) {
        spdlog::warn("refusing connections from an address with too many open peer={} limit={}", address,
                     address_connection_limit);
      }
      return;
    }
    socket.set_option(tcp::no_delay(true), error);
    serve_http1(std::move(socket), std::move(*registration), context_, std::move(address));
  }

  ServingLoops& loops_;
  tcp::acceptor acceptor_;
  asio::steady_timer pause_;
  ConnectionRegistry& registry_;
  const ServingContext& context_;
};

Result<tcp::acceptor> bind_listener(asio::io_context& io, const net::SocketAddress& listen) {
  boost::system::error_code error;
  const auto address = asio::ip::make_address(listen.ip, error);
  if (error) return std::unexpected(Error::config(fmt::format("invalid listen address {}", listen.to_string())));
  const tcp::endpoint endpoint(address, listen.port);
  tcp::acceptor acceptor(io);
  auto fail = [&](boost::system::error_code cause) {
    return std::unexpected(Error::io(fmt::format("cannot listen on {}: {}", listen.to_string(), cause.message())));
  };
  if (acceptor.open(endpoint.protocol(), error)) return fail(error);
  if (acceptor.set_option(tcp::acceptor::reuse_address(true), error)) return fail(error);
  if (acceptor.bind(endpoint, error)) return fail(error);
  if (acceptor.listen(asio::socket_base::max_listen_connections, error)) return fail(error);
  return acceptor;
}

}  // namespace

void ServerControl::stop() {
  // Under the lock, so that the server cannot finish in between.
  const std::lock_guard lock(mutex_);
  stop_asked_ = true;
  if (stopper_) stopper_();
}

std::optional<std::uint16_t> ServerControl::wait_listening(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, deadline, [this] { return port_ || finished_; });
  return port_;
}

// The server's side of a `ServerControl`: told when it listens, and when
// `run` returns, after which the control no longer reaches it.
class ControlLink {
 public:
  explicit ControlLink(ServerControl* control) : control_(control) {}
  ControlLink(const ControlLink&) = delete;
  ControlLink& operator=(const ControlLink&) = delete;
  ~ControlLink() { unlink(); }

  // `stopper` may be called from any thread until `unlink`.
  void listening(std::uint16_t port, std::function<void()> stopper) {
    if (!control_) return;
    const std::lock_guard lock(control_->mutex_);
    control_->stopper_ = std::move(stopper);
    control_->port_ = port;
    if (control_->stop_asked_) control_->stopper_();
    control_->changed_.notify_all();
  }

  void unlink() {
    if (!control_) return;
    const std::lock_guard lock(control_->mutex_);
    control_->stopper_ = nullptr;
    control_->port_.reset();
    control_->finished_ = true;
    control_->changed_.notify_all();
  }

 private:
  ServerControl* control_;
};

Result<void> run(ServerArgs args, const platform::UserPaths& paths, ConnectionBounds bounds, ServerControl* control) {
  ControlLink link(control);
  install_logger();
  local::set_lock_holder(local::LockHolder::ProxyServer);

  std::optional<BearerCheck> bearer;
  if (args.auth_token) {
    auto check = BearerCheck::from(*args.auth_token);
    if (!check) return std::unexpected(std::move(check.error()));
    bearer = *check;
  }
  const std::string address = args.listen.to_string();
  const bool loopback = is_loopback(args.listen);
  // Without a token every note would be open to whoever reaches the port.
  if (!bearer && !loopback) {
    return std::unexpected(Error::config(fmt::format(
        "refusing to listen on {} without an access token; set MARBLEWICK_SERVER_TOKEN or --auth-token", address)));
  }

  // Bound first: a server that cannot listen leaves the notebook (a git
  // branch above all) as it found it.
  ServingLoops loops(serving_threads);
  asio::io_context& io = loops.first();
  auto listener = bind_listener(io, args.listen);
  if (!listener) return std::unexpected(std::move(listener.error()));

  auto db = open_store(args.storage, paths);
  if (!db) return std::unexpected(std::move(db.error()));
  auto readers = open_readers(*db);
  if (!readers) return std::unexpected(std::move(readers.error()));
  proxy::ProxyExecutor executor(proxy::ProxyServer(served(std::move(*db)), served_sync_steps()), std::move(*readers),
                                submitter_reads, comparing_threads);

  auto cors = CorsPolicy::from_env();
  if (!cors) return std::unexpected(std::move(cors.error()));
  auto limiter = RateLimiter::from_env();
  if (!limiter) return std::unexpected(std::move(limiter.error()));

  if (args.enable_hsts) spdlog::info("HSTS header enabled (max-age=31536000; includeSubDomains)");
  if (bearer) spdlog::info("authentication token required for proxy requests");
  if (!loopback && !args.enable_hsts) {
    spdlog::warn("proxy server on {} should use TLS in production; set --enable-hsts if behind a TLS-terminating proxy",
                 address);
  }

  const Pipeline pipeline(PipelineSettings{.bearer = std::move(bearer),
                                           .enable_hsts = args.enable_hsts,
                                           .cors = std::move(*cors),
                                           .rate_limiter = std::move(*limiter)},
                          executor);
  BodyBudget bodies;
  const ServingContext context{.pipeline = pipeline, .bounds = bounds, .bodies = bodies};
  ConnectionRegistry registry;
  boost::system::error_code unbound;
  const std::uint16_t port = listener->local_endpoint(unbound).port();
  // The port the system chose when asked for any.
  net::SocketAddress bound = args.listen;
  bound.port = port;

  Acceptor acceptor(loops, std::move(*listener), registry, context);
  // Every way to stop, Ctrl+C, SIGTERM (a service manager's, kill's),
  // SIGHUP and the control, meets on one strand, and each ends the same way: the
  // store's writes finish and the notebook is closed.
  auto stopping = asio::make_strand(io);
  asio::signal_set signals(io);
  auto stop = [&] {
    boost::system::error_code ignored;
    signals.cancel(ignored);
    acceptor.close();
    // A sync waiting on its remote would hold its connection, and so the
    // drain, for as long as the remote keeps silent: it fails now instead.
    executor.interrupt_syncs();
    // Likewise the diffs queued behind others: each would hold its
    // connection for its comparison.
    executor.abandon_diffs();
    registry.drain_all();
    loops.release();
  };
  boost::system::error_code installed;
  signals.add(SIGINT, installed);
  if (!installed) signals.add(SIGTERM, installed);
  // A closed terminal or ssh session: its writes must finish all the same.
  if (!installed) signals.add(SIGHUP, installed);
  if (installed) {
    spdlog::error("failed to install Ctrl+C handler: {}", installed.message());
    asio::post(stopping, stop);
  } else {
    signals.async_wait(asio::bind_executor(stopping, [&](boost::system::error_code error, int) {
      if (error) return;
      spdlog::info("shutting down");
      stop();
    }));
  }
  // Said only once Ctrl+C and SIGTERM are handled: whoever reads it may
  // stop the server at once, and must not kill it before its clean shutdown.
  spdlog::info("listening on {}", bound.to_string());
  acceptor.accept();
  link.listening(port, [&stopping, &stop] { asio::post(stopping, stop); });

  loops.run();
  link.unlink();
  // Every connection has closed; what the store still holds is answered
  // to no one, so it only finishes.
  executor.stop();
  return {};
}

}  // namespace mw::server
