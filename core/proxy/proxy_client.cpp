/*
 * Carries notebook operations to a proxy server as JSON POST requests and turns the answers back
 * into typed results. Each generated method hands its request to carry, which converts it to its
 * wire record, sends it through rpc and lets take unpack the one answer kind that belongs to that
 * record. connect makes a first round trip for the root id, so a caller gets a client only once
 * the server has answered properly. The current device id follows successful registrations and
 * removals, under a mutex.
 */
#include "core/proxy/proxy_client.hpp"

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/proxy/answer_kind.hpp"
#include "core/security/url.hpp"

namespace mw::proxy {
namespace {

using Variant = ProxyRequest::Variant;

// The wire entry that carries `Request`: the record itself, or a wire
// record made from it.
template <class Request, std::size_t I = 0>
constexpr std::size_t wire_index() {
  // The recursion gets this far only when no earlier entry matched, so a request without a wire
  // entry stops the build.
  static_assert(I < ProxyRequest::variant_count, "no wire entry carries this request");
  using Wire = std::variant_alternative_t<I, Variant>;
  // The first match in wire order wins: if only entry 2 fits, the calls go 0, 1, 2 and give 2. A
  // `from` that returns some other type does not count.
  if constexpr (std::is_same_v<Wire, Request> || requires(const Request& request) {
                  { Wire::from(request) } -> std::same_as<Wire>;
                }) {
    return I;
  } else {
    return wire_index<Request, I + 1>();
  }
}

template <class Request>
using WireOf = std::variant_alternative_t<wire_index<Request>(), Variant>;

template <class Request>
ProxyRequest to_wire(const Request& request) {
  using Wire = WireOf<Request>;
  if constexpr (std::is_same_v<Wire, Request>) {
    return ProxyRequest{Variant(std::in_place_type<Wire>, request)};
  } else {
    return ProxyRequest{Variant(std::in_place_type<Wire>, Wire::from(request))};
  }
}

// The value of an answer of kind K; any other kind is dropped.
template <class K>
Result<typename K::Value> take(Result<ProxyResponse> response) {
  // Failures are sorted by origin: an error from sending or decoding passes on unchanged, a
  // server's refusal becomes a proxy error with its message, and an answer of the wrong kind is an
  // invalid response.
  if (!response) return std::unexpected(std::move(response.error()));
  if (auto* failure = std::get_if<ProxyResponse::Err>(&response->outcome)) {
    return std::unexpected(Error::proxy(std::move(failure->message)));
  }
  auto& payload = std::get<ProxyResponse::Ok>(response->outcome).payload;
  // This check is what makes dereferencing get_if below valid.
  if (!payload.holds<K>()) return std::unexpected(Error::invalid_response("invalid response"));
  if constexpr (std::is_void_v<typename K::Value>) {
    return {};
  } else {
    return std::move(*payload.get_if<K>());
  }
}

}  // namespace

net::HttpRequest proxy_post(const std::string& url, const std::optional<SecretString>& token,
                            const ProxyRequest& request, net::HttpLimits limits) {
  net::HttpRequest post{.method = "POST",
                        .url = url,
                        .url_source = security::UrlSource::UserConfigured,
                        .credentials = token.has_value(),
                        .limits = limits};
  post.headers.push_back(net::header_line("Content-Type", "application/json"));
  // Without a token no authorization header is added, in step with the `credentials` flag above.
  if (token) post.headers.push_back(net::bearer_header(*token));
  std::string body;
  body.reserve(128);
  request.serialize(body);
  post.body = SecretString(std::move(body));
  return post;
}

Result<std::unique_ptr<ProxyClient>> ProxyClient::connect(std::string_view url, std::optional<SecretString> token,
                                                          ProxyClientOptions options) {
  // The check is told whether a token will travel with the requests.
  auto checked = security::validate_endpoint_url(url, token.has_value());
  if (!checked) return std::unexpected(std::move(checked.error()));
  std::unique_ptr<ProxyClient> client(new ProxyClient(std::move(*checked), std::move(token), std::move(options)));
  // A wrong address or a rejected token shows up here rather than at the first operation; the
  // client is then destroyed and only the error returned.
  auto root = take<result::Id>(client->rpc(ProxyRequest{RootId{}}));
  if (!root) return std::unexpected(std::move(root.error()));
  client->root_id_ = std::move(*root);
  return client;
}

ProxyClient::ProxyClient(std::string url, std::optional<SecretString> token, ProxyClientOptions options)
    : url_(std::move(url)),
      token_(std::move(token)),
      limits_(options.limits),
      http_(std::move(options.transport)) {}

Result<ProxyResponse> ProxyClient::rpc(const ProxyRequest& request) const {
  auto response = http_.send(proxy_post(url_, token_, request, limits_));
  if (!response) return std::unexpected(std::move(response.error()));
  // Decided before the body is decoded, so a 401 gives this text whatever it carries.
  if (response->status == 401) return std::unexpected(Error::proxy("proxy server rejected the authentication token"));
  // Whatever the status, the body says what happened: a server's refusal
  // is an `Err` answer, and anything else is no proxy server.
  auto decoded = ProxyResponse::deserialize(response->body.expose());
  // A 429 whose body does decode is treated as an ordinary answer.
  if (!decoded && response->status == 429) {
    // The server's rate limit answers before its routes: said as such,
    // with the wait its Retry-After names (whole seconds, digits only).
    std::string message = "the proxy server's rate limit refused the request";
    const auto wait = response->header("retry-after");
    // "30" adds "; it takes requests again in 30 s"; a date, "1.5" or more than nine digits leaves
    // the message without a wait.
    if (wait && !wait->empty() && wait->size() <= 9 &&
        std::ranges::all_of(*wait, [](char c) { return c >= '0' && c <= '9'; })) {
      message += "; it takes requests again in " + std::string(*wait) + " s";
    }
    return std::unexpected(Error::network(HttpError{
        .code = 0, .status = response->status, .message = std::move(message), .cause = decoded.error().to_string()}));
  }
  if (!decoded) {
    // Reached at any other status, 200 included, for instance when a web page answers instead of a
    // proxy server. The status is kept in the error.
    return std::unexpected(Error::network(HttpError{.code = 0,
                                                    .status = response->status,
                                                    .message = "error decoding response body: " +
                                                               decoded.error().to_string()}));
  }
  return std::move(*decoded);
}

template <class Request>
Result<typename Request::Result> ProxyClient::carry(const Request& request) {
  // The answer kind is looked up by the wire record, not by `Request`, because AnswerKindOf is
  // defined for wire records only.
  auto outcome = take<AnswerKind<WireOf<Request>>>(rpc(to_wire(request)));
  if (!outcome) return outcome;
  // The device id changes only after the server has accepted the operation, so a failed
  // registration keeps the earlier one. The lock is taken after the round trip and is never held
  // while waiting on the network.
  if constexpr (std::is_same_v<Request, ops::RegisterDevice>) {
    std::lock_guard lock(device_mutex_);
    current_device_id_ = outcome->id;
  } else if constexpr (std::is_same_v<Request, ops::RemoveDevice>) {
    std::lock_guard lock(device_mutex_);
    // Removing another device leaves the id alone: with "a" current, removing "b" changes nothing.
    if (current_device_id_ == request.device_id) current_device_id_.reset();
  }
  return outcome;
}

// The Proxy column of each operation is pasted onto MW_CARRY_ and picks one of these three macros;
// Carried defines a method that forwards to carry.
#define MW_CARRY_Carried(Request, name) \
  Result<ops::Request::Result> ProxyClient::name(const ops::Request& request) { return carry(request); }
// Refused and Local expand to nothing, so the list generates no method here for those operations.
#define MW_CARRY_Refused(Request, name)
#define MW_CARRY_Local(Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_CARRY_##Proxy(Request, name)
#include "core/backend/operations.def"
#undef MW_CARRY_Carried
#undef MW_CARRY_Refused
#undef MW_CARRY_Local

std::string ProxyClient::root_id() const { return root_id_; }

// The URL is the one connect's check returned, not the caller's spelling.
std::optional<SyncJob> ProxyClient::sync_job() const { return SyncJob{SyncJob::Proxy{.url = url_, .token = token_}}; }

std::optional<std::string> ProxyClient::current_device_id() const {
  // The copy is made while the lock is held, so a later change on another thread does not affect
  // what the caller got.
  std::lock_guard lock(device_mutex_);
  return current_device_id_;
}

// Sets local state only; nothing is sent to the server, and an empty optional clears the id.
void ProxyClient::set_current_device_id(std::optional<std::string> device_id) {
  std::lock_guard lock(device_mutex_);
  current_device_id_ = std::move(device_id);
}

}  // namespace mw::proxy
