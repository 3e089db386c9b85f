#pragma once

// The application's one client of Marblewick Cloud and its session.
//
// The session is the one this user's programs share: it is read from the
// shared token store when the client is configured, stored again after
// every sign-in and refresh and cleared at sign-out, so the sync daemon
// carries on with a session the application started, and the other way
// round. A refresh spends the refresh token, so refreshes never overlap
// (they all run on the one network worker) and, before one, the store is
// read again: a fresher pair another program wrote is taken up instead of
// presenting a spent token.
//
// The two call wrappers every later cloud service sends through:
// `with_valid_session` repairs a refused session once and runs the request
// again; `with_retry` runs that again after network failures, waiting 1, 2,
// 4 ... seconds.
//
// Lives on the GUI thread, whose event loop delivers its two signals; its
// operations may be awaited from any thread with an event loop.

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "core/supabase/session.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/network_worker.hpp"

// The client is named here by reference only; the services that send
// through it include its header (the whole back-end interface) themselves.
namespace mw::supabase {
class SupabaseClient;
}

namespace mw::services {

// Where the cloud is and the public key the application presents there.
struct CloudEndpoint {
  std::string url;
  SecretString anon_key;
};

// The endpoint the environment names: SUPABASE_URL and SUPABASE_ANON_KEY,
// each (an empty value counts as set) else `defaults`'s; none when either
// is missing from both.
[[nodiscard]] std::optional<CloudEndpoint> endpoint_from_environment(const std::optional<CloudEndpoint>& defaults);

// Writes the endpoint to SUPABASE_URL and SUPABASE_ANON_KEY for the core
// linked into this process. The environment is read by other threads
// without a lock: call it once, before any thread of the core starts, and
// never later.
void export_to_environment(const CloudEndpoint& endpoint);

// Who is signed in, as the views and services need it; no token in it.
struct SessionInfo {
  std::string user_id;
  std::string email;
  // Unix seconds.
  std::uint64_t expires_at = 0;

  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

// What the manager runs on; null members take the machine's.
struct ManagerSeams {
  std::shared_ptr<net::HttpClient> http;
  const platform::Clock* clock = nullptr;
  // The waits of `with_retry`.
  platform::Sleeper* sleeper = nullptr;
  // None: one of the manager's own, on the desktop's work pool.
  NetworkWorker* worker = nullptr;
};

inline constexpr std::string_view session_lost_message = "Session expired. Please sign in again.";

// A REST helper's answer as a cloud result: a refusal (status 400 or more)
// is a failure.
[[nodiscard]] CloudResult<net::HttpResponse> reply_of(Result<net::HttpResponse> reply);

class SupabaseClientManager final : public QObject {
  Q_OBJECT

 public:
  template <class T>
  using Operation = std::function<QCoro::Task<CloudResult<T>>()>;

  // `store` holds the shared session (DaemonTokenStorage of the
  // configuration directory in the application).
  explicit SupabaseClientManager(std::unique_ptr<TokenStorage> store, ManagerSeams seams = {},
                                 QObject* parent = nullptr);
  ~SupabaseClientManager() override;
  SupabaseClientManager(const SupabaseClientManager&) = delete;
  SupabaseClientManager& operator=(const SupabaseClientManager&) = delete;

  // Builds a client for `endpoint` and takes up the stored session, if
  // any. Refused, with the previous client kept: an endpoint that is no
  // URL, or one a bearer token may not go to (plain http beyond this
  // machine). Configuring again replaces the client.
  [[nodiscard]] QCoro::Task<CloudResult<void>> configure(CloudEndpoint endpoint);
  [[nodiscard]] bool is_configured() const;
  [[nodiscard]] std::optional<std::string> project_url() const;
  [[nodiscard]] std::optional<SecretString> anon_key() const;

  // What a realtime connection to the configured endpoint connects with:
  // its URL, key and the session's current access token (none when signed
  // out). None before configuration.
  [[nodiscard]] std::optional<supabase::realtime::RealtimeConfig> realtime_config() const;

