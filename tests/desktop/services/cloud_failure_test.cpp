/*
 * Checks how a cloud failure is built, judged and turned into an application error. A failure is
 * filled in by hand or made by CloudFailure::of from a core error, an application error or a
 * refused HTTP reply. It then goes to the two predicates, to to_error, or to fetch_error and
 * write_error, which word the result for one entity. The broad cases are tables run through a
 * loop, with a label or the input streamed into the assertions so that a failing row can be told
 * apart. Replies are built in memory, so nothing here touches a network.
 */
#include "desktop/services/cloud_failure.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mw::services {
namespace {

using models::MarblewickError;
using models::MarblewickErrorKind;

// Sets only the fields named by the arguments and leaves localized_description alone. A row that
// passes a text therefore shows that the predicates read the full description. Without a fourth
// argument there is no underlying code at all, which is not the same as an underlying code of 0.
CloudFailure failure_with(FailureDomain domain, long code, std::string full = {},
                          std::optional<long> underlying = std::nullopt) {
  CloudFailure failure;
  failure.domain = domain;
  failure.code = code;
  failure.underlying_code = underlying;
  failure.full_description = std::move(full);
  return failure;
}

// Fills in the localized text and nothing else. Domain, code and full description keep their
// defaults, so whatever fetch_error and write_error choose for such a failure comes from the
// wording alone.
CloudFailure failure_reading(std::string localized) {
  CloudFailure failure;
  failure.localized_description = std::move(localized);
  return failure;
}

// The content type is JSON for every body, even the HTML one used further down. The fallback text
// expected there thus has to come from a body that yields no message, not from the header.
net::HttpResponse reply(long status, std::string body) {
  net::HttpResponse response;
  response.status = status;
  response.content_type = "application/json";
  response.body = SecretString(std::move(body));
  return response;
}

// ---- the two predicates ----------------------------------------------------

struct ClassifierCase {
  const char* name;
  CloudFailure failure;
  // The two verdicts are separate expectations. Both may be false, as for a 403 or a cancellation,
  // but no row expects both to be true.
  bool authentication;
  bool network;
};

// HTTP-like codes and connection codes follow different rules. 401 and 5xx count in any domain,
// while url_code values count only under url_loading: timed_out is a network failure there and
// nothing special under FailureDomain::other. An underlying 401 weighs as much as a direct one.
TEST(CloudFailureClassifier, JudgesSessionAndNetworkFailures) {
  // Some rows mark limits. 499 and 600 enclose the range 500 to 599, which is the part read as a
  // network failure. The two 404 rows show that the text is still consulted when the code says
  // nothing: "HTTP 404: {}" matches neither predicate, but "connection refused" makes the same
  // status a network failure. Mixed spellings such as "Request Timed Out" and "jwt malformed" need
  // matching that ignores case.
  const std::vector<ClassifierCase> cases{
      {"401 from the server", failure_with(FailureDomain::http, 401), true, false},
      {"401 in any domain", failure_with(FailureDomain::other, 401), true, false},
      {"403 is a permission, not a session", failure_with(FailureDomain::http, 403), false, false},
      {"403 in any domain", failure_with(FailureDomain::other, 403), false, false},
      {"authentication required", failure_with(FailureDomain::url_loading, url_code::user_authentication_required),
       true, false},
      {"authentication cancelled", failure_with(FailureDomain::url_loading, url_code::user_cancelled_authentication),
       true, false},
      {"-1013 outside the connection domain", failure_with(FailureDomain::other, -1013), false, false},
      {"underlying 401", failure_with(FailureDomain::other, 0, "", 401), true, false},
      {"underlying 403", failure_with(FailureDomain::other, 0, "", 403), false, false},
      {"expired token", failure_with(FailureDomain::other, 0, "AuthError: JWT expired"), true, false},
      {"bad token", failure_with(FailureDomain::other, 0, "Invalid JWT: signature mismatch"), true, false},
      {"malformed token", failure_with(FailureDomain::other, 0, "jwt malformed"), true, false},
      {"PostgREST's JWT code", failure_with(FailureDomain::http, 400, R"({"code":"PGRST301"})"), true, false},
      {"PostgREST's anonymous code", failure_with(FailureDomain::http, 400, R"({"code":"PGRST302"})"), true, false},
      {"UNAUTHORIZED", failure_with(FailureDomain::other, 0, "Request UNAUTHORIZED"), true, false},
      {"not authenticated", failure_with(FailureDomain::other, 0, "user not authenticated"), true, false},
      {"503 from the server", failure_with(FailureDomain::http, 503), false, true},
      {"503 in any domain", failure_with(FailureDomain::other, 503), false, true},
      {"500", failure_with(FailureDomain::http, 500), false, true},
      {"599", failure_with(FailureDomain::http, 599), false, true},
      {"499", failure_with(FailureDomain::http, 499), false, false},
      {"600", failure_with(FailureDomain::http, 600), false, false},
      {"404", failure_with(FailureDomain::http, 404, "HTTP 404: {}"), false, false},
      {"404 with a network text", failure_with(FailureDomain::http, 404, "upstream: connection refused"), false, true},
      {"Connection Refused, capitalised", failure_with(FailureDomain::other, 0, "Connection Refused"), false, true},
      {"offline", failure_with(FailureDomain::other, 0, "The Internet connection appears to be offline."), false, true},
      {"timed out", failure_with(FailureDomain::other, 0, "Request Timed Out"), false, true},
      {"host not found", failure_with(FailureDomain::other, 0, "Host not found"), false, true},
      {"cannot connect", failure_with(FailureDomain::other, 0, "Cannot connect to server"), false, true},
      {"not connected", failure_with(FailureDomain::url_loading, url_code::not_connected), false, true},
      {"connection lost", failure_with(FailureDomain::url_loading, url_code::connection_lost), false, true},
      {"timed out code", failure_with(FailureDomain::url_loading, url_code::timed_out), false, true},
      {"cannot connect code", failure_with(FailureDomain::url_loading, url_code::cannot_connect_to_host), false, true},
      {"cannot find host", failure_with(FailureDomain::url_loading, url_code::cannot_find_host), false, true},
      {"DNS", failure_with(FailureDomain::url_loading, url_code::dns_lookup_failed), false, true},
      {"TLS", failure_with(FailureDomain::url_loading, url_code::secure_connection_failed), false, true},
      {"data not allowed", failure_with(FailureDomain::url_loading, url_code::data_not_allowed), false, true},
      {"unsupported URL", failure_with(FailureDomain::url_loading, url_code::unsupported_url), false, false},
      {"too many redirects", failure_with(FailureDomain::url_loading, url_code::too_many_redirects), false, false},
      {"resource unavailable", failure_with(FailureDomain::url_loading, url_code::resource_unavailable), false, false},
      {"a connection code outside its domain", failure_with(FailureDomain::other, url_code::timed_out), false, false},
      {"cancelled", CloudFailure::cancellation(), false, false},
      {"nothing to go by", failure_with(FailureDomain::other, 0, "something else broke"), false, false},
  };
  // Each row goes through both predicates, so a new word or code that widens one of them also
  // shows up on the rows written for the other.
  for (const auto& c : cases) {
    EXPECT_EQ(is_authentication_error(c.failure), c.authentication) << c.name;
    EXPECT_EQ(is_network_error(c.failure), c.network) << c.name;
  }
}

// ---- core errors -----------------------------------------------------------

struct CurlCase {
  CURLcode code;
  long expected;
  // What is_network_error should say of the mapped failure. It is kept apart from the code because
  // not every url_loading failure counts as a network failure.
  bool network;
};

TEST(CloudFailureOfCoreError, MapsTheClientsResultCodesToConnectionFailures) {
  // Several client results share one code. Send and receive errors, an empty reply and a partial
  // file all become connection_lost, and both TLS results become secure_connection_failed. The
  // last four rows are faults that the network predicate must not claim, such as a malformed URL
  // or a failed local write.
  const std::vector<CurlCase> cases{
      {CURLE_COULDNT_RESOLVE_HOST, url_code::cannot_find_host, true},
      {CURLE_COULDNT_RESOLVE_PROXY, url_code::dns_lookup_failed, true},
      {CURLE_COULDNT_CONNECT, url_code::cannot_connect_to_host, true},
      {CURLE_OPERATION_TIMEDOUT, url_code::timed_out, true},
      {CURLE_SSL_CONNECT_ERROR, url_code::secure_connection_failed, true},
      {CURLE_PEER_FAILED_VERIFICATION, url_code::secure_connection_failed, true},
      {CURLE_SEND_ERROR, url_code::connection_lost, true},
      {CURLE_RECV_ERROR, url_code::connection_lost, true},
      {CURLE_GOT_NOTHING, url_code::connection_lost, true},
      {CURLE_PARTIAL_FILE, url_code::connection_lost, true},
      {CURLE_URL_MALFORMAT, url_code::bad_url, false},
      {CURLE_UNSUPPORTED_PROTOCOL, url_code::unsupported_url, false},
      {CURLE_TOO_MANY_REDIRECTS, url_code::too_many_redirects, false},
      {CURLE_WRITE_ERROR, url_code::unknown, false},
  };
  for (const auto& c : cases) {
    // The number makes the text differ from row to row, so it serves as the label and as the text
    // that has to survive. It also has none of the words the predicates look for: a timeout reads
    // "curl result 28", so only the code can make it a network failure.
    const std::string message = "curl result " + std::to_string(static_cast<int>(c.code));
    // No status is given here, so the client's result code has to decide the outcome.
    const auto failure = CloudFailure::of(Error::network(HttpError{.code = c.code, .message = message}));
    EXPECT_EQ(failure.domain, FailureDomain::url_loading) << message;
    EXPECT_EQ(failure.code, c.expected) << message;
    EXPECT_FALSE(failure.cancelled) << message;
    EXPECT_EQ(failure.localized_description, message);
    EXPECT_EQ(is_network_error(failure), c.network) << message;
    EXPECT_FALSE(is_authentication_error(failure)) << message;
    // The kind is network for all rows, including those where is_network_error is false. A
    // malformed URL is thus reported with the network kind although the predicate denies it, so
    // the predicate and the kind cannot stand in for each other.
    EXPECT_EQ(failure.to_error(), (MarblewickError{MarblewickErrorKind::network, message}));
  }
}

// libcurl returns CURLE_ABORTED_BY_CALLBACK when a callback asks it to stop, so it stands for a
// wish of the caller and not for a broken connection. Both the code and the cancelled flag have to
// say so, and the network predicate must stay false.
TEST(CloudFailureOfCoreError, AStoppedRequestIsACancellation) {
  const auto failure =
      CloudFailure::of(Error::network(HttpError{.code = CURLE_ABORTED_BY_CALLBACK, .message = "request cancelled"}));
  EXPECT_EQ(failure.domain, FailureDomain::url_loading);
  EXPECT_EQ(failure.code, url_code::cancelled);
  EXPECT_TRUE(failure.cancelled);
  EXPECT_FALSE(is_network_error(failure));
  // The client's own text, "request cancelled", is dropped here. A stopped request and
  // CloudFailure::cancellation() end as the same error value, so callers need to compare with one
  // value only.
  EXPECT_EQ(failure.to_error(), (MarblewickError{MarblewickErrorKind::internal, "Cancelled"}));
  EXPECT_EQ(CloudFailure::cancellation().to_error(), (MarblewickError{MarblewickErrorKind::internal, "Cancelled"}));
}

// CURLE_OK means that the transfer itself worked, so the reply's status is what failed. The
// failure moves to the http domain and takes 503 as its code, where a failed transfer would take a
// url_code under url_loading.
TEST(CloudFailureOfCoreError, AReplysStatusIsTheCode) {
  const auto unavailable =
      CloudFailure::of(Error::network(HttpError{.code = CURLE_OK, .status = 503, .message = "service unavailable"}));
  EXPECT_EQ(unavailable.domain, FailureDomain::http);
  EXPECT_EQ(unavailable.code, 503);
  EXPECT_TRUE(is_network_error(unavailable));
  EXPECT_EQ(unavailable.to_error(), (MarblewickError{MarblewickErrorKind::network, "service unavailable"}));

  // The same path with 401 must reach the session rule, not the network one. Only the kind is
  // compared, so the wording is left open here.
  const auto refused = CloudFailure::of(Error::network(HttpError{.code = CURLE_OK, .status = 401, .message = "no"}));
  EXPECT_TRUE(is_authentication_error(refused));
  EXPECT_EQ(refused.to_error().kind, MarblewickErrorKind::authentication);
}

TEST(CloudFailureOfCoreError, TheCoresSessionRefusalsAreAuthenticationFailures) {
  std::vector<Error> errors;
  errors.push_back(Error::session_expired());
  errors.push_back(Error::not_authenticated());
  errors.push_back(Error::auth_failed("refresh token revoked"));
  // The expected payload is the display text. The debug form serves only as a label for the
  // failing error.
  for (const auto& error : errors) {
    const auto failure = CloudFailure::of(error);
    EXPECT_TRUE(is_authentication_error(failure)) << error.debug();
    EXPECT_FALSE(is_network_error(failure)) << error.debug();
    EXPECT_EQ(failure.to_error(), (MarblewickError{MarblewickErrorKind::authentication, error.display()}));
  }
}

TEST(CloudFailureOfCoreError, OtherErrorsKeepTheirTexts) {
  // The text mentions 406, yet the code stays 0: a status is not parsed out of a core error's
  // words. The kind is database and the text passes through unchanged.
  const auto backend = CloudFailure::of(Error::supabase("fetch devices failed: 406 Not Acceptable"));
  EXPECT_EQ(backend.domain, FailureDomain::other);
  EXPECT_EQ(backend.code, 0);
  EXPECT_EQ(backend.localized_description, "fetch devices failed: 406 Not Acceptable");
  // A search and not an equality, because the full description may wrap the text in more detail,
  // as the NotFound(...) form below shows.
  EXPECT_NE(backend.full_description.find("fetch devices failed: 406 Not Acceptable"), std::string::npos);
  EXPECT_EQ(backend.to_error(),
            (MarblewickError{MarblewickErrorKind::database, "fetch devices failed: 406 Not Acceptable"}));

  // The two descriptions come from different forms of one error. The localized text is the
  // readable "not found: note 7", while the full one contains the debug form with the variant's
  // name and the quoted argument.
  const auto missing = CloudFailure::of(Error::not_found("note 7"));
  EXPECT_EQ(missing.domain, FailureDomain::other);
  EXPECT_EQ(missing.localized_description, "not found: note 7");
  EXPECT_NE(missing.full_description.find(R"(NotFound("note 7"))"), std::string::npos);

  // The core's timeout says so in words.
  EXPECT_TRUE(is_network_error(CloudFailure::of(Error::timeout("sync"))));
}

// An application error is carried whole in app_error, and to_error hands back that value, so kind
// and payload survive the round trip. The localized text is taken from the error's own
// description().
TEST(CloudFailureOfApplicationError, IsPassedOnAsItIs) {
  const MarblewickError locked{MarblewickErrorKind::vaultLocked, ""};
  const auto failure = CloudFailure::of(locked);
  EXPECT_EQ(failure.domain, FailureDomain::application);
  EXPECT_EQ(failure.app_error, locked);
  EXPECT_EQ(failure.to_error(), locked);
  EXPECT_EQ(failure.localized_description, locked.description());
}

// ---- refused replies -------------------------------------------------------

TEST(CloudFailureOfRefusedReply, TakesTheServersMessage) {
  struct Case {
    long status;
    const char* body;
    const char* localized;
  };
  // The message may sit under "message", "msg", "error_description" or "error". Where two are
  // present the more telling one wins: the third row shows "Refresh Token Not Found" and not
  // "invalid_grant". A body that is not a JSON object with such a field, like the HTML page or the
  // array holding the word "message", falls back to "HTTP" and the status, for example "HTTP 502".
  const std::vector<Case> cases{
      {409, R"({"code":"23505","details":null,"hint":null,"message":"duplicate key value violates unique constraint"})",
       "duplicate key value violates unique constraint"},
      {400, R"({"code":400,"msg":"Invalid login credentials"})", "Invalid login credentials"},
      {400, R"({"error":"invalid_grant","error_description":"Refresh Token Not Found"})", "Refresh Token Not Found"},
      {429, R"({"error":"rate limited"})", "rate limited"},
      {502, "<html>Bad Gateway</html>", "HTTP 502"},
      {500, "", "HTTP 500"},
      {400, R"({"message":""})", "HTTP 400"},
      {400, R"(["message"])", "HTTP 400"},
  };
  for (const auto& c : cases) {
    const auto failure = CloudFailure::of(reply(c.status, c.body));
    EXPECT_EQ(failure.domain, FailureDomain::http) << c.body;
    EXPECT_EQ(failure.code, c.status) << c.body;
    EXPECT_EQ(failure.localized_description, c.localized) << c.body;
    // The raw body has to stay in the full description. The predicates find codes such as PGRST301
    // there, and the localized text leaves them out.
    EXPECT_NE(failure.full_description.find(c.body), std::string::npos) << c.body;
  }
}

// Both replies here have the same status, the same code and the same message, which speaks of
// "multiple (or no) rows". Only the details field differs, "0 rows" against "2 rows", so the
// outcome has to be drawn from it.
TEST(CloudFailureOfRefusedReply, AMissingSingleRowIsNotFound) {
  const auto none =
      CloudFailure::of(reply(406, R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,)"
                                  R"("message":"JSON object requested, multiple (or no) rows returned"})"));
  // fetch_error names the id it was given. write_error takes an entity and an operation but no id,
  // so its text can name only those two.
  EXPECT_EQ(fetch_error(none, "device", "d1"),
            (MarblewickError{MarblewickErrorKind::notFound, "Device with ID 'd1' not found"}));
  EXPECT_EQ(
      write_error(none, "device", "update"),
      (MarblewickError{MarblewickErrorKind::notFound, "Cannot update device: item not found or already deleted"}));

