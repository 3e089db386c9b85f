/*
 * Checks that each failure, whatever form it arrives in, is shown as one fixed sentence while its
 * original text goes to the log. A table feeds UserFriendlyError::message with plain strings,
 * MarblewickError values and core Errors, and sentence_for picks the overload from the variant a
 * row holds. Further tests capture the logger's lines and call ErrorSentences, through which views
 * ask for the same sentences by case name and text.
 */
#include "desktop/views/kit/user_friendly_error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/views/kit/error_sentences.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::kit {
namespace {

using models::MarblewickError;
using Kind = models::MarblewickErrorKind;

// The sentences are spelled out in full here, so any change in the wording shown to people has to
// be made here as well. Each name tells the group of failures that share the sentence.
constexpr std::string_view no_connection = "Unable to connect. Please check your internet connection and try again.";
constexpr std::string_view signed_out = "Your session has expired. Please sign in again.";
constexpr std::string_view not_allowed = "You don't have permission to perform this action.";
constexpr std::string_view missing_item = "The requested item could not be found.";
constexpr std::string_view server_failure = "Something went wrong on our end. Please try again later.";
constexpr std::string_view rate_limited = "Too many requests. Please wait a moment and try again.";
constexpr std::string_view duplicate = "This item conflicts with an existing one.";
constexpr std::string_view bad_input = "Please check your input and try again.";
constexpr std::string_view file_access = "Unable to access the file. Please check file permissions.";
constexpr std::string_view no_space = "There is not enough space on the disk. Please free some space and try again.";
constexpr std::string_view read_only_disk = "The disk is read-only, so the file cannot be written.";
constexpr std::string_view encryption = "There was an issue with encryption. Please try unlocking your vault again.";
constexpr std::string_view sync = "Sync failed. Please try again.";
constexpr std::string_view still_loading = "The app is still loading. Please wait a moment and try again.";
constexpr std::string_view fallback = "Something went wrong. Please try again.";

// A core error is built when its row runs: it is moved, never copied.
using CoreError = std::function<Error()>;

// The alternative held by the variant matters as much as the text: "no space left on device" as a
// plain string means a full disk, but inside a network error it still means no connection.
struct SentenceCase {
  std::string name;
  std::variant<std::string, MarblewickError, CoreError> error;
  std::string_view sentence;
};

// The code is the same in every row, so only the status, message and cause can tell replies apart.
// Without a status the failure counts as a lost connection; with one the status decides, so 401
// with "connection closed" asks for a new sign-in.
HttpError http_failure(std::optional<long> status, std::string message, std::optional<std::string> cause = {}) {
  return {.code = 22, .status = status, .message = std::move(message), .cause = std::move(cause)};
}

// Plain texts are searched for keywords inside words and numbers too: "async" matches sync, and
// "14015" contains 401. The order of the rules settles texts that match several. "network failure
// (status 401)" is a connection problem, and "sync stopped: token expired" is an expired session.
// "access denied" as one phrase means not allowed, while "access" and "denied" apart mean a file
// problem.
std::vector<SentenceCase> sentence_cases() {
  // Typed errors are judged by kind, so words in a payload must not mislead: a validation error
  // about conflict.md is still bad input. The internal and database cases are the exception, since
  // they carry several core kinds. There the core's own opening words decide, such as "file write
  // failed:" or "session expired", and a mere "token" in an SQL message gives the fallback. For
  // failed writes, a full or read-only disk is told apart from other file errors by the system's
  // text.
  return {
      // Plain texts, read for their keywords.
      {"CaseDoesNotMatter", std::string("Request UNAUTHORIZED"), signed_out},
      {"ConnectionRuleComesFirst", std::string("network failure (status 401)"), no_connection},
      {"PermissionDeniedIsNotAllowed", std::string("permission denied"), not_allowed},
      {"FileNotFoundIsAMissingItem", std::string("file /home/me/notes/plan.md not found"), missing_item},
      {"AccessAndDeniedApartIsFileAccess", std::string("access to the folder was denied"), file_access},
      {"AccessDeniedTogetherIsNotAllowed", std::string("access denied"), not_allowed},
      {"SessionRuleBeforeSync", std::string("sync stopped: token expired"), signed_out},
      {"KeywordInsideAWord", std::string("the async task stopped"), sync},
      {"KeywordInsideANumber", std::string("error 14015"), signed_out},
      {"NotBeenInitialized", std::string("marblewick has not been initialized"), still_loading},
      {"EmptyText", std::string(), fallback},
      {"NoKeyword", std::string("something odd happened"), fallback},
      {"ServerStatusInText", std::string("HTTP 503 from upstream"), server_failure},
      {"RateLimit", std::string("Rate limit reached"), rate_limited},
      {"AlreadyExistsInText", std::string("a note with this name already exists"), duplicate},
      {"RequiredField", std::string("title is required"), bad_input},
      {"Decrypt", std::string("could not decrypt the note"), encryption},
      {"PlainTextWithInvalidToken", std::string("Invalid token at line 3"), signed_out},

      // The application's errors, by their case.
      {"NetworkErrorSayingToken", MarblewickError{Kind::network, "token refresh failed"}, no_connection},
      {"ValidationNamingConflictPath", MarblewickError{Kind::validation, "name too long: /notes/conflict.md"},
       bad_input},
      {"InternalJsonError", MarblewickError{Kind::internal, "Invalid token at line 3, column 7"}, server_failure},
      {"ConflictDetected", MarblewickError{Kind::conflictDetected, "c0ffee"}, duplicate},
      {"VaultLocked", MarblewickError{Kind::vaultLocked, "Vault is locked - unlock required"}, encryption},
      {"NotInitialized", MarblewickError{Kind::notInitialized, {}}, still_loading},
      {"NotFound", MarblewickError{Kind::notFound, "Resource not found"}, missing_item},
      {"PermissionDenied", MarblewickError{Kind::permissionDenied, "permission denied: sync folder"}, not_allowed},
      // The core's kinds folded into one case are told by their own words.
      {"FoldedFileWriteNamingConflictPath",
       MarblewickError{Kind::internal, "file write failed: /home/me/notes/conflicts/plan.md"}, file_access},
      {"FoldedSessionExpired", MarblewickError{Kind::database, "session expired"}, signed_out},
      {"FoldedSqlErrorSayingToken", MarblewickError{Kind::database, "sqlite: no such table: tokens"}, fallback},
      {"FoldedAlreadyExists", MarblewickError{Kind::database, "file already exists: /notes/a.md"}, duplicate},
      {"DatabaseWithoutCoreWords", MarblewickError{Kind::database, "sync token table is corrupt"}, fallback},

      // The core's errors, by their kind and a reply's status.
      {"CoreNetworkErrorSayingToken",
       CoreError([] { return Error::network(http_failure({}, "invalid token in reply")); }), no_connection},
      {"Http409WithoutText", CoreError([] { return Error::network(http_failure(409, "")); }), duplicate},
      {"Http401", CoreError([] { return Error::network(http_failure(401, "connection closed")); }), signed_out},
      {"Http503", CoreError([] { return Error::network(http_failure(503, "")); }), server_failure},
      {"UnreadableReplySayingInvalidToken",
       CoreError([] { return Error::network(http_failure(200, "", "Invalid token at line 3, column 1")); }),
       server_failure},
      {"InvalidResponseSayingInvalidToken",
       CoreError([] { return Error::invalid_response("Invalid token at line 3, column 1"); }), server_failure},
      {"FileWriteNamingConflictPath", CoreError([] { return Error::file_write("/home/me/notes/conflicts/plan.md"); }),
       file_access},
      // A write that failed names what the system said of it.
      {"FullDisk",
       CoreError([] { return Error::file_write("write to temp file: No space left on device (os error 28)"); }),
       no_space},
      {"OverQuota", CoreError([] { return Error::io("Disk quota exceeded"); }), no_space},
      {"ReadOnlyFileSystem",
       CoreError([] { return Error::file_write("create temp file: Read-only file system (os error 30)"); }),
       read_only_disk},
      {"PermissionStaysPermission",
       CoreError([] { return Error::file_write("create temp file: Permission denied (os error 13)"); }), file_access},
      {"FoldedFullDisk",
       MarblewickError{Kind::internal, "file write failed: write to temp file: No space left on device"}, no_space},
      {"SqliteFullDisk", CoreError([] {
         // The disk cause must come through a database error as well: this one asks for free
         // space, while the "token busy" error at the end of the table gets the fallback.
         return Error::database(SqlError{.code = 13, .extended_code = 13, .message = "database or disk is full"});
       }),
       no_space},
      {"FullDiskAsPlainText", std::string("No space left on device"), no_space},
      {"OfflineIsNotADiskCause", MarblewickError{Kind::network, "no space left on device"}, no_connection},
      {"CoreSessionExpired", CoreError([] { return Error::session_expired(); }), signed_out},
      {"CoreAlreadyExists", CoreError([] { return Error::already_exists("/notes/a.md"); }), duplicate},
      {"CoreWrongPassword", CoreError([] { return Error::wrong_password(); }), encryption},
      {"CoreSqlError",
       CoreError([] { return Error::database(SqlError{.code = 5, .extended_code = 5, .message = "token busy"}); }),
       fallback},
  };
}

// Returns a view, which must refer to text that outlives the error. The core Error made in the
// first branch is a temporary and is gone once the function returns.
std::string_view sentence_for(const SentenceCase& c) {
  return std::visit(
      [](const auto& error) -> std::string_view {
        using E = std::decay_t<decltype(error)>;
        // The choice has to be made at compile time: only a CoreError can be called, and the
        // discarded branch is not compiled for the other types.
        if constexpr (std::is_same_v<E, CoreError>) {
          return UserFriendlyError::message(error());
        } else {
          return UserFriendlyError::message(error);
        }
      },
      c.error);
}

// GoogleTest stores and copies its parameters, so a row has to be copyable. A std::function that
// builds the error is, where an Error that can only be moved would not be.
class UserFriendlyErrorTable : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(UserFriendlyErrorTable, GivesTheSentenceForWhatFailed) {
  EXPECT_EQ(sentence_for(GetParam()), GetParam().sentence);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Errors, UserFriendlyErrorTable, ::testing::ValuesIn(sentence_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(UserFriendlyError, LogsTheOriginalTextOnOneLineAndShowsOnlyTheSentence) {
  // Set up before the call and at debug level, because that is the level the original text is
  // logged at; a higher threshold would capture nothing.
  test::LoggerCapture log(user_friendly_error_log(), spdlog::level::debug);
  const std::string_view shown = UserFriendlyError::message("reply cut short\nsession token rejected");
  EXPECT_EQ(shown, signed_out);
  // The line break in the input must appear in the log as a backslash and an n, so that one error
  // stays one entry and its text cannot pass for a second line.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug Error shown as \"" + std::string(signed_out) +
                                                  "\": reply cut short\\nsession token rejected"});
}

TEST(UserFriendlyError, TheApplicationsErrorIsLoggedAsAPersonWouldReadIt) {
  test::LoggerCapture log(user_friendly_error_log(), spdlog::level::debug);
  // The payload is just "host unreachable"; the "Network error: " in the logged line comes from
  // the error's case.
  EXPECT_EQ(UserFriendlyError::message(MarblewickError{Kind::network, "host unreachable"}), no_connection);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug Error shown as \"" + std::string(no_connection) +
                                                  "\": Network error: host unreachable"});
}

