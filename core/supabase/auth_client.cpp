#include "core/supabase/auth_client.hpp"

#include <cstdint>

#include "core/data/json/writer.hpp"
#include "core/error/os_error.hpp"
#include "core/security/path.hpp"
#include "core/security/url.hpp"
#include "core/supabase/auth_records.hpp"
#include "core/text/utf8.hpp"

namespace mw::supabase {

Result<net::HttpResponse> AuthClient::send(net::HttpRequest request) const {
  // The user's own setting: it may name their backend on this machine or
  // their network.
  request.url_source = security::UrlSource::UserConfigured;
  request.credentials = true;
  request.limits = {.max_body_bytes = std::size_t{1} << 20};
  request.headers.insert(request.headers.begin(), net::header_line("apikey", config_.anon_key.expose()));
  // Checked here too, so that no implementation of the client sends the
  // key where it must not go.
  if (auto checked = security::validate_endpoint_url(request.url, true); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return http_->send(request);
}

Result<net::HttpResponse> AuthClient::get_user(const SecretString& access_token) const {
  net::HttpRequest request{.method = "GET", .url = config_.url + "/auth/v1/user"};
  request.headers.push_back(net::bearer_header(access_token));
  return send(std::move(request));
}

Result<net::HttpResponse> AuthClient::refresh(const SecretString& refresh_token) const {
  net::HttpRequest request{.method = "POST", .url = config_.url + "/auth/v1/token?grant_type=refresh_token"};
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  request.body = json::to_compact_with_secrets(RefreshRequest{.refresh_token = refresh_token});
  return send(std::move(request));
}

std::string truncate_error_text(std::string_view text) {
  const std::string_view trimmed = security::trim_white_space(text);
  std::size_t offset = 0;
  std::size_t characters = 0;
  while (offset < trimmed.size() && characters < 200) {
    offset = utf8::decode(trimmed, offset).end();
    ++characters;
  }
  if (offset >= trimmed.size()) return std::string(trimmed);
  return std::string(trimmed.substr(0, offset)) + "...";
}

std::string read_error_body(const net::HttpResponse& response) {
  return truncate_error_text(display_lossy(response.body.expose()));
}

}  // namespace mw::supabase
