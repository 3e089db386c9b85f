#pragma once

// The environment as front ends hand it down: a lookup they can replace, so
// that tests give each case its own variables without touching the
// process's.

#include <functional>
#include <optional>
#include <string>

namespace mw::platform {

// An environment variable's value when it is set and valid UTF-8.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// This process's environment, read at each call.
[[nodiscard]] std::optional<std::string> process_environment(const char* name);

}  // namespace mw::platform
