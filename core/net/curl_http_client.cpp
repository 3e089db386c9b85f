#include "core/net/curl_http_client.hpp"

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/platform/process_end.hpp"
#include "core/security/secret_buffer.hpp"
#include "core/security/url.hpp"

namespace mw::net {
namespace {

Error network_error(int code, std::string message, std::optional<long> status = std::nullopt) {
  return Error::network(HttpError{.code = code, .status = status, .message = std::move(message)});
}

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

bool is_known_method(std::string_view method) {
  for (std::string_view known : {"GET", "HEAD", "POST", "PATCH", "PUT", "DELETE"}) {
    if (method == known) return true;
  }
  return false;
}

bool names_header(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' && same_header_name(line.substr(0, name.size()), name);
}

struct Exchange {
  CURL* handle = nullptr;
  // A HEAD answer's Content-Length tells what a GET would carry; no body follows.
  bool head = false;
  const HttpLimits* limits = nullptr;
  const std::stop_token* stop = nullptr;
  const HttpRequest* request = nullptr;
  SecretBuffer body;
  // Bytes of a successful body taken so far, held or given to the sink.
  std::uint64_t received = 0;
  bool sink_refused = false;
  std::vector<std::pair<std::string, std::string>> headers;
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
  const HttpRequest& request = *exchange->request;
  try {
    if (success && request.body_sink) {
      if (exchange->received + length > max) {
        exchange->too_large = true;
        return 0;
      }
      bool taken = false;
      try {
        taken = request.body_sink(std::string_view(data, length));
      } catch (...) {
      }
      if (!taken) {
        exchange->sink_refused = true;
        return 0;
      }
      exchange->received += length;
      if (request.on_progress) request.on_progress(exchange->received);
      return length;
    }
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
    if (success) {
      exchange->received += length;
      if (request.on_progress) request.on_progress(exchange->received);
    }
  } catch (...) {
    return 0;
  }
  return length;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A Content-Length value; the largest size for one too large to count.
std::size_t announced_length(std::string_view value) {
  std::size_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    if (length > (SIZE_MAX - digit) / 10) return SIZE_MAX;
    length = length * 10 + digit;
  }
  return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  try {
    // Each response of the exchange (an interim 1xx, then the final one)
    // starts with its status line; keep the last one's fields.
    if (line.starts_with("HTTP/")) {
      exchange->headers.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = trim(line.substr(colon + 1));
      // A success announcing more than the cap is refused before its body
      // comes; a failure's body is cut instead.
      if (!exchange->head && same_header_name(name, "Content-Length") &&
          is_success(response_status(exchange->handle)) && announced_length(value) > exchange->limits->max_body_bytes) {
        exchange->too_large = true;
        return 0;
      }
      exchange->headers.emplace_back(std::string(name), std::string(value));
    }
  } catch (...) {
    return 0;
  }
  return length;
}

// On the process's end too: a worker still sending as the process exits
// lets go before libcurl's and the TLS library's state goes.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  const auto* exchange = static_cast<const Exchange*>(user);
  return platform::stop_or_end_requested(*exchange->stop) ? 1 : 0;
}

Error cancelled() { return network_error(CURLE_ABORTED_BY_CALLBACK, "request cancelled"); }

// Checks a libcurl option result; the messages name no option values, so
// no token can reach them.
#define MW_CURL_TRY(call)                                                      \
  do {                                                                         \
    if (const CURLcode code_ = (call); code_ != CURLE_OK) {                    \
      return std::unexpected(network_error(code_, curl_easy_strerror(code_))); \
    }                                                                          \
  } while (false)

}  // namespace

