/*
 * Checks a link, runs the launcher on the text the check returned, and turns a refusal, a launcher
 * that would not start and a launcher that failed into one kind of error, Io.
 */
#include "core/platform/url_opener.hpp"

#include <chrono>

#include "core/security/url.hpp"

namespace mw::platform {

namespace {

std::string error_text(const Error& error) { return error.text() ? *error.text() : error.display(); }

}  // namespace

std::string describe_end(const Completed& completed) {
  // Tested before the signal because a timed-out child usually has both set: one ended by signal
  // 15 at its limit reads "time-out".
  if (completed.timed_out) return "time-out";
  if (completed.signal) return "signal " + std::to_string(*completed.signal);
  return "exit status " + std::to_string(completed.exit_code.value_or(-1));
}

Result<void> XdgUrlOpener::open_url(std::string_view url) {
  // The user's own links may name this machine; what matters is the scheme.
  auto checked = security::validate_url(url, security::UrlSource::UserConfigured);
  if (!checked) return std::unexpected(Error::io(error_text(checked.error())));
  const Command command{
      .program = "xdg-open",
      .arguments = {*checked},
      .discard_output = true,
      .timeout = std::chrono::milliseconds::max(),
  };
  auto completed = runner_->run(command);
  // The runner counts a child that ran and failed as a result, so that case is told apart further
  // down.
  if (!completed) return std::unexpected(Error::io(error_text(completed.error())));
  if (completed->success()) return {};
  return std::unexpected(
      Error::io("Launcher " + command.program + " " + *checked + " failed with " + describe_end(*completed)));
}

}  // namespace mw::platform
