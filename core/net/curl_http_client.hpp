#pragma once

// The real HTTP client, over libcurl: one blocking exchange per `send`, with
// redirects never followed, TLS peers and host names always verified, an
// empty `Expect:` (no 100-continue round trip), and the limits of each
// request (time to connect, time for the whole exchange, a stalled
// transfer, answer size); a body sink takes a body as it arrives.
//
// It keeps a few libcurl handles between exchanges, so connections and TLS
// sessions to a server stay open and the next exchange reuses them; an
// exchange takes a handle no other exchange holds meanwhile.

#include <memory>
#include <string>
#include <vector>

#include "core/net/http_client.hpp"

namespace mw::net {

// How the client reaches the network. Tests only: it lets a client reach a
// server on the loopback under a public-looking name the URL check accepts,
// and trust that server's own certificate. The program itself always uses
// the default.
struct HttpTransport {
  // CURLOPT_RESOLVE entries, "host:port:address".
  std::vector<std::string> resolve;
  // A PEM file of trust anchors used instead of the system's; empty: the
  // system's.
  std::string ca_file;
};

// Sets up libcurl's process-wide state, and the TLS library's under it,
// which the first exchange would otherwise do; later calls do nothing. Their
// teardown at exit runs after the exit handlers registered later.
[[nodiscard]] Result<void> initialize_libcurl();

// Safe to use from several threads at once: each exchange has a handle of
// its own. An exchange under way ends as cancelled when the process ends
// (`platform::process_ending`), as on a stop request.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpTransport transport = {});
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;
  ~CurlHttpClient() override;

  [[nodiscard]] Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  class HandlePool;

  HttpTransport transport_;
  std::unique_ptr<HandlePool> pool_;
};

}  // namespace mw::net