Result<void> initialize_libcurl() {
  static std::once_flag once;
  static CURLcode outcome = CURLE_OK;
  std::call_once(once, [] { outcome = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (outcome != CURLE_OK) return std::unexpected(network_error(outcome, curl_easy_strerror(outcome)));
  return {};
}

// Idle handles, each keeping its live connections and TLS sessions. A few
// are kept; a handle beyond that is closed when its exchange ends.
class CurlHttpClient::HandlePool {
 public:
  static constexpr std::size_t max_idle = 8;

  // Holds one handle for one exchange and gives it back at the end.
  class Lease {
   public:
    explicit Lease(HandlePool& pool) : pool_(pool), handle_(pool.acquire()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (handle_ != nullptr) pool_.release(handle_);
    }
    CURL* get() const noexcept { return handle_; }

   private:
    HandlePool& pool_;
    CURL* handle_;
  };

  HandlePool() = default;
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;
  ~HandlePool() {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
  }

  // A handle no other exchange holds, or null when libcurl has none to give.
  CURL* acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  // Takes the handle back with its options cleared (its connections stay).
  void release(CURL* handle) noexcept {
    curl_easy_reset(handle);
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < max_idle) {
        try {
          idle_.push_back(handle);
          return;
        } catch (...) {
        }
      }
    }
    curl_easy_cleanup(handle);
  }

 private:
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

CurlHttpClient::CurlHttpClient(HttpTransport transport)
    : transport_(std::move(transport)), pool_(std::make_unique<HandlePool>()) {}

CurlHttpClient::~CurlHttpClient() = default;

Result<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
  const HttpLimits& limits = request.limits;
  const HttpTransport& transport = transport_;
  auto checked = request.credentials ? security::validate_credential_url(request.url, request.url_source)
                                     : security::validate_url(request.url, request.url_source);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::string& url = *checked;

  if (!is_known_method(request.method)) {
    return std::unexpected(network_error(CURLE_BAD_FUNCTION_ARGUMENT, "unsupported HTTP method"));
  }
  bool has_expect = false;
  for (const SecretString& line : request.headers) {
    if (has_control_character(line.expose())) {
      return std::unexpected(network_error(CURLE_BAD_FUNCTION_ARGUMENT,
                                           "a request header contains a control character and cannot be sent"));
    }
    has_expect = has_expect || names_header(line.expose(), "Expect");
  }
  if (platform::stop_or_end_requested(request.stop)) return std::unexpected(cancelled());

  if (auto init = initialize_libcurl(); !init) return std::unexpected(std::move(init.error()));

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

  HandlePool::Lease handle(*pool_);
  if (handle.get() == nullptr) return std::unexpected(network_error(CURLE_FAILED_INIT, "failed to build the HTTP client"));
  CURL* const h = handle.get();

  HeaderList headers;
  for (const SecretString& line : request.headers) {
    if (!headers.append(line.expose())) {
      return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the request headers"));
    }
  }
  // A bare name tells libcurl to send no such header: no waiting for a
  // 100-continue that many servers never send.
  if (!has_expect && !headers.append("Expect:")) {
    return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the request headers"));
  }
  HeaderList resolve;
  for (const std::string& entry : transport.resolve) {
    if (!resolve.append(entry)) {
      return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the HTTP client"));
    }
  }

  Exchange exchange{
      .handle = h, .head = request.method == "HEAD", .limits = &limits, .stop = &request.stop, .request = &request};
  char error_text[CURL_ERROR_SIZE] = {};

  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count())));
  if (limits.stall_timeout.count() > 0) {
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count())));
  }
  // Worker threads must not get SIGALRM from the resolver's timeouts.
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  const std::string_view body = request.body.expose();
  const bool with_body = request.method == "POST" || request.method == "PATCH" || request.method == "PUT" ||
                         (request.method == "DELETE" && !body.empty());
  if (request.method == "GET") {
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  } else if (request.method == "HEAD") {
    // Not a custom method: with one, libcurl would wait for the body the
    // head announces.
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
  } else if (request.method != "POST") {
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  }
  if (with_body) {
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POST, 1L));
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()));
    MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  }
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
  if (resolve.get() != nullptr) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()));
  if (!transport.ca_file.empty()) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str()));

  const CURLcode sent = curl_easy_perform(h);
  const long status = response_status(h);
  const auto response = [&] {
    HttpResponse out{.status = status, .headers = std::move(exchange.headers), .body = exchange.body.take()};
    if (const auto type = out.header("Content-Type")) out.content_type = std::string(*type);
    return out;
  };

  if (sent == CURLE_ABORTED_BY_CALLBACK && platform::stop_or_end_requested(request.stop)) {
    return std::unexpected(cancelled());
  }
  const bool failed_status = status != 0 && !is_success(status);
  if (failed_status) {
    // The head is the answer when its body was not wanted or was cut at
    // the cap.
    if (sent == CURLE_OK || !limits.read_failed_body || exchange.cut) {
      return response();
    }
  } else if (exchange.too_large) {
    return std::unexpected(
        network_error(sent, fmt::format("response larger than {} bytes", limits.max_body_bytes), status));
  } else if (exchange.sink_refused) {
    return std::unexpected(body_sink_refused(status == 0 ? std::nullopt : std::optional(status)));
  }
  if (sent != CURLE_OK) {
    std::string message = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(sent));
    return std::unexpected(network_error(sent, std::move(message), status == 0 ? std::nullopt : std::optional(status)));
  }
  return response();
}

#undef MW_CURL_TRY

}  // namespace mw::net