// What QML's `Errors` gives a view: the case named as the application
// names it decides; a name it does not know leaves the payload to decide.
TEST(UserFriendlyError, ViewsNameTheApplicationsCases) {
  EXPECT_EQ(error_kind_named("notFound"), Kind::notFound);
  EXPECT_EQ(error_kind_named("vaultLocked"), Kind::vaultLocked);
  // Names match by exact case, so the capitalised form is unknown, as is an empty name.
  EXPECT_EQ(error_kind_named("NotFound"), std::nullopt);
  EXPECT_EQ(error_kind_named(""), std::nullopt);
  const ErrorSentences errors;
  // The known case decides, although the payload contains "token".
  EXPECT_EQ(errors.sentenceFor(QStringLiteral("network"), QStringLiteral("token refresh failed")).toStdString(),
            no_connection);
  // With an unknown case the same payload is read as plain text, where "token" leads to the
  // expired session.
  EXPECT_EQ(errors.sentenceFor(QStringLiteral("nonsense"), QStringLiteral("token refresh failed")).toStdString(),
            signed_out);
  // A text without any case goes by its keywords alone, here the 404.
  EXPECT_EQ(errors.sentence(QStringLiteral("HTTP 404")).toStdString(), missing_item);
}

}  // namespace
}  // namespace mw::kit
