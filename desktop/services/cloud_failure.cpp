/*
 * Each way a cloud call can fail enters through one of the `of` overloads or `cancellation()`,
 * which reduce it to the same CloudFailure: a domain, a code and two texts. Callers then go one of
 * two ways. The predicates look at the codes first and search `full_description` only when no code
 * settles it, while `fetch_error` and `write_error` go by the wording of `localized_description`
 * alone. `to_error` is the general way out and looks at neither text, only quoting the localized
 * one. The only shared state is two constant tables, so the results depend on the arguments alone.
 */
#include "desktop/services/cloud_failure.hpp"

#include <curl/curl.h>
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <utility>
#include <variant>

#include "core/text/utf8.hpp"

namespace mw::services {

namespace {

using models::MarblewickErrorKind;

// The HTTP client's result codes as the connection failures the
// classifier knows; any code not listed is `url_code::unknown`.
constexpr std::array<std::pair<CURLcode, long>, 20> curl_url_codes{{
    {CURLE_COULDNT_RESOLVE_HOST, url_code::cannot_find_host},
    {CURLE_COULDNT_RESOLVE_PROXY, url_code::dns_lookup_failed},
    {CURLE_COULDNT_CONNECT, url_code::cannot_connect_to_host},
    {CURLE_OPERATION_TIMEDOUT, url_code::timed_out},
    {CURLE_SSL_CONNECT_ERROR, url_code::secure_connection_failed},
    {CURLE_PEER_FAILED_VERIFICATION, url_code::secure_connection_failed},
    {CURLE_SSL_CERTPROBLEM, url_code::secure_connection_failed},
    {CURLE_SSL_CACERT_BADFILE, url_code::secure_connection_failed},
    {CURLE_SSL_CRL_BADFILE, url_code::secure_connection_failed},
    {CURLE_SSL_ISSUER_ERROR, url_code::secure_connection_failed},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, url_code::secure_connection_failed},
    {CURLE_SSL_INVALIDCERTSTATUS, url_code::secure_connection_failed},
    {CURLE_SEND_ERROR, url_code::connection_lost},
    {CURLE_RECV_ERROR, url_code::connection_lost},
    {CURLE_GOT_NOTHING, url_code::connection_lost},
    {CURLE_PARTIAL_FILE, url_code::connection_lost},
    {CURLE_URL_MALFORMAT, url_code::bad_url},
    {CURLE_UNSUPPORTED_PROTOCOL, url_code::unsupported_url},
    {CURLE_TOO_MANY_REDIRECTS, url_code::too_many_redirects},
    // The client's answer to a stop request.
    {CURLE_ABORTED_BY_CALLBACK, url_code::cancelled},
}};

long url_code_of_curl(int code) {
  // The projection turns each row's CURLcode into an int, so a plain integer can be looked up
  // without first being cast to the enum. CURLE_OPERATION_TIMEDOUT finds its row and gives -1001,
  // while a code without a row gives -1. The array's stated size must equal its rows: a spare slot
  // would be zero-filled and match code 0.
  const auto found =
      std::ranges::find(curl_url_codes, code, [](const auto& row) { return static_cast<int>(row.first); });
  return found == curl_url_codes.end() ? url_code::unknown : found->second;
}

// What a refused reply becomes when no failure says otherwise; statuses
// in the range [first, last]. Anything not listed is a database failure.
struct StatusRow {
  // Both ends are included, so a single status is written as a range of one, such as 401 to 401.
  long first;
  long last;
  MarblewickErrorKind kind;
};
// The ranges do not overlap, so the order of the rows is free. A row for one status inside 500 to
// 599 would have to stand before the wide one, because the lookup takes the first match.
constexpr std::array<StatusRow, 7> status_kinds{{
    {401, 401, MarblewickErrorKind::authentication},
    {403, 403, MarblewickErrorKind::permissionDenied},
    {404, 404, MarblewickErrorKind::notFound},
    {400, 400, MarblewickErrorKind::validation},
    {422, 422, MarblewickErrorKind::validation},
    {409, 409, MarblewickErrorKind::conflict},
    {500, 599, MarblewickErrorKind::network},
}};

MarblewickErrorKind kind_of_status(long status) {
  const auto found = std::ranges::find_if(
      status_kinds, [status](const StatusRow& row) { return status >= row.first && status <= row.last; });
  // A 503 falls in the last row and becomes network; a 429 is in no row and becomes database.
  return found == status_kinds.end() ? MarblewickErrorKind::database : found->kind;
}

// Each blank-separated word with its first letter upper-cased and the rest
// lower-cased ("device" → "Device"); the entity names are ASCII words.
std::string capitalized(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    // The <cctype> functions are undefined for negative values, which a plain char can hold for
    // bytes above 127, hence the unsigned copy.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) != 0) {
      word_start = true;
      continue;
    }
    c = static_cast<char>(word_start ? std::toupper(byte) : std::tolower(byte));
    // Set after the first non-blank character, so a run of several blanks still leaves the next
    // word to be capitalized.
    word_start = false;
  }
  return out;
}

