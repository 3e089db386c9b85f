#pragma once

// How operating-system errors and file-system paths read inside messages.

#include <filesystem>
#include <string>
#include <string_view>

namespace mw {

// The system's description of `errnum`, then " (os error N)":
// "No such file or directory (os error 2)".
[[nodiscard]] std::string os_error_message(int errnum);

// `bytes` as UTF-8 text, each ill-formed sequence (its maximal subpart)
// replaced by U+FFFD; well-formed text comes back unchanged.
[[nodiscard]] std::string display_lossy(std::string_view bytes);

// The path's bytes as display_lossy shows them.
[[nodiscard]] std::string display_path(const std::filesystem::path& path);

}  // namespace mw
