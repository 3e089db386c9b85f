/*
 * Starts the program's modes and turns the failure of each into a Report. Most functions gather
 * their options, hand control to the daemon, UI, server or updater, and return when that call
 * does. daemon_status differs: it reads the files the daemon keeps and prints what they say.
 * Settings from the environment are read at the moment a mode starts, so a later change does not
 * reach the options already built.
 */
#include "cli/modes.hpp"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/daemon/daemon_files.hpp"
#include "core/daemon/serve.hpp"
#include "core/daemon/service.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "core/supabase/account_key.hpp"
#include "core/text/utf8.hpp"
#include "mcp/server.hpp"
#include "mcp/stoppable_input.hpp"
#include "mcp/tools/catalogue.hpp"
#include "server/http_server.hpp"
#include "tui/cli/cli.hpp"

namespace mw::cli {
namespace {

// A failed MCP server as the user reads it: a write failure as the system
// said it, a start-up failure by its user message.
std::string reported_text(const mcp::McpError& error) {
  return error.kind() == mcp::McpError::Kind::Io ? error.text() : error.user_message();
}

// Unset, and a value that is not UTF-8, are both absent.
std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !utf8::is_well_formed(value)) return std::nullopt;
  return std::string(value);
}

// A whole number of milliseconds; none when unset or anything else.
std::optional<std::chrono::milliseconds> milliseconds_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The end check demands that the whole text was used: "1500" gives 1500 ms, while "15s" stops at
  // the 's' and is refused. "-1" is no unsigned number and "4294967296" does not fit 32 bits, so
  // both are refused through the error code.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::milliseconds(count);
}

}  // namespace

Outcome serve_daemon(const platform::UserPaths& paths) {
  daemon::ServeOptions options{.paths = paths,
                               .api_url = text_variable("SUPABASE_URL"),
                               .api_key = text_variable("SUPABASE_ANON_KEY"),
                               .log_directives = text_variable("MARBLEWICK_LOG")};
  // Assigned only when the variable parses, so that otherwise the default in ServeOptions stays in
  // force.
  if (auto grace = milliseconds_variable("MARBLEWICK_REMOVAL_GRACE_MS")) options.removal_grace = *grace;
  auto served = daemon::serve(options);
  if (!served) return std::unexpected(Report::from(served.error()));
  return {};
}

Outcome daemon_status(const platform::UserPaths& paths) {
  const auto pid_file = daemon::pid_file_path(paths);
  // With no path for the PID file there is nothing to look up, and the answer is the same as for a
  // stopped daemon.
  if (!pid_file) return std::unexpected(Report::from(Error::daemon("daemon not running")));
  auto pid = daemon::status(*pid_file);
  if (!pid) return std::unexpected(Report::from(pid.error()));
  std::cout << "Daemon running (PID: " << *pid << ")\n";
  if (const auto file = daemon::session_file_path(paths)) {
    // The lines from here on are extras: when no session can be read its line is left out and the
    // status still succeeds.
    if (const auto session = daemon::read_daemon_session(*file)) std::cout << daemon::daemon_session_words(*session) << "\n";
  }
  if (const auto file = daemon::catch_up_file_path(paths)) {
    // A count of 0 prints nothing, so an up-to-date daemon shows no catch-up line.
    if (const std::uint64_t left = daemon::read_note_count(*file); left > 0) {
      std::cout << "Catching up: " << left << " cloud note(s) still to come\n";
    }
  }
  if (const auto file = daemon::key_waits_file_path(paths)) {
    // These notes wait on the user rather than on the network, so the message names the step that
    // frees them. The key file on this machine decides which step that is.
    if (const std::uint64_t waiting = daemon::read_note_count(*file); waiting > 0) {
      // Without a key file here the desktop must be given the key first.
      std::cout << "Waiting for the key: " << waiting
                << " note(s) kept in their files, not sent: this account's notes are encrypted and the daemon "
                   "cannot encrypt. They go up sealed when the desktop on this machine "
                << (supabase::key_file_here(paths)
                        ? "syncs with its vault unlocked.\n"
                        : "has the recovery key (Settings → Security → Import Recovery Key) and syncs.\n");
    }
  }
  return {};
}

Outcome run_terminal_ui(const platform::UserPaths& paths, const UpdateBuild& build) {
  // The runner, the service manager and the sources are locals whose addresses or references are
  // handed on; they must outlive the UI, which holds here because run returns only when the UI has
  // ended.
  platform::SystemProcessRunner runner;
  platform::SystemdUserServiceManager services(runner);
  const auto sources = daemon::DaemonBinarySources::from_process();
  auto ran = tui::cli::run({.paths = paths,
                            .service_manager = &services,
                            .daemon_sources = &sources,
                            .err = &std::cerr,
                            .updates = {.server_url = build.server_url,
                                        .public_key = build.public_key,
                                        .transport = build.transport}});
  // The UI's error is itself the message text, so it is moved into the report without
  // Report::from.
  if (!ran) return std::unexpected(Report(std::move(ran.error())));
  return {};
}

Outcome run_proxy_server(server::ServerArgs args, const platform::UserPaths& paths) {
  auto served = server::run(std::move(args), paths);
  if (!served) return std::unexpected(Report::from(served.error()));
  return {};
}

Outcome run_mcp_server(const platform::UserPaths& paths) {
  // Must come before any input or output on the standard streams, as the standard leaves the
  // effect of a later call to the implementation. From here on C stdio and the C++ streams must
  // not be mixed on the same descriptor, because their order is no longer kept.
  std::ios::sync_with_stdio(false);
  // Standard input that a stop signal ends, as its end would, so that the
  // notebook is closed: made before the server starts any thread.
  mcp::StoppableInput input;
  auto served = mcp::run_server(input.stream(), std::cout, {.catalogue = mcp::tools::get_tools, .paths = paths});
  if (!served) return std::unexpected(Report(reported_text(served.error())));
  return {};
}

Outcome run_update(bool check, const UpdateBuild& build, const platform::UserPaths& paths) {
  return update::run(check, build, paths, std::cout);
}

}  // namespace mw::cli
