/*
 * Reads the notes table through the REST endpoint and checks which rows come back, in what order
 * and under which status and headers. One fixture seeds three notes whose values tell typed
 * comparison from text comparison; the tests then add filters, groups, ranges, HEAD and
 * single-object reads on top. The other fixture seeds names full of pattern characters and tests
 * like and ilike. Most tests are tables of cases that put a query into a URL and compare the
 * returned names, so the expected lists depend on the seeded rows and on their insertion order.
 */
#include "tests/cloud_emulator/fixture.hpp"
#include "tests/support/cloud/front.hpp"

#include <sstream>

namespace mw::test::cloud {
namespace {

// Kept in lower case, so that the filter written in upper case proves the comparison is by value
// and not by text.
constexpr const char* alpha_id = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";

// Three notes of one user, inserted in an order that is not the byte order
// of their names: alpha, Beta, "gamma,delta".
class RestReadTest : public EmulatorTest {
 protected:
  void SetUp() override {
    owner = user("a@example.com");
    // The version numbers 2, 10 and 1 sort differently as numbers and as text. The three
    // updated_at values lie half a second after noon, at noon, and one microsecond before
    // midnight, to show precision. Where sync and is_pinned are left out, the tests count on true
    // and false: sync=eq.true finds alpha and the gamma note. Only Beta has a deleted_at. Changing
    // a value here shifts the expected lists of many tests below.
    emulator.seed("notes", nlohmann::json::array({
                               {{"id", alpha_id},
                                {"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "alpha"},
                                {"version_number", 2},
                                {"updated_at", "2025-03-01T12:00:00Z"}},
                               {{"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "Beta"},
                                {"version_number", 10},
                                {"sync", false},
                                {"updated_at", "2025-03-01T12:00:00.5Z"},
                                {"deleted_at", "2025-03-02T00:00:00Z"}},
                               {{"directory_id", folder},
                                {"user_id", owner.user_id},
                                {"name", "gamma,delta"},
                                {"version_number", 1},
                                {"is_pinned", true},
                                {"updated_at", "2025-02-28T23:59:59.999999Z"}},
                           }));
  }

  // The query is appended as it stands, so anything special in it must already be encoded; an
  // empty one leaves a trailing "&" that does no harm. A refused read is reported and gives an
  // empty list, so its error object is not read as rows.
  std::vector<std::string> names(const std::string& query) {
    const auto reply = call("GET", "/rest/v1/notes?select=name&" + query, owner.access_token);
    EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
    return reply.status == 200 ? column(reply, "name") : std::vector<std::string>{};
  }

  Tokens owner;
};

struct FilterCase {
  const char* query;
  std::vector<std::string> names;
};

// In insertion order, which is what a read without an order gives.
const std::vector<std::string> all_three{"alpha", "Beta", "gamma,delta"};
// In byte order, as order=name.asc gives them.
const std::vector<std::string> all_three_by_name{"Beta", "alpha", "gamma,delta"};

TEST_F(RestReadTest, FiltersCompareByTheColumnsType) {
  // Worked examples: 13:00 at +01:00 is 12:00 UTC, so it equals alpha's time, with the plus sign
  // sent as %2B because a bare one can be read as a space. name=lt.alpha finds Beta because "B" is
  // a smaller byte than "a". eq.02 finds version 2 because the value is read as a number first.
  const std::vector<FilterCase> cases{
      // int8: numbers, not digit strings ("10" sorts before "2" as text)
      {"version_number=eq.2", {"alpha"}},
      {"version_number=eq.02", {"alpha"}},
      {"version_number=gt.2", {"Beta"}},
      {"version_number=gte.2", {"alpha", "Beta"}},
      {"version_number=lt.10", {"alpha", "gamma,delta"}},
      {"version_number=lte.1", {"gamma,delta"}},
      {"version_number=neq.2", {"Beta", "gamma,delta"}},
      {"version_number=in.(1,10)", {"Beta", "gamma,delta"}},
      // text: bytes, case-sensitive; quoted in-list items keep their commas
      {"name=eq.beta", {}},
      {"name=eq.Beta", {"Beta"}},
      {"name=lt.alpha", {"Beta"}},
      {"name=in.(\"gamma,delta\",alpha)", {"alpha", "gamma,delta"}},
      {"name=not.eq.alpha", {"Beta", "gamma,delta"}},
      // timestamptz: instants, whatever the offset or precision
      {"updated_at=eq.2025-03-01T13:00:00%2B01:00", {"alpha"}},
      {"updated_at=gt.2025-03-01T12:00:00Z", {"Beta"}},
      {"updated_at=lt.2025-03-01T00:00:00Z", {"gamma,delta"}},
      {"updated_at=gte.2025-02-28T23:59:59.999999Z", all_three},
      // uuid: canonical, so upper case matches
      {"id=eq.0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", {"alpha"}},
      // bool and NULL
      {"sync=eq.false", {"Beta"}},
      {"is_pinned=is.true", {"gamma,delta"}},
      {"deleted_at=is.null", {"alpha", "gamma,delta"}},
      {"deleted_at=not.is.null", {"Beta"}},
      // every filter must hold
      {"sync=eq.true&version_number=gt.1", {"alpha"}},
      {"sync=eq.true&version_number=gt.2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.query), c.names) << c.query;
}

struct RefusalCase {
  const char* query;
  int status;
  const char* code;
};

TEST_F(RestReadTest, RefusesWhatATypedDatabaseRefuses) {
  // The code tells the kinds of failure apart: 42703 for an unknown column, 22P02 for text that is
  // no value of the type, 22007 for a bad time, 22003 for a number out of range, PGRST100 for an
  // unknown operator. 9223372036854775808 is one more than the largest int8. An empty value for a
  // time is an error and does not stand for NULL.
  const std::vector<RefusalCase> cases{
      {"nope=eq.1", 400, "42703"},
      {"id=eq.not-a-uuid", 400, "22P02"},
      {"updated_at=gt.yesterday", 400, "22007"},
      {"deleted_at=eq.", 400, "22007"},
      {"version_number=eq.1.5", 400, "22P02"},
      {"version_number=eq.9223372036854775808", 400, "22003"},
      {"sync=eq.maybe", 400, "22P02"},
      {"order=nope.asc", 400, "42703"},
      {"version_number=between.1", 400, "PGRST100"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", std::string("/rest/v1/notes?") + c.query, owner.access_token);
    EXPECT_EQ(reply.status, c.status) << c.query;
    // Parsing is tried once under ASSERT_NO_THROW, so a body that is not JSON fails with its query
    // and text shown instead of as a bare exception.
    ASSERT_NO_THROW((void)reply.json()) << c.query << ": " << reply.body;
    const auto body = reply.json();
    EXPECT_EQ(body.value("code", ""), c.code) << c.query << ": " << reply.body;
    // The other three keys must be present in each error, whatever their values.
    EXPECT_TRUE(body.contains("message") && body.contains("details") && body.contains("hint")) << reply.body;
  }
}

TEST_F(RestReadTest, UnorderedReadsComeInInsertionOrder) {
  EXPECT_EQ(names(""), all_three);
  // Capital letters have smaller byte values than small ones, so Beta comes before alpha.
  EXPECT_EQ(names("order=name.asc"), (std::vector<std::string>{"Beta", "alpha", "gamma,delta"}));
}

TEST_F(RestReadTest, SelectOrderAndLimitShapeTheAnswer) {
  const auto reply =
      call("GET", "/rest/v1/notes?select=name,version_number&order=version_number.desc&limit=2", owner.access_token);
  EXPECT_EQ(reply.status, 200);
  // Descending by number gives 10, 2, 1, and the limit cuts off the last. Sorted as text, 2 would
  // have come before 10.
  EXPECT_EQ(reply.body, R"([{"name":"Beta","version_number":10},{"name":"alpha","version_number":2}])");
  // As in PostgreSQL, a descending order puts NULLs first: alpha and the gamma note have no
  // deleted_at and lead, with the name deciding between them, and Beta follows.
  EXPECT_EQ(names("order=deleted_at.desc,name.asc"), (std::vector<std::string>{"alpha", "gamma,delta", "Beta"}));
}

TEST_F(RestReadTest, UnknownTableIsNotFound) {
  const auto reply = call("GET", "/rest/v1/nope", owner.access_token);
  // An unknown table is a 404, unlike an unknown column, which is a 400.
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.json()["code"], "PGRST205");
}

TEST_F(RestReadTest, TimesAreWrittenWithMicrosecondsAndTheUtcOffset) {
  const auto reply = call("GET", std::string("/rest/v1/notes?select=updated_at&name=in.(Beta,\"gamma,delta\")"),
                          owner.access_token);
  // The seeded "Z" comes back as "+00:00", and a fraction keeps only the digits it needs: .5 stays
  // .5 and is not padded to six places.
  EXPECT_EQ(column(reply, "updated_at"),
            (std::vector<std::string>{"2025-03-01T12:00:00.5+00:00", "2025-02-28T23:59:59.999999+00:00"}));
}

struct RangeCase {
  const char* query;
  const char* range;   // nullptr: no Range header
  const char* prefer;  // nullptr: no Prefer header
  int status;
  const char* content_range;
  std::vector<std::string> names;
};

// Rows are ranged after the filters and the order, as PostgREST ranges
// them; only a counted read can tell a part from the whole, or a range
// past the rows.
TEST_F(RestReadTest, ARangeHeaderPicksRowsOfTheOrderedResult) {
  const std::vector<RangeCase> cases{
      {"", "0-1", nullptr, 200, "0-1/*", {"Beta", "alpha"}},
      {"", "1-", nullptr, 200, "1-2/*", {"alpha", "gamma,delta"}},
      {"", "0-1", "count=exact", 206, "0-1/3", {"Beta", "alpha"}},
      {"", "0-999", "count=exact", 200, "0-2/3", all_three_by_name},
      {"", "2-2", "count=exact", 206, "2-2/3", {"gamma,delta"}},
      {"", nullptr, "count=exact", 200, "0-2/3", all_three_by_name},
      {"", "1-5", "return=representation, count=exact", 206, "1-2/3", {"alpha", "gamma,delta"}},
      // past the rows: uncounted an empty page, counted an empty part at
      // the end, then a refusal
      {"", "5-9", nullptr, 200, "*/*", {}},
      {"", "3-9", "count=exact", 206, "*/3", {}},
      // the filters come first
      {"deleted_at=is.null&", "0-0", "count=exact", 206, "0-0/2", {"alpha"}},
      {"name=eq.nope&", "0-9", "count=exact", 200, "*/0", {}},
      // limit and offset meet the header's rows
      {"limit=2&", "1-5", nullptr, 200, "1-1/*", {"alpha"}},
      {"offset=1&", "0-1", nullptr, 200, "1-1/*", {"alpha"}},
      {"limit=1&", nullptr, "count=exact", 206, "0-0/3", {"Beta"}},
      // no row range of PostgREST's: not read
      {"", "bytes=0-0", nullptr, 200, "0-2/*", all_three_by_name},
      {"", "x-y", nullptr, 200, "0-2/*", all_three_by_name},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.query) + " Range " + (c.range ? c.range : "(none)") + " Prefer " +
                              (c.prefer ? c.prefer : "(none)");
    Headers headers;
    // A null pointer means the header is not sent at all, which is a different request from one
    // with an empty header.
    if (c.range != nullptr) headers.emplace_back("Range", c.range);
    if (c.prefer != nullptr) headers.emplace_back("Prefer", c.prefer);
    const auto reply = call("GET", std::string("/rest/v1/notes?select=name&order=name.asc&") + c.query,
                            owner.access_token, {}, headers);
    EXPECT_EQ(reply.status, c.status) << label << ": " << reply.body;
    EXPECT_EQ(reply.header("Content-Range"), c.content_range) << label;
    EXPECT_EQ(column(reply, "name"), c.names) << label;
  }
}

// Every request of a kept-alive connection keeps its Range, after bodies
// of either framing.
TEST_F(RestReadTest, RangesTravelOnAKeptAliveConnection) {
  namespace http = boost::beast::http;
  // The socket is driven by hand because raw_request opens a new connection for each call and asks
  // for it to be closed.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), emulator.port()});
  // Renders one request to its exact bytes. No Connection header is set, so HTTP/1.1's default of
  // keeping the connection open applies.
  const auto request = [&](http::verb method, std::string target, Headers headers, std::optional<std::string> body,
                           bool chunked) {
    http::request<http::string_body> message(method, target, 11);
    message.set(http::field::host, "127.0.0.1");
    message.set("apikey", emulator.anon_key());
    message.set(http::field::authorization, "Bearer " + owner.access_token);
    for (const auto& [name, value] : headers) message.insert(name, value);
    if (body) {
      message.set(http::field::content_type, "application/json");
      message.body() = *body;
      if (chunked) {
        // Chunked framing sends the body without a Content-Length, while prepare_payload() states
        // its length. Both must be read to their exact end, or the next request on the connection
        // would start in the wrong place.
        message.chunked(true);
      } else {
        message.prepare_payload();
      }
    }
    std::ostringstream bytes;
    bytes << message;
    return bytes.str();
  };
  const std::string note = nlohmann::json{{"directory_id", folder}, {"name", "delta"}}.dump();
  // One after the other: the HTTP server takes no pipelined requests.
  const std::vector<std::string> sent{
      request(http::verb::post, "/rest/v1/notes", {}, note, true),
      request(http::verb::get, "/rest/v1/notes?select=name&order=name.asc",
              {{"Range", "1-2"}, {"Prefer", "count=exact"}}, std::nullopt, false),
      request(http::verb::post, "/rest/v1/notes", {}, note, false),
      request(http::verb::get, "/rest/v1/notes?select=name&order=name.asc", {{"range", "4-"}}, std::nullopt, false)};
  // One buffer serves the whole connection, since a read may take in bytes beyond the reply being
  // parsed and those belong to the next one.
  boost::beast::flat_buffer buffer;
  std::vector<std::pair<unsigned, std::string>> replies;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    boost::asio::write(socket, boost::asio::buffer(sent[i]));
    http::response<http::string_body> reply;
    boost::system::error_code ec;
    http::read(socket, buffer, reply, ec);
    ASSERT_FALSE(ec) << i << ": " << ec.message();
    replies.emplace_back(reply.result_int(), std::string(reply[http::field::content_range]) + " " + reply.body());
  }
  // After the first insert the names in order are Beta, alpha, delta and "gamma,delta", so rows 1
  // to 2 of 4 are alpha and delta. The second insert adds another delta, which moves "gamma,delta"
  // to position 4, the only row that "4-" reaches. That read asks for no count, hence 200 and "*".
  EXPECT_EQ(replies,
            (std::vector<std::pair<unsigned, std::string>>{{201, "0-0/* "},
                                                           {206, R"(1-2/4 [{"name":"alpha"},{"name":"delta"}])"},
                                                           {201, "0-0/* "},
                                                           {200, R"(4-4/* [{"name":"gamma,delta"}])"}}));
  // The journal has the header as the client named it.
  const auto entries = emulator.journal().requests();
  ASSERT_EQ(entries.size(), 4u);
  // A Request is filled with just the journal's headers in order to use its lookup by name.
  const Request second{.headers = entries[1].headers};
  EXPECT_EQ(second.header("Range"), "1-2");
  // The internal name must not show up among the headers the journal reports.
  EXPECT_EQ(second.header(relayed_range_header), std::nullopt);
  const Request fourth{.headers = entries[3].headers};
  // The fourth request spelled the header "range" and it is still found under "Range".
  EXPECT_EQ(fourth.header("Range"), "4-");
}

struct UnsatisfiableCase {
  const char* range;
  const char* prefer;
  const char* details;
  const char* content_range;  // nullptr: none
};

TEST_F(RestReadTest, AnUnsatisfiableRangeIsRefusedWithPostgrestsBody) {
  // With three rows, a start of 4 is the first one refused. Reversed bounds are refused before
  // rows come into it, so these replies have no Content-Range, with or without a count.
  const std::vector<UnsatisfiableCase> cases{
      {"4-9", "count=exact", "An offset of 4 was requested, but there are only 3 rows.", "*/3"},
      {"2-1", nullptr, "The lower boundary must be lower than or equal to the upper boundary in the Range header.",
       nullptr},
      {"2-1", "count=exact",
       "The lower boundary must be lower than or equal to the upper boundary in the Range header.", nullptr},
  };
  for (const auto& c : cases) {
    Headers headers{{"Range", c.range}};
    if (c.prefer != nullptr) headers.emplace_back("Prefer", c.prefer);
    const auto reply = call("GET", "/rest/v1/notes?select=name", owner.access_token, {}, headers);
    EXPECT_EQ(reply.status, 416) << c.range;
    // The body is compared as text: dump() writes the keys in sorted order and hint as null, and
    // the reply must match that byte for byte.
    EXPECT_EQ(reply.body, nlohmann::json({{"code", "PGRST103"},
                                          {"details", c.details},
                                          {"hint", nullptr},
                                          {"message", "Requested range not satisfiable"}})
                              .dump())
        << c.range;
    // For cases without an expected value the header must be absent, not merely empty.
    EXPECT_EQ(reply.header("Content-Range"),
              c.content_range ? std::optional<std::string>(c.content_range) : std::nullopt)
        << c.range;
  }
  // On an empty result only a range from the first row stands.
  clear_table("notes");
  // With no rows, a start of 1 already lies beyond the end and is refused.
  const auto past =
      call("GET", "/rest/v1/notes", owner.access_token, {}, {{"Range", "1-2"}, {"Prefer", "count=exact"}});
  EXPECT_EQ(past.status, 416) << past.body;
  EXPECT_EQ(past.json()["details"], "An offset of 1 was requested, but there are only 0 rows.");
  const auto first =
      call("GET", "/rest/v1/notes", owner.access_token, {}, {{"Range", "0-9"}, {"Prefer", "count=exact"}});
  // A start of 0 equals the row count and is allowed. Nothing has been left out of an empty table,
  // so the status is 200 and not 206.
  EXPECT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.header("Content-Range"), "*/0");
  EXPECT_EQ(first.body, "[]");
}

// A HEAD is answered with the head its GET would get, whatever the answer.
TEST_F(RestReadTest, AHeadGetsTheHeadOfItsGetAndNoBody) {
  // The filter leaves two rows, alpha and the gamma note, so these headers cover a full read, a
  // counted part, an uncounted part, a range past the end that is refused, and a single-object
  // request refused for having two rows.
  const std::vector<Headers> asked{
      {{"Prefer", "count=exact"}},
      {{"Prefer", "count=exact"}, {"Range", "0-0"}},
      {{"Range", "0-0"}},
      {{"Prefer", "count=exact"}, {"Range", "7-9"}},
      {{"Accept", "application/vnd.pgrst.object+json"}},
  };
  for (const auto& headers : asked) {
    const std::string label = headers.front().first + ": " + headers.front().second;
    const auto get = call("GET", "/rest/v1/notes?select=id&deleted_at=is.null", owner.access_token, {}, headers);
    const auto head = call("HEAD", "/rest/v1/notes?select=id&deleted_at=is.null", owner.access_token, {}, headers);
    // The GET must have a body, or the empty body of the HEAD would prove nothing.
    EXPECT_FALSE(get.body.empty()) << label;
    EXPECT_EQ(head.status, get.status) << label;
    EXPECT_EQ(head.body, "") << label;
    // Content-Length must match as well: a HEAD states the length its GET would send although no
    // bytes follow, which is why the client has to skip the body for this method.
    for (const char* name : {"Content-Range", "Content-Type", "Content-Length"}) {
      EXPECT_EQ(head.header(name), get.header(name)) << label << " " << name;
    }
  }
  const auto counted =
      call("HEAD", "/rest/v1/notes?select=id&deleted_at=is.null", owner.access_token, {}, {{"Prefer", "count=exact"}});
  EXPECT_EQ(counted.header("Content-Range"), "0-1/2");
  // The journal keeps the method the client used, even though the answer is worked out like a
  // GET's.
  EXPECT_EQ(emulator.journal().requests().back().method, "HEAD");
}

struct ObjectCase {
  const char* query;
  const char* accept;
  int status;
  const char* body;
};

TEST_F(RestReadTest, ASingleObjectReadAnswersOneRowOrRefuses) {
  const std::string refusal =
      R"({"code":"PGRST116","details":"The result contains %s rows","hint":null,"message":"JSON object requested, multiple (or no) rows returned"})";
  // Puts the row count in place of the two characters "%s" in the refusal text.
  const auto refused = [&](const char* rows) {
    std::string text = refusal;
    text.replace(text.find("%s"), 2, rows);
    return text;
  };
  // These strings need names of their own: the cases keep only pointers into them, and a temporary
  // would be gone before the loop runs.
  const std::string none = refused("0");
  const std::string two = refused("2");
  const std::string three = refused("3");
  // sync=eq.true matches alpha and the gamma note, so it is refused for two rows, while limit=1
  // leaves one and succeeds. Beta is the only row of its name and has a deleted_at, so asking for
  // it without one finds none. When application/json is listed first the answer stays an array;
  // text/html is passed over, since it is not on offer for these reads.
  const std::vector<ObjectCase> cases{
      {"name=eq.alpha", "application/vnd.pgrst.object+json", 200, R"({"name":"alpha"})"},
      {"name=eq.Beta&deleted_at=is.null", "application/vnd.pgrst.object+json", 406, none.c_str()},
      {"sync=eq.true", "application/vnd.pgrst.object+json", 406, two.c_str()},
      {"sync=eq.true&limit=1", "application/vnd.pgrst.object+json", 200, R"({"name":"alpha"})"},
      {"", "application/vnd.pgrst.object+json; nulls=stripped", 406, three.c_str()},
      {"name=eq.alpha", "application/vnd.pgrst.object", 200, R"({"name":"alpha"})"},
      // the first type PostgREST can give decides
      {"name=eq.alpha", "application/json, application/vnd.pgrst.object+json", 200, R"([{"name":"alpha"}])"},
      {"name=eq.alpha", "text/html, application/vnd.pgrst.object+json", 200, R"({"name":"alpha"})"},
      {"name=eq.alpha", "*/*", 200, R"([{"name":"alpha"}])"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.query) + " Accept " + c.accept;
    const auto reply = call("GET", std::string("/rest/v1/notes?select=name&") + c.query, owner.access_token, {},
                            {{"Accept", c.accept}});
    EXPECT_EQ(reply.status, c.status) << label;
    EXPECT_EQ(reply.body, c.body) << label;
    // A successful body starting with a brace is the object form. Its content type is the full one
    // with charset, even for the case that asked for the shorter name.
    if (c.status == 200 && c.body[0] == '{') {
      EXPECT_EQ(reply.header("Content-Type"), "application/vnd.pgrst.object+json; charset=utf-8") << label;
    }
  }
  // The row range applies first: one row of several is the object.
  const auto ranged = call("GET", "/rest/v1/notes?select=name&order=name.asc", owner.access_token, {},
                           {{"Accept", "application/vnd.pgrst.object+json"}, {"Range", "1-1"}});
  // In name order the rows are Beta, alpha and "gamma,delta", so position 1 is alpha.
  EXPECT_EQ(ranged.status, 200) << ranged.body;
  EXPECT_EQ(ranged.body, R"({"name":"alpha"})");
}

TEST_F(RestReadTest, OrAndGroupsNestAndQuote) {
  // In the nested not.and case, the gamma note has sync true and version 1, below 2, so the inner
  // group holds and its negation drops it; alpha fails on version 2 and Beta on sync, so both
  // stay. With NULLs, unknown and false make false, so the last not.and is true for each of the
  // three rows, whereas not.or over a lone unknown stays unknown and selects nothing. Results are
  // in insertion order, as no order is asked for.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"or=(name.eq.alpha,version_number.gt.5)", {"alpha", "Beta"}},
      {"or=(name.eq.\"gamma,delta\",name.eq.Beta)", {"Beta", "gamma,delta"}},
      {"or=(name.in.(alpha,\"gamma,delta\"))", {"alpha", "gamma,delta"}},
      {"or=(name.ilike.*ALPH*,is_pinned.is.true)", {"alpha", "gamma,delta"}},
      {"or=(name.not.eq.alpha,deleted_at.not.is.null)", {"Beta", "gamma,delta"}},
      {"or=(and(sync.eq.true,version_number.gte.2),name.eq.Beta)", {"alpha", "Beta"}},
      {"and=(version_number.gte.1,or(name.eq.alpha,name.eq.Beta))", {"alpha", "Beta"}},
      {"or=(not.and(sync.eq.true,version_number.lt.2),name.eq.gamma)", {"alpha", "Beta"}},
      {"not.or=(name.eq.alpha,name.eq.Beta)", {"gamma,delta"}},
      {"not.and=(sync.eq.true,is_pinned.is.false)", {"Beta", "gamma,delta"}},
      {"or=(updated_at.gte.2025-03-01T12:00:00.5Z,id.eq.0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0)", {"alpha", "Beta"}},
      // a quoted value holds what would be syntax, and escapes its quotes
      {"or=(name.eq.\"alpha)\",name.eq.\"x\\\",y\")", {}},
      {"or=(name.eq.\"al\\pha\")", {"alpha"}},
      // with the plain filters, all must hold
      {"sync=eq.true&or=(name.eq.Beta,name.eq.alpha)", {"alpha"}},
      {"or=(name.eq.alpha,name.eq.Beta)&or=(sync.eq.false,version_number.eq.2)", {"alpha", "Beta"}},
      // SQL's unknown: a NULL compared decides nothing, and "not." keeps it unknown
      {"or=(deleted_at.gt.2000-01-01,name.eq.alpha)", {"alpha", "Beta"}},
      {"not.or=(deleted_at.gt.2000-01-01)", {}},
      {"not.and=(deleted_at.gt.2000-01-01,name.eq.nope)", all_three},
  };
  for (const auto& [query, expected] : cases) {
    // Each value percent-encoded, so the text arrives exactly.
    const std::string target = "/rest/v1/notes?select=name&" + encoded_query(query);
    const auto reply = call("GET", target, owner.access_token);
    EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
    // The names are taken from the reply only on success; otherwise an empty list is compared, and
    // the status check has already shown the body.
    EXPECT_EQ(reply.status == 200 ? column(reply, "name") : std::vector<std::string>{}, expected) << query;
  }
}

TEST_F(RestReadTest, AGroupThatDoesNotParseIsRefused) {
  // All but the last two are broken as text: an empty group, a missing or surplus parenthesis, a
  // trailing comma, a condition without an operator, or an unknown operator. The last two parse
  // well and fail later on the column and on its type, so their codes are the same ones a plain
  // filter gets.
  const std::vector<RefusalCase> cases{
      {"or=()", 400, "PGRST100"},
      {"or=(name.eq.alpha", 400, "PGRST100"},
      {"or=name.eq.alpha", 400, "PGRST100"},
      {"or=(name.eq.alpha)x", 400, "PGRST100"},
      {"or=(name.eq.alpha,)", 400, "PGRST100"},
      {"or=(name)", 400, "PGRST100"},
      {"or=(and(name.eq.alpha)", 400, "PGRST100"},
      {"or=(name.in.(a,b)", 400, "PGRST100"},
      {"or=(name.between.a)", 400, "PGRST100"},
      {"or=(nope.eq.1)", 400, "42703"},
      {"or=(version_number.eq.x)", 400, "22P02"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", "/rest/v1/notes?" + encoded_query(c.query), owner.access_token);
    EXPECT_EQ(reply.status, c.status) << c.query << ": " << reply.body;
    EXPECT_EQ(reply.json().value("code", ""), c.code) << c.query << ": " << reply.body;
  }
}

// Names that hold what patterns and groups read as syntax.
class RestPatternTest : public EmulatorTest {
 protected:
  void SetUp() override {
    owner = user("a@example.com");
    auto rows = nlohmann::json::array();
    // Pairs such as "50% off" and "50x off", or "under_score" and "underXscore", differ only where
    // a wildcard would sit, so a literal match can be told from a wildcard match. The name in
    // escaped bytes is UTF-8, three characters in five bytes.
    for (const char* name : {"50% off", "50x off", "under_score", "underXscore", "back\\slash", "a*b", "a%b",
                             "\xC3\x89t\xC3\xA9", "say \"hi\"", "Smith, J. (draft)"}) {
      rows.push_back({{"directory_id", folder}, {"user_id", owner.user_id}, {"name", name}});
    }
    emulator.seed("notes", rows);
  }
  Tokens owner;
};

// The key is either a column or "or". The value is written unencoded, with C++ escapes on top:
// "50\\%*" here is 50\%* to the server.
struct PatternCase {
  const char* key;
  const char* value;  // as the server is to read it
  std::vector<std::string> names;
};

TEST_F(RestPatternTest, StarsPercentsUnderscoresAndEscapesMatchAsInPostgres) {
  // 50\%* needs a real percent sign, so "50x off" drops out. In *\s* the backslash merely escapes
  // an ordinary letter, so any name with a small s matches, and "Smith" does not count. a\*b turns
  // into a\%b, which matches only "a%b". Inside quotes one level of backslashes is removed first:
  // "%50\\%%" becomes %50\%%, any name containing "50%", and "%\\\\%" becomes %\\%, any name
  // containing a backslash.
  const std::vector<PatternCase> cases{
      {"name", "like.50%*", {"50% off", "50x off"}},
      {"name", "like.50\\%*", {"50% off"}},
      {"name", "like.under_score", {"under_score", "underXscore"}},
      {"name", "like.under\\_score", {"under_score"}},
      {"name", "like.*\\\\*", {"back\\slash"}},
      {"name", "like.*\\s*", {"under_score", "underXscore", "back\\slash", "say \"hi\""}},
      // PostgREST turns every star into a percent sign, an escaped one too
      {"name", "like.a*b", {"a*b", "a%b"}},
      {"name", "like.a\\*b", {"a%b"}},
      // one character, not one byte; case folded beyond ASCII
      {"name", "like.___", {"a*b", "a%b", "\xC3\x89t\xC3\xA9"}},
      {"name", "ilike.\xC3\xA9T\xC3\x89", {"\xC3\x89t\xC3\xA9"}},
      {"name", "like.\xC3\xA9t\xC3\xA9", {}},
      {"name", "ilike.*SMITH, J. (*", {"Smith, J. (draft)"}},
      {"name", "not.ilike.*o*", {"back\\slash", "a*b", "a%b", "\xC3\x89t\xC3\xA9", "say \"hi\"", "Smith, J. (draft)"}},
      // inside a group the pattern travels quoted, its backslashes doubled
      {"or", "(name.ilike.\"%smith, j. (draft)%\",name.eq.none)", {"Smith, J. (draft)"}},
      {"or", "(name.ilike.\"%say \\\"HI\\\"%\")", {"say \"hi\""}},
      {"or", "(name.like.\"%50\\\\%%\",name.like.\"%\\\\\\\\%\")", {"50% off", "back\\slash"}},
      {"or", "(name.ilike.\"%UNDER\\\\_%\")", {"under_score"}},
      {"or",
       "(name.ilike.%%)",
       {"50% off", "50x off", "under_score", "underXscore", "back\\slash", "a*b", "a%b", "\xC3\x89t\xC3\xA9",
        "say \"hi\"", "Smith, J. (draft)"}},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.key) + "=" + c.value;
    // Only the value is encoded, so its percent signs and backslashes reach the server as written.
    const auto reply =
        call("GET", "/rest/v1/notes?select=name&" + std::string(c.key) + "=" + encoded(c.value), owner.access_token);
    EXPECT_EQ(reply.status, 200) << label << ": " << reply.body;
    EXPECT_EQ(reply.status == 200 ? column(reply, "name") : std::vector<std::string>{}, c.names) << label;
  }
}

TEST_F(RestPatternTest, APatternEndingInALoneBackslashIsRefused) {
  // What counts is whether the last backslash has something to escape. The third value ends in
  // three: the first two make one literal backslash, and the third is left over.
  for (const char* value : {"like.abc\\", "ilike.\\", "like.a\\\\\\"}) {
    const auto reply = call("GET", "/rest/v1/notes?name=" + encoded(value), owner.access_token);
    EXPECT_EQ(reply.status, 400) << value;
    EXPECT_EQ(reply.json().value("code", ""), "22025") << value << ": " << reply.body;
    EXPECT_EQ(reply.json().value("message", ""), "LIKE pattern must not end with escape character") << value;
  }
  // Two backslashes in the pattern are one escaped backslash, so this is accepted and finds the
  // name that contains a single one.
  const auto even = call("GET", "/rest/v1/notes?select=name&name=" + encoded("like.back\\\\slash"), owner.access_token);
  EXPECT_EQ(column(even, "name"), (std::vector<std::string>{"back\\slash"})) << even.body;
}

}  // namespace
}  // namespace mw::test::cloud
