/*
 * Holds the parts of an HTTP exchange that do not depend on the library sending it: building
 * secret header lines, looking up and checking headers, handing over a body already held in
 * memory, and wording a status. The header builders all end in the three-argument header_line, so
 * a token is joined to its name in one place. Delivery and the sink's failure share one error
 * builder, which keeps the code and text the same wherever a sink refuses. Nothing here keeps
 * state between calls.
 */
#include "core/net/http_client.hpp"

#include <string>

#include "core/security/validation.hpp"

namespace mw::net {

SecretString header_line(std::string_view name, std::string_view value) {
  return header_line(name, "", value);
}

SecretString header_line(std::string_view name, std::string_view prefix, std::string_view value) {
  std::string line;
  // Reserves the exact length, the 2 being for ": ", so no append has to reallocate and leave part
  // of a token behind in freed memory. "Authorization" with "Bearer " and a 10-byte token needs 13
  // + 2 + 7 + 10 = 32 bytes.
  line.reserve(name.size() + 2 + prefix.size() + value.size());
  line.append(name).append(": ").append(prefix).append(value);
  return SecretString(std::move(line));
}

Error body_sink_refused(std::optional<long> status) {
  // libcurl's CURLE_WRITE_ERROR, the code its own refusal of a chunk gives.
  constexpr int write_error_code = 23;
  return Error::network(
      HttpError{.code = write_error_code, .status = status, .message = "the body's receiver stopped the transfer"});
}

Result<HttpResponse> deliver_body(const HttpRequest& request, HttpResponse response) {
  // A failed response keeps its body, and neither the sink nor the progress callback hears of it.
  if (!is_success(response.status)) return response;
  const std::string_view body = response.body.expose();
  if (request.body_sink) {
    // An empty body is not offered to the sink, yet progress is still told 0. A refusal returns
    // before any progress is reported.
    if (!body.empty() && !request.body_sink(body)) return std::unexpected(body_sink_refused(response.status));
    if (request.on_progress) request.on_progress(body.size());
    // This must come after the last read of the bytes: `body` is a view into the buffer being
    // replaced here.
    response.body = SecretString();
  } else if (request.on_progress) {
    request.on_progress(body.size());
  }
  return response;
}

SecretString bearer_header(const SecretString& token) { return header_line("Authorization", "Bearer ", token.expose()); }

// The result points into `headers`, so it is valid only while this response lives and its fields
// stay unchanged. With duplicate fields the earliest wins.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const noexcept {
  for (const auto& [key, value] : headers) {
    if (same_header_name(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

bool same_header_name(std::string_view a, std::string_view b) noexcept {
  return security::equals_ignoring_ascii_case(a, b);
}

bool has_control_character(std::string_view text) noexcept {
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass instead of comparing as
  // negative. CR and LF are caught, so a value cannot begin another header line.
  for (const unsigned char byte : text) {
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// The views refer to string literals and stay valid for the whole run. The empty default is what
// status_text tests to recognise an unlisted code.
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

std::string status_text(long status) {
  const std::string_view reason = http_reason_phrase(status);
  return std::to_string(status) + " " + (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

}  // namespace mw::net
