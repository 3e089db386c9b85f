#include "core/daemon/device_identity.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/daemon/daemon_files.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/host.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/devices.hpp"
#include "core/text/utf8.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t token_length = 12;

bool is_ascii_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The token names this machine to the cloud: a file an earlier build left
// open to the group or to others is made the owner's alone. The file
// itself, never a link's target.
void keep_token_private(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const security::UniqueFd file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & 0077) == 0) return;
  if (::fchmod(fd, 0600) != 0) {
    spdlog::warn("Failed to make daemon device token {} private: {}", display_path(path), os_error_message(errno));
  }
}

std::optional<std::string> read_daemon_device_token_contents(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (text) {
    keep_token_private(path);
    return std::move(*text);
  }
  if (text.error().kind() != ErrorKind::NotFound) {
    spdlog::warn("Failed reading daemon device token {}: {}", display_path(path), text.error().display());
  }
  return std::nullopt;
}

// The random tail of a fresh version-7 id.
std::string new_daemon_device_token() {
  std::string digits = security::generate_uuid_v7(platform::machine_clock().wall_now());
  std::erase(digits, '-');
  return digits.substr(digits.size() - token_length);
}

bool ensure_daemon_token_parent(const fs::path& parent) {
  std::error_code error;
  fs::create_directories(parent, error);
  if (!error) return true;
  spdlog::warn("Failed creating daemon config directory {}: {}", display_path(parent),
               os_error_message(error.value()));
  return false;
}

bool write_daemon_device_token(const fs::path& path, std::string_view token) {
  if (auto written = security::atomic_write(path, token, {.mode = 0600}); !written) {
    spdlog::warn("Failed writing daemon device token {}: {}", display_path(path), written.error().display());
    return false;
  }
  return true;
}

}  // namespace

std::string daemon_host_part(const std::optional<std::string>& host_name, std::string_view fallback) {
  if (!host_name) return std::string(fallback);
  const std::string decoded = display_lossy(*host_name);
  const std::string_view trimmed = security::trim_white_space(decoded);
  return trimmed.empty() ? std::string(fallback) : std::string(trimmed);
}

std::string daemon_cloud_device_name(std::string_view host_part, const std::optional<std::string>& token) {
  if (!token) return std::string(utf8::first_characters(host_part, device_name_limit));
  const auto token_characters = static_cast<std::size_t>(std::ranges::distance(utf8::code_points(*token)));
  const std::size_t room =
      token_characters + 1 < device_name_limit ? device_name_limit - token_characters - 1 : std::size_t{1};
  std::string name(utf8::first_characters(host_part, room));
  name += '-';
  name += *token;
  return name;
}

std::optional<std::string> validate_daemon_device_token(std::string_view contents) {
  const std::string_view trimmed = security::trim_white_space(contents);
  if (trimmed.size() != token_length || !std::ranges::all_of(trimmed, is_ascii_hex)) return std::nullopt;
  std::string token(trimmed);
  std::ranges::transform(token, token.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
  return token;
}

std::optional<std::string> daemon_device_token(const std::optional<fs::path>& config_dir) {
  if (!config_dir) return std::nullopt;
  const fs::path path = *config_dir / device_token_file;
  if (auto contents = read_daemon_device_token_contents(path)) {
    if (auto token = validate_daemon_device_token(*contents)) return token;
    spdlog::warn("Invalid daemon device token at {} - regenerating", display_path(path));
  }
  std::string token = new_daemon_device_token();
  if (!ensure_daemon_token_parent(path.parent_path()) || !write_daemon_device_token(path, token)) return std::nullopt;
  return token;
}

void register_current_device(supabase::SupabaseClient& client, const platform::UserPaths& paths) {
  const std::string host = daemon_host_part(platform::host_name());
  const auto token = daemon_device_token(config_dir(paths));
  if (!token && !daemon_device_identity_fallback_warned.exchange(true)) {
    spdlog::warn("Daemon cloud device identity is using hostname-only fallback; stable token persistence is "
                 "unavailable");
  }
  auto registered = client.register_device(
      {.name = daemon_cloud_device_name(host, token), .platform = std::string(platform::platform_name)});
  if (!registered) spdlog::warn("Failed to register device: {}", registered.error().display());
}

bool adopt_registered_device(supabase::SupabaseClient& client, const platform::UserPaths& paths) {
  const auto dir = config_dir(paths);
  if (!dir) return false;
  const auto contents = read_daemon_device_token_contents(*dir / device_token_file);
  const auto token = contents ? validate_daemon_device_token(*contents) : std::nullopt;
  if (!token) return false;
  auto listed = client.fetch_devices({});
  if (!listed) {
    spdlog::warn("Failed to fetch devices: {}", listed.error().display());
    return false;
  }
  auto mine = supabase::pick_matching_device(std::move(*listed),
                                             daemon_cloud_device_name(daemon_host_part(platform::host_name()), token),
                                             platform::platform_name);
  if (!mine) return false;
  client.set_current_device_id(std::move(mine->id));
  return true;
}

}  // namespace mw::daemon
