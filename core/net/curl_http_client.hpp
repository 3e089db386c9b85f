#pragma once

// The real HTTP client, over libcurl: one blocking exchange per `send`, with
// redirects never followed, TLS peers and host names always verified, and a
// fixed time budget for the whole exchange (connecting included).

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

// Keeps no state between calls: safe to use from several threads at once.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpTransport transport = {});

  [[nodiscard]] Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  HttpTransport transport_;
};

}  // namespace mw::net
