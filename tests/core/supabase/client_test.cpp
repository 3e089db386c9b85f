// The hosted client: on the emulator for what goes over the wire and what
// the backend makes of it, with the recording HTTP client where a reply
// must be scripted. Time is a clock moved by hand on both sides.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::supabase {
namespace {

using std::chrono::seconds;
using test::cloud::CloudEmulator;

// The fixture registers the user with this password and the connections sign in with it, so both
// sides must use the same constant.
constexpr const char* password = "passphrase123";

using testing::header_of;
using testing::queries;

// Each test gets its own emulator, user and clock. Clients built here hold pointers to the clock
// and the sleeper, so they live as locals of the test and end before the fixture does.
class CloudClient : public ::testing::Test {
 protected:
  // The emulator keeps a clock of its own. A test about expiry must move both clocks, or client
  // and backend disagree on whether a token is still valid.
  CloudEmulator emulator;
  test::ManualClock clock;
  // Members are built in the order they are declared, and the sleeper takes the clock, so it has
  // to stay below it.
  test::ManualSleeper sleeper{clock};

  // The account must exist before connect_as_a signs in with it.
  CloudClient() { (void)emulator.auth().add_user("a@example.com", password); }

  // Without an argument the client gets a real curl transport, so its requests cross a socket to
  // the emulator.
  ClientSeams seams(std::shared_ptr<net::HttpClient> http = nullptr) {
    return ClientSeams{
        .http = http ? std::move(http) : std::make_shared<net::CurlHttpClient>(), .clock = &clock, .sleeper = &sleeper};
  }
  Result<std::unique_ptr<SupabaseClient>> connect_as_a() {
    // The two extra slashes are deliberate: connecting must drop them, which the comparison of
    // base_url with the emulator's own address checks.
    return SupabaseClient::connect(emulator.base_url() + "//", emulator.anon_key(), "a@example.com",
                                   SecretString(password), seams());
  }
  // Reads the backend's own rows directly, so the result does not rest on what the client reports.
  std::vector<std::string> root_rows() {
    std::vector<std::string> ids;
    for (const auto& row : emulator.rows("directories")) {
      if (row["parent_id"] == "root") ids.push_back(row["id"].get<std::string>());
    }
    return ids;
  }
};

// The second connection must find the directory the first one made. Both then report the same id,
// and the backend holds one root row.
TEST_F(CloudClient, ConnectingFindsOrMakesOneRootDirectory) {
  auto first = connect_as_a();
  ASSERT_TRUE(first) << first.error().display();
  auto second = connect_as_a();
  ASSERT_TRUE(second) << second.error().display();
  // This is an assertion because the lines below index the first element.
  ASSERT_EQ(root_rows().size(), 1u);
  EXPECT_EQ((*first)->root_id(), root_rows()[0]);
  EXPECT_EQ((*second)->root_id(), root_rows()[0]);
  EXPECT_EQ((*first)->base_url(), emulator.base_url());

  // The look-up, then one creation, which carries the user and asks for the row back.
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/directories"),
            (std::vector<std::string>{"parent_id=eq.root&select=*", "parent_id=eq.root&select=*"}));
  // The journal is kept in a named copy because the iterator found below points into it.
  const auto journal = emulator.journal().requests();
  const auto created = std::find_if(journal.begin(), journal.end(), [](const auto& e) {
    return e.method == "POST" && e.path == "/rest/v1/directories";
  });
  ASSERT_NE(created, journal.end());
  EXPECT_EQ(header_of(*created, "Prefer"), "return=representation");
  const auto body = nlohmann::json::parse(created->body);
  // The creation names its owner by the user id the backend gave the account, not by the e-mail
  // used to sign in.
  EXPECT_EQ(body["user_id"], *emulator.auth().user_id("a@example.com"));
  EXPECT_EQ(body["name"], "Root");
  // Connecting alone registers no device and records no sync time.
  EXPECT_EQ((*first)->current_device_id(), std::nullopt);
  EXPECT_EQ((*first)->last_sync_at({}).value(), std::nullopt);
}

// With a lifetime of 600 s the token is first used at 300 s and then at 700 s, 100 s after it ran
// out.
TEST_F(CloudClient, OutlivesATokenExpiry) {
  // The lifetime is set before signing in, so that the first token is issued with it.
  emulator.auth().set_token_lifetime(seconds(600));
  auto client = connect_as_a();
  ASSERT_TRUE(client) << client.error().display();
  // The listener appends each renewed token here, so the size of the list is the number of
  // renewals announced.
  std::vector<std::string> renewed;
  (*client)->set_token_listener([&](const SecretString& token) { renewed.emplace_back(token.expose()); });

  // 300 s left: no refresh.
  clock.advance(seconds(300));
  ASSERT_TRUE((*client)->get_with_query("notes", {{"select", "id"}}));
  EXPECT_TRUE(renewed.empty());
  // Past the expiry on both sides: a refresh first, then the request.
  clock.advance(seconds(400));
  // The emulator's clock has stood still so far, so it moves the whole 700 s at once to match the
  // client's 300 + 400.
  emulator.clock().advance(std::chrono::seconds(700));
  auto reply = (*client)->get_with_query("notes", {{"select", "id"}});
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(reply->status, 200);
  // One expiry leads to one renewal and one call of the listener.
  ASSERT_EQ(renewed.size(), 1u);
  // The first grant is the sign-in; the second, by refresh token, shows that the password is not
  // sent again.
  EXPECT_EQ(queries(emulator, "POST", "/auth/v1/token"),
            (std::vector<std::string>{"grant_type=password", "grant_type=refresh_token"}));
}