  // The signed-in user as the last exchange left it; none when signed out
  // or unconfigured. Never waits on the network.
  [[nodiscard]] std::optional<SessionInfo> session() const;
  // The session's tokens as the client holds them now, read on the network
  // worker (after the requests queued before): the notebook's core keeps a
  // client of its own, which must be connected with the same session. None
  // when signed out or unconfigured. Never log them.
  [[nodiscard]] QCoro::Task<std::optional<AuthTokens>> session_tokens();

  // The current session, refreshed first when less than five minutes of
  // it are left. Fails: not configured (notInitialized), no session
  // ("No active session"), a failed refresh ("Session expired and refresh
  // failed", after authSessionExpired).
  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> ensure_valid_session();

  // Installs and stores a session just made (a sign-in).
  [[nodiscard]] QCoro::Task<CloudResult<SessionInfo>> install_session(supabase::SupabaseAuth session);
  // The same, from a request already on the network worker (`on_auth`'s),
  // so that nothing runs between the exchange that made the session and
  // its installation.
  [[nodiscard]] CloudResult<SessionInfo> install_on_worker(supabase::SupabaseClient& client,
                                                           const supabase::SupabaseAuth& session);
  // Drops the session here and from the store.
  [[nodiscard]] QCoro::Task<CloudResult<void>> clear_session();

  // Runs `request` with the configured client on the network worker; a
  // due session is brought up to date first (see the file comment). Fails
  // with notInitialized without a client.
  template <class T>
  [[nodiscard]] QCoro::Task<CloudResult<T>> on_client(std::function<CloudResult<T>(supabase::SupabaseClient&)> request);

  // Runs `request` on the network worker with the client and the auth
  // service of its endpoint, as they are: no session is brought up to date
  // (the sign-in and refresh requests themselves). notInitialized without
  // a client.
  template <class T>
  [[nodiscard]] QCoro::Task<CloudResult<T>> on_auth(
      std::function<CloudResult<T>(supabase::SupabaseClient&, const supabase::AuthClient&)> request);

  [[nodiscard]] const platform::Clock& clock() const noexcept { return clock_; }
  [[nodiscard]] net::HttpClient& http() const noexcept { return *http_; }

  // Runs `operation`; after a refused session, makes the session valid and
  // runs it once more. A session that cannot be made valid, or a second
  // refusal, is the authentication error "Session expired. Please sign in
  // again." (after authSessionExpired); any other error of the second run
  // is that error.
  template <class T>
  [[nodiscard]] QCoro::Task<CloudResult<T>> with_valid_session(Operation<T> operation);

  // Runs `operation` through `with_valid_session` and again after a network
  // failure, at most `max_retries` more times, waiting 2^n seconds before
  // run n + 2. A negative count is internal "Retry failed"; a stop during a
  // wait ends the call with a cancellation. Only for requests that may
  // land twice harmlessly: an insert without an id of its own passes 0.
  template <class T>
  [[nodiscard]] QCoro::Task<CloudResult<T>> with_retry(int max_retries, Operation<T> operation,
                                                       std::stop_token stop = {});

 signals:
  void authSessionExpired();
  void authSessionRefreshed();

 private:
  struct Installed {
    std::shared_ptr<supabase::SupabaseClient> client;
    std::string url;
    SecretString anon_key;
  };

  // Held by each transfer that uses the manager, from when it is queued
  // until the worker lets go of it: the manager's end waits for them all.
  // The worker moves the transfer about; each copy holds one of its own.
  class Ticket {
   public:
    explicit Ticket(SupabaseClientManager& manager);
    Ticket(const Ticket& other);
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

   private:
    SupabaseClientManager& manager_;
  };

  // Runs on the worker a transfer that uses the manager, holding a ticket.
  template <class R>
  [[nodiscard]] QCoro::Task<R> on_worker(std::function<R()> transfer);

  [[nodiscard]] std::optional<Installed> installed() const;

  [[nodiscard]] std::shared_ptr<supabase::SupabaseClient> client() const;
  // A client of `url` without a session, on the manager's seams.
  [[nodiscard]] std::shared_ptr<supabase::SupabaseClient> new_client(std::string_view url,
                                                                     const SecretString& anon_key) const;
  // On the worker: a due session adopted from the store or refreshed (the
  // client keeps its renewal in the store); true when it changed.
  [[nodiscard]] CloudResult<bool> bring_session_up_to_date(supabase::SupabaseClient& client);
  // On the worker, after anything that may have changed the session (the
  // client also refreshes by itself when a request finds it due).
  void remember_session(const supabase::SupabaseClient& client);
  void announce_expired();
  void announce_refreshed();
  [[nodiscard]] QCoro::Task<bool> wait_before_retry(int attempt, std::stop_token stop);

