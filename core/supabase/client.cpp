/*
 * Sends a client's table requests and keeps its session current. A request takes the operation
 * lock, passes ensure_valid_token, which follows the shared store and renews a due token, and only
 * then is built and sent by send_rest. The thread that holds mutex_ may take it again, which lets
 * an operation call the helpers under its own hold. Apart from connect, whose client nobody else
 * can see yet, writers of the session take mutex_ first and session_mutex_ second; the reverse
 * order could deadlock. Network calls and callbacks run without session_mutex_.
 */
#include "core/supabase/client.hpp"

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

#include "core/data/timestamp.hpp"
#include "core/error/os_error.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/directory_rows.hpp"

namespace mw::supabase {
namespace {

// A session another program ended: what the user does about it included.
constexpr std::string_view session_ended_words =
    "Signed out: sign in again (the session ended in another program)";
// Chosen by follow when the store holds another user's session; session_ended_words is for a store
// that holds none.
constexpr std::string_view other_account_words =
    "Signed out: sign in again (another account signed in on this machine)";

std::string trimmed_url(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

// Fills the gaps once, so the rest of the client dereferences http, clock and sleeper without a
// null check. A clock or sleeper passed in is a bare pointer that the client does not own: it must
// outlive the client.
ClientSeams with_defaults(ClientSeams seams) {
  if (!seams.http) seams.http = std::make_shared<net::CurlHttpClient>();
  if (seams.clock == nullptr) seams.clock = &platform::boot_time_clock();
  if (seams.sleeper == nullptr) seams.sleeper = &platform::machine_sleeper();
  return seams;
}

// What every request of the client may take: the whole answer in memory,
// up to the client's cap; the body of a refusal is never read.
net::HttpLimits rest_limits() {
  return net::HttpLimits{.connect_timeout = std::chrono::seconds(10),
                         .timeout = std::chrono::seconds(30),
                         .max_body_bytes = net::max_response_bytes,
                         .read_failed_body = false};
}

// How many SingleAttempts this thread holds.
thread_local int single_attempts = 0;

// The waits between the tries of one request, with the operation lock let
// go meanwhile.
class OperationWaits final : public platform::Sleeper {
 public:
  // Keeps references only, so it must not outlive the sleeper or the lock; the callers here make
  // it a local for the length of one send or renewal.
  OperationWaits(platform::Sleeper& inner, ClientLock& lock) : inner_(inner), lock_(lock) {}
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token stop) override {
    // Other threads may run whole operations during this wait, so state read under the lock before
    // a try can have changed once the wait returns.
    return lock_.released_during([&] { return inner_.sleep_for(delay, std::move(stop)); });
  }
  bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void(bool)> woken) override {
    // Passed straight through: unlike sleep_for, this way of waiting does not let go of the
    // operation lock.
    return inner_.start_wait(delay, std::move(stop), std::move(woken));
  }

 private:
  platform::Sleeper& inner_;
  ClientLock& lock_;
};

}  // namespace

// A counter rather than a flag, so that with two nested objects the end of the inner one leaves 1
// and the outer still holds. It is per thread: an object must be destroyed on the thread that made
// it.
SingleAttempts::SingleAttempts() noexcept { ++single_attempts; }
SingleAttempts::~SingleAttempts() { --single_attempts; }

// The status and the error type go to the log line alone; the returned error carries just the
// message.
Error report_failure(std::string_view message, std::string_view error_type, long status) {
  log_refusal(message, error_type, status, {});
  return Error::supabase(std::string(message));
}

SupabaseClient::SupabaseClient(std::string base_url, SecretString anon_key, ClientSeams seams)
    : base_url_(std::move(base_url)), anon_key_(std::move(anon_key)), seams_(with_defaults(std::move(seams))) {}

std::unique_ptr<SupabaseClient> SupabaseClient::create(std::string_view base_url, std::string_view anon_key,
                                                       ClientSeams seams) {
  // The constructor is private, which std::make_unique could not reach, hence the plain new.
  return std::unique_ptr<SupabaseClient>(
      new SupabaseClient(trimmed_url(base_url), SecretString::copy_of(anon_key), std::move(seams)));
}

