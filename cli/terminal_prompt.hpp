#pragma once

// Reading one secret line from the controlling terminal with echo off.

#include <expected>
#include <string>
#include <string_view>

#include "cli/report.hpp"
#include "core/security/secret_string.hpp"

namespace mw::cli {

class SecretPrompt {
 public:
  virtual ~SecretPrompt() = default;
  // Shows `prompt` and reads one line (without its line end), or reports
  // why it could not.
  [[nodiscard]] virtual std::expected<SecretString, Report> read_secret(std::string_view prompt) = 0;

 protected:
  SecretPrompt() = default;
};

// The controlling terminal (/dev/tty), read raw in non-canonical mode so a
// line is not cut at the terminal's 4096-byte canonical limit. Echo and
// signal keys are off while it reads and the previous settings come back
// on every path; Ctrl-C cancels, backspace erases. Without a controlling
// terminal it fails at once.
class TerminalPrompt final : public SecretPrompt {
 public:
  [[nodiscard]] std::expected<SecretString, Report> read_secret(std::string_view prompt) override;
};

}  // namespace mw::cli
