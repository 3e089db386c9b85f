#pragma once

// ProxyClient: the back end that owns no data. It carries every operation
// of the operation set over HTTP to a `marblewick server`, on this machine
// or another, which runs it on its own notebook and answers; a front end
// holds it behind CoreBackend like any other back end.
//
// Each carried operation is one exchange, generated from the wire list
// (core/proxy/request_variants.def): its request's wire form is POSTed to
// the server's URL, and only the result kind of its wire entry is taken
// from the answer. Outcomes of every exchange:
//   Network          the HTTP layer failed (connection, TLS, time-out, a
//                    token that cannot form a header, an answer over the
//                    cap), or the body is no proxy answer ("error decoding
//                    response body: " and the reader's text);
//   Proxy            status 401: "proxy server rejected the authentication
//                    token" (the body is not looked at); an `Err` answer,
//                    whatever the status: its text;
//   InvalidResponse  an answer of another kind: "invalid response".
// Nothing is retried, and a failure leaves the client as it was.
//
// Answered here, with no exchange: `root_id` (learned at connection),
// `supports_version_history` (true), the current device id and its setter,
// `set_file_index` (ignored), `sync_job` (the proxy form, with this
// client's URL and token), and the fixed answers of
// ProxyUnsupportedOperations (tag and workspace updates, mirrors, the last
// sync time). `register_device` makes the new device the current one;
// `remove_device` of the current device clears it. The fourth argument of
// `update_note_content_versioned` (the file watcher's content hash) has no
// place on the wire and is not sent.
//
// Thread safety: operations may run from several threads at once; each
// exchange has a connection of its own, and connections are reused between
// exchanges.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend/missing_features.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/net/http_client.hpp"
#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"
#include "core/security/secret_string.hpp"

namespace mw::proxy {

struct ProxyClientOptions {
  // Per exchange; 10 s to connect and 30 s in all by default.
  net::HttpLimits limits;
  // How the HTTP client reaches the server (tests only).
  net::HttpTransport transport;
};

class ProxyClient final : public ProxyUnsupportedOperations {
 public:
  // Checks `url` by the endpoint policy (`security::validate_endpoint_url`:
  // the user's own server may be on this machine or their network; a token
  // goes over plain http only to this machine), then asks the server for
  // its root id, which proves that it is reachable, speaks the protocol and
  // takes the token. The URL is kept as the check returned it (white space
  // trimmed) and every exchange posts to exactly it; the token is kept as
  // given (an empty one is sent as "Bearer "). Failures: the check's
  // Security refusal before anything is sent; any outcome of the exchange
  // above, an `Id` being the only kind taken.
  [[nodiscard]] static Result<std::unique_ptr<ProxyClient>> connect(std::string_view url,
                                                                     std::optional<SecretString> token,
                                                                     ProxyClientOptions options = {});

  ProxyClient(const ProxyClient&) = delete;
  ProxyClient& operator=(const ProxyClient&) = delete;
  ~ProxyClient() override = default;

  // One exchange: the decoded answer (which may be `Err`), or the failure
  // of the exchange itself (Network, or Proxy for a 401).
  [[nodiscard]] Result<ProxyResponse> rpc(const ProxyRequest& request) const;

#define MW_CARRY_Carried(Request, name) \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request& request) override;
#define MW_CARRY_Refused(Request, name)
#define MW_CARRY_Local(Request, name)
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_CARRY_##Proxy(Request, name)
#include "core/backend/operations.def"
#undef MW_CARRY_Carried
#undef MW_CARRY_Refused
#undef MW_CARRY_Local

  std::string root_id() const override;
  std::optional<SyncJob> sync_job() const override;
  bool supports_version_history() const override { return true; }
  std::optional<std::string> current_device_id() const override;
  void set_current_device_id(std::optional<std::string> device_id) override;
  void set_file_index(FileIndexHandle) override {}

  // The server's URL, as every exchange uses it.
  const std::string& url() const noexcept { return url_; }

 private:
  ProxyClient(std::string url, std::optional<SecretString> token, ProxyClientOptions options);

  // The exchange of a carried operation, and what its success changes in
  // the client (the current device id).
  template <class Request>
  Result<typename Request::Result> carry(const Request& request);

  std::string url_;
  std::optional<SecretString> token_;
  net::HttpLimits limits_;
  std::string root_id_;
  mutable net::CurlHttpClient http_;
  mutable std::mutex device_mutex_;
  std::optional<std::string> current_device_id_;
};

// The POST that carries `request` to the proxy server at `url`: its wire
// form as the body, "Content-Type: application/json" and, with a token,
// "Authorization: Bearer <token>"; the URL judged by the endpoint policy.
[[nodiscard]] net::HttpRequest proxy_post(const std::string& url, const std::optional<SecretString>& token,
                                          const ProxyRequest& request, net::HttpLimits limits);

}  // namespace mw::proxy
