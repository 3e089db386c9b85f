// Release look-ups and the installed version of each device.

#include <algorithm>

#include <fmt/core.h>

#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/release_rows.hpp"

namespace mw::supabase {
namespace {

// Empty text is refused explicitly, because all_of alone would accept it and let "1..2" pass as a
// version.
bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// "X.Y.Z" or "X.Y.Z-tag": three runs of ASCII digits, and a tag of letters
// and digits of any script.
bool is_release_version(std::string_view version) {
  // Splits at the first dash; without one, substr takes the whole text as the core and no tag is
  // checked.
  const auto dash = version.find('-');
  const std::string_view core = version.substr(0, dash);
  if (dash != std::string_view::npos && !security::is_alphanumeric_text(version.substr(dash + 1))) return false;
  const auto first = core.find('.');
  if (first == std::string_view::npos) return false;
  const auto second = core.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  return all_ascii_digits(core.substr(0, first)) && all_ascii_digits(core.substr(first + 1, second - first - 1)) &&
         all_ascii_digits(core.substr(second + 1));
}

// The platform stands in an "eq." filter: a character that PostgREST reads
// as syntax there is refused.
Result<void> validate_platform(const std::string& platform) {
  if (auto checked = security::validate_string(platform, "platform", 1, 50, false); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The message names the first match in this list's order, not in the text's: "a,b.c" is reported
  // for '.'.
  for (const char unsafe : {'.', ',', '(', ')', '&'}) {
    if (platform.find(unsafe) != std::string::npos) {
      return std::unexpected(
          Error::validation(fmt::format("platform contains unsafe character '{}' for filter queries", unsafe)));
    }
  }
  return {};
}

// Separates "no such row", a success holding an empty optional, from a reply that does not decode,
// which is an error. Rows after the first are ignored.
template <class Row, class Record>
Result<std::optional<Record>> first_row(const net::HttpResponse& reply, Record (*convert)(Row)) {
  auto rows = decode_rows<Row>(reply.body.expose());
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return std::optional<Record>();
  return std::optional<Record>(convert(std::move(rows->front())));
}

}  // namespace

// The request's fields are not checked as in fetch_release, since they travel as values in a JSON
// body and not inside filter text.
Result<std::optional<AppRelease>> SupabaseClient::fetch_latest_release(const ops::FetchLatestRelease& request) {
  std::lock_guard lock(mutex_);
  const LatestReleaseQuery body{.p_platform = request.platform, .p_arch = request.arch, .p_channel = request.channel};
  auto reply = post_rpc("get_latest_release", json::to_string(body));
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Has to come before accepted_quietly judges the status: here a 404 means there is no release,
  // not that the request failed.
  if (reply->status == 404) return std::optional<AppRelease>();
  reply = accepted_quietly(std::move(reply), "fetch latest release failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Decoded as an optional record, so a JSON null is also read as no release.
  auto row = decode_record<std::optional<AppReleaseRow>>(reply->body.expose());
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<AppRelease>();
  return std::optional<AppRelease>(to_release(std::move(**row)));
}

// Both values are checked before the lock is taken or anything is sent, because they are joined
// into "eq." filters as they are.
Result<std::optional<AppRelease>> SupabaseClient::fetch_release(const ops::FetchRelease& request) {
  if (!is_release_version(request.version)) {
    return std::unexpected(
        Error::validation("invalid version format: expected 'X.Y.Z' or 'X.Y.Z-tag', got '" + request.version + "'"));
  }
  if (auto platform = validate_platform(request.platform); !platform)
    return std::unexpected(std::move(platform.error()));
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(
      get_with_query("app_releases", {{"version", "eq." + request.version}, {"platform", "eq." + request.platform}}),
      "fetch release failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return first_row<AppReleaseRow, AppRelease>(*reply, to_release);
}

Result<std::optional<DeviceVersion>> SupabaseClient::fetch_device_version(const ops::FetchDeviceVersion& request) {
  // An id that id_equals refuses ends the call here, before it waits for the lock.
  auto filter = id_equals(request.device_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  // Held until the reply is decoded, so other operations that take mutex_ wait for the whole
  // exchange.
  std::lock_guard lock(mutex_);
  auto reply =
      accepted_quietly(get_with_query("device_versions", {{"device_id", *filter}}), "fetch device version failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return first_row<DeviceVersionRow, DeviceVersion>(*reply, to_device_version);
}

// An upsert: merge-duplicates makes PostgREST update the device's existing row instead of failing
// on the duplicate key. The returned representation is not read; acceptance of the reply is
// enough.
Result<void> SupabaseClient::update_device_version(const ops::UpdateDeviceVersion& request) {
  const DeviceVersionUpsert body{
      .device_id = request.device_id, .current_version = request.version, .update_channel = request.channel};
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(
      post_preferring("device_versions", json::to_string(body), "resolution=merge-duplicates,return=representation"),
      "update device version failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// A PATCH changes rows that match and never adds one, unlike the upsert in update_device_version.
Result<void> SupabaseClient::record_update_check(const ops::RecordUpdateCheck& request) {
  std::lock_guard lock(mutex_);
  // The time the check began, before anything is sent.
  const std::string checked_at = now_text();
  auto filter = id_equals(request.device_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted_quietly(
      patch("device_versions", {{"device_id", *filter}}, json::to_string(UpdateCheckStamp{checked_at})),
      "record update check failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

}  // namespace mw::supabase
