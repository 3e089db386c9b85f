/*
 * Builds the secret websocket URL from the configured base URL and key, and splits such a URL into
 * the endpoint a connection needs. websocket_url composes the text, and endpoint_of checks it
 * before taking it apart. Refusals carry a fixed reason without the URL, since the URL contains
 * the key.
 */
#include "core/supabase/realtime/config.hpp"

#include "core/security/url.hpp"

namespace mw::supabase::realtime {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::unexpected<Error> refused(std::string why) { return std::unexpected(Error::realtime_connection(std::move(why))); }

}  // namespace

RealtimeConfig RealtimeConfig::make(std::string_view url, std::string_view api_key) {
  return RealtimeConfig{.url = std::string(url), .api_key = SecretString::copy_of(api_key)};
}

// Callable only on a temporary or a moved config, so it chains after make and moves the config on
// instead of copying it.
RealtimeConfig RealtimeConfig::with_access_token(std::string_view token) && {
  access_token = SecretString::copy_of(token);
  return std::move(*this);
}

SecretString RealtimeConfig::websocket_url() const {
  std::string base = url;
  while (base.ends_with('/')) base.pop_back();
  if (base.starts_with("https://")) {
    base = replace_all(std::move(base), "https://", "wss://");
  } else if (base.starts_with("http://")) {
    base = replace_all(std::move(base), "http://", "ws://");
  } else {
    base = "wss://" + base;
  }
  base += "/realtime/v1/websocket?apikey=";
  base += api_key.expose();
  base += "&vsn=1.0.0";
  return SecretString(std::move(base));
}

std::string Endpoint::host_header() const {
  std::string header = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  // Port 8443 under TLS is written out as ":8443", while 443 under TLS and 80 without it are left
  // off.
  if (port != (tls ? 443 : 80)) header += ":" + std::to_string(port);
  return header;
}

Result<Endpoint> endpoint_of(const SecretString& websocket_url) {
  const std::string_view url = websocket_url.expose();
  // Host and target are both cut from this one string, so a single check up front covers both.
  if (url.find_first_of(std::string_view("\r\n #", 4)) != std::string_view::npos) {
    return refused("the websocket URL holds a line break, a space or a \"#\"");
  }
  Endpoint endpoint;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    endpoint.tls = false;
    rest = url.substr(5);
  } else {
    return refused("the websocket URL must start with wss:// or ws://");
  }
  // The host check of HTTP URLs reads the authority the same way; plain
  // "ws://" is held to what a token may travel over in clear.
  const std::string as_http = (endpoint.tls ? "https://" : "http://") + std::string(rest);
  // The parsing below leans on this check: it takes the closing bracket and a numeric port for
  // granted.
  if (auto checked = security::validate_credential_url(as_http, security::UrlSource::UserConfigured); !checked) {
    return refused(endpoint.tls ? "the websocket URL's host is not valid"
                                : "plain ws:// goes only to this machine; the joins carry the access token");
  }
  // Without a path or query the search finds nothing, and the minimum makes the authority run to
  // the end.
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  // User information before the last "@" is not part of the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // For "[x]:99" the bracket closes at 2, so the host is "x" and the port text starts at 4.
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return refused("the websocket URL names no host");
  endpoint.host = std::string(host);
  endpoint.port = endpoint.tls ? 443 : 80;
  // A colon with nothing after it keeps the scheme's default port.
  if (!port.empty()) {
    unsigned value = 0;
    for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');  // digits: checked above
    endpoint.port = static_cast<std::uint16_t>(value);
  }
  std::string target(rest.substr(authority_end));
  // A query directly after the host gets a path: "?a=1" becomes "/?a=1".
  if (target.empty() || target.front() != '/') target.insert(0, "/");
  endpoint.target = SecretString(std::move(target));
  return endpoint;
}

}  // namespace mw::supabase::realtime
