/*
 * Checks the faces of an Error: its kind, name, display text, user message, debug form, payload
 * and wrapped source. The broad tests walk the table from all_kinds(), where a row's index stands
 * for its kind, while the narrower ones build single errors through the factory functions to pin
 * down edge cases in the texts. The last tests follow errors through Result and through the
 * conversion from DeviceFlowError. The tests share no state and can run in any order.
 */
#include "core/error/error.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/supabase/device_flow_error.hpp"
#include "tests/core/error/every_error_kind.hpp"

namespace mw {
namespace {

// Error can only be moved, which shapes the code below: rows are walked by reference, case arrays
// are built in place, and errors leave a Result through std::move.
static_assert(!std::is_copy_constructible_v<Error> && !std::is_copy_assignable_v<Error>);

using test::KindCase;
using test::all_kinds;

TEST(ErrorTest, EveryKindHasItsNameDisplayTextAndUserMessage) {
  const std::vector<KindCase> rows = all_kinds();
  // A fatal check, since one missing row would shift those after it and make each of them fail on
  // its index.
  ASSERT_EQ(rows.size(), error_kind_count);
  // The literal makes a change in the number of kinds show up here; the count of distinct user
  // messages in the next test depends on it.
  ASSERT_EQ(error_kind_count, 87u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const KindCase& row = rows[i];
    SCOPED_TRACE(row.name);
    // Ties the table to the enum: row 0 must hold the kind with value 0, and so on up to row 86.
    EXPECT_EQ(static_cast<std::size_t>(row.error.kind()), i) << "declaration order";
    EXPECT_EQ(Error::kind_name(row.error.kind()), row.name);
    EXPECT_EQ(row.error.display(), row.display);
    EXPECT_EQ(row.error.user_message(), row.user_message);
    EXPECT_EQ(fmt::format("{}", row.error), row.display);
  }
}

TEST(ErrorTest, ThreePairsOfKindsShareTheirUserMessages) {
  // The set keeps views, so user_message() has to return text that outlives the call.
  std::set<std::string_view> distinct;
  for (const KindCase& row : all_kinds()) distinct.insert(row.error.user_message());
  // 87 kinds less one for each of the three shared messages leaves 84; one more shared pair would
  // give 83.
  EXPECT_EQ(distinct.size(), 84u);

  EXPECT_EQ(Error::content_too_large("op", 2, 1).user_message(),
            Error::file_too_large("p", 2, 1).user_message());
  EXPECT_EQ(Error::decryption_wrong_key().user_message(), Error::wrong_password().user_message());
  EXPECT_EQ(Error::not_implemented("a").user_message(), Error::unsupported("b").user_message());
}

TEST(ErrorTest, UserMessageDependsOnTheKindAlone) {
  EXPECT_EQ(Error::not_found("a").user_message(),
            Error::not_found("something else").user_message());
  EXPECT_EQ(Error::database_locked(1, "a").user_message(),
            Error::database_locked(2, "b").user_message());
}

TEST(ErrorTest, EmptyTextKeepsThePrefixWithItsTrailingBlank) {
  EXPECT_EQ(Error::not_found("").display(), "not found: ");
  EXPECT_EQ(Error::timeout("").display(), "operation timed out: ");
}

TEST(ErrorTest, TextsAreInsertedAsTheyAre) {
  // The braces in the payload must come out untouched, which shows that the text is inserted as
  // data and not read as a format string.
  EXPECT_EQ(Error::validation("  \"quoted\"\n{0} ").display(),
            "validation error:   \"quoted\"\n{0} ");
  EXPECT_EQ(Error::file_too_large("{size}", 1, 0).display(),
            "file too large: {size} (1 bytes, max 0 bytes)");
}

TEST(ErrorTest, NumbersArePlainDecimal) {
  // The size is 2^64 - 1, the largest unsigned 64-bit value, which a signed 64-bit type could not
  // hold. The limit shows that digits are not grouped.
  EXPECT_EQ(Error::file_too_large("big", 18446744073709551615u, 1000000).display(),
            "file too large: big (18446744073709551615 bytes, max 1000000 bytes)");
  EXPECT_EQ(Error::database_locked(-1, "m").display(), "database locked by process -1: m");
}

TEST(ErrorTest, SourceIsTheWrappedErrorOnly) {
  for (const KindCase& row : all_kinds()) {
    SCOPED_TRACE(row.name);
    // These three kinds wrap a structured error; the others, even those with several fields such
    // as FileTooLarge, must answer null.
    const bool wrapped =
        row.name == "Database" || row.name == "Network" || row.name == "RowConversion";
    EXPECT_EQ(row.error.source() != nullptr, wrapped);
  }

  const HttpError http{
      .code = 22, .status = 503, .message = "The requested URL returned error: 503"};
  const Error network = Error::network(http);
  ASSERT_NE(network.source(), nullptr);
  // Compares the wrapped values themselves, since display() shows the message alone and would not
  // reveal a lost code or status.
  EXPECT_EQ(*network.source(), WrappedError(http));
  EXPECT_EQ(network.display(), "http: The requested URL returned error: 503");

  const SqlError sql{.code = 19, .extended_code = 2067, .message = "UNIQUE constraint failed"};
  const Error database = Error::database(sql);
  ASSERT_NE(database.source(), nullptr);
  EXPECT_EQ(*database.source(), WrappedError(sql));
}

TEST(ErrorTest, PayloadAccessorsAnswerOnlyForTheirKind) {
  const Error text = Error::validation("bad title");
  ASSERT_NE(text.text(), nullptr);
  EXPECT_EQ(*text.text(), "bad title");
  EXPECT_EQ(text.fields<error_fields::FileTooLarge>(), nullptr);

  const Error fields = Error::file_too_large("a.md", 12, 10);
  EXPECT_EQ(fields.text(), nullptr);
  // FileTooLarge and ContentTooLarge are built from the same sort of arguments, so the accessor
  // has to go by the kind.
  EXPECT_EQ(fields.fields<error_fields::ContentTooLarge>(), nullptr);
  ASSERT_NE(fields.fields<error_fields::FileTooLarge>(), nullptr);
  EXPECT_EQ(*fields.fields<error_fields::FileTooLarge>(),
            (error_fields::FileTooLarge{.path = "a.md", .size = 12, .max = 10}));

  EXPECT_EQ(Error::wrong_password().text(), nullptr);
  EXPECT_EQ(Error::network({}).text(), nullptr);
}

TEST(ErrorTest, DebugForms) {
  struct Case {
    Error error;
    std::string_view debug;
  };
  // Covers the shapes of the debug form: a bare name without payload, parentheses around a single
  // text or wrapped error, braces around named fields. An absent status reads None, while an unset
  // cause is left out altogether. Quotes, backslashes, tabs and newlines inside texts come out
  // escaped.
  const Case cases[] = {
      {Error::invalid_credentials(), "InvalidCredentials"},
      {Error::not_found("say \"hi\"\nbye\\"), R"(NotFound("say \"hi\"\nbye\\"))"},
      {Error::not_found(""), R"(NotFound(""))"},
      {Error::file_too_large("a", 12, 10), R"(FileTooLarge { path: "a", size: 12, max: 10 })"},
      {Error::database_locked(77, "held"), R"(DatabaseLocked { pid: 77, message: "held" })"},
      {Error::binary_file("b\tin", "holds a NUL byte at offset 0"),
       R"(BinaryFile { path: "b\tin", reason: "holds a NUL byte at offset 0" })"},
      {Error::database({.code = 5, .extended_code = 517, .message = "database is locked"}),
       R"(Database(SqlError { code: 5, extended_code: 517, message: "database is locked" }))"},
      {Error::network({.code = 22, .status = 404, .message = "not \"found\""}),
       R"(Network(HttpError { code: 22, status: Some(404), message: "not \"found\"" }))"},
      {Error::network({.code = 28, .status = std::nullopt, .message = "timed out"}),
       R"(Network(HttpError { code: 28, status: None, message: "timed out" }))"},
      {Error::network({.message = "error decoding response body", .cause = "missing field `id` at line 1 column 2"}),
       R"(Network(HttpError { code: 0, status: None, message: "error decoding response body", cause: "missing field `id` at line 1 column 2" }))"},
      {Error::row_conversion({.message = "expected integer"}),
       R"(RowConversion(RowConversionError { message: "expected integer" }))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.debug(), c.debug);
    std::ostringstream stream;
    // The stream operator gives the debug form, unlike fmt::format, which gives the display text.
    stream << c.error;
    EXPECT_EQ(stream.str(), c.debug);
  }
}

