#pragma once

// Which GitHub the device flow talks to and as which OAuth application:
// the environment first, then the caller's own setting (a front end that
// keeps none passes none), then this build's defaults.

#include <optional>
#include <string>
#include <string_view>

#include "core/platform/environment.hpp"

namespace mw::supabase {

inline constexpr const char* github_host_variable = "MARBLEWICK_GITHUB_HOST";
inline constexpr const char* github_client_id_variable = "GITHUB_CLIENT_ID";

// Why a link cannot start when no client id is found anywhere.
inline constexpr std::string_view missing_github_client_id = "no OAuth client id configured; set GITHUB_CLIENT_ID";

// MARBLEWICK_GITHUB_HOST when set and not empty, else `setting` when not
// empty, else github_host.
[[nodiscard]] std::string github_device_flow_host(const platform::EnvironmentLookup& environment,
                                                  const std::optional<std::string>& setting);

// GITHUB_CLIENT_ID as it is, even empty; else `setting` when not empty;
// else the id this build was made with; none in a build made without one.
[[nodiscard]] std::optional<std::string> github_client_id(const platform::EnvironmentLookup& environment,
                                                          const std::optional<std::string>& setting);

}  // namespace mw::supabase