// The fixture's emulator is started without TLS options, so this test builds its own emulator,
// clock and sleeper.
TEST(CloudClientTls, ConnectsOverHttpsTrustingTheEmulatorsCertificate) {
  CloudEmulator emulator(test::cloud::EmulatorOptions{.tls = true});
  (void)emulator.auth().add_user("a@example.com", password);
  test::ManualClock clock;
  test::ManualSleeper sleeper(clock);
  // The emulator's certificate is handed to curl as its CA file, so verification stays on and
  // succeeds.
  auto http = std::make_shared<net::CurlHttpClient>(net::HttpTransport{.ca_file = emulator.certificate_file()});
  auto client =
      SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), "a@example.com", SecretString(password),
                              ClientSeams{.http = http, .clock = &clock, .sleeper = &sleeper});
  ASSERT_TRUE(client) << client.error().display();
  EXPECT_FALSE((*client)->root_id().empty());
  // Without the certificate the same endpoint is refused.
  auto untrusting = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), std::nullopt, std::nullopt,
                                            ClientSeams{.clock = &clock, .sleeper = &sleeper});
  // No http seam and no credentials are given here, so the client uses a transport of its own that
  // has not been told of the certificate.
  ASSERT_FALSE(untrusting);
  // The failure belongs to the connection, so its kind is Network and not an authentication error.
  EXPECT_EQ(untrusting.error().kind(), ErrorKind::Network);
}

// Logging out sends one request and clears the local session; the client stays usable as a
// signed-out one.
TEST_F(CloudClient, LogoutEndsTheSessionOnBothSides) {
  auto client = connect_as_a();
  ASSERT_TRUE(client) << client.error().display();
  (*client)->logout();
  EXPECT_EQ((*client)->user_id(), std::nullopt);
  // The expiry goes with the user: a signed-out client has no session to date.
  EXPECT_EQ((*client)->session_expires_at_unix(), std::nullopt);
  const auto logout = emulator.journal().requests().back();
  EXPECT_EQ(logout.path, "/auth/v1/logout");
  // A JWT begins with the base64 of `{"`, which is `ey`. The logout request therefore still
  // carried a token, though the session is gone by the time the call returns.
  EXPECT_TRUE(header_of(logout, "Authorization")->starts_with("Bearer ey"));
  // Signed out: the public key as bearer, and nothing more to log out.
  ASSERT_TRUE((*client)->get_with_query("notes", {}));
  // Dropping the session does not drop the header: the public key takes the token's place.
  EXPECT_EQ(header_of(emulator.journal().requests().back(), "Authorization"), "Bearer " + emulator.anon_key());
  // The count is taken after the signed-out request, so a second logout must leave it as it is.
  const auto before = emulator.journal().requests().size();
  (*client)->logout();
  EXPECT_EQ(emulator.journal().requests().size(), before);
}

// This client is made by create, which takes no credentials, so there is no session and the key
// serves as both `apikey` and bearer.
TEST_F(CloudClient, SignedOutRequestsCarryThePublicKeyTwice) {
  auto client = SupabaseClient::create(emulator.base_url(), emulator.anon_key(), seams());
  ASSERT_TRUE(client->get_with_query("notes", {{"select", "id,name"}, {"id", "in.(a,b)"}}));
  const auto entry = emulator.journal().requests().back();
  // Parameters keep the order given, and the values are percent-encoded: the comma becomes %2C and
  // the parentheses %28 and %29.
  EXPECT_EQ(entry.raw_query, "select=id%2Cname&id=in.%28a%2Cb%29");
  EXPECT_EQ(header_of(entry, "apikey"), emulator.anon_key());
  EXPECT_EQ(header_of(entry, "Authorization"), "Bearer " + emulator.anon_key());

  // Anonymous writes are refused by the access rules: one report, no refresh.
  auto root = client->ensure_root_directory();
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().display(), "supabase: authentication rejected");
  // The newest journal entry is the creation itself, so neither a refresh nor a second try
  // followed the refusal.
  const auto created = emulator.journal().requests().back();
  // Without a session there is no user to name, and the key is left out altogether.
  EXPECT_FALSE(nlohmann::json::parse(created.body).contains("user_id")) << created.body;
}

