/*
 * Builds the texts of a bug report and posts the finished report in one request. The summary and
 * the excerpt are plain string builders, and the excerpt passes each text field of a log entry
 * through the redaction rules. Sending calls neither of them: it serializes the request as handed
 * over, so a caller fills in those texts beforehand. The reply then goes to one function that
 * turns status and body into success or a single error.
 */
#include "core/daemon/bug_report.hpp"

#include <sys/utsname.h>

#include <re2/re2.h>

#include <algorithm>

#include "core/data/json/json.hpp"
#include "core/update/updater.hpp"

namespace mw::daemon::bug_report {

std::string_view platform_name() noexcept { return "linux"; }

std::string architecture() {
  struct utsname machine {};
  // A failed uname still yields a value, so the summary keeps its Architecture line, reading
  // "unknown".
  if (::uname(&machine) != 0) return "unknown";
  return machine.machine;
}

std::string device_summary(const DeviceSummary& fields) {
  std::string summary = "Platform: " + fields.platform;
  // Each optional line brings its line feed in front, which is why none trails the last one. With
  // only a platform "linux" and a client "TUI" the result is "Platform: linux\nClient: TUI". A
  // value that is present but empty still gets its line.
  const auto line = [&summary](std::string_view label, const std::optional<std::string>& value) {
    if (!value) return;
    summary += '\n';
    summary += label;
    summary += ": ";
    summary += *value;
  };
  line("OS", fields.os);
  line("Device", fields.device);
  line("Architecture", fields.architecture);
  line("App Version", fields.app_version);
  line("Client", fields.client);
  return summary;
}

DeviceSummary terminal_device_summary() {
  return DeviceSummary{.platform = std::string(platform_name()),
                       .architecture = architecture(),
                       .app_version = std::string(update::current_version()),
                       .client = "TUI"};
}

std::string redact_secrets(std::string_view text) {
  // Compiled once; RE2 objects match from any thread. Bearer and JWT first,
  // so a key whose value is a JWT reads the same either way.
  struct Rule {
    re2::RE2 pattern;
    // A view is enough here because the replacements are string literals, which live as long as
    // the program. \1 puts back the captured prefix.
    std::string_view replacement;
  };
  static const Rule rules[] = {
      {{R"((?i)\b(bearer[ \t]+)[A-Za-z0-9\-._~+/]+=*)", re2::RE2::Quiet}, R"(\1[redacted])"},
      {{R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)", re2::RE2::Quiet}, "[redacted]"},
      {{R"((?i)(apikey=)[^\s&"'#]+)", re2::RE2::Quiet}, R"(\1[redacted])"},
      {{R"((?i)(password=)[^\s&"'#]+)", re2::RE2::Quiet}, R"(\1[redacted])"},
  };
  std::string out(text);
  for (const auto& [pattern, replacement] : rules) {
    // Each rule rewrites the output of the one before. "apikey=eyJa.b.c" becomes
    // "apikey=[redacted]" by the JWT rule, and the apikey rule then matches "[redacted]" and
    // writes the same text again. The key rules stop at "&", so "apikey=k1&x=2" keeps "&x=2".
    re2::RE2::GlobalReplace(&out, pattern, re2::StringPiece(replacement.data(), replacement.size()));
  }
  return out;
}

std::string error_excerpt(std::span<const daemon::ErrorLogEntry> entries) {
  if (entries.empty()) return {};
  std::string out = "\n\n--- Recent Errors ---\n";
  // Entries are taken from the front, so the caller's order decides which ones are listed. With 23
  // entries, 20 are listed and the closing line says "... and 3 more errors".
  const std::size_t listed = std::min(entries.size(), kRecentErrors);
  for (std::size_t n = 0; n < listed; ++n) {
    const daemon::ErrorLogEntry& entry = entries[n];
    // Field by field, so that no rule reaches across into the next line.
    out += "\n[" + std::to_string(n + 1) + "] " + redact_secrets(entry.error_type) + " - " +
           redact_secrets(entry.timestamp) + "\n";
    out += "    Message: " + redact_secrets(entry.message) + "\n";
    if (entry.context) out += "    Context: " + redact_secrets(*entry.context) + "\n";
  }
  if (entries.size() > listed) out += "\n... and " + std::to_string(entries.size() - listed) + " more errors\n";
  return out;
}

namespace {

Error failure(std::string text) { return Error::email(std::move(text)); }

// The function's answer judged: 2xx by its `success`, 429 by its status,
// anything else by the `error` it carries.
Result<void> judge(const net::HttpResponse& response) {
  const std::string_view body = response.body.expose();
  // A 2xx status alone is not success: the body must parse and its `success` must be true. The 429
  // check comes before the body is read, so its fixed text wins over an error the function sends
  // along.
  if (net::is_success(response.status)) {
    auto reply = json::read<BugReportResponse>(body);
    if (!reply) return std::unexpected(failure("Invalid response: " + reply.error().brief()));
    if (reply->success) return {};
    return std::unexpected(failure(reply->error.value_or("Unknown error")));
  }
  if (response.status == 429) return std::unexpected(failure(std::string(too_many_reports)));
  // A body that does not parse, such as a proxy's HTML page, or one without an `error` falls
  // through to the status text.
  if (auto reply = json::read<BugReportResponse>(body); reply && reply->error) {
    return std::unexpected(failure(*reply->error));
  }
  return std::unexpected(failure("Server error: " + net::status_text(response.status)));
}

}  // namespace

std::string request_body(const BugReportRequest& request) { return json::to_string(request); }

Result<void> send_bug_report(net::HttpClient& client, std::string_view base_url, std::string_view public_key,
                             const BugReportRequest& request) {
  net::HttpRequest post{.method = "POST",
                        .url = std::string(base_url) + "/functions/v1/send-bug-report",
                        .url_source = security::UrlSource::UserConfigured};
  post.headers.push_back(net::header_line("Content-Type", "application/json"));
  post.headers.push_back(net::header_line("apikey", public_key));
  post.headers.push_back(net::header_line("Authorization", "Bearer ", public_key));
  post.body = SecretString(request_body(request));
  auto response = client.send(post);
  // Only a request that brought back no response ends here; an HTTP error status is left to judge.
  if (!response) return std::unexpected(failure("Request failed: " + response.error().display()));
  return judge(*response);
}

}  // namespace mw::daemon::bug_report
