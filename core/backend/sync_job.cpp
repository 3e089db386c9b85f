/*
 * Runs one sync job to completion on the calling thread and reports the outcome as a Result. A job
 * holds either a proxy request, sent here as one HTTP POST through libcurl, or a git sync, passed
 * to run_git_sync with a system process runner. The proxy path checks the URL and token before it
 * touches the network, then sets up the transfer, performs it and sorts the answer. During the
 * transfer the body callback and the calling function share one Exchange, which collects the
 * answer and records why it was cut short.
 */
#include "core/backend/sync_job.hpp"

#include <curl/curl.h>
#include <fmt/core.h>
#include <openssl/crypto.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/backend/git_sync.hpp"
#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"
#include "core/security/url.hpp"

namespace mw {
namespace {

// Limits the whole transfer, connecting included, not just the wait between packets.
constexpr long request_timeout_seconds = 30;
// A sync answer is a few bytes; a server that sends more is not a proxy
// server, and the job should not hold whatever it streams.
constexpr std::size_t max_body_bytes = std::size_t{1} << 20;

// The code is a libcurl result code, even for failures found before libcurl is called. The status
// stays empty unless an HTTP head arrived.
Error network_error(int code, std::string message, std::optional<long> status = std::nullopt) {
  return Error::network(HttpError{.code = code, .status = status, .message = std::move(message)});
}

// Bytes that cannot stand in an HTTP header value.
bool has_control_character(std::string_view text) noexcept {
  // The bytes are read as unsigned because plain char may be signed; 0xC3 from UTF-8 text would
  // then be negative and count as below 0x20. Tab passes, while CR and LF are caught, since they
  // would end the header line and start another.
  for (const unsigned char byte : text) {
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// Initializes libcurl once per process, however many threads run jobs. The outcome is kept, so a
// failed first attempt is reported to every later job and is not tried again.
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

// One entry carries the token, so every entry is wiped before it is freed.
class HeaderList {
 public:
  HeaderList() = default;
  // The list owns its nodes through a raw pointer, so a copy would free them twice.
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* node = head_; node != nullptr; node = node->next) {
      // The wipe needs the nodes intact, so it runs over the whole list before
      // curl_slist_free_all. OPENSSL_cleanse is used because a compiler may drop a plain memset on
      // memory about to be freed.
      OPENSSL_cleanse(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(head_);
  }

  bool append(const char* line) noexcept {
    // libcurl copies the line, so the caller may wipe or free its own buffer afterwards. On
    // failure it returns null and leaves the old list valid, which is why head_ changes only after
    // the check.
    curl_slist* grown = curl_slist_append(head_, line);
    if (grown == nullptr) return false;
    head_ = grown;
    return true;
  }
  curl_slist* get() const noexcept { return head_; }

 private:
  curl_slist* head_ = nullptr;
};

// State handed to on_body through CURLOPT_WRITEDATA. The handle is borrowed, so that the callback
// can ask for the status; run_proxy keeps ownership.
struct Exchange {
  CURL* handle = nullptr;
  std::string body;
  bool too_large = false;
};

bool is_success(long status) noexcept { return status >= 200 && status <= 299; }

// libcurl calls this for each chunk of the body. Returning a number other than the chunk's length
// makes curl_easy_perform stop with CURLE_WRITE_ERROR, so run_proxy must look at the status and
// too_large before it trusts that code.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  long status = 0;
  curl_easy_getinfo(exchange->handle, CURLINFO_RESPONSE_CODE, &status);
  // A failed status is reported from the head alone; stop before its body.
  if (!is_success(status)) return 0;
  const std::size_t length = size * count;
  // A body of exactly 1048576 bytes still fits. With 1048000 bytes held, a chunk of 1000 would
  // make 1049000, so the whole chunk is dropped and the transfer ends.
  if (exchange->body.size() + length > max_body_bytes) {
    exchange->too_large = true;
    return 0;
  }
  exchange->body.append(data, length);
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

// Returns success only for a 2xx answer whose body parses as an Ok outcome with a unit payload.
// Every check on the token comes before the first libcurl call.
Result<void> run_proxy(const SyncJob::Proxy& job, const SyncTransport& transport) {
  auto checked = security::validate_url(job.url);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Refers into checked, so checked must stay unmoved for the rest of the function.
  const std::string& url = *checked;

  if (job.token) {
    if (has_control_character(job.token->expose())) {
      return std::unexpected(network_error(CURLE_BAD_FUNCTION_ARGUMENT,
                                           "the proxy token contains a control character and cannot be sent"));
    }
    if (url.starts_with("http://")) {
      return std::unexpected(
          Error::security("refusing to send the proxy token over plain http; use an https:// proxy URL"));
    }
  }

  // Must come before the first handle is made: curl_easy_init would otherwise initialize the
  // library itself, outside the once guard.
  if (auto init = global_init(); !init) return init;

  // Refuse a text libcurl cannot read as a URL with a host before any
  // connection is tried.
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the HTTP client"));
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    return std::unexpected(
        network_error(CURLE_URL_MALFORMAT, fmt::format("invalid proxy URL: {}", curl_url_strerror(code))));
  }
  {
    // libcurl allocates the host string, so has_host is worked out before the string is freed.
    // curl_free accepts null, which covers the failed lookup.
    char* host = nullptr;
    const CURLUcode code = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    const bool has_host = code == CURLUE_OK && host != nullptr && host[0] != '\0';
    curl_free(host);
    if (!has_host) return std::unexpected(network_error(CURLE_URL_MALFORMAT, "invalid proxy URL: no host"));
  }

  const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(network_error(CURLE_FAILED_INIT, "failed to build the HTTP client"));
  CURL* const h = handle.get();

  // CURLOPT_POSTFIELDS keeps the pointer and does not copy the text, so this string must live
  // unchanged until the transfer ends.
  const std::string body = proxy::sync_request_body();

  HeaderList headers;
  bool built = headers.append("Content-Type: application/json");
  if (job.token) {
    constexpr std::string_view prefix = "Authorization: Bearer ";
    const std::string_view token = job.token->expose();
    std::string line;
    // Without the reserve, growing the string could leave a part of the token behind in a freed
    // buffer that the wipe below never reaches.
    line.reserve(prefix.size() + token.size());  // one buffer, so one place to wipe
    line.append(prefix).append(token);
    built = built && headers.append(line.c_str());
    // Runs whether or not the append worked; the failure is returned only after the wipe.
    OPENSSL_cleanse(line.data(), line.size());
  }
  if (!built) return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the request headers"));

  HeaderList resolve;
  for (const std::string& entry : transport.resolve) {
    if (!resolve.append(entry.c_str())) {
      return std::unexpected(network_error(CURLE_OUT_OF_MEMORY, "failed to build the HTTP client"));
    }
  }

  Exchange exchange{.handle = h};
  // Zeroed so that an empty text afterwards means libcurl gave no detail.
  char error_text[CURL_ERROR_SIZE] = {};

  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  // Redirects are not followed, so the token goes to no other host. A 302 answer ends as "sync
  // failed with status 302 Found".
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  // The value 2 demands that the certificate match the host name; the peer check above covers the
  // chain of trust.
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_TIMEOUT, request_timeout_seconds));
  // Worker threads must not get SIGALRM from the resolver's timeouts.
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POST, 1L));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
  MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
  // The list is null when the transport names no entries, and normal name lookup then applies.
  if (resolve.get() != nullptr) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()));
  if (!transport.ca_file.empty()) MW_CURL_TRY(curl_easy_setopt(h, CURLOPT_CAINFO, transport.ca_file.c_str()));

  const CURLcode sent = curl_easy_perform(h);
  long status = 0;
  // Stays 0 when no HTTP head arrived, for example after a refused connection.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

  // A head arrived with a failed status: that is the answer, whatever
  // happened to the body afterwards.
  if (status != 0 && !is_success(status)) {
    // For 503 the message ends in "503 Service Unavailable"; for a code without a known phrase,
    // such as 599, it ends after the number.
    const std::string_view reason = http_reason_phrase(status);
    return std::unexpected(Error::proxy(reason.empty() ? fmt::format("sync failed with status {}", status)
                                                       : fmt::format("sync failed with status {} {}", status, reason)));
  }
  // Tested before the general libcurl error, because sent holds just CURLE_WRITE_ERROR here and
  // would hide the real reason.
  if (exchange.too_large) {
    return std::unexpected(
        network_error(sent, fmt::format("sync response larger than {} bytes", max_body_bytes), status));
  }
  if (sent != CURLE_OK) {
    std::string message = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(sent));
    // The status can be a 2xx here, when the head arrived but the body broke off or timed out.
    return std::unexpected(network_error(sent, std::move(message), status == 0 ? std::nullopt : std::optional(status)));
  }

  auto response = proxy::read_proxy_response(exchange.body);
  if (!response) {
    // The transfer itself worked, so the code is CURLE_OK and the message carries the parse error.
    return std::unexpected(
        network_error(CURLE_OK, fmt::format("invalid sync response body: {}", response.error().to_string()), status));
  }
  // A 2xx status is not yet success: the proxy can report a failed sync inside the body.
  if (const auto* failure = std::get_if<proxy::ProxyResponse::Err>(&response->outcome)) {
    return std::unexpected(Error::proxy(failure->message));
  }
  if (!std::get<proxy::ProxyResponse::Ok>(response->outcome).payload.is_unit()) {
    return std::unexpected(Error::invalid_response("invalid sync response payload"));
  }
  return {};
}

#undef MW_CURL_TRY

}  // namespace

// The views point at string literals, so they stay valid for the whole run. An unlisted code gives
// an empty view, which callers must handle.
std::string_view http_reason_phrase(long status) noexcept {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

// The temporary transport lives until the call returns, which is long enough because the job
// finishes within it.
Result<void> run(SyncJob job) { return run(std::move(job), SyncTransport{}); }

Result<void> run(SyncJob job, const SyncTransport& transport) {
  // The transport settings reach proxy jobs only; a git job ignores them.
  if (const auto* proxy = std::get_if<SyncJob::Proxy>(&job.job)) return run_proxy(*proxy, transport);
  platform::SystemProcessRunner runner;
  return run_git_sync(std::get<SyncJob::Git>(job.job), runner);
}

}  // namespace mw