// The server compares text it is given, so the filter builders bring each spelling to one form
// before it goes out and refuse what is not an id.
TEST_F(CloudClient, IdFiltersCarryTheCanonicalIdInEverySpelling) {
  auto client = connect_as_a();
  ASSERT_TRUE(client);
  const std::string root = (*client)->root_id();
  std::string upper = root;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Lower case, upper case, braces and the URN prefix are four spellings of one UUID.
  for (const std::string& spelling : {root, upper, "{" + root + "}", "urn:uuid:" + root}) {
    SCOPED_TRACE(spelling);
    const auto filter = id_equals(spelling);
    ASSERT_TRUE(filter) << filter.error().display();
    auto found = (*client)->get_with_query("directories", {{"id", *filter}, {"select", "id"}});
    ASSERT_TRUE(found);
    // Comparing the whole body shows that exactly one row matched and that it carries the original
    // id.
    EXPECT_EQ(found->body.expose(), R"([{"id":")" + root + R"("}])");
  }
  const std::vector<std::string> ids{upper, root};
  // The list keeps its length and order: two spellings of one id give that id twice, without
  // merging them.
  EXPECT_EQ(ids_in(ids).value(), "in.(" + root + "," + root + ")");
  EXPECT_EQ(id_equals("not-an-id").error().kind(), ErrorKind::Validation);
  const std::vector<std::string> bad{root, "x"};
  // One bad entry refuses the whole list, even after a valid one, so a filter never silently
  // covers fewer ids than asked for.
  EXPECT_EQ(ids_in(bad).error().kind(), ErrorKind::Validation);
}

// A lost answer does not tell the client whether the insert happened. Trying again may therefore
// insert twice, and this test pins that outcome.
TEST_F(CloudClient, APostCutAfterItsCommitIsSentAgainAndInsertsTwice) {
  auto client = connect_as_a();
  ASSERT_TRUE(client);
  // The fault strikes the first POST to notes, after the row is stored but before the reply
  // arrives.
  emulator.add_fault(
      {.method = "POST", .path = "/rest/v1/notes", .nth = 1, .kind = test::cloud::Fault::Kind::cut_after_commit});
  // The note carries no id of its own, so the backend has no key by which to recognise the second
  // insert as a repeat.
  const std::string note = R"({"directory_id":")" + (*client)->root_id() + R"(","name":"twice"})";
  auto reply = (*client)->post("notes", note);
  ASSERT_TRUE(reply) << reply.error().display();
  // The caller sees an ordinary success and gets no sign that the request went out twice.
  EXPECT_EQ(reply->status, 201);
  // Sent again on a fresh connection (libcurl itself resends a request whose
  // reused connection closed before any answer; the loop would otherwise),
  // so the row is there twice.
  EXPECT_EQ(queries(emulator, "POST", "/rest/v1/notes").size(), 2u);
  EXPECT_EQ(emulator.rows("notes").size(), 2u);
}

// The steps build on each other: two inserts named n, both renamed to m, then both to o, then both
// removed. Their order must be kept.
TEST_F(CloudClient, EachHelperSaysWhatItPrefers) {
  auto client = connect_as_a();
  ASSERT_TRUE(client);
  const std::string note = R"({"directory_id":")" + (*client)->root_id() + R"(","name":"n"})";
  ASSERT_EQ((*client)->post("notes", note)->status, 201);
  // The extra preference is appended to the helper's own `return=representation`, not put in its
  // place. The note has no id to collide, so a second row is stored.
  ASSERT_EQ((*client)->post_with_prefer("notes", note, "resolution=ignore-duplicates")->status, 201);
  // A plain patch asks for nothing back, and the reply is an empty 204.
  ASSERT_EQ((*client)->patch("notes", {{"name", "eq.n"}}, R"({"name":"m"})")->status, 204);
  auto changed = (*client)->patch_returning<NoteRow>("notes", {{"name", "eq.m"}}, R"({"name":"o"})");
  ASSERT_TRUE(changed) << changed.error().display();
  // Two rows come back because both inserts were stored and the patch before this one renamed
  // both.
  EXPECT_EQ(changed->size(), 2u);
  ASSERT_EQ((*client)->remove("notes", {{"name", "eq.o"}})->status, 204);
  std::vector<std::pair<std::string, std::optional<std::string>>> seen;
  for (const auto& entry : emulator.journal().requests()) {
    // Connecting has already filled the journal with its sign-in and root look-up, so only the
    // requests to notes are collected.
    if (entry.path == "/rest/v1/notes") seen.emplace_back(entry.method, header_of(entry, "Prefer"));
  }
  // An empty optional means the header was not sent at all, which differs from one sent empty.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                      {"POST", "return=representation"},
                      {"POST", "return=representation,resolution=ignore-duplicates"},
                      {"PATCH", std::nullopt},
                      {"PATCH", "return=representation"},
                      {"DELETE", std::nullopt}}));
  EXPECT_TRUE(emulator.rows("notes").empty());
}