Result<std::unique_ptr<SupabaseClient>> SupabaseClient::connect(std::string_view base_url, std::string_view anon_key,
                                                                std::optional<std::string> email,
                                                                std::optional<SecretString> password,
                                                                ClientSeams seams) {
  auto client = create(base_url, anon_key, std::move(seams));
  // With only one of the two given there is no sign-in and no error: the client goes on without a
  // session.
  if (email && password) {
    auto session = sign_in(client->auth_client(), *client->seams_.clock, *email, *password);
    if (!session) return std::unexpected(std::move(session.error()));
    // Written without the locks because the client has not been handed to anyone yet. It must come
    // before ensure_root_directory, whose requests use this session's token and user id.
    client->auth_ = std::move(*session);
  }
  auto root = client->ensure_root_directory();
  if (!root) return std::unexpected(std::move(root.error()));
  client->root_directory_id_ = std::move(*root);
  return client;
}

AuthClient SupabaseClient::auth_client() const {
  return AuthClient(*seams_.http, AuthConfig{.url = base_url_, .anon_key = anon_key_});
}

Result<std::string> SupabaseClient::ensure_root_directory() {
  // Held over both the lookup and the insert, so that another thread of this client does not slip
  // between them, except while a request waits between two tries.
  std::lock_guard lock(mutex_);
  auto found = get_with_query("directories", {{"parent_id", "eq.root"}, {"select", "*"}});
  if (!found) return std::unexpected(std::move(found.error()));
  if (!is_success(found->status)) {
    return std::unexpected(
        report_failure("Failed to query root directory", "root_directory_query_failed", found->status));
  }
  auto rows = decode_rows<DirectoryRow>(found->body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (!rows->empty()) return std::move(rows->front().id);

  // The id is made here and not by the server, so it can be returned at the end without decoding
  // the reply to the insert.
  InsertDirectoryRequest root{.id = security::generate_uuid_v7(seams_.clock->wall_now()),
                              .parent_id = "root",
                              .name = "Root",
                              .sort_order = 0,
                              .user_id = auth_.user_id};
  auto created = post("directories", json::to_string(root));
  if (!created) return std::unexpected(std::move(created.error()));
  if (!is_success(created->status)) {
    return std::unexpected(
        report_failure("Failed to create root directory", "root_directory_creation_failed", created->status));
  }
  return std::move(root.id);
}

void SupabaseClient::set_root_directory_id(std::string id) {
  std::lock_guard lock(mutex_);
  std::lock_guard session(session_mutex_);
  root_directory_id_ = std::move(id);
}

// Installs before checking, so the check judges the new session. With a keeper that check also
// reads the store, which may at once replace these tokens with the stored ones or end the session.
Result<void> SupabaseClient::restore_auth(const AuthTokens& tokens) {
  std::lock_guard lock(mutex_);
  install_session(tokens);
  return ensure_valid_token();
}

void SupabaseClient::install_session(const AuthTokens& tokens) {
  {
    std::lock_guard session(session_mutex_);
    auth_ = restored_session(*seams_.clock, tokens);
  }
  // Both flags speak of the session just replaced. Left set, they would make ensure_valid_token
  // refuse the new one without trying it.
  renewal_refused_ = false;
  session_left_ = false;
  // The open channels take it too (a due one only once renewed): a join
  // made again after a drop would offer the token they were opened with,
  // which may have expired since.
  if (auth_.due(*seams_.clock)) return;
  if (auto live = realtime_client(); live && auth_.access_token) live->set_access_token(auth_.access_token->expose());
}

Result<void> SupabaseClient::follow_store() {
  // Comes before the test for a refresh token: follow has emptied the session by then, and that
  // test alone would let requests go on with the public key as if the user had never signed in.
  if (session_left_) return std::unexpected(Error::supabase(std::string(session_ended_words)));
  const SessionKeeper& keeper = seams_.session_keeper;
  // Without a reader, or without a refresh token of its own, the client has nothing to compare
  // with the store and carries on as it is.
  if (!keeper.read || !auth_.refresh_token) return {};
  auto stored = keeper.read();
  // A store that cannot be read now takes nothing from the session.
  if (!stored) return {};
  return follow(*stored);
}

// Settles this session against what the store holds. The same user with an equal refresh token
// changes nothing; the same user with another token is installed; no stored session, or another
// user's, empties this one and returns an error.
Result<void> SupabaseClient::follow(const std::optional<AuthTokens>& stored) {
  if (stored && auth_.user_id && same_user(stored->user_id, *auth_.user_id)) {
    if (!auth_.refresh_token || !(stored->refresh_token == *auth_.refresh_token)) install_session(*stored);
    return {};
  }
  {
    std::lock_guard session(session_mutex_);
    auth_ = SupabaseAuth{};
  }
  // Makes follow_store fail from now on before it reads the store, so the warning and the callback
  // below are not repeated for each later request.
  session_left_ = true;
  if (stored) {
    spdlog::warn("Another account signed in on this machine; this session ends");
  } else {
    spdlog::warn("Signed out on this machine; this session ends");
  }
  // Called after the session is emptied and session_mutex_ released, so the callback may use
  // user_id() or session_tokens() without blocking itself, and finds no session there.
  if (seams_.session_keeper.left) seams_.session_keeper.left(stored);
  return std::unexpected(Error::supabase(std::string(stored ? other_account_words : session_ended_words)));
}

Result<void> SupabaseClient::ensure_valid_token() {
  std::lock_guard lock(mutex_);
  // The store is followed before the due test, because a session renewed by another program may
  // already be fresh and then needs no renewal here.
  if (auto followed = follow_store(); !followed) return followed;
  if (!auth_.due(*seams_.clock)) return {};
  // Reached only with a due token: after a refused renewal, requests still pass while the access
  // token is not yet due.
  if (renewal_refused_) return std::unexpected(Error::supabase("Token refresh failed"));
  const SessionKeeper& keeper = seams_.session_keeper;
  bool refused = false;
  auto renewed = renew(&refused);
  // Refused as spent: another program may have renewed it and kept its
  // renewal (two renewing at once, or a lost answer taken up elsewhere).
  if (!renewed && refused && keeper.read) {
    if (auto stored = keeper.read(); stored) {
      // Copied before follow, which may replace auth_; the copy is what tells below whether the
      // store offered a different token.
      const auto spent = auth_.refresh_token;
      if (auto followed = follow(*stored); !followed) return followed;
      // A second renewal is tried only with a token other than the refused one. If the store still
      // holds the refused token, the first failure stands; if the session taken over is not due,
      // no renewal is needed at all.
      if (auth_.refresh_token && spent && !(*auth_.refresh_token == *spent)) {
        if (!auth_.due(*seams_.clock)) return {};
        renewed = renew(&refused);
      }
    }
  }
  if (!renewed) {
    if (refused) {
      // Set only for a refusal. Another failure, such as a lost connection, leaves it as it was,
      // so the next request may try the renewal again.
      renewal_refused_ = true;
      if (keeper.refused) {
        if (auto spent = auth_.stored_tokens(*seams_.clock)) keeper.refused(*spent);
      }
    }
    return std::unexpected(std::move(renewed.error()));
  }
  // Kept only over the session it renewed: a sign-out or another sign-in
  // made meanwhile stands.
  if (keeper.keep && auth_.refresh_token) {
    if (auto tokens = renewed->stored_tokens(*seams_.clock)) {
      // The session's refresh token here is still the one from before the renewal, which the store
      // needs for its comparison. That is why take_renewal has to come after this step.
      auto kept = keeper.keep(*auth_.refresh_token, *tokens);
      if (!kept) {
        // A failed write is only logged and the renewed session is still installed below, since
        // this client can go on working with it in memory.
        spdlog::warn("Failed to keep the renewed session in the token store: {}", kept.error().display());
      } else if (!kept->kept) {
        // Another program's session of this user, or none at all.
        return follow(kept->stored);
      }
    }
  }
  take_renewal(std::move(*renewed));
  return {};
}

// Leaves auth_ untouched and returns the new session, so that the caller can offer it to the store
// first. The waits let go of the operation lock between tries.
Result<SupabaseAuth> SupabaseClient::renew(bool* refused) {
  OperationWaits waits(*seams_.sleeper, mutex_);
  return refresh_session(auth_client(), *seams_.clock, auth_, refused, &waits);
}

void SupabaseClient::take_renewal(SupabaseAuth renewed) {
  {
    // The inner block releases this lock before the listener runs; a listener that asked for
    // session_tokens() under it would wait forever on its own thread.
    std::lock_guard session(session_mutex_);
    auth_ = std::move(renewed);
  }
  if (token_listener_) token_listener_(*auth_.access_token);
  // The open channels learn the new token at once.
  if (auto live = realtime_client(); live && auth_.access_token) live->set_access_token(auth_.access_token->expose());
}

void SupabaseClient::set_session_keeper(SessionKeeper keeper) {
  std::lock_guard lock(mutex_);
  seams_.session_keeper = std::move(keeper);
}

// The listener runs with the operation lock held, and only from take_renewal: a session installed
// by restore_auth or taken from the store does not reach it. An empty function turns it off.
void SupabaseClient::set_token_listener(std::function<void(const SecretString&)> listener) {
  std::lock_guard lock(mutex_);
  token_listener_ = std::move(listener);
}

void SupabaseClient::logout() {
  std::lock_guard lock(mutex_);
  if (auth_.access_token) {
    // Must come before the session is emptied, as the request needs the access token. Until it
    // returns, the getters still answer with the old session.
    if (auto sent = auth_client().logout(*auth_.access_token); !sent) {
      spdlog::warn("Logout API call failed — clearing local auth state anyway error={}", sent.error().display());
    }
  }
  std::lock_guard session(session_mutex_);
  // Also drops the refresh token, so follow_store no longer consults the store, and later requests
  // carry the public key as bearer.
  auth_ = SupabaseAuth{};
}

std::optional<std::string> SupabaseClient::user_id() const {
  std::lock_guard session(session_mutex_);
  return auth_.user_id;
}

std::optional<std::uint64_t> SupabaseClient::session_expires_at_unix() const {
  std::lock_guard session(session_mutex_);
  return auth_.expires_at_unix(*seams_.clock);
}

std::optional<AuthTokens> SupabaseClient::session_tokens() const {
  std::lock_guard session(session_mutex_);
  return auth_.stored_tokens(*seams_.clock);
}

// The one path to the REST endpoint for all the helpers below. An error means that the token check
// failed, the send failed or a 401 was rejected; other statuses, 404 or 500 for instance, come
// back as replies for the caller to test.
Result<net::HttpResponse> SupabaseClient::send_rest(std::string method, std::string_view table,
                                                    const net::FormPairs& query, std::optional<SecretString> body,
                                                    std::optional<std::string> prefer, bool read_refused_body,
                                                    Unauthorized on_401, std::span<const HeaderPair> extra_headers) {
  std::lock_guard lock(mutex_);
  // Must precede the bearer header below, since it may replace the access token. The request is
  // built once, so its tries all carry the token chosen here.
  if (auto fresh = ensure_valid_token(); !fresh) return std::unexpected(std::move(fresh.error()));
  net::HttpRequest request{.method = std::move(method),
                           .url = base_url_ + "/rest/v1/" + std::string(table),
                           .url_source = security::UrlSource::UserConfigured,
                           .credentials = true,
                           .limits = rest_limits()};
  request.limits.read_failed_body = read_refused_body || seams_.answer_refusals;
  if (!query.empty()) request.url += "?" + net::form_encode(query);
  if (body) {
    request.headers.push_back(net::header_line("Content-Type", "application/json"));
    request.body = std::move(*body);
  }
  if (prefer) request.headers.push_back(net::header_line("Prefer", *prefer));
  for (const auto& [name, value] : extra_headers) request.headers.push_back(net::header_line(name, value));
  request.headers.push_back(net::header_line("apikey", anon_key_.expose()));
  request.headers.push_back(net::bearer_header(auth_.access_token ? *auth_.access_token : anon_key_));
  OperationWaits waits(*seams_.sleeper, mutex_);
  RetryConfig retry = seams_.retry;
  // One means a single try in total, not one retry after the first. Only the local copy of the
  // settings changes, so other threads keep theirs.
  if (single_attempts > 0) retry.max_retries = 1;
  auto reply = execute_with_retry(*seams_.http, request, retry, *seams_.clock, waits);
  // A 401 stays a reply for callers that pass Answered and for clients made with answer_refusals.
  if (reply && reply->status == 401 && on_401 == Unauthorized::Rejected && !seams_.answer_refusals) {
    return std::unexpected(Error::supabase("authentication rejected"));
  }
  return reply;
}

Result<net::HttpResponse> SupabaseClient::get_with_query(std::string_view table, const net::FormPairs& query) {
  return send_rest("GET", table, query, std::nullopt, std::nullopt);
}

Result<net::HttpResponse> SupabaseClient::post(std::string_view table, std::string body) {
  // The explicit SecretString selects the other overload; passing the plain string on would call
  // this function again.
  return post(table, SecretString(std::move(body)));
}

Result<net::HttpResponse> SupabaseClient::post(std::string_view table, SecretString body) {
  return send_rest("POST", table, {}, std::move(body), "return=representation");
}

Result<net::HttpResponse> SupabaseClient::post_with_prefer(std::string_view table, std::string body,
                                                           std::string_view preference) {
  // The preference is joined by a comma: "resolution=merge-duplicates" goes out as
  // "return=representation,resolution=merge-duplicates".
  return send_rest("POST", table, {}, SecretString(std::move(body)),
                   "return=representation," + std::string(preference));
}

Result<net::HttpResponse> SupabaseClient::patch(std::string_view table, const net::FormPairs& query, std::string body) {
  return send_rest("PATCH", table, query, SecretString(std::move(body)), std::nullopt);
}

Result<net::HttpResponse> SupabaseClient::patch_preferring(std::string_view table, const net::FormPairs& query,
                                                           std::string body, std::string_view prefer) {
  return send_rest("PATCH", table, query, SecretString(std::move(body)), std::string(prefer));
}

Result<net::HttpResponse> SupabaseClient::patch_keeping_refusal(std::string_view table, const net::FormPairs& query,
                                                                std::string body) {
  // The last argument asks for the body of a refused reply. A 401 is still turned into an error
  // before the caller sees it, unless the client answers refusals.
  return send_rest("PATCH", table, query, SecretString(std::move(body)), std::nullopt, true);
}

Result<net::HttpResponse> SupabaseClient::remove(std::string_view table, const net::FormPairs& query) {
  return send_rest("DELETE", table, query, std::nullopt, std::nullopt);
}

Result<net::HttpResponse> SupabaseClient::post_preferring(std::string_view table, std::string body,
                                                          std::string_view prefer) {
  return send_rest("POST", table, {}, SecretString(std::move(body)), std::string(prefer));
}

Result<net::HttpResponse> SupabaseClient::post_rpc(std::string_view name, std::string body) {
  // The name becomes part of the table path, giving "/rest/v1/rpc/" and the name. The false keeps
  // refused bodies unread unless the client answers refusals, so the caller may have only the
  // status to judge by.
  return send_rest("POST", "rpc/" + std::string(name), {}, SecretString(std::move(body)), std::nullopt, false,
                   Unauthorized::Answered);
}

Result<net::HttpResponse> SupabaseClient::send_postgrest(std::string method, std::string_view table,
                                                         const net::FormPairs& query, const PostgrestHeaders& headers,
                                                         std::optional<std::string> body) {
  std::optional<SecretString> sent;
  if (body) sent.emplace(std::move(*body));
  // No Prefer is passed separately because the header pairs already carry it; giving both would
  // send the header twice.
  return send_rest(std::move(method), table, query, std::move(sent), std::nullopt, true, Unauthorized::Answered,
                   headers.pairs());
}

// The part of patch_returning that does not depend on the row type. It returns the reply's text
// undecoded, and the template turns it into rows.
Result<SecretString> SupabaseClient::patch_returning_body(std::string_view table, const net::FormPairs& query,
                                                          std::string body) {
  auto reply = send_rest("PATCH", table, query, SecretString(std::move(body)), "return=representation");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) {
    spdlog::error("PATCH request with returning failed error_type=patch_returning_failed status_code={}",
                  net::status_text(reply->status));
    return std::unexpected(Error::supabase("Update operation failed"));
  }
  return SecretString(display_lossy(reply->body.expose()));
}