// The server's own words in a refused reply: PostgREST's "message", the
// auth service's "msg" or "error_description", else a bare "error".
// PostgREST's "details" follow its message: a single-row read that found
// nothing says so only there ("The result contains 0 rows"), while the
// message reads "multiple (or no) rows".
std::optional<std::string> server_message(std::string_view body) {
  // The last argument turns exceptions off: a body that is not JSON, such as a proxy's HTML page,
  // comes back as a discarded value and ends in nullopt, and the caller falls back to the status.
  const auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto text_at = [&value](const char* key) -> std::optional<std::string> {
    const auto found = value.find(key);
    // An empty string counts as absent, as does a value that is not a string, so the search moves
    // on to the next key instead of showing a blank message.
    if (found == value.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
      return std::nullopt;
    }
    return found->get<std::string>();
  };
  if (auto message = text_at("message")) {
    // Details are only ever an addition: without a usable "message" they are ignored and the other
    // keys are tried.
    if (const auto details = text_at("details")) *message += fmt::format(" ({})", *details);
    return message;
  }
  // The order sets the preference: {"error":"invalid_grant","error_description":"Bad login"}
  // yields "Bad login", not the terse code.
  for (const char* key : {"msg", "error_description", "error"}) {
    if (auto text = text_at(key)) return text;
  }
  return std::nullopt;
}

}  // namespace

bool mentions_any(std::string_view text, std::initializer_list<std::string_view> words) {
  // Only the text is folded, so "PGRST116" is found by "pgrst116", but a word passed in capitals
  // would never match. An empty list gives false; an empty word would match every text.
  const std::string folded = utf8::lower_case(text);
  return std::ranges::any_of(words,
                             [&folded](std::string_view word) { return folded.find(word) != std::string::npos; });
}