// PostgREST's headers go out beside the query and the body, and what comes
// back is the reply as it came, a refusal with its body.
TEST_F(CloudClient, SendPostgrestCarriesPostgrestsHeadersAndAnswersEveryReply) {
  auto client = connect_as_a();
  ASSERT_TRUE(client) << client.error().display();
  const std::string folder = (*client)->root_id();
  // Builds the body of a note in the root folder; reusing it lets the recorded body be compared
  // byte for byte.
  const auto note = [&](const std::string& name) {
    return R"({"directory_id":")" + folder + R"(","name":")" + name + R"("})";
  };
  // Asking for the row back travels in `Prefer`, asking for one object instead of a list travels
  // in `Accept`.
  const PostgrestHeaders one_back{.prefer = {.returning = Return::representation}, .single_object = true};
  auto created = (*client)->send_postgrest("POST", "notes", {{"select", "name"}}, one_back, note("first"));
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(created->status, 201);
  // The select narrows the returned row to its name, and the single object arrives without list
  // brackets.
  EXPECT_EQ(created->body.expose(), R"({"name":"first"})");
  const auto post = emulator.journal().requests().back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.raw_query, "select=name");
  EXPECT_EQ(post.body, note("first"));
  EXPECT_EQ(header_of(post, "Prefer"), "return=representation");
  EXPECT_EQ(header_of(post, "Accept"), "application/vnd.pgrst.object+json");
  EXPECT_EQ(header_of(post, "Content-Type"), "application/json");
  // Default headers are enough to insert. This second row is what makes the totals below 2.
  ASSERT_EQ((*client)->send_postgrest("POST", "notes", {}, {}, note("second"))->status, 201);

  // Both ends of a range are inclusive, so 0 to 0 is one row and not none.
  const PostgrestHeaders first_page{.range = RowRange{.first = 0, .last = 0}, .prefer = {.count = Count::exact}};
  auto page = (*client)->send_postgrest("GET", "notes", {{"select", "name"}, {"order", "name.asc"}}, first_page);
  ASSERT_TRUE(page) << page.error().display();
  // One row of two is a partial answer, hence 206 and not 200.
  EXPECT_EQ(page->status, 206);
  EXPECT_EQ(page->body.expose(), R"([{"name":"first"}])");
  EXPECT_EQ(page->header("Content-Range"), "0-0/2");
  // The total is the number after the slash: `0-0/2` gives 2, whatever the size of the page.
  EXPECT_EQ(content_range_total(*page->header("Content-Range")), 2u);
  const auto get = emulator.journal().requests().back();
  EXPECT_EQ(header_of(get, "Range"), "0-0");
  EXPECT_EQ(header_of(get, "Prefer"), "count=exact");
  // A request without a body declares no content type.
  EXPECT_EQ(header_of(get, "Content-Type"), std::nullopt);

  // A count alone: the head, no rows. The connection it leaves serves on.
  auto count = (*client)->send_postgrest("HEAD", "notes", {{"select", "id"}}, {.prefer = {.count = Count::exact}});
  ASSERT_TRUE(count) << count.error().display();
  EXPECT_EQ(count->status, 200);
  // The reply to a HEAD has headers but no body, so the total is read from `Content-Range` alone.
  EXPECT_EQ(count->body.expose(), "");
  EXPECT_EQ(content_range_total(*count->header("Content-Range")), 2u);
  EXPECT_EQ(emulator.journal().requests().back().method, "HEAD");
  auto after = (*client)->send_postgrest("GET", "notes", {{"select", "name"}, {"name", "eq.second"}}, {});
  ASSERT_TRUE(after) << after.error().display();
  // The next request reads its own reply correctly, so nothing of the HEAD exchange is left in its
  // way.
  EXPECT_EQ(after->body.expose(), R"([{"name":"second"}])");

  // Refusals come back with the server's body.
  auto none = (*client)->send_postgrest("GET", "notes", {{"name", "eq.nope"}}, {.single_object = true});
  ASSERT_TRUE(none) << none.error().display();
  // One object was asked for and no row matches, which PostgREST refuses. The result still holds a
  // value: the status is for the caller to judge.
  EXPECT_EQ(none->status, 406);
  EXPECT_EQ(nlohmann::json::parse(none->body.expose())["code"], "PGRST116");
  auto bad = (*client)->send_postgrest("GET", "notes", {{"version_number", "eq.x"}}, {});
  ASSERT_TRUE(bad) << bad.error().display();
  EXPECT_EQ(bad->status, 400);
  // The letter x cannot be read as the column's number, and 22P02 is PostgreSQL's code for invalid
  // text input.
  EXPECT_EQ(nlohmann::json::parse(bad->body.expose())["code"], "22P02");
  auto past = (*client)->send_postgrest("GET", "notes", {},
                                        {.range = RowRange{.first = 5, .last = 9}, .prefer = {.count = Count::exact}});
  ASSERT_TRUE(past) << past.error().display();
  // Only two rows exist, so a page starting at row 5 lies past the end and cannot be satisfied.
  EXPECT_EQ(past->status, 416);
  EXPECT_EQ(nlohmann::json::parse(past->body.expose())["code"], "PGRST103");
}