  const auto several =
      CloudFailure::of(reply(406, R"({"code":"PGRST116","details":"The result contains 2 rows","hint":null,)"
                                  R"("message":"JSON object requested, multiple (or no) rows returned"})"));
  // More than one row under one id is reported as a database error, not as a missing item. The
  // entity appears in the plural and in lower case here, unlike in the not-found text.
  EXPECT_EQ(
      fetch_error(several, "device", "d1"),
      (MarblewickError{MarblewickErrorKind::database, "Multiple devices found with ID 'd1' (data integrity issue)"}));
}

// By its status alone a 400 would be a validation error, and the message does not mention the
// session. The code inside the body is what makes the reply an authentication failure.
TEST(CloudFailureOfRefusedReply, PostgrestsJwtCodesRefuseTheSession) {
  const auto failure = CloudFailure::of(reply(400, R"({"code":"PGRST301","message":"No suitable key was found"})"));
  EXPECT_TRUE(is_authentication_error(failure));
}

TEST(CloudFailureToError, ByStatus) {
  struct Case {
    long status;
    MarblewickErrorKind kind;
  };
  // Every 5xx listed is a network error. 406 and 429 have no kind of their own and end as
  // database, so a rate limit is not reported as a network failure.
  const std::vector<Case> cases{
      {401, MarblewickErrorKind::authentication}, {403, MarblewickErrorKind::permissionDenied},
      {404, MarblewickErrorKind::notFound},       {400, MarblewickErrorKind::validation},
      {422, MarblewickErrorKind::validation},     {409, MarblewickErrorKind::conflict},
      {500, MarblewickErrorKind::network},        {503, MarblewickErrorKind::network},
      {599, MarblewickErrorKind::network},        {406, MarblewickErrorKind::database},
      {429, MarblewickErrorKind::database},
  };
  for (const auto& c : cases) {
    // All rows share one neutral message, so the status is the only thing that can change the
    // kind, and the message must come through unaltered each time.
    const auto failure = CloudFailure::of(reply(c.status, R"({"message":"the server's words"})"));
    EXPECT_EQ(failure.to_error(), (MarblewickError{c.kind, "the server's words"})) << c.status;
  }
  // A 403 refuses one action and does not question the session. It becomes permissionDenied above,
  // and the session predicate has to stay false for it.
  EXPECT_FALSE(is_authentication_error(CloudFailure::of(reply(403, R"({"message":"denied by policy"})"))));
}

// ---- the two mappers -------------------------------------------------------

struct MapperCase {
  const char* text;
  MarblewickErrorKind kind;
  const char* message;
};

// The entity and the id are the same for all rows, so only the localized text selects the kind and
// the wording.
TEST(FetchError, ChoosesByTheLocalizedText) {
  // Row counts are tested before network words: "no rows: network unreachable" is a missing item.
  // Matching ignores case, but the original spelling is kept where the text is quoted, as in
  // "Network Unreachable". A denied permission has no branch of its own in fetch_error and stays a
  // database error, whereas write_error gives it permissionDenied.
  const std::vector<MapperCase> cases{
      {"The result contains 0 rows", MarblewickErrorKind::notFound, "Device with ID 'd-1' not found"},
      {"No rows returned", MarblewickErrorKind::notFound, "Device with ID 'd-1' not found"},
      {"code PGRST116", MarblewickErrorKind::notFound, "Device with ID 'd-1' not found"},
      {"no rows: network unreachable", MarblewickErrorKind::notFound, "Device with ID 'd-1' not found"},
      {"more than one row", MarblewickErrorKind::database,
       "Multiple devices found with ID 'd-1' (data integrity issue)"},
      {"Multiple results", MarblewickErrorKind::database,
       "Multiple devices found with ID 'd-1' (data integrity issue)"},
      {"Network Unreachable", MarblewickErrorKind::network, "Failed to fetch device: Network Unreachable"},
      {"Connection reset", MarblewickErrorKind::network, "Failed to fetch device: Connection reset"},
      {"Permission denied", MarblewickErrorKind::database, "Failed to fetch device: Permission denied"},
      {"", MarblewickErrorKind::database, "Failed to fetch device: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetch_error(failure_reading(c.text), "device", "d-1"), (MarblewickError{c.kind, c.message})) << c.text;
  }
  // Each word of the entity capitalised for the not-found message only.
  EXPECT_EQ(fetch_error(failure_reading("0 rows"), "user SETTINGS", "u"),
            (MarblewickError{MarblewickErrorKind::notFound, "User Settings with ID 'u' not found"}));
  // The full description alone decides nothing here.
  CloudFailure only_full = failure_reading("Refused");
  // The same words in the localized text gave notFound just above. The mappers and the predicates
  // therefore read different fields, and a text put into the wrong one changes the result.
  only_full.full_description = "0 rows";
  EXPECT_EQ(fetch_error(only_full, "note", "n").kind, MarblewickErrorKind::database);
}

TEST(WriteError, ChoosesByTheLocalizedTextInOrder) {
  // Order matters for texts that fit more than one rule. A duplicate key text also says "violates"
  // but is a duplicate entry, and a text with both "violates" and "policy" gets the reference
  // message, while "policy" without "violates" means denied access. Recognised refusals begin with
  // "Cannot" and drop the server's words; network and unknown failures begin with "Failed to" and
  // quote them.
  const std::vector<MapperCase> cases{
      {"0 rows updated", MarblewickErrorKind::notFound, "Cannot register device: item not found or already deleted"},
      {"duplicate key value violates unique constraint", MarblewickErrorKind::database,
       "Cannot register device: duplicate entry"},
      {"UNIQUE constraint failed", MarblewickErrorKind::database, "Cannot register device: duplicate entry"},
      {"new row violates row-level security policy", MarblewickErrorKind::database,
       "Cannot register device: referenced item does not exist"},
      {"insert violates foreign key constraint", MarblewickErrorKind::database,
       "Cannot register device: referenced item does not exist"},
      {"Permission denied for table devices", MarblewickErrorKind::permissionDenied,
       "Cannot register device: access denied"},
      {"blocked by policy", MarblewickErrorKind::permissionDenied, "Cannot register device: access denied"},
      {"The network connection was lost.", MarblewickErrorKind::network,
       "Failed to register device: The network connection was lost."},
      {"Something Odd", MarblewickErrorKind::database, "Failed to register device: Something Odd"},
      {"", MarblewickErrorKind::database, "Failed to register device: "},
  };
  for (const auto& c : cases) {
    // The entity is passed before the operation, but the message puts them the other way round:
    // "device", "register" gives "register device".
    EXPECT_EQ(write_error(failure_reading(c.text), "device", "register"), (MarblewickError{c.kind, c.message}))
        << c.text;
  }
  EXPECT_EQ(write_error(failure_reading("x"), "", "").payload, "Failed to  : x");
}

}  // namespace
}  // namespace mw::services
