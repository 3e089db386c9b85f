/*
 * Holds one cloud client and, beside it, a copy of who is signed in, both guarded by one mutex,
 * while requests and token store access run as transfers on a network worker. Configuring
 * validates the endpoint, lets a new client take up the stored session on the worker, and installs
 * it only after that succeeds. Each transfer keeps its own reference to the client it began with,
 * so replacing the installed one is harmless to it. Transfers that may change the session end by
 * copying the client's view back, which lets the session be read without the worker. Tickets count
 * the transfers that still use the manager, and its destructor waits for them.
 */
#include "desktop/services/client_manager.hpp"

#include "core/daemon/cloud_session.hpp"

#include <QMetaObject>

#include <cstdlib>
#include <utility>

#include "core/net/curl_http_client.hpp"
#include "core/platform/thread_handoff.hpp"
#include "core/security/url.hpp"
#include "core/supabase/client.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;

CloudFailure authentication(std::string message) {
  return CloudFailure::of(models::MarblewickError{Kind::authentication, std::move(message)});
}

// Copies the value at once, because the pointer getenv returns may stop being valid after a later
// setenv.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Less than the refresh margin left, or past, read as the core reads a
// stored session.
bool due(const AuthTokens& tokens, const platform::Clock& clock) {
  // The session built here is a temporary that only answers whether it is due; no client or store
  // is touched.
  return supabase::restored_session(clock, tokens).due(clock);
}

SessionInfo info_of(const AuthTokens& tokens) {
  return SessionInfo{.user_id = tokens.user_id, .email = tokens.email, .expires_at = tokens.expires_at};
}

}  // namespace

namespace detail {

CloudFailure not_initialized() {
  return CloudFailure::of(models::MarblewickError{Kind::notInitialized, {}});
}

CloudFailure session_lost() { return authentication(std::string(session_lost_message)); }

CloudFailure retry_failed() { return CloudFailure::of(models::MarblewickError{Kind::internal, "Retry failed"}); }

// What a session check on the worker found. Named outside the coroutine,
// whose frame GCC refuses a local type in.
struct SessionCheck {
  // Empty both when there was no session and when its refresh failed, so `refresh_failed` has to
  // be looked at first.
  std::optional<SessionInfo> session;
  bool refreshed = false;
  bool refresh_failed = false;
};

}  // namespace detail

// Two ways to fail: no reply came at all, or one came with status 400 or above. A 399 passes
// through; a 404 becomes a failure built from the whole response.
CloudResult<net::HttpResponse> reply_of(Result<net::HttpResponse> reply) {
  if (!reply) return std::unexpected(CloudFailure::of(reply.error()));
  if (reply->status >= 400) return std::unexpected(CloudFailure::of(*reply));
  return std::move(*reply);
}

// URL and key are settled separately. With only SUPABASE_URL set, the result pairs that URL with
// the default key.
std::optional<CloudEndpoint> endpoint_from_environment(const std::optional<CloudEndpoint>& defaults) {
  auto url = environment_text("SUPABASE_URL");
  if (!url && defaults) url = defaults->url;
  std::optional<SecretString> key;
  if (auto text = environment_text("SUPABASE_ANON_KEY")) key = SecretString(std::move(*text));
  if (!key && defaults) key = defaults->anon_key;
  if (!url || !key) return std::nullopt;
  return CloudEndpoint{.url = std::move(*url), .anon_key = std::move(*key)};
}

// The final 1 makes setenv replace a value already there, so a later endpoint_from_environment
// yields this endpoint whatever defaults it is given.
void export_to_environment(const CloudEndpoint& endpoint) {
  ::setenv("SUPABASE_URL", endpoint.url.c_str(), 1);
  ::setenv("SUPABASE_ANON_KEY", std::string(endpoint.anon_key.expose()).c_str(), 1);
}

