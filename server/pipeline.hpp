#pragma once

// The proxy server's handling of one request, apart from any transport:
// HTTP/1.1 and HTTP/2 streams both run their requests through it.
//
// A request meets two stages. `head` sees only the request line and the
// headers, so that every refusal it can make (token, Host, preflight, rate
// limit, route, method, media type, declared length) is sent before a byte
// of the body is read. A request it lets through brings its body, read
// under `body_limit`, to `body`, which decodes it, runs it on the store's
// thread and answers. Layer headers go as the layers lie: the bearer and
// Host refusals carry none, preflight and 429 the CORS ones and HSTS, the
// rest also the four security headers.
//
// Thread safety: `head` and `body` may run on any number of threads at once.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/proxy/proxy_executor.hpp"
#include "server/access.hpp"
#include "server/cors_policy.hpp"
#include "server/header_field.hpp"
#include "server/rate_limiter.hpp"

namespace mw::server {

inline constexpr std::uint64_t body_limit = 1'048'576;

// What the head stage reads of a request; header values are the first of
// their name.
struct RequestHead {
  std::string_view method;
  std::string_view target;  // the path, a query allowed
  std::string_view peer;    // the connection's peer address
  std::optional<std::string_view> authorization;
  std::optional<std::string_view> host;  // `Host`, or `:authority`
  std::optional<std::string_view> origin;
  std::optional<std::string_view> content_type;
  std::optional<std::uint64_t> content_length;
};

struct Answer {
  unsigned status = 200;
  std::vector<HeaderField> headers;  // content-type among them when there is a body
  std::string body;
};

// The head stage let the request through: read its body, then call `body`.
struct BodyWanted {
  std::vector<HeaderField> layer_headers;  // what every later answer carries
};

using HeadOutcome = std::variant<Answer, BodyWanted>;

struct PipelineSettings {
  std::optional<BearerCheck> bearer;  // none: no token, and `Host` must be loopback
  bool enable_hsts = false;
  CorsPolicy cors = CorsPolicy::restrictive();
  std::shared_ptr<RateLimiter> rate_limiter;
};

class Pipeline {
 public:
  using Done = std::move_only_function<void(Answer)>;

  Pipeline(PipelineSettings settings, proxy::ProxyExecutor& executor)
      : settings_(std::move(settings)), executor_(executor) {}

  [[nodiscard]] HeadOutcome head(const RequestHead& request) const;

  using Ticket = proxy::ProxyExecutor::Ticket;

  // Decodes `body` and runs it. `done` gets the answer on `answer_on`: a
  // refused body at once, a decoded request once the store has run it (the
  // answer is encoded there, off the store thread). A pending request keeps
  // `answer_on`'s context running until it is answered. Gives the ticket of
  // a request that went to the store, for `withdraw`. `client`: the peer's
  // address, whose diffs take their turns together.
  std::optional<Ticket> body(std::string body, std::vector<HeaderField> layer_headers, std::string_view client,
                             boost::asio::any_io_executor answer_on, Done done) const;

  // Drops a request whose answer no one waits for any more, unless the
  // store has started it; true when dropped, and its `done` is then never
  // called.
  bool withdraw(Ticket ticket) const { return executor_.withdraw(ticket); }

  // The answer for a body that broke off over `body_limit`, or that could
  // not be read (`cause`: the transport's text).
  [[nodiscard]] static Answer body_too_long(std::vector<HeaderField> layer_headers);
  [[nodiscard]] static Answer body_unreadable(std::string_view cause, std::vector<HeaderField> layer_headers);
  // 503 for a body the server has no room for while others arrive.
  [[nodiscard]] static Answer no_room_for_body(std::vector<HeaderField> layer_headers);

 private:
  PipelineSettings settings_;
  proxy::ProxyExecutor& executor_;
};

}  // namespace mw::server