CloudFailure CloudFailure::of(const Error& error) {
  CloudFailure failure;
  const std::string display = error.display();
  // Both renderings go in, so the predicates can find a phrase that appears in only one of them.
  failure.full_description = fmt::format("{} {}", error.debug(), display);
  failure.localized_description = display;

  switch (error.kind()) {
    case ErrorKind::Network: {
      const auto* http = error.source() != nullptr ? std::get_if<HttpError>(error.source()) : nullptr;
      // A network error without HTTP detail has no code to map. It leaves as `other` with code 0,
      // and from then on only its text can mark it as a network fault.
      if (http == nullptr) break;
      failure.localized_description = http->message;
      // A status means that a server did answer, so the failure is judged like any refused reply,
      // by its status and not by the client's result code.
      if (http->status) {
        failure.domain = FailureDomain::http;
        failure.code = *http->status;
      } else {
        failure.domain = FailureDomain::url_loading;
        failure.code = url_code_of_curl(http->code);
        // The flag matters beyond the code: `to_error` tests it before the domain, so a stopped
        // call is reported as cancelled and not as a network failure.
        failure.cancelled = failure.code == url_code::cancelled;
      }
      return failure;
    }
    // However the core learnt that the session is refused, it reads as the
    // server's 401, so the session wrapper refreshes and the caller sees an
    // authentication error.
    case ErrorKind::AuthFailed:
    case ErrorKind::SessionExpired:
    case ErrorKind::NotAuthenticated:
      failure.domain = FailureDomain::http;
      // With this code `is_authentication_error` answers at its first test, whatever the wording,
      // and `to_error` gives the authentication kind.
      failure.code = 401;
      return failure;
    // The core's client of the hosted backend words its refusals itself;
    // that text is what a person reads.
    case ErrorKind::Supabase:
      // When the error carries no text, the display text set at the top stays in place.
      if (const std::string* text = error.text()) failure.localized_description = *text;
      break;
    default:
      break;
  }
  // Reached by a backend refusal, a network error without HTTP detail and the kinds not named
  // above. With no code, `to_error` makes these database errors.
  failure.domain = FailureDomain::other;
  failure.code = 0;
  return failure;
}

CloudFailure CloudFailure::of(const net::HttpResponse& refused) {
  CloudFailure failure;
  failure.domain = FailureDomain::http;
  failure.code = refused.status;
  const std::string_view body = refused.body.expose();
  // A 502 with an HTML body reads "HTTP 502", while {"message":"Row locked"} reads "Row locked".
  failure.localized_description = server_message(body).value_or(fmt::format("HTTP {}", refused.status));
  // The whole body, so that a code field ("PGRST116") is searched too.
  failure.full_description = fmt::format("HTTP {}: {}", refused.status, body);
  return failure;
}

CloudFailure CloudFailure::of(models::MarblewickError error) {
  CloudFailure failure;
  failure.domain = FailureDomain::application;
  failure.localized_description = error.description();
  failure.full_description =
      fmt::format("{}({}) {}", case_name(error.kind), error.payload, failure.localized_description);
  // Moved last, because the kind, the payload and the description above are all read from `error`
  // first.
  failure.app_error = std::move(error);
  return failure;
}

CloudFailure CloudFailure::cancellation() {
  CloudFailure failure;
  // Domain and code keep their defaults, and the text "Cancelled" holds none of the phrases
  // searched for, so neither predicate claims a cancellation.
  failure.cancelled = true;
  failure.full_description = "Cancelled";
  failure.localized_description = "Cancelled";
  return failure;
}

models::MarblewickError CloudFailure::to_error() const {
  // The order is a precedence: the application's own error is returned unchanged, then a
  // cancellation, and only then does the domain decide. A stopped transfer has domain
  // `url_loading`, so testing the domain first would call it a network error.
  if (app_error) return *app_error;
  if (cancelled) return {MarblewickErrorKind::internal, "Cancelled"};
  switch (domain) {
    case FailureDomain::url_loading:
      // Any connection failure that was not cancelled counts as network here, a malformed address
      // included; this is broader than `is_network_error`.
      return {MarblewickErrorKind::network, localized_description};
    case FailureDomain::http:
      return {kind_of_status(code), localized_description};
    // `of` always fills `app_error` for this domain, so only a failure assembled by hand without
    // one gets here.
    case FailureDomain::application:
    case FailureDomain::other:
      break;
  }
  return {MarblewickErrorKind::database, localized_description};
}

bool is_authentication_error(const CloudFailure& failure) {
  // No domain test is needed: the `url_code` values are all negative and cannot be mistaken for a
  // status.
  if (failure.code == 401) return true;
  if (failure.domain == FailureDomain::url_loading && (failure.code == url_code::user_authentication_required ||
                                                       failure.code == url_code::user_cancelled_authentication)) {
    return true;
  }
  if (failure.underlying_code == 401) return true;
  // The text is searched whatever the code, so a 400 whose body says "JWT expired" also counts as
  // a refused session.
  return mentions_any(failure.full_description, {"jwt expired", "invalid jwt", "jwt malformed", "not authenticated",
                                                 "unauthorized", "pgrst301", "pgrst302"});
}