std::string SupabaseClient::now_text() const {
  return format_timestamp_offset(std::chrono::time_point_cast<std::chrono::nanoseconds>(seams_.clock->wall_now()));
}

std::string SupabaseClient::root_id() const {
  // The session lock alone is enough for a read, so this does not wait while another thread's
  // operation is on the network.
  std::lock_guard session(session_mutex_);
  return root_directory_id_;
}

std::optional<std::string> SupabaseClient::current_device_id() const {
  std::lock_guard session(session_mutex_);
  return current_device_id_;
}

void SupabaseClient::set_current_device_id(std::optional<std::string> device_id) {
  // A write takes both locks: the first keeps the id steady for a running operation, the second
  // protects the getters that take only session_mutex_.
  std::lock_guard lock(mutex_);
  std::lock_guard session(session_mutex_);
  current_device_id_ = std::move(device_id);
}

void SupabaseClient::set_file_index(FileIndexHandle index) { (void)index; }

Result<std::optional<std::string>> SupabaseClient::last_sync_at(const ops::LastSyncAt&) {
  std::lock_guard session(session_mutex_);
  return last_sync_at_;
}

Result<void> SupabaseClient::set_last_sync_at(const ops::SetLastSyncAt& request) {
  std::lock_guard lock(mutex_);
  std::lock_guard session(session_mutex_);
  // Stored as given, without parsing or comparing, so an earlier time replaces a later one.
  last_sync_at_ = request.timestamp;
  return {};
}

}  // namespace mw::supabase
