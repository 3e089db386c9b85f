#pragma once

// What a realtime client connects with, and the websocket endpoint derived
// from it. The websocket URL carries the public key in its query, so it is a
// secret like the token: it never reaches a log line or an error text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"

namespace mw::supabase::realtime {

struct RealtimeConfig {
  std::string url;  // the hosted backend's base URL
  SecretString api_key;
  std::optional<SecretString> access_token;
  bool auto_reconnect = true;
  // False: every row change is handed on undecoded, as an Unknown event
  // with its table and event type, for a consumer that reads the rows with
  // records of its own.
  bool decode_changes = true;

  [[nodiscard]] static RealtimeConfig make(std::string_view url, std::string_view api_key);
  [[nodiscard]] RealtimeConfig with_access_token(std::string_view token) &&;

  // The base URL without trailing "/", its "https://" turned into "wss://"
  // (or "http://" into "ws://", or "wss://" put in front), then
  // "/realtime/v1/websocket?apikey=", the key unescaped and "&vsn=1.0.0".
  [[nodiscard]] SecretString websocket_url() const;
};

// Where a websocket connection goes: read from a websocket URL.
struct Endpoint {
  bool tls = true;
  std::string host;  // as written; IPv6 without its brackets
  std::uint16_t port = 443;
  SecretString target;  // path and query

  // The Host header: the host as written (IPv6 in brackets) and the port
  // when it is not the scheme's default.
  [[nodiscard]] std::string host_header() const;
};

// The endpoint of a websocket URL, or the reason it may not be opened (a
// text without the URL): CR, LF, space or "#" anywhere in it, a scheme
// other than "wss://" or "ws://", a host that does not parse, or "ws://" to
// a host other than this machine (the joins carry the access token).
[[nodiscard]] Result<Endpoint> endpoint_of(const SecretString& websocket_url);

}  // namespace mw::supabase::realtime