bool is_network_error(const CloudFailure& failure) {
  if (failure.domain == FailureDomain::url_loading) {
    // Left out are the failures that the same request would meet again, such as a bad address or
    // too many redirects, and the caller's own cancellation. A code not listed is still judged by
    // its text below.
    constexpr std::array transient{url_code::not_connected,
                                   url_code::connection_lost,
                                   url_code::timed_out,
                                   url_code::cannot_connect_to_host,
                                   url_code::cannot_find_host,
                                   url_code::dns_lookup_failed,
                                   url_code::secure_connection_failed,
                                   url_code::data_not_allowed};
    if (std::ranges::find(transient, failure.code) != transient.end()) return true;
  }
  if (failure.code >= 500 && failure.code <= 599) return true;
  return mentions_any(failure.full_description, {"network connection", "internet connection", "offline", "timed out",
                                                 "connection refused", "cannot connect", "host not found"});
}

models::MarblewickError fetch_error(const CloudFailure& failure, std::string_view entity, std::string_view id) {
  // The mapper reads nothing else of the failure: `app_error`, `cancelled`, domain and code play
  // no part in the result.
  const std::string& shown = failure.localized_description;
  // Must come before the test for "multiple". A single-row read that found nothing is worded
  // "multiple (or no) rows" with "(The result contains 0 rows)" appended by `server_message`; the
  // other order would report it as a data integrity issue.
  if (mentions_any(shown, {"no rows", "0 rows", "pgrst116"})) {
    return {MarblewickErrorKind::notFound, fmt::format("{} with ID '{}' not found", capitalized(entity), id)};
  }
  if (mentions_any(shown, {"multiple", "more than one"})) {
    // The plural is formed by adding an "s", so `entity` has to be a noun that allows it: "device"
    // gives "Multiple devices found".
    return {MarblewickErrorKind::database,
            fmt::format("Multiple {}s found with ID '{}' (data integrity issue)", entity, id)};
  }
  // Nothing more specific matched, so the wording picks between two kinds, and the original text
  // is kept in the message.
  const auto kind =
      mentions_any(shown, {"network", "connection"}) ? MarblewickErrorKind::network : MarblewickErrorKind::database;
  return {kind, fmt::format("Failed to fetch {}: {}", entity, shown)};
}

models::MarblewickError write_error(const CloudFailure& failure, std::string_view entity, std::string_view operation) {
  const std::string& shown = failure.localized_description;
  // Builds the fixed refusals from the caller's verb and noun: "register" and "device" give
  // "Cannot register device: duplicate entry". The server's own wording is left out of these.
  const auto cannot = [&](std::string_view why) { return fmt::format("Cannot {} {}: {}", operation, entity, why); };
  if (mentions_any(shown, {"no rows", "0 rows", "pgrst116"})) {
    return {MarblewickErrorKind::notFound, cannot("item not found or already deleted")};
  }
  // Has to precede the next test: PostgreSQL words this refusal "duplicate key value violates
  // unique constraint", which also contains "violates" and would be reported as a missing
  // reference.
  if (mentions_any(shown, {"duplicate", "unique"})) return {MarblewickErrorKind::database, cannot("duplicate entry")};
  if (mentions_any(shown, {"foreign key", "violates"})) {
    return {MarblewickErrorKind::database, cannot("referenced item does not exist")};
  }
  if (mentions_any(shown, {"permission", "policy"}))
    return {MarblewickErrorKind::permissionDenied, cannot("access denied")};
  // The last resort, unlike the cases above, quotes the failure's own text after the verb and
  // noun.
  const auto kind =
      mentions_any(shown, {"network", "connection"}) ? MarblewickErrorKind::network : MarblewickErrorKind::database;
  return {kind, fmt::format("Failed to {} {}: {}", operation, entity, shown)};
}

}  // namespace mw::services