// Members are initialised in the order the class declares them: `seams_` must stay ahead of all
// that read it, and `own_worker_` ahead of `worker_`, which may refer to it. `own_worker_` stays
// null when a worker is supplied.
SupabaseClientManager::SupabaseClientManager(std::unique_ptr<TokenStorage> store, ManagerSeams seams, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      seams_(std::move(seams)),
      http_(seams_.http != nullptr ? seams_.http : std::make_shared<net::CurlHttpClient>()),
      clock_(seams_.clock != nullptr ? *seams_.clock : platform::boot_time_clock()),
      sleeper_(seams_.sleeper != nullptr ? *seams_.sleeper : platform::machine_sleeper()),
      own_worker_(seams_.worker != nullptr ? nullptr : std::make_unique<NetworkWorker>()),
      worker_(seams_.worker != nullptr ? *seams_.worker : *own_worker_) {}

// The worker may still be running, or be about to run, a transfer that
// uses this manager's members.
SupabaseClientManager::~SupabaseClientManager() {
  std::unique_lock lock(tickets_mutex_);
  // Returns at once when no ticket is out. Members are destroyed only after this body, so a
  // running transfer still finds them whole. Destroying the manager from inside one of its own
  // transfers would wait forever on that transfer's ticket.
  tickets_returned_.wait(lock, [this] { return tickets_ == 0; });
}

SupabaseClientManager::Ticket::Ticket(SupabaseClientManager& manager) : manager_(manager) {
  std::lock_guard lock(manager_.tickets_mutex_);
  ++manager_.tickets_;
}

// Goes through the counting constructor, so two copies count as 2 and both must end. Declaring
// this also leaves the class without a move constructor: a moved ticket is copied and counted too.
SupabaseClientManager::Ticket::Ticket(const Ticket& other) : Ticket(other.manager_) {}

SupabaseClientManager::Ticket::~Ticket() {
  // Told under the lock: once it is released the manager may be gone.
  std::lock_guard lock(manager_.tickets_mutex_);
  if (--manager_.tickets_ == 0) manager_.tickets_returned_.notify_all();
}

std::shared_ptr<supabase::SupabaseClient> SupabaseClientManager::new_client(std::string_view url,
                                                                           const SecretString& anon_key) const {
  // Clock and sleeper are passed by address, so they must outlive every client made here.
  supabase::ClientSeams client_seams{.http = http_, .clock = &clock_, .sleeper = &sleeper_};
  // Sent once: the wrappers decide what is worth sending again, and judge
  // a refusal by what the server said.
  client_seams.retry.max_retries = 1;
  client_seams.answer_refusals = true;
  // The session follows the shared store: a renewal is kept only over the
  // session it renewed, a sign-out or another sign-in elsewhere is obeyed.
  client_seams.session_keeper = daemon::shared_session_keeper(store_);
  return supabase::SupabaseClient::create(url, anon_key.expose(), std::move(client_seams));
}

QCoro::Task<CloudResult<void>> SupabaseClientManager::configure(CloudEndpoint endpoint) {
  if (auto checked = security::validate_credential_url(endpoint.url, security::UrlSource::UserConfigured); !checked) {
    co_return std::unexpected(CloudFailure::of(checked.error()));
  }
  std::shared_ptr<supabase::SupabaseClient> client = new_client(endpoint.url, endpoint.anon_key);
  std::function<CloudResult<void>()> take_up_stored = [this, client]() -> CloudResult<void> {
    // The outer result says whether the store could be read, the inner optional whether it held a
    // pair. An empty store is a success and leaves the client signed out.
    auto stored = store_->get_tokens();
    if (!stored) return std::unexpected(CloudFailure::of(stored.error()));
    if (!*stored) return {};
    // Due, it is refreshed at once (and kept by the client); a failed
    // refresh keeps it for the next request to repair.
    (void)client->restore_auth(**stored);
    return {};
  };
  // Awaited before anything is installed: if the store cannot be read, the previous client and
  // session stay in place.
  auto taken = co_await on_worker(std::move(take_up_stored));
  if (!taken) co_return taken;
  // Read now, because the move into `installed_` below empties `client`.
  auto tokens = client->session_tokens();
  {
    std::lock_guard lock(mutex_);
    installed_ = Installed{.client = std::move(client), .url = std::move(endpoint.url), .anon_key = endpoint.anon_key};
    // Set under the same lock as the client, so no reader sees the new client with the previous
    // user.
    session_ = tokens ? std::optional(info_of(*tokens)) : std::nullopt;
  }
  co_return CloudResult<void>{};
}

bool SupabaseClientManager::is_configured() const { return client() != nullptr; }

std::optional<std::string> SupabaseClientManager::project_url() const {
  std::lock_guard lock(mutex_);
  if (!installed_) return std::nullopt;
  return installed_->url;
}

std::optional<SecretString> SupabaseClientManager::anon_key() const {
  std::lock_guard lock(mutex_);
  if (!installed_) return std::nullopt;
  return installed_->anon_key;
}

std::optional<supabase::realtime::RealtimeConfig> SupabaseClientManager::realtime_config() const {
  // A copy, so URL, key and client come from one configuration even if another is installed
  // meanwhile.
  auto current = installed();
  if (!current) return std::nullopt;
  auto config = supabase::realtime::RealtimeConfig::make(current->url, current->anon_key.expose());
  if (auto tokens = current->client->session_tokens()) {
    config = std::move(config).with_access_token(tokens->access_token.expose());
  }
  return config;
}

std::optional<SupabaseClientManager::Installed> SupabaseClientManager::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

std::shared_ptr<supabase::SupabaseClient> SupabaseClientManager::client() const {
  std::lock_guard lock(mutex_);
  return installed_ ? installed_->client : nullptr;
}

std::optional<SessionInfo> SupabaseClientManager::session() const {
  std::lock_guard lock(mutex_);
  return installed_ ? session_ : std::nullopt;
}

QCoro::Task<std::optional<AuthTokens>> SupabaseClientManager::session_tokens() {
  auto client = this->client();
  if (!client) co_return std::nullopt;
  // Goes to the worker without a ticket: the job touches only the client, which it holds itself,
  // and nothing of the manager.
  std::function<std::optional<AuthTokens>()> read = [client] { return client->session_tokens(); };
  co_return co_await worker_.run(std::move(read));
}

void SupabaseClientManager::remember_session(const supabase::SupabaseClient& client) {
  auto tokens = client.session_tokens();
  std::lock_guard lock(mutex_);
  // A transfer may finish after its client was replaced. If a sign-out swaps in a fresh client
  // while a request runs on the old one, that request's late report is ignored here instead of
  // bringing the old user back.
  if (installed_ && installed_->client.get() != &client) return;
  session_ = tokens ? std::optional(info_of(*tokens)) : std::nullopt;
}

CloudResult<bool> SupabaseClientManager::bring_session_up_to_date(supabase::SupabaseClient& client) {
  auto current = client.session_tokens();
  // False means nothing had to change, which covers both no session and one with enough time left.
  if (!current || !due(*current, clock_)) return false;
  // Another program may have refreshed already: its pair is the live one,
  // and ours is spent.
  auto stored = store_->get_tokens();
  // A store that cannot be read counts as holding nothing fresher, and the client's own refresh
  // goes ahead.
  const bool fresher_stored = stored && *stored && supabase::renewed_elsewhere(**stored, *current);
  auto renewed = fresher_stored ? client.restore_auth(**stored) : client.ensure_valid_token();
  if (!renewed) return std::unexpected(CloudFailure::of(renewed.error()));
  // The client kept its renewal in the store itself, only over the session
  // it renewed.
  return true;
}

QCoro::Task<CloudResult<SessionInfo>> SupabaseClientManager::ensure_valid_session() {
  auto client = this->client();
  if (!client) co_return std::unexpected(detail::not_initialized());
  using Checked = detail::SessionCheck;
  std::function<Checked()> check = [this, client]() -> Checked {
    if (!client->session_tokens()) return {};
    auto refreshed = bring_session_up_to_date(*client);
    // Done before the outcome is examined, so the copy matches the client after a failed refresh
    // as well.
    remember_session(*client);
    if (!refreshed) return Checked{.refresh_failed = true};
    return Checked{.session = info_of(*client->session_tokens()), .refreshed = *refreshed};
  };
  const Checked checked = co_await on_worker(std::move(check));
  if (checked.refresh_failed) {
    announce_expired();
    co_return std::unexpected(authentication("Session expired and refresh failed"));
  }
  if (!checked.session) co_return std::unexpected(authentication("No active session"));
  if (checked.refreshed) announce_refreshed();
  co_return *checked.session;
}

QCoro::Task<CloudResult<SessionInfo>> SupabaseClientManager::install_session(supabase::SupabaseAuth session) {
  auto client = this->client();
  if (!client) co_return std::unexpected(detail::not_initialized());
  std::function<CloudResult<SessionInfo>()> install = [this, client, session = std::move(session)]() {
    return install_on_worker(*client, session);
  };
  co_return co_await on_worker(std::move(install));
}

CloudResult<SessionInfo> SupabaseClientManager::install_on_worker(supabase::SupabaseClient& client,
                                                                  const supabase::SupabaseAuth& session) {
  auto tokens = session.stored_tokens(clock_);
  if (!tokens) return std::unexpected(authentication("No active session"));
  // A sign-in is the store's first: the client follows the store.
  if (auto stored = store_->store_tokens(*tokens); !stored) return std::unexpected(CloudFailure::of(stored.error()));
  if (auto restored = client.restore_auth(*tokens); !restored) return std::unexpected(CloudFailure::of(restored.error()));
  remember_session(client);
  // Read back from the client and not taken from `session`, since restoring a pair that is already
  // due refreshes it and the expiry may differ.
  auto now = client.session_tokens();
  if (!now) return std::unexpected(authentication("No active session"));
  return info_of(*now);
}

QCoro::Task<CloudResult<void>> SupabaseClientManager::clear_session() {
  std::optional<Installed> previous;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the new client can be built without holding the lock.
    previous = installed_;
  }
  if (previous) {
    // A client without a session for the same endpoint.
    std::shared_ptr<supabase::SupabaseClient> fresh = new_client(previous->url, previous->anon_key);
    std::lock_guard lock(mutex_);
    // The lock was free in between, so a newly configured client may be installed by now; it is
    // then left alone.
    if (installed_ && installed_->client == previous->client) installed_->client = std::move(fresh);
    session_.reset();
  }
  // Runs even when nothing is configured. The local session is dropped before this, so a store
  // that fails to clear is reported to the caller while session() already answers none.
  std::function<CloudResult<void>()> clear = [this]() -> CloudResult<void> {
    if (auto cleared = store_->clear_tokens(); !cleared) return std::unexpected(CloudFailure::of(cleared.error()));
    return {};
  };
  co_return co_await on_worker(std::move(clear));
}

void SupabaseClientManager::announce_expired() {
  // May be called from the worker: invokeMethod runs the emit on the thread this object lives on,
  // directly if already there and queued otherwise.
  QMetaObject::invokeMethod(this, platform::handed_over([this] { emit authSessionExpired(); }));
}

void SupabaseClientManager::announce_refreshed() {
  QMetaObject::invokeMethod(this, platform::handed_over([this] { emit authSessionRefreshed(); }));
}

QCoro::Task<bool> SupabaseClientManager::wait_before_retry(int attempt, std::stop_token stop) {
  // Attempt 0 waits 1 second, attempt 1 waits 2, attempt 3 waits 8. The cap at 30 keeps the shift
  // within the 64-bit value however high the count goes.
  const auto delay = std::chrono::seconds(std::int64_t{1} << std::min(attempt, 30));
  co_return co_await wait_for(sleeper_, delay, std::move(stop));
}

}  // namespace mw::services