// No server runs here: each test queues replies and then looks at the requests the client made.
// The client starts signed out, and tests that need a session restore one.
class CloudClientScripted : public ::testing::Test {
 protected:
  // Shared between the test and the client, so that the test can go on queueing replies and
  // reading requests after the client is made.
  std::shared_ptr<test::RecordingHttpClient> http = std::make_shared<test::RecordingHttpClient>();
  test::ManualClock clock;
  test::ManualSleeper sleeper{clock};
  // The initializer uses the three members above it, so the client must stay last. It is then also
  // destroyed first, while its clock and sleeper still exist.
  std::unique_ptr<SupabaseClient> client = SupabaseClient::create(
      "https://project.example.test/", "anon", ClientSeams{.http = http, .clock = &clock, .sleeper = &sleeper});

  // Builds a valid refresh reply with new tokens and an hour to live. The user part is a parameter
  // because some tests need more than an id in it.
  static std::string token_reply(std::string_view user = R"({"id":"u-1"})") {
    return std::string(R"({"access_token":"a2","refresh_token":"r2","expires_in":3600,"user":)") + std::string(user) +
           "}";
  }
  // A stored session with `left` seconds of its access token.
  AuthTokens stored(std::int64_t left) {
    // The wall time is cut to whole seconds at the moment of the call, so the same argument gives
    // a later expiry once the clock has moved. A negative `left` gives a session that is already
    // over.
    const auto now = std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count();
    return AuthTokens{.access_token = SecretString("a1"),
                      .refresh_token = SecretString("r1"),
                      .user_id = "u-1",
                      .email = "a@example.com",
                      .expires_at = static_cast<std::uint64_t>(now + left)};
  }
};

TEST_F(CloudClientScripted, ASessionIsRenewedWithLessThanFiveMinutesLeft) {
  ASSERT_TRUE(client->restore_auth(stored(300)));
  // Exactly 300 s left is still enough: restoring sends nothing.
  EXPECT_TRUE(http->sent().empty());
  http->answer({.body = "[]"});
  ASSERT_TRUE(client->get_with_query("notes", {}));
  EXPECT_EQ(http->sent().back().header("Authorization"), "Bearer a1");

  clock.advance(seconds(1));  // 299 s left
  // Replies are used up in the order queued, so the refresh takes this one and the notes request
  // the next.
  http->answer({.body = token_reply()});
  http->answer({.body = "[]"});
  ASSERT_TRUE(client->get_with_query("notes", {}));
  const auto sent = http->sent();
  // The three are the first look-up, the refresh and the second look-up, in that order.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].url, "https://project.example.test/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(sent[2].header("Authorization"), "Bearer a2");
  // The slash that ended the configured address is not doubled, and an empty query adds no
  // question mark.
  EXPECT_EQ(sent[2].url, "https://project.example.test/rest/v1/notes");
}

TEST_F(CloudClientScripted, AStoredExpiryCountsFromThePreciseNow) {
  // A quarter of the current second has passed: 300 whole seconds ahead is
  // less than 300 s left.
  clock.advance(std::chrono::milliseconds(250));
  http->answer({.body = token_reply()});
  // The expiry was built from whole seconds, so at a quarter past the second 299.75 s are left,
  // which is under the limit.
  ASSERT_TRUE(client->restore_auth(stored(300)));
  EXPECT_EQ(http->sent().size(), 1u);
  // With 301 the remainder is 300.75 s, so the session is taken over without a request and the
  // count stays at 1.
  ASSERT_TRUE(client->restore_auth(stored(301)));
  EXPECT_EQ(http->sent().size(), 1u) << "301 s ahead leaves more than 300 s";
  EXPECT_EQ(client->session_expires_at_unix(), stored(301).expires_at) << "read back as stored";
}

