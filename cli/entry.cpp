#include "cli/entry.hpp"

#include <fcntl.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <csignal>
#include <ostream>

#include "cli/mcp_auth/flows.hpp"
#include "cli/modes.hpp"
#include "cli/terminal_prompt.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/text/terminal_text.hpp"
#include "mcp/setup/setup.hpp"

namespace mw::cli {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

Outcome from_setup(mcp::setup::SetupResult result) {
  if (!result) return std::unexpected(Report(result.error().text()));
  return {};
}

std::expected<DaemonTokenStorage, Report> open_store(const platform::UserPaths& paths) {
  auto store = DaemonTokenStorage::open(paths);
  if (!store) return std::unexpected(Report::from(store.error()));
  return std::move(*store);
}

Outcome run_sign_in(const McpCommand& command, const platform::UserPaths& paths, std::ostream& err) {
  auto store = open_store(paths);
  if (!store) return std::unexpected(std::move(store.error()));
  TerminalPrompt prompt;
  net::CurlHttpClient http;
  mcp_auth::AuthContext context{
      .store = *store, .prompt = prompt, .err = err, .http = http, .clock = platform::machine_clock()};
  if (std::holds_alternative<McpCommand::Auth>(command.command)) return mcp_auth::authenticate(context);
  if (std::holds_alternative<McpCommand::Logout>(command.command)) return mcp_auth::logout(*store, err);
  return mcp_auth::status(context);
}

Outcome run_mcp(const CliCommand::Mcp& mcp, const platform::UserPaths& paths, std::ostream& err) {
  if (!mcp.command) return run_mcp_server(paths);
  return std::visit(
      Overloaded{
          [&](const McpCommand::Setup& setup) { return from_setup(mcp::setup::setup(setup.client, paths, err)); },
          [&](const McpCommand::Status&) -> Outcome {
            if (auto clients = from_setup(mcp::setup::status(paths, err)); !clients) return clients;
            return run_sign_in(*mcp.command, paths, err);
          },
          [&](const auto&) { return run_sign_in(*mcp.command, paths, err); },
      },
      mcp.command->command);
}

}  // namespace

void prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free descriptor is this one, so open lands on it.
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) ::close(opened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  auto logger = spdlog::stderr_logger_mt("marblewick");
  logger->set_level(spdlog::level::warn);
  spdlog::set_default_logger(std::move(logger));
}

Outcome dispatch(Cli cli, const platform::UserPaths& paths, std::ostream& err, const UpdateBuild& build) {
  if (cli.serve) return serve_daemon(paths);
  if (cli.status) return daemon_status(paths);
  if (!cli.command) return run_terminal_ui(paths, build);
  return std::visit(Overloaded{
                        [&](CliCommand::Server& server) { return run_proxy_server(std::move(server.args), paths); },
                        [&](const CliCommand::Mcp& mcp) { return run_mcp(mcp, paths, err); },
                        [&](const CliCommand::Update& update) { return run_update(update.check, build, paths); },
                    },
                    cli.command->command);
}

int run_program(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const UpdateBuild& build) {
  auto parsed = parse_command_line(args, out, err);
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) return exit->status;
  const Outcome outcome =
      dispatch(std::move(std::get<Cli>(parsed)), platform::UserPaths::from_environment(), err, build);
  if (outcome) return 0;
  // A report may carry a server's or a file's text.
  err << "Error: " << utf8::terminal_safe(outcome.error().to_string()) << "\n";
  err.flush();
  return 1;
}

}  // namespace mw::cli
