#pragma once

// The environment as front ends hand it down: a lookup they can replace, so
// that tests give each case its own variables without touching the
// process's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mw::platform {

// An environment variable's value when it is set and valid UTF-8.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// This process's environment, read at each call.
[[nodiscard]] std::optional<std::string> process_environment(const char* name);

// A yes-or-no setting as users write it: 1, yes or true; 0, no or false;
// in any letter case. Nothing for any other text, the empty one included.
[[nodiscard]] std::optional<bool> boolean_setting(std::string_view text) noexcept;

// How boolean_setting's words are named to a user who wrote another.
inline constexpr std::string_view boolean_setting_words = "1, 0, yes, no, true or false";

}  // namespace mw::platform