// A refresh that fails must not cost the user the session: the old refresh token is kept and tried
// again later.
TEST_F(CloudClientScripted, AFailedRefreshSendsNothingAndKeepsTheSession) {
  ASSERT_TRUE(client->restore_auth(stored(1000)));
  // Of 1000 s only 200 are left, which makes the next request start with a refresh.
  clock.advance(seconds(800));
  // A server failure may have lost the answer: the same request is made
  // again, each time, before the refresh is given up.
  for (int i = 0; i < 3; ++i) http->answer({.status = 500});
  auto reply = client->get_with_query("notes", {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "supabase: Token refresh failed");
  // All three requests are refresh tries. The look-up of the notes was never sent with the ageing
  // token.
  ASSERT_EQ(http->sent().size(), 3u);
  for (const auto& sent : http->sent()) EXPECT_EQ(sent.body, R"({"refresh_token":"r1"})");

  // A reply without a refresh token is no session either; the old one stays.
  http->answer({.body = R"({"access_token":"a2","expires_in":3600,"user":{"id":"u-1"}})"});
  // A reply that cannot be read as a session is reported as a Network error, and its `a2` is not
  // adopted.
  EXPECT_EQ(client->ensure_valid_token().error().kind(), ErrorKind::Network);
  http->answer({.body = token_reply()});
  ASSERT_TRUE(client->ensure_valid_token());
  // The refresh that succeeds still presents the original `r1`, which shows that the failures
  // before it changed nothing.
  EXPECT_EQ(http->sent().back().body, R"({"refresh_token":"r1"})");
}

// Restoring a session that is nearly or wholly used up refreshes it within the same call instead
// of waiting for the first request.
TEST_F(CloudClientScripted, AStoredSessionPastItsExpiryIsRenewedAtOnce) {
  http->answer({.body = token_reply(R"({"id":"u-1","created_at":"t"})")});
  ASSERT_TRUE(client->restore_auth(stored(-60)));
  ASSERT_EQ(http->sent().size(), 1u);
  // The new expiry comes from the reply's 3600 s counted from now; the clock has not moved, so
  // stored(3600) gives the same number.
  EXPECT_EQ(client->session_expires_at_unix(), stored(3600).expires_at);

  // A failed immediate refresh is the caller's error; the session stays.
  http->answer({.status = 400});
  // Ten seconds are below the five-minute limit, so this restore refreshes too and meets the 400.
  EXPECT_FALSE(client->restore_auth(stored(10)));
  EXPECT_EQ(client->user_id(), "u-1");
}

TEST_F(CloudClientScripted, TheSessionReadBackIsTheOneARefreshLeft) {
  EXPECT_EQ(client->session_tokens(), std::nullopt) << "signed out";
  ASSERT_TRUE(client->restore_auth(stored(1000)));
  // Reading back gives the restored session in full, the tokens included.
  EXPECT_EQ(client->session_tokens(), stored(1000));

  // The refresh rotated both tokens; the reply kept the e-mail out, so the
  // session's own stays.
  http->answer({.body = token_reply(R"({"id":"u-1","created_at":"t"})")});
  ASSERT_TRUE(client->restore_auth(stored(-60)));
  // The expectation starts from the stored session, so the user id and the e-mail carry over, and
  // then replaces what the reply supplies: both tokens and the creation time.
  AuthTokens refreshed = stored(3600);
  refreshed.access_token = SecretString("a2");
  refreshed.refresh_token = SecretString("r2");
  refreshed.user_created_at = "t";
  EXPECT_EQ(client->session_tokens(), refreshed);

  client->logout();
  EXPECT_EQ(client->session_tokens(), std::nullopt);
}

// Three failures are provoked, a refused refresh, a failed request and an unreadable reply, and
// their debug texts are gathered with the log for one search at the end.
TEST_F(CloudClientScripted, NoTokenReachesALogLineOrAnError) {
  AuthTokens tokens = stored(100);
  tokens.access_token = SecretString("SECRET-ACCESS-TOKEN");
  tokens.refresh_token = SecretString("SECRET-REFRESH-TOKEN");
  // Capturing starts before the first call, so the log lines of all three failures are covered.
  test::LogCapture log;
  std::string errors;
  // The server echoes the token in its refusal, so quoting that body in an error or a log line
  // would give it away.
  http->answer({.status = 400, .body = "SECRET-REFRESH-TOKEN is invalid"});
  errors += client->restore_auth(tokens).error().debug();
  // The failed restore left its session in place with 100 s to go. The next request therefore
  // refreshes first, uses this reply, and then meets the connection failures.
  http->answer({.body = token_reply()});
  for (int i = 0; i < 5; ++i) http->fail(Error::network(HttpError{.code = 7, .message = "refused"}));
  errors += client->get_with_query("notes", {}).error().debug();
  // The refresh token is a number here, so decoding fails on a reply that also holds a readable
  // access token.
  http->answer(
      {.body = R"({"access_token":"SECRET-ACCESS-TOKEN","refresh_token":7,"expires_in":1,"user":{"id":"u"}})"});
  // This passes the 3600 s of the session just renewed, so that ensure_valid_token has to refresh
  // again.
  clock.advance(seconds(4000));
  errors += client->ensure_valid_token().error().debug();
  // The tokens of the successful refresh, `a2` and `r2`, are searched for as well as the stored
  // ones.
  for (const std::string_view secret : {"SECRET-ACCESS-TOKEN", "SECRET-REFRESH-TOKEN", "a2", "r2"}) {
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
    EXPECT_EQ(errors.find(secret), std::string::npos) << secret;
  }
}

TEST_F(CloudClientScripted, RequestsCarryTheClientsLimits) {
  http->answer({.body = "[]"});
  ASSERT_TRUE(client->get_with_query("notes", {}));
  const auto sent = http->sent().at(0);
  EXPECT_EQ(sent.limits.connect_timeout, seconds(10));
  EXPECT_EQ(sent.limits.timeout, seconds(30));
  // The cap is 256 MiB, 256 times 1048576 bytes.
  EXPECT_EQ(sent.limits.max_body_bytes, std::size_t{268435456});
  EXPECT_TRUE(sent.credentials);
  EXPECT_EQ(sent.url_source, security::UrlSource::UserConfigured);
}

// The session has an hour left by the client's clock, so only the server calls it expired. The
// client does not argue: it reports the rejection after one request.
TEST_F(CloudClientScripted, Any401IsRejectedWithoutARefresh) {
  ASSERT_TRUE(client->restore_auth(stored(3600)));
  http->answer({.status = 401, .body = R"({"message":"JWT expired"})"});
  auto reply = client->get_with_query("notes", {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "supabase: authentication rejected");
  EXPECT_EQ(http->sent().size(), 1u);
}

// send_postgrest's caller judges a 401 itself: it comes back as it came,
// with its body, and nothing is refreshed or sent again.
TEST_F(CloudClientScripted, SendPostgrestAnswersA401AsItCame) {
  ASSERT_TRUE(client->restore_auth(stored(3600)));
  http->answer({.status = 401, .body = R"({"code":"PGRST301","message":"JWT expired"})"});
  // Every header field is set here, so that one request shows how all of them are written.
  const PostgrestHeaders headers{.range = RowRange{.first = 10, .last = 19},
                                 .prefer = {.returning = Return::minimal, .count = Count::exact},
                                 .single_object = true};
  auto reply = client->send_postgrest("PATCH", "notes", {{"id", "eq.x"}}, headers, R"({"name":"n"})");
  ASSERT_TRUE(reply) << reply.error().display();
  EXPECT_EQ(reply->status, 401);
  EXPECT_EQ(reply->body.expose(), R"({"code":"PGRST301","message":"JWT expired"})");
  const auto sent = http->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].url, "https://project.example.test/rest/v1/notes?id=eq.x");
  EXPECT_EQ(sent[0].body, R"({"name":"n"})");
  EXPECT_EQ(sent[0].header("Range"), "10-19");
  // Both preferences share one header line, joined by a comma, with the return preference first.
  EXPECT_EQ(sent[0].header("Prefer"), "return=minimal,count=exact");
  EXPECT_EQ(sent[0].header("Accept"), "application/vnd.pgrst.object+json");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer a1");
  EXPECT_EQ(sent[0].header_count("Prefer"), 1u);
  // The transport has to be told to read the body of a failed reply, or the caller would get the
  // status without the reason.
  EXPECT_TRUE(sent[0].limits.read_failed_body);
  // Without headers or a body, none of them goes out.
  http->answer({.status = 500, .body = "down"});
  auto plain = client->send_postgrest("DELETE", "notes", {}, {});
  ASSERT_TRUE(plain) << plain.error().display();
  // A server failure is also handed back as a reply, not turned into an error.
  EXPECT_EQ(plain->status, 500);
  EXPECT_EQ(plain->body.expose(), "down");
  for (const char* name : {"Range", "Prefer", "Accept", "Content-Type"}) {
    EXPECT_EQ(http->sent().back().header(name), std::nullopt) << name;
  }
}

