// What a bug report says of the error log: the block for none, one, twenty
// and more entries, and the secrets an entry carried replaced before anyone
// reads the report, in the excerpt the terminal UI and the desktop share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/daemon/bug_report.hpp"
#include "desktop/services/feedback_service.hpp"

namespace mw::services {
namespace {

namespace bug_report = daemon::bug_report;

daemon::ErrorLogEntry numbered(int n) {
  return {.timestamp = "2026-01-02T03:04:05Z", .error_type = "SyncError", .message = "push " + std::to_string(n)};
}

std::vector<daemon::ErrorLogEntry> numbered_entries(int count) {
  std::vector<daemon::ErrorLogEntry> made;
  for (int n = 1; n <= count; ++n) made.push_back(numbered(n));
  return made;
}

std::string block(int n) {
  return "\n[" + std::to_string(n) + "] SyncError - 2026-01-02T03:04:05Z\n    Message: push " + std::to_string(n) +
         "\n";
}

std::string blocks(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += block(n);
  return text;
}

const std::string device =
    "Platform: Linux\nOS: Debian GNU/Linux 12 (bookworm), kernel 6.1.0\nDevice: X1\nApp Version: 0.1.3 (42)";
const std::string heading = "\n\n--- Recent Errors ---\n";

TEST(BugReportExcerpt, TheErrorBlockForNoneOneTwentyAndTwentyFiveEntries) {
  struct Case {
    int entries;
    std::string device_info;
  };
  const Case cases[] = {
      // The four device lines alone, no line feed after the last.
      {0, device},
      // The heading, an empty line, the numbered line and the message line,
      // ending with the message line's line feed.
      {1, device + heading + "\n[1] SyncError - 2026-01-02T03:04:05Z\n    Message: push 1\n"},
      {20, device + heading + blocks(20)},
      {25, device + heading + blocks(20) + "\n... and 5 more errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    const auto errors = numbered_entries(c.entries);
    const PreparedBugReport report =
        FeedbackService::prepare_bug_report("me@example.com", "Crash", "It crashes", device, errors);
    EXPECT_EQ(report.request().device_info, c.device_info);
    EXPECT_EQ(std::string(device) + bug_report::error_excerpt(errors), c.device_info);
  }
}

TEST(BugReportExcerpt, AnEntryWithAContextGetsItsOwnLine) {
  const std::vector<daemon::ErrorLogEntry> errors{
      {.timestamp = "t1", .error_type = "IoError", .message = "disk full", .context = "note n1"},
      {.timestamp = "t2", .error_type = "SyncError", .message = "push failed"}};
  EXPECT_EQ(bug_report::error_excerpt(errors), heading +
                                                   "\n[1] IoError - t1\n    Message: disk full\n    Context: note n1\n"
                                                   "\n[2] SyncError - t2\n    Message: push failed\n");
}

TEST(BugReportExcerpt, SecretsAreRedacted) {
  const std::string jwt =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1MSIsInJvbGUiOiJhdXRoZW50aWNhdGVkIn0."
      "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
  struct Case {
    const char* name;
    std::string text;
    std::string redacted;
  };
  const Case cases[] = {
      {"a bearer header", "Authorization: Bearer sk_live_4f9a8b7c6d5e.x/y+z==", "Authorization: Bearer [redacted]"},
      {"a bearer in lower case", "sent bearer abc123 to the server", "sent bearer [redacted] to the server"},
      {"apikey= in a URL", "GET https://x.supabase.co/rest/v1/notes?apikey=sb_publishable_QW12er&select=* failed",
       "GET https://x.supabase.co/rest/v1/notes?apikey=[redacted]&select=* failed"},
      {"APIKEY= in capitals, to the end", "url ...?APIKEY=abc", "url ...?APIKEY=[redacted]"},
      {"a three-part JWT", "token " + jwt + " expired", "token [redacted] expired"},
      {"a JWT as an apikey", "?apikey=" + jwt, "?apikey=[redacted]"},
      {"password=", "login with user=ada password=hunter2 refused", "login with user=ada password=[redacted] refused"},
      {"password= in a query", "?user=ada&Password=p%40ss&x=1", "?user=ada&Password=[redacted]&x=1"},
      {"an ordinary word", "password reset failed for note ideas.backup.md",
       "password reset failed for note ideas.backup.md"},
      {"a key with no value", "apikey= and password= were empty", "apikey= and password= were empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bug_report::redact_secrets(c.text), c.redacted);
  }
}

TEST(BugReportExcerpt, TheExcerptCarriesNoSecretOfAnyField) {
  const std::vector<daemon::ErrorLogEntry> errors{{.timestamp = "2026-01-02T03:04:05Z",
                                                   .error_type = "HttpError",
                                                   .message = "401 for ?apikey=sb_secret_1 with Bearer tok_2",
                                                   .context = "login password=hunter2"}};
  const std::string excerpt = bug_report::error_excerpt(errors);
  EXPECT_EQ(excerpt, heading +
                         "\n[1] HttpError - 2026-01-02T03:04:05Z\n"
                         "    Message: 401 for ?apikey=[redacted] with Bearer [redacted]\n"
                         "    Context: login password=[redacted]\n");
  // The body that goes is the one read.
  const PreparedBugReport report =
      FeedbackService::prepare_bug_report("me@example.com", "Crash", "It crashes", device, errors);
  for (const char* secret : {"sb_secret_1", "tok_2", "hunter2"}) {
    EXPECT_EQ(report.body().find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace mw::services
