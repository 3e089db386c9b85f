#pragma once

// What a bug report carries to the hosted backend's "send-bug-report"
// function, the device summary it starts with, the error-log excerpt it
// ends with, and the one request that sends it. The terminal UI and the
// desktop application each describe their own machine; the summary's form
// is one.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/daemon/error_log.hpp"
#include "core/data/json/describe.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"

namespace mw::daemon::bug_report {

// The newest error-log entries a report takes along.
inline constexpr std::size_t kRecentErrors = 20;

struct BugReportRequest {
  std::string email;
  std::string subject;
  std::string description;
  std::optional<std::string> device_info;

  bool operator==(const BugReportRequest&) const = default;
};
MW_RECORD(BugReportRequest, MW_FIELD(email), MW_FIELD(subject), MW_FIELD(description),
          ::mw::json::field("deviceInfo", &Self::device_info, ::mw::json::skip_if_none));

struct BugReportResponse {
  bool success = false;
  std::optional<std::string> error;

  bool operator==(const BugReportResponse&) const = default;
};
MW_RECORD(BugReportResponse, MW_FIELD(success), MW_FIELD(error));

// What the device summary says, one line "<label>: <value>" per field
// given, in this order: "Platform", "OS", "Device", "Architecture", "App
// Version", "Client".
struct DeviceSummary {
  std::string platform;
  std::optional<std::string> os;
  std::optional<std::string> device;
  std::optional<std::string> architecture;
  std::optional<std::string> app_version;
  std::optional<std::string> client;

  bool operator==(const DeviceSummary&) const = default;
};

// The lines of `fields` joined by line feeds, none after the last.
[[nodiscard]] std::string device_summary(const DeviceSummary& fields);

// The terminal UI's: "linux", the machine's architecture, this build's
// version, "TUI".
[[nodiscard]] DeviceSummary terminal_device_summary();

// The operating system's name as the summary writes it ("linux").
[[nodiscard]] std::string_view platform_name() noexcept;
// The processor architecture the kernel reports ("x86_64", "aarch64").
[[nodiscard]] std::string architecture();

// `text` with what could let someone into an account replaced by
// "[redacted]": a bearer token ("Bearer " kept), the value of "apikey=" and
// of "password=" (the key kept, any case), and a JWT-shaped token (three
// base64url parts, the first opening with a JSON object's "eyJ").
[[nodiscard]] std::string redact_secrets(std::string_view text);

// "\n\n--- Recent Errors ---\n" and one numbered block for each of the
// first kRecentErrors entries, then "\n... and N more errors\n" for the
// rest; empty without entries. Each entry's texts are redacted as above,
// so the excerpt a person reads is the one sent.
[[nodiscard]] std::string error_excerpt(std::span<const daemon::ErrorLogEntry> entries);

// The request body as it goes on the wire: the keys in declaration order,
// "deviceInfo" left out when there is none.
[[nodiscard]] std::string request_body(const BugReportRequest& request);

// The answer to a 429 from the function.
inline constexpr std::string_view too_many_reports = "Too many reports. Please try again later.";

// POSTs `request` to `base_url` + "/functions/v1/send-bug-report" with the
// public key as both `apikey` and bearer. Every failure is `Error::email`
// with the reason: "Request failed: ...", "Invalid response: ...", the
// function's own error (or "Unknown error"), "Too many reports. Please try
// again later." for 429, "Server error: 500 Internal Server Error".
[[nodiscard]] Result<void> send_bug_report(net::HttpClient& client, std::string_view base_url,
                                           std::string_view public_key, const BugReportRequest& request);

}  // namespace mw::daemon::bug_report
