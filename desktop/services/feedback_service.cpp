#include "desktop/services/feedback_service.hpp"

#include <fcntl.h>
#include <sys/utsname.h>

#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

#include "core/data/json/describe.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "core/text/utf8.hpp"

namespace mw::services {

// The function's answer as far as it is read: both keys may be missing,
// and "success" is not looked at.
struct FeedbackAnswer {
  std::optional<bool> success;
  std::optional<std::string> error;
};
MW_OBJECT_RECORD(FeedbackAnswer, MW_FIELD(success), MW_FIELD(error));

namespace {

using Kind = models::MarblewickErrorKind;

constexpr std::string_view unknown_value = "Unknown";

// Far above any os-release or firmware attribute.
constexpr std::size_t system_file_bound = std::size_t{64} << 10;

// The file's text, bytes that are not UTF-8 replaced; none when it cannot
// be read. os-release is usually a link into /usr/lib, so a final link is
// followed.
std::optional<std::string> read_system_text(const std::filesystem::path& path) {
  auto text = security::read_file_at(AT_FDCWD, path, path, security::FinalLink::Follow,
                                     security::ReadRules{.max_bytes = system_file_bound, .utf8 = false});
  if (!text) return std::nullopt;
  return utf8::replace_ill_formed(*text);
}

std::string or_unknown(std::optional<std::string> value) {
  if (!value) return std::string(unknown_value);
  const std::string_view trimmed = security::trim_white_space(*value);
  return trimmed.empty() ? std::string(unknown_value) : std::string(trimmed);
}

// An os-release value: in double quotes with the shell's four escapes, in
// single quotes as it stands, or bare.
std::string os_release_unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
  const char quote = value.front();
  std::string out;
  for (std::size_t at = 1; at < value.size(); ++at) {
    const char c = value[at];
    if (c == quote) break;
    if (quote == '"' && c == '\\' && at + 1 < value.size() &&
        std::string_view("\"\\$`").find(value[at + 1]) != std::string_view::npos) {
      out += value[++at];
      continue;
    }
    out += c;
  }
  return out;
}

// The last assignment of `key`, as a shell reading the file would leave it.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = security::trim_white_space(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || line.substr(0, equals) != key) continue;
    found = os_release_unquoted(line.substr(equals + 1));
  }
  return found;
}

// /etc/os-release is the system's; /usr/lib/os-release only stands in
// when the first cannot be read.
std::optional<std::string> system_pretty_name(const std::filesystem::path& root) {
  auto text = read_system_text(root / "etc" / "os-release");
  if (!text) text = read_system_text(root / "usr" / "lib" / "os-release");
  if (!text) return std::nullopt;
  return os_release_value(*text, "PRETTY_NAME");
}

std::optional<std::string> running_kernel_release() {
  struct utsname system {};
  if (::uname(&system) != 0) return std::nullopt;
  return std::string(system.release);
}

CloudFailure feedback_refusal(std::string message) {
  return CloudFailure::of(models::MarblewickError{Kind::network, std::move(message)});
}

// The function's answer judged: a 429 by its status, any other refusal
// as it is, an accepted one by the "error" it carries.
CloudResult<void> judged_delivery(Result<net::HttpResponse> reply) {
  if (!reply) return std::unexpected(CloudFailure::of(reply.error()));
  if (reply->status == 429) return std::unexpected(feedback_refusal(std::string(daemon::bug_report::too_many_reports)));
  if (!net::is_success(reply->status)) return std::unexpected(CloudFailure::of(*reply));
  auto answer = supabase::decode_record<FeedbackAnswer>(reply->body.expose());
  if (!answer) return std::unexpected(CloudFailure::of(answer.error()));
  if (answer->error) return std::unexpected(feedback_refusal(std::move(*answer->error)));
  return {};
}

}  // namespace

PreparedBugReport::PreparedBugReport(daemon::bug_report::BugReportRequest request)
    : request_(std::move(request)), body_(daemon::bug_report::request_body(request_)) {}

FeedbackService::FeedbackService(SupabaseClientManager& manager, DeviceInfoSources sources)
    : manager_(manager), sources_(std::move(sources)) {}

std::string FeedbackService::collect_device_info() const { return describe_device(sources_); }

bool FeedbackService::can_send() const { return manager_.is_configured(); }

std::string FeedbackService::describe_device(const DeviceInfoSources& sources) {
  const std::string system = or_unknown(system_pretty_name(sources.root));
  const std::string kernel = or_unknown(sources.kernel_release ? sources.kernel_release : running_kernel_release());
  const std::string model = or_unknown(read_system_text(sources.root / "sys" / "class" / "dmi" / "id" / "product_name"));
  const std::string version = or_unknown(sources.app_version.value_or(MW_VERSION));
  const std::string build = or_unknown(sources.build_version);
  return daemon::bug_report::device_summary({.platform = "Linux",
                                             .os = system + ", kernel " + kernel,
                                             .device = model,
                                             .app_version = version + " (" + build + ")"});
}

PreparedBugReport FeedbackService::prepare_bug_report(std::string email, std::string subject, std::string description,
                                                      std::optional<std::string> device_info,
                                                      std::span<const daemon::ErrorLogEntry> recent_errors) {
  std::string excerpt = daemon::bug_report::error_excerpt(recent_errors);
  if (!excerpt.empty()) {
    if (device_info) {
      *device_info += excerpt;
    } else {
      // Alone, the excerpt starts with its heading.
      device_info = excerpt.substr(excerpt.find_first_not_of('\n'));
    }
  }
  return PreparedBugReport(daemon::bug_report::BugReportRequest{.email = std::move(email),
                                                                .subject = std::move(subject),
                                                                .description = std::move(description),
                                                                .device_info = std::move(device_info)});
}

QCoro::Task<CloudResult<void>> FeedbackService::send_bug_report(PreparedBugReport report) {
  std::function<CloudResult<void>(supabase::SupabaseClient&, const supabase::AuthClient&)> request =
      [body = report.body()](supabase::SupabaseClient&, const supabase::AuthClient& auth) -> CloudResult<void> {
    auto delivered = judged_delivery(auth.call_function("send-bug-report", SecretString(body)));
    if (delivered) spdlog::info("Bug report delivered");
    return delivered;
  };
  co_return co_await manager_.on_auth(std::move(request));
}

}  // namespace mw::services