TEST_F(CloudClientScripted, TheRootLookUpReadsAListOnly) {
  // Two root directories are possible in a reply. The first in the order received is taken, and
  // none is created.
  http->answer({.body = R"([{"id":"first","parent_id":"root","name":"Root","created_at":"c","updated_at":"u"},
                             {"id":"second","parent_id":"root","name":"Root","created_at":"c","updated_at":"u"}])"});
  EXPECT_EQ(client->ensure_root_directory().value(), "first");
  test::LogCapture log;
  http->answer({.body = R"({"id":"first"})"});
  // A single object in place of the list is a decoding error, even though it holds an id.
  auto object = client->ensure_root_directory();
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().display(), "http: error decoding response body");
  // The decoding error is left to the caller and writes no log line, unlike the failed status
  // below.
  EXPECT_TRUE(log.lines().empty());

  http->answer({.status = 500});
  EXPECT_EQ(client->ensure_root_directory().error().display(), "supabase: Failed to query root directory");
  // The log carries the status code, while the error shown to the caller names only the failed
  // step.
  EXPECT_EQ(log.lines().back(),
            "error Failed to query root directory error_type=root_directory_query_failed status_code=500 Internal "
            "Server Error");
}

// The body is not JSON, so decoding fails and both the error and the log quote a preview of it.
TEST_F(CloudClientScripted, PatchReturningPreviewsCountCharacters) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "\xC3\xA9";  // 300 characters, 600 bytes
  http->answer({.body = body});
  test::LogCapture log;
  auto rows = client->patch_returning<NoteRow>("notes", {{"id", "eq.x"}}, "{}");
  ASSERT_FALSE(rows);
  const std::string text = rows.error().display();
  // The error keeps 200 characters, which are 400 bytes here. A limit counted in bytes would stop
  // after 100 letters.
  std::string two_hundred;
  for (int i = 0; i < 200; ++i) two_hundred += "\xC3\xA9";
  EXPECT_TRUE(text.starts_with("supabase: PATCH response decode error: ")) << text;
  // The closing bracket follows the last letter directly, so the cut is not marked with dots.
  EXPECT_TRUE(text.ends_with(" (body: " + two_hundred + ")")) << text;
  // The log has the longer preview: all 300 characters of this body fit in it.
  EXPECT_NE(log.text().find("body_preview=" + body), std::string::npos);

  http->answer({.body = "[]"});
  // No matching row is a success with an empty list, not an error.
  EXPECT_TRUE(client->patch_returning<NoteRow>("notes", {{"id", "eq.x"}}, "{}").value().empty());
  http->answer({.status = 409});
  EXPECT_EQ(client->patch_returning<NoteRow>("notes", {}, "{}").error().display(), "supabase: Update operation failed");
  EXPECT_EQ(log.lines().back(),
            "error PATCH request with returning failed error_type=patch_returning_failed status_code=409 Conflict");
}

