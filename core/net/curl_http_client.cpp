#include "core/net/curl_http_client.hpp"

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/security/secret_buffer.hpp"
#include "core/security/url.hpp"

namespace mw::net {
namespace {

Error network_error(int code, std::string message, std::optional<long> status = std::nullopt) {
  return Error::network(HttpError{.code = code, .status = status, .message = std::move(message)});
}

Result<void> global_init() {
  static std::once_flag once;
  static CURLcode outcome = CURLE_OK;
  std::call_once(once, [] { outcome = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (outcome != CURLE_OK) return std::unexpected(network_error(outcome, curl_easy_strerror(outcome)));
  return {};
}

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// Entries may carry tokens, so every entry is wiped before it is freed.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* node = head_; node != nullptr; node = node->next) {
      OPENSSL_cleanse(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(head_);
  }

  bool append(std::string_view line) {
    // curl_slist_append wants a C string; one temporary copy, wiped.
    const SecretString owned = SecretString::copy_of(line);
    curl_slist* grown = curl_slist_append(head_, owned.expose().data());
    if (grown == nullptr) return false;
    head_ = grown;
    return true;
  }
  curl_slist* get() const noexcept { return head_; }

 private:
  curl_slist* head_ = nullptr;
};

bool is_success(long status) noexcept { return status >= 200 && status <= 299; }

struct Exchange {
  CURL* handle = nullptr;
  const HttpLimits* limits = nullptr;
  SecretBuffer body;
  std::string content_type;
  bool too_large = false;
  bool cut = false;
};

long response_status(CURL* handle) noexcept {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const bool success = is_success(response_status(exchange->handle));
  // A failed status is reported from the head alone unless its body is
  // wanted; stop before it.
  if (!success && !exchange->limits->read_failed_body) return 0;
  const std::size_t max = exchange->limits->max_body_bytes;
  try {
    if (exchange->body.size() + length > max) {
      if (success) {
        exchange->too_large = true;
      } else {
        exchange->body.append(data, max - exchange->body.size());
        exchange->cut = true;
      }
      return 0;
    }
    exchange->body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  constexpr std::string_view name = "content-type:";
  if (line.size() >= name.size()) {
    bool matches = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = line[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) matches = false;
    }
    if (matches) {
      line.remove_prefix(name.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
      try {
        exchange->content_type = std::string(line);
      } catch (...) {
        return 0;
      }
    }
  }
  return length;
}

// Checks a libcurl option result; the messages name no option values, so
// no token can reach them.
#define MW_CURL_TRY(call)                                                      \
  do {                                                                         \
    if (const CURLcode code_ = (call); code_ != CURLE_OK) {                    \
      return std::unexpected(network_error(code_, curl_easy_strerror(code_))); \
    }                                                                          \
  } while (false)

}  // namespace

CurlHttpClient::CurlHttpClient(HttpTransport transport) : transport_(std::move(transport)) {}

Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
  const HttpLimits& limits = request.limits;
  const HttpTransport& transport = transport_;
  auto checked = security::validate_url(request.url, request.url_source);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string& url = *checked;

  for (const SecretString& line : request.headers) {
    if (has_control_character(line.expose())) {
      return std::unexpected(network_error(CURLE_BAD_FUNCTION_ARGUMENT,
                                           "a request header contains a control character and cannot be sent"));
    }
  }

  if (auto init = global_init(); !init) return std::unexpected(std::move(init.error()));

  // Refuse a text libcurl cannot read as a URL with a host before any
  // connection is tried.
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the HTTP client"));
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    return std::unexpected(network_error(CURLE_URL_MALFORMAT, fmt::format("invalid URL: {}", curl_url_strerror(code))));
  }
  {
    char* host = nullptr;
    const CURLUcode code = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    const bool has_host = code == CURLUE_OK && host != nullptr && host[0] != '\0';
    curl_free(host);
    if (!has_host) return std::unexpected(network_error(CURLE_URL_MALFORMAT, "invalid URL: no host"));
  }

  const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(network_error(CURLE_FAILED_INIT, "failed to build the HTTP client"));
  CURL* const h = handle.get();

  HeaderList headers;
  for (const SecretString& line : request.headers) {
    if (!headers.append(line.expose())) {
      return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the request headers"));
    }
  }
  HeaderList resolve;
  for (const std::string& entry : transport.resolve) {
    if (!resolve.append(entry)) {
      return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the HTTP client"));
    }
  }

  Exchange exchange{.handle = h, .limits = &limits};
  char error_text[CURL_ERROR_SIZE] = {};

  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.timeout_seconds));
  // Worker threads must not get SIGALRM from the resolver's timeouts.
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  if (request.method == "POST") {
    const std::string_view body = request.body.expose();
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POST, 1L));
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()));
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  } else {
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  }
  if (headers.get() != nullptr) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange));
  if (resolve.get() != nullptr) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()));
  if (!transport.ca_file.empty()) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str()));

  const CURLcode sent = curl_easy_perform(h);
  const long status = response_status(h);

  // A head arrived with a failed status: that is the answer, whatever
  // happened to the body afterwards.
  if (status != 0 && !is_success(status)) {
    return HttpResponse{
        .status = status, .content_type = std::move(exchange.content_type), .body = exchange.body.take()};
  }
  if (exchange.too_large) {
    return std::unexpected(
        network_error(sent, fmt::format("response larger than {} bytes", limits.max_body_bytes), status));
  }
  if (sent != CURLE_OK) {
    std::string message = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(sent));
    return std::unexpected(network_error(sent, std::move(message), status == 0 ? std::nullopt : std::optional(status)));
  }
  return HttpResponse{.status = status, .content_type = std::move(exchange.content_type), .body = exchange.body.take()};
}

#undef MW_CURL_TRY

}  // namespace mw::net
