// What the proxy server answers for a body it cannot take.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/proxy/request_refusal.hpp"

namespace mw::proxy {
namespace {

// The type must be `application` and the subtype `json` or one ending in `+json`, in any letter
// case; `application/json+xml` fails because its suffix is `+xml`. Parameters count too: a name
// without a value or an unclosed quote makes the whole header no JSON type.
TEST(RequestRefusal, RecognisesJsonMediaTypes) {
  const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"application/json;charset=\"utf-8\"", true},
      {"APPLICATION/JSON", true},
      {"Application/Json ; Charset=UTF-8", true},
      {"application/vnd.api+json", true},
      {"application/merge-patch+JSON", true},
      {"application/problem+json; charset=utf-8", true},
      {std::nullopt, false},
      {"", false},
      {"text/plain", false},
      {"text/json", false},
      {"application/xml", false},
      {"application/jsonx", false},
      {"application/json+xml", false},
      {"application", false},
      {"application/", false},
      {"/json", false},
      {"application/json garbage", false},
      {"application/json; charset", false},
      {"application/json; charset=\"utf-8", false},
      {"application/json\x01", false},
      {"application/json; name=caf\xc3\xa9", false},
  };
  for (const auto& [content_type, json] : cases) {
    EXPECT_EQ(is_json_media_type(content_type), json) << (content_type ? *content_type : "(absent)");
  }
}

// The 413 and the 400 share a prefix, so the text after the colon tells them apart; for the 400 it
// is the caller's reason, unchanged.
TEST(RequestRefusal, NamesTheStageThatRefused) {
  EXPECT_EQ(refuse_media_type(), (Refusal{415, "Expected request with `Content-Type: application/json`"}));
  EXPECT_EQ(refuse_body_length(), (Refusal{413, "Failed to buffer the request body: length limit exceeded"}));
  EXPECT_EQ(refuse_unreadable_body("connection reset"),
            (Refusal{400, "Failed to buffer the request body: connection reset"}));
  EXPECT_EQ(refusal_content_type, "text/plain; charset=utf-8");
}

// Turns the read error of `body` into its refusal. If a body is accepted there is no error to
// convert, so an empty Refusal comes back and the caller's comparison fails as well.
Refusal refusal_of(std::string_view body) {
  auto read = ProxyRequest::deserialize(body);
  EXPECT_FALSE(read) << body;
  return read ? Refusal{} : refuse_body(read.error());
}

TEST(RequestRefusal, MalformedJsonIs400AndTheWrongShapeIs422) {
  // The arguments object lacks its first key: the position is its closing brace.
  EXPECT_EQ(refusal_of(R"({"method":"AddNote","data":{"name":"x"}})"),
            (Refusal{422,
                     "Failed to deserialize the JSON body into the target type: data: missing field "
                     "`directory_id` at line 1 column 39"}));
  // Only "data", and null: the position is the envelope's closing brace.
  EXPECT_EQ(refusal_of(R"({"data":null})"),
            (Refusal{422,
                     "Failed to deserialize the JSON body into the target type: missing field `method` at line 1 "
                     "column 13"}));
  EXPECT_EQ(refusal_of(""), (Refusal{400,
                                     "Failed to parse the request body as JSON: EOF while parsing a value at line 1 "
                                     "column 0"}));
  // The object takes 17 characters, so the stray `x` stands at column 18.
  EXPECT_EQ(refusal_of(R"({"method":"Sync"}x)"),
            (Refusal{400, "Failed to parse the request body as JSON: trailing characters at line 1 column 18"}));
  // A value of the wrong kind is a 400, not a 422. The field's path comes first, and the column is
  // where the value starts, here the `5`.
  EXPECT_EQ(refusal_of(R"({"method":5})"),
            (Refusal{400, "Failed to parse the request body as JSON: method: expected value at line 1 column 11"}));
  EXPECT_EQ(refusal_of(R"({"method":"AddNoteWithId","data":{"origin":null}})"),
            (Refusal{400,
                     "Failed to parse the request body as JSON: data.origin: expected value at line 1 column "
                     "44"}));
  // The brackets balance, so this is well-formed JSON, 128 levels deep with the object. The
  // missing `method` alone would give 422; a 400 shows that the depth is refused first.
  EXPECT_EQ(refusal_of("{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}").status, 400);
}

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which does not see into an unnamed
// namespace, so it stands outside that one.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.status << " " << refusal.body; }

}  // namespace mw::proxy