// These answers come from the client itself; the empty record at the end proves that none of them
// used the network.
TEST_F(CloudClientScripted, ItsOwnStateAndCapabilitiesNeedNoRequest) {
  EXPECT_TRUE(client->supports_version_history());
  EXPECT_TRUE(client->supports_realtime());
  EXPECT_TRUE(client->supports_cloud_encryption());
  EXPECT_FALSE(client->sync_job().has_value());
  client->set_current_device_id("d-1");
  // Setting the device again replaces the earlier id.
  client->set_current_device_id("d-2");
  EXPECT_EQ(client->current_device_id(), "d-2");
  ASSERT_TRUE(client->set_last_sync_at({.timestamp = "2025-03-01T12:00:00+00:00"}));
  EXPECT_EQ(client->last_sync_at({}).value(), "2025-03-01T12:00:00+00:00");
  // The cast gives back the very same object, not a wrapper or a copy.
  EXPECT_EQ(client->as<SupabaseClient>(), client.get());
  EXPECT_TRUE(http->sent().empty());
}

// The cloud does not answer: one request retries for half a minute. Its
// waits between tries hold nothing: the session reads answer at once, and
// another operation is sent meanwhile.
TEST(CloudClientRetrying, AWaitBetweenTriesHoldsNeitherASessionReadNorAnotherRequest) {
  auto http = std::make_shared<test::RecordingHttpClient>();
  test::ManualClock clock;
  // Unlike the tests above, this one needs a wait it can watch and release: the sleeper holds the
  // retrying thread until its time is moved forward by hand.
  test::ClockSleeper sleeper(clock);
  auto client = SupabaseClient::create("https://project.example.test/", "anon",
                                       ClientSeams{.http = http, .clock = &clock, .sleeper = &sleeper});
  const auto now = std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count();
  // An hour is left on the session, so no refresh mixes with the two requests under test.
  ASSERT_TRUE(client->restore_auth({.access_token = SecretString("a1"),
                                    .refresh_token = SecretString("r1"),
                                    .user_id = "u-1",
                                    .email = "a@example.com",
                                    .expires_at = static_cast<std::uint64_t>(now + 3600)}));
  client->set_current_device_id("d-1");
  // A function, because each queued failure needs an error of its own.
  const auto refused = [] { return Error::network(HttpError{.code = 7, .message = "connection refused"}); };
  // Only one failure is queued for now: the first try uses it up, and the request then goes into
  // its wait.
  http->fail(refused());

  // Atomic, since the retrying thread writes it while this one polls it.
  std::atomic<bool> retried_out{false};
  std::jthread retrying([&] {
    (void)client->fetch_tags({});
    retried_out = true;
  });
  // Continues only once one thread sits in the 2 s wait. Going on earlier could let the retrying
  // request take the reply meant for the other one.
  ASSERT_TRUE(test::eventually([&] { return sleeper.waiting_for(seconds(2)) == 1; }, seconds(30)));

  // The reads run on a thread of their own, so a lock held by the retrying request shows up as a
  // timeout below and does not hang the test.
  auto reads = std::async(std::launch::async, [&] {
    return client->user_id() == "u-1" && client->current_device_id() == "d-1" && client->session_tokens() &&
           client->session_expires_at_unix();
  });
  // These are ten seconds of real time. The manual clock stands still, so the retrying request
  // cannot finish and let the reads through in the meantime.
  const bool read_at_once = reads.wait_for(seconds(10)) == std::future_status::ready;
  // Queued while the retrying request is asleep, so the workspace request is the one to receive
  // it.
  http->answer({.status = 200, .body = "[]"});
  auto other = std::async(std::launch::async, [&] { return client->fetch_workspaces({}).has_value(); });
  const bool sent_at_once = other.wait_for(seconds(10)) == std::future_status::ready;

  // Whatever happened, both end: every wait is run out.
  for (int i = 0; i < 4; ++i) http->fail(refused());
  EXPECT_TRUE(test::eventually([&] {
    // Each poll moves the manual time on by 32 s, because a wait entered after one step needs
    // another step to end it.
    sleeper.advance(seconds(32));
    // Waiting for zero seconds only asks whether the result is there, so the polling is not held
    // up.
    return retried_out.load() && other.wait_for(seconds(0)) == std::future_status::ready;
  }, seconds(60)));
  retrying.join();
  // The verdicts were stored above and are checked only now, after the waits have been run out, so
  // a failure is reported without leaving a thread asleep.
  EXPECT_TRUE(read_at_once) << "a session read waited behind the retrying request";
  EXPECT_TRUE(reads.get());
  EXPECT_TRUE(sent_at_once) << "another request waited behind the retrying one";
  EXPECT_TRUE(other.get()) << "the other request had its answer";
}

}  // namespace
}  // namespace mw::supabase