  // Shared with the keeper of every client made here.
  std::shared_ptr<TokenStorage> store_;
  ManagerSeams seams_;
  std::shared_ptr<net::HttpClient> http_;
  const platform::Clock& clock_;
  platform::Sleeper& sleeper_;
  std::unique_ptr<NetworkWorker> own_worker_;
  NetworkWorker& worker_;
  mutable std::mutex mutex_;
  std::optional<Installed> installed_;
  std::optional<SessionInfo> session_;
  std::mutex tickets_mutex_;
  std::condition_variable tickets_returned_;
  std::size_t tickets_ = 0;
};

namespace detail {
[[nodiscard]] CloudFailure not_initialized();
[[nodiscard]] CloudFailure session_lost();
[[nodiscard]] CloudFailure retry_failed();
}  // namespace detail

template <class R>
QCoro::Task<R> SupabaseClientManager::on_worker(std::function<R()> transfer) {
  // Members are destroyed last first: the transfer, with all it holds, goes
  // before the ticket.
  struct Ticketed {
    Ticket ticket;
    std::function<R()> transfer;
    R operator()() { return transfer(); }
  };
  return worker_.run(Ticketed{.ticket = Ticket(*this), .transfer = std::move(transfer)});
}

template <class T>
QCoro::Task<CloudResult<T>> SupabaseClientManager::on_client(
    std::function<CloudResult<T>(supabase::SupabaseClient&)> request) {
  auto client = this->client();
  if (!client) co_return std::unexpected(detail::not_initialized());
  std::function<CloudResult<T>()> transfer = [this, client, request = std::move(request)]() -> CloudResult<T> {
    auto refreshed = bring_session_up_to_date(*client);
    if (refreshed && *refreshed) announce_refreshed();
    // A failed refresh leaves the request to be refused and repaired.
    auto result = request(*client);
    remember_session(*client);
    return result;
  };
  co_return co_await on_worker(std::move(transfer));
}

template <class T>
QCoro::Task<CloudResult<T>> SupabaseClientManager::on_auth(
    std::function<CloudResult<T>(supabase::SupabaseClient&, const supabase::AuthClient&)> request) {
  auto installed = this->installed();
  if (!installed) co_return std::unexpected(detail::not_initialized());
  std::function<CloudResult<T>()> transfer = [this, installed = std::move(*installed),
                                              request = std::move(request)]() -> CloudResult<T> {
    const supabase::AuthClient auth(*http_, supabase::AuthConfig{.url = installed.url, .anon_key = installed.anon_key});
    auto result = request(*installed.client, auth);
    remember_session(*installed.client);
    return result;
  };
  co_return co_await on_worker(std::move(transfer));
}

template <class T>
QCoro::Task<CloudResult<T>> SupabaseClientManager::with_valid_session(Operation<T> operation) {
  auto first = co_await operation();
  if (first || !is_authentication_error(first.error())) co_return first;
  auto valid = co_await ensure_valid_session();
  if (!valid) {
    announce_expired();
    co_return std::unexpected(detail::session_lost());
  }
  auto second = co_await operation();
  if (second || !is_authentication_error(second.error())) co_return second;
  announce_expired();
  co_return std::unexpected(detail::session_lost());
}

template <class T>
QCoro::Task<CloudResult<T>> SupabaseClientManager::with_retry(int max_retries, Operation<T> operation,
                                                              std::stop_token stop) {
  if (max_retries < 0) co_return std::unexpected(detail::retry_failed());
  for (int attempt = 0;; ++attempt) {
    auto result = co_await with_valid_session<T>(operation);
    if (result || attempt >= max_retries || !is_network_error(result.error())) co_return result;
    if (!co_await wait_before_retry(attempt, stop)) co_return std::unexpected(CloudFailure::cancellation());
  }
}

}  // namespace mw::services