[[nodiscard]] Result<void> fail_with(std::string text) {
  return std::unexpected(Error::timeout(std::move(text)));
}

TEST(ErrorTest, ResultsCarryErrorsByMove) {
  Result<void> failed = fail_with("sync");
  Result<void> moved = std::move(failed);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().display(), "operation timed out: sync");
  EXPECT_TRUE(Result<void>{}.has_value());

  Result<std::string> value = std::unexpected(Error::not_found("note"));
  // Calling error() on an rvalue lets the Error be moved out; on a plain lvalue this line would
  // need the deleted copy constructor.
  Error taken = std::move(value).error();
  EXPECT_EQ(taken.kind(), ErrorKind::NotFound);
  Error assigned = Error::wrong_password();
  // The target already holds a kind without text, so the assignment has to replace both the kind
  // and the payload.
  assigned = std::move(taken);
  EXPECT_EQ(assigned.display(), "not found: note");
}

TEST(ErrorTest, DeviceFlowErrorsBecomeAuthFailedWithTheirDisplayText) {
  using supabase::DeviceFlowError;
  struct Case {
    DeviceFlowError error;
    std::string_view text;
  };
  const Case cases[] = {
      {DeviceFlowError::user_denied(), "user denied authorization"},
      {DeviceFlowError::code_expired(), "device code expired"},
      {DeviceFlowError::start_failed("HTTP 500"), "failed to start device flow: HTTP 500"},
      {DeviceFlowError::token_polling_failed("slow_down"), "token polling failed: slow_down"},
      {DeviceFlowError::invalid_github_response("missing device_code"),
       "invalid GitHub response: missing device_code"},
      {DeviceFlowError::start_failed(""), "failed to start device flow: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.display(), c.text);
    // The device flow text becomes the payload, and AuthFailed puts its own prefix before it:
    // code_expired() ends as "authentication failed: device code expired". The user message drops
    // the reason.
    const Error error = supabase::to_error(c.error);
    EXPECT_EQ(error.kind(), ErrorKind::AuthFailed);
    ASSERT_NE(error.text(), nullptr);
    EXPECT_EQ(*error.text(), c.text);
    EXPECT_EQ(error.display(), fmt::format("authentication failed: {}", c.text));
    EXPECT_EQ(error.user_message(), "Authentication failed");
  }
}

}  // namespace
}  // namespace mw
