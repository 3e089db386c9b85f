/*
 * Turns one request into one answer through a chain of early returns, the cheapest checks first.
 * The layer headers collected on the way leave `head` either in its answer or in `BodyWanted`, and
 * the transport must hand them back with the body or with the failure that ended it. From `body`
 * on, the answer travels through `done`: within the call for a body that does not decode,
 * otherwise from the store's callback by way of `answer_on`. The pipeline changes no state of its
 * own; what requests share is the rate limiter and the executor.
 */
#include "server/pipeline.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/dispatch.hpp>
#include <spdlog/spdlog.h>

#include <utility>

#include "core/proxy/request_refusal.hpp"

namespace mw::server {
namespace {

constexpr std::string_view hsts_value = "max-age=31536000; includeSubDomains";
constexpr std::string_view json_content_type = "application/json";
// Answers are written into a buffer each serving thread keeps, then copied
// out at their length: a fresh string grown to a list's length is moved
// about ten times on the way. A buffer grown past this is not kept.
constexpr std::size_t kept_answer_room = std::size_t{1} << 20;

void append(std::vector<HeaderField>& to, std::vector<HeaderField> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

Answer empty(unsigned status, std::vector<HeaderField> headers) { return Answer{status, std::move(headers), {}}; }

Answer plain_text(unsigned status, std::string body, std::vector<HeaderField> headers) {
  headers.push_back({"content-type", std::string(proxy::refusal_content_type)});
  return Answer{status, std::move(headers), std::move(body)};
}

// A refused body is traced by its status, kind and length; never its text,
// which may hold a note or an invitation token.
Answer refused(proxy::Refusal refusal, std::string_view kind, std::size_t body_length,
               std::vector<HeaderField> layer_headers) {
  spdlog::trace("rejecting request status={} kind={} body_length={}", refusal.status, kind, body_length);
  return plain_text(static_cast<unsigned>(refusal.status), std::move(refusal.body), std::move(layer_headers));
}

// Without a '?', `find` gives npos and `substr` keeps the whole target; "/health?x=1" gives
// "/health".
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

HeadOutcome Pipeline::head(const RequestHead& request) const {
  const bool preflight = request.method == "OPTIONS";
  // Browsers send no Authorization header with a CORS preflight, so asking it for the token would
  // block every cross-origin call. The Host check, used only when no token is set, makes no such
  // exception.
  if (settings_.bearer) {
    if (!preflight && !settings_.bearer->admits(request.authorization)) return empty(401, {});
  } else if (request.host && !is_loopback_host(*request.host)) {
    return plain_text(403, "Host not allowed", {});
  }

  std::vector<HeaderField> outer;
  if (settings_.enable_hsts) outer.push_back({"strict-transport-security", std::string(hsts_value)});
  // Answered ahead of the limiter and the routes, so a preflight uses up no allowance and gets 200
  // on every path.
  if (preflight) {
    append(outer, settings_.cors.preflight_headers(request.origin));
    return empty(200, std::move(outer));
  }
  append(outer, settings_.cors.answer_headers(request.origin));
  // An admitted request is charged here, so one that later ends in 404, 405 or a refused body has
  // still used allowance, and so has a "/health" probe.
  if (const auto refusal = settings_.rate_limiter->check(request.peer, std::chrono::steady_clock::now())) {
    append(outer, refusal->headers());
    return plain_text(429, refusal->body(), std::move(outer));
  }

  std::vector<HeaderField> layered = std::move(outer);
  layered.push_back({"x-content-type-options", "nosniff"});
  layered.push_back({"x-frame-options", "DENY"});
  layered.push_back({"referrer-policy", "strict-origin-when-cross-origin"});
  layered.push_back({"x-xss-protection", "0"});

  const std::string_view path = path_of(request.target);
  if (path == "/health") {
    if (request.method == "GET" || request.method == "HEAD") return empty(200, std::move(layered));
    layered.push_back({"allow", "GET,HEAD"});
    return empty(405, std::move(layered));
  }
  if (path != "/") return empty(404, std::move(layered));
  if (request.method != "POST") {
    layered.push_back({"allow", "POST"});
    return empty(405, std::move(layered));
  }
  if (!proxy::is_json_media_type(request.content_type)) {
    return refused(proxy::refuse_media_type(), "media type", 0, std::move(layered));
  }
  // A declared length of exactly 1,048,576 passes and 1,048,577 is refused. A request that
  // declares none passes too, so the transport has to count while it reads and answer with
  // `body_too_long`.
  if (request.content_length && *request.content_length > body_limit) {
    return refused(proxy::refuse_body_length(), "length", *request.content_length, std::move(layered));
  }
  return BodyWanted{std::move(layered)};
}

std::optional<Pipeline::Ticket> Pipeline::body(std::string body, std::vector<HeaderField> layer_headers,
                                               std::string_view client, boost::asio::any_io_executor answer_on,
                                               Done done) const {
  auto request = proxy::ProxyRequest::deserialize(body);
  if (!request) {
    auto refusal = proxy::refuse_body(request.error());
    const std::string_view kind = refusal.status == 400 ? "json syntax" : "json data";
    // Runs on the calling thread before `body` returns, not through `answer_on`. An empty ticket
    // therefore means `done` has already been called.
    done(refused(std::move(refusal), kind, body.size(), std::move(layer_headers)));
    return std::nullopt;
  }
  body = {};
  // Held by the answer and here, so that a request refused at submit still
  // has its headers for the 503.
  struct Pending {
    Done done;
    std::vector<HeaderField> headers;
  };
  auto pending = std::make_shared<Pending>(std::move(done), std::move(layer_headers));
  // Handed back before encoding, so the store thread moves on at once; an
  // answer given within `submit` is already where it is encoded.
  auto answer = [work = boost::asio::make_work_guard(answer_on), pending](proxy::ProxyResponse response) mutable {
    // Taken before `work` is moved into the handler: the order in which call arguments are
    // evaluated is unspecified, so reading it inside the `dispatch` call could meet a moved-from
    // guard.
    auto executor = work.get_executor();
    boost::asio::dispatch(executor, [work = std::move(work), pending = std::move(pending),
                                     response = std::move(response)]() mutable {
      // Handlers on one thread can share this buffer because each copies its text out before
      // calling `done`.
      thread_local std::string written;
      written.clear();
      response.serialize(written);
      std::string encoded(written);
      if (written.capacity() > kept_answer_room) written = std::string();
      std::vector<HeaderField> headers = std::move(pending->headers);
      headers.push_back({"content-type", std::string(json_content_type)});
      pending->done(Answer{200, std::move(headers), std::move(encoded)});
    });
  };
  // `client` is only a view, so the request takes its own copy to wait with.
  const auto ticket = executor_.submit(std::move(*request), std::move(answer), std::string(client));
  // No ticket means the store did not take the request, so the 503 is given here, within the call.
  if (!ticket) pending->done(plain_text(503, "the server is shutting down", std::move(pending->headers)));
  return ticket;
}

Answer Pipeline::body_too_long(std::vector<HeaderField> layer_headers) {
  // The true length is unknown once reading stops, so the trace shows the smallest one over the
  // limit, 1,048,577.
  return refused(proxy::refuse_body_length(), "length", body_limit + 1, std::move(layer_headers));
}

Answer Pipeline::body_unreadable(std::string_view cause, std::vector<HeaderField> layer_headers) {
  return refused(proxy::refuse_unreadable_body(cause), "unreadable", 0, std::move(layer_headers));
}

Answer Pipeline::no_room_for_body(std::vector<HeaderField> layer_headers) {
  spdlog::trace("rejecting request status=503 kind=no room");
  return plain_text(503, "too many request bodies are arriving; send it again shortly", std::move(layer_headers));
}

}  // namespace mw::server
