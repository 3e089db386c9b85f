/*
 * Carries out one sync job and reports how it ended. The variant inside the job decides the route:
 * a proxy job goes to run_proxy, otherwise the git sync runs. run_proxy is a chain of gates (URL,
 * transport, status, decoding, server error, payload kind), and the first that fails ends the job
 * with its own error. Success therefore means that the server answered with a unit payload.
 */
#include "core/sync/sync_runner.hpp"

#include <curl/curl.h>
#include <fmt/core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/local/local_notebook.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/net/http_client.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"
#include "core/security/url.hpp"

namespace mw {
namespace {

Error network_error(int code, std::string message, std::optional<long> status = std::nullopt) {
  return Error::network(HttpError{.code = code, .status = status, .message = std::move(message)});
}

Result<void> run_proxy(const SyncJob::Proxy& job, net::HttpClient& http) {
  // The proxy's URL is the user's own setting, as for the proxy client.
  auto checked = security::validate_endpoint_url(job.url, job.token.has_value());
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string& url = *checked;

  // A sync answer is a few bytes; a server that sends more is not a proxy
  // server, and the job should not hold whatever it streams.
  const net::HttpRequest request = proxy::proxy_post(
      url, job.token, proxy::ProxyRequest{proxy::Sync{}}, {.max_body_bytes = std::size_t{1} << 20, .read_failed_body = false});
  auto response = http.send(request);
  if (!response) {
    // Keep the job's own wording for an oversized answer.
    if (const auto* source = response.error().source()) {
      // Matching on the start of the client's message ties this to its wording: "response
      // larger..." becomes "sync response larger...", with code and status kept. Other transport
      // errors pass on unchanged below.
      if (const auto* http_error = std::get_if<HttpError>(source);
          http_error && http_error->message.starts_with("response larger")) {
        return std::unexpected(network_error(http_error->code, "sync " + http_error->message, http_error->status));
      }
    }
    return std::unexpected(std::move(response.error()));
  }
  const long status = response->status;
  // Has to come before decoding, since the request asked for failed bodies not to be read. 200 and
  // 299 pass; 199 and 300 do not.
  if (status < 200 || status > 299) {
    return std::unexpected(Error::proxy("sync failed with status " + net::status_text(status)));
  }

  auto decoded = proxy::ProxyResponse::deserialize(response->body.expose());
  if (!decoded) {
    // The transfer itself worked, hence CURLE_OK beside the real status.
    return std::unexpected(
        network_error(CURLE_OK, fmt::format("invalid sync response body: {}", decoded.error().to_string()), status));
  }
  if (const auto* failure = std::get_if<proxy::ProxyResponse::Err>(&decoded->outcome)) {
    return std::unexpected(Error::proxy(failure->message));
  }
  // std::get relies on the Err case having returned above.
  if (!std::get<proxy::ProxyResponse::Ok>(decoded->outcome).payload.holds<proxy::result::Unit>()) {
    return std::unexpected(Error::invalid_response("invalid sync response payload"));
  }
  return {};
}

}  // namespace

Result<void> run(SyncJob job, net::HttpClient& http, platform::ProcessRunner& processes) {
  if (const auto* proxy = std::get_if<SyncJob::Proxy>(&job.job)) return run_proxy(*proxy, http);
  return local::run_git_sync(std::get<SyncJob::Git>(job.job), processes);
}

Result<void> run(SyncJob job) {
  // Both are lent by reference, so they must live until the call returns.
  net::CurlHttpClient http;
  platform::SystemProcessRunner processes;
  return run(std::move(job), http, processes);
}

}  // namespace mw
