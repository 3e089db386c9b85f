#pragma once

// Bug reports and support requests, sent to Marblewick Cloud's
// "send-bug-report" function, and the description of this machine they
// carry.
//
// A report leaves in two steps. Preparing it composes everything it will
// carry (the person's address, the machine's description, the recent
// errors of the log) into the exact body of the request, for the person to
// read; sending takes only a prepared report and sends that body byte for
// byte. Nothing the person has not been shown is sent.
//
// One request with the public key, as the caller asks: no session repair,
// no retry.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <QCoro/QCoroTask>

#include "core/daemon/bug_report.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

// Where the machine's description is read from.
struct DeviceInfoSources {
  // Stands for "/": os-release and the firmware's product name are read
  // beneath it.
  std::filesystem::path root = "/";
  // The kernel's release; none: uname's.
  std::optional<std::string> kernel_release;
  // This build's version (none: the one it was built as) and the build it
  // came from (none: "Unknown").
  std::optional<std::string> app_version;
  std::optional<std::string> build_version;
};

// A report as it will be sent. Only `FeedbackService` makes one, so a
// report that is sent is always one that was prepared, unchanged.
class PreparedBugReport {
 public:
  [[nodiscard]] const daemon::bug_report::BugReportRequest& request() const noexcept { return request_; }
  // The request's body, exactly as it goes on the wire.
  [[nodiscard]] const std::string& body() const noexcept { return body_; }

 private:
  friend class FeedbackService;
  explicit PreparedBugReport(daemon::bug_report::BugReportRequest request);

  daemon::bug_report::BugReportRequest request_;
  std::string body_;
};

class FeedbackService {
 public:
  // `manager` outlives the service.
  explicit FeedbackService(SupabaseClientManager& manager, DeviceInfoSources sources = {});

  // Four lines: "Platform: Linux"; "OS: " with os-release's PRETTY_NAME
  // (/etc/os-release, else /usr/lib/os-release) and ", kernel " with the
  // kernel's release; "Device: " with the firmware's product name; "App
  // Version: " with the version and, in parentheses, the build. A value
  // that cannot be read is "Unknown"; this never fails.
  [[nodiscard]] std::string collect_device_info() const;
  // The same without a service: what a sheet shows where nothing can send.
  [[nodiscard]] static std::string describe_device(const DeviceInfoSources& sources = {});

  // Whether a report can go anywhere: a hosted backend is configured.
  [[nodiscard]] bool can_send() const;

  // The report of the texts as the caller gives them. Its device
  // information is `device_info` followed by the excerpt of
  // `recent_errors`; with neither, the body has no "deviceInfo".
  [[nodiscard]] static PreparedBugReport prepare_bug_report(
      std::string email, std::string subject, std::string description, std::optional<std::string> device_info,
      std::span<const daemon::ErrorLogEntry> recent_errors = {});

  // Sends the prepared body. Fails: notInitialized without a client; a
  // failed exchange or a refused reply as it is, except a 429, which is a
  // network error "Too many reports. Please try again later."; a reply
  // carrying "error" is a network error with that text, whatever its
  // "success" says. An answer without "error" counts as delivered.
  [[nodiscard]] QCoro::Task<CloudResult<void>> send_bug_report(PreparedBugReport report);

 private:
  SupabaseClientManager& manager_;
  DeviceInfoSources sources_;
};

}  // namespace mw::services
