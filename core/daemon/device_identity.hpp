#pragma once

// This machine as a device of the user in the cloud. The cloud client finds
// a device by its name and platform, so the daemon presents the same name
// on every start and two machines never present the same one: the host
// name, a hyphen and a random token kept in the file "daemon_device_token"
// of the daemon's data directory.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"

namespace mw::daemon {

inline constexpr std::string_view device_token_file = "daemon_device_token";
// The longest device name, in characters.
inline constexpr std::size_t device_name_limit = 100;

// Set the first time a device name is built without a token, so the
// warning about it is logged once per process however often registration
// runs. Never reset.
inline std::atomic<bool> daemon_device_identity_fallback_warned{false};

// The host part of the device name: `host_name` decoded as UTF-8 (ill-formed
// bytes as U+FFFD) without white space at either end; "daemon" when there
// is none or nothing is left (`fallback`, for a name of another kind).
[[nodiscard]] std::string daemon_host_part(const std::optional<std::string>& host_name,
                                           std::string_view fallback = "daemon");

// `host_part` cut to its first max(1, 100 - T - 1) characters, "-" and the
// token of T characters; without a token, `host_part` cut to 100 characters.
[[nodiscard]] std::string daemon_cloud_device_name(std::string_view host_part,
                                                   const std::optional<std::string>& token);

// The token file's content as accepted: without white space at either end,
// exactly 12 ASCII hexadecimal digits in either case, answered in lower case.
[[nodiscard]] std::optional<std::string> validate_daemon_device_token(std::string_view contents);

// The token stored in `config_dir` (none: no place to keep one), or a new
// one written there atomically: 12 lower-case hexadecimal digits, the
// random tail of a version-7 UUID, without a line break. An accepted file
// is never rewritten; a token file readable by the group or others is made
// 0600 whenever it is read (here and by adopt_registered_device). Logs WARN "Failed reading daemon device token <path>:
// <error>" (anything but a missing file), "Invalid daemon device token at
// <path> - regenerating", "Failed creating daemon config directory <dir>:
// <error>" and "Failed writing daemon device token <path>: <error>"; the
// last two answer none.
[[nodiscard]] std::optional<std::string> daemon_device_token(const std::optional<std::filesystem::path>& config_dir);

// Registers this machine with `client` under the name above and the
// platform "linux", which makes it the client's current device. Without a
// token the name is the host part alone, with the WARN "Daemon cloud device
// identity is using hostname-only fallback; stable token persistence is
// unavailable" the first time in the process. A refused registration is
// WARN "Failed to register device: <error>" and leaves the client's current
// device as it was. Never fails; blocks on the network.
void register_current_device(supabase::SupabaseClient& client, const platform::UserPaths& paths);

// The device this machine registered with `client` (the one of the name
// above and this platform, the most recent of several), made the client's
// current device; nothing is registered. Answers whether one was found;
// false too while no token is stored, since nothing was registered with
// one yet, and on a failed listing.
bool adopt_registered_device(supabase::SupabaseClient& client, const platform::UserPaths& paths);

}  // namespace mw::daemon
