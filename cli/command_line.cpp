#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <ostream>
#include <string_view>

namespace mw::cli {
namespace {

constexpr std::string_view version_text = "marblewick " MW_VERSION;
constexpr const char* token_env = "MARBLEWICK_SERVER_TOKEN";
constexpr const char* hsts_env = "MARBLEWICK_ENABLE_HSTS";

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Every command answers -V/--version, as the root does.
void add_version(CLI::App& app) { app.set_version_flag("-V,--version", std::string(version_text)); }

CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& help) {
  CLI::App* command = parent.add_subcommand(name, help);
  add_version(*command);
  return command;
}

// CLI11 has no `help` subcommand; this one takes the names of the command
// path whose help it prints.
CLI::App* add_help_command(CLI::App& parent, std::vector<std::string>& path) {
  CLI::App* help = add_command(parent, "help", "Print this message or the help of the given subcommand(s)");
  help->add_option("COMMAND", path, "The subcommand whose help to print");
  return help;
}

// The path of names from the root to `app`, for usage lines.
std::string command_path(const CLI::App* app) {
  std::string path = app->get_name();
  for (const CLI::App* parent = app->get_parent(); parent != nullptr; parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

std::string help_of(const CLI::App* app) {
  const CLI::App* parent = app->get_parent();
  return app->get_formatter()->make_help(app, parent == nullptr ? app->get_name() : command_path(parent),
                                         CLI::AppFormatMode::Normal);
}

// The words given as the values of --auth-token; blanked out of every
// error text.
std::vector<std::string> secret_words(const std::vector<std::string>& args) {
  std::vector<std::string> secrets;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--auth-token" && i + 1 < args.size()) secrets.push_back(args[i + 1]);
    if (args[i].starts_with("--auth-token="))
      secrets.push_back(args[i].substr(std::string_view("--auth-token=").size()));
  }
  if (const char* value = std::getenv(token_env)) secrets.emplace_back(value);
  return secrets;
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 5)) {
      text.replace(at, secret.size(), "*****");
    }
  }
  return text;
}

int usage_error(std::ostream& err, const std::string& message) {
  err << message << "\n"
      << "Run with --help for more information.\n";
  return 2;
}

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args, std::ostream& out,
                                                std::ostream& err) {
  CLI::App app("Unified entry point for Marblewick", "marblewick");
  add_version(app);
  app.require_subcommand(0, 1);

  Cli cli;
  app.add_flag("--serve", cli.serve, "Run as background sync daemon (foreground mode)");
  app.add_flag("--status", cli.status, "Check if sync daemon is running");

  CLI::App* server = add_command(app, "server", "Run the Marblewick proxy server");
  server->require_subcommand(1, 1);
  std::string listen_text = "127.0.0.1:4000";
  std::string auth_token;
  bool enable_hsts = false;
  CLI::Option* listen_option =
      server->add_option("--listen", listen_text, "Address and port to listen on")
          ->type_name("LISTEN")
          ->default_str("127.0.0.1:4000")
          ->check(CLI::Validator(
              [](std::string& value) -> std::string {
                if (net::parse_socket_address(value)) return {};
                return "invalid socket address syntax: " + value + " (expected IP:PORT or [IPv6]:PORT)";
              },
              "", "socket address"));
  CLI::Option* token_option = server->add_option("--auth-token", auth_token, "Bearer token for authentication")
                                  ->type_name("AUTH_TOKEN")
                                  ->envname(token_env);
  CLI::Option* hsts_option = server->add_flag(
      "--enable-hsts", enable_hsts,
      std::string("Enable HSTS header (use when behind a TLS-terminating proxy) (Env:") + hsts_env + ")");

  CLI::App* memory = add_command(*server, "memory", "In-memory storage (data resets on restart)");
  CLI::App* single_file = add_command(*server, "single-file", "SQLite single-file storage backend");
  std::string single_path;
  single_file->add_option("PATH", single_path)->required();
  CLI::App* git = add_command(*server, "git", "Git storage backend");
  std::string git_path;
  std::string git_remote;
  std::string git_branch;
  git->add_option("PATH", git_path)->required();
  git->add_option("REMOTE", git_remote)->required();
  git->add_option("BRANCH", git_branch)->required();
  std::vector<std::string> server_help_path;
  CLI::App* server_help = add_help_command(*server, server_help_path);

  CLI::App* mcp = add_command(app, "mcp", "MCP server for AI tool integration");
  mcp->require_subcommand(0, 1);
  CLI::App* setup = add_command(*mcp, "setup", "Auto-configure MCP for installed editors");
  std::optional<mcp::McpClient> client;
  setup
      ->add_option_function<std::string>(
          "CLIENT", [&client](const std::string& value) { client = *mcp::mcp_client_from_str(value); },
          "Target a specific client (claude, cursor, windsurf, codex). Omit to auto-detect")
      ->check(CLI::Validator(
          [](std::string& value) -> std::string {
            auto parsed = mcp::mcp_client_from_str(value);
            return parsed ? std::string() : parsed.error();
          },
          "", "client"));
  CLI::App* mcp_status = add_command(*mcp, "status", "Show MCP client setup status and authentication status");
  CLI::App* auth = add_command(*mcp, "auth", "Authenticate MCP with your Marblewick account (optional)");
  CLI::App* logout = add_command(*mcp, "logout", "Clear stored MCP authentication credentials");
  std::vector<std::string> mcp_help_path;
  CLI::App* mcp_help = add_help_command(*mcp, mcp_help_path);

  CLI::App* update = add_command(app, "update", "Check for updates and install the latest version");
  bool check = false;
  update->add_flag("--check", check, "Only check for updates without installing");

  std::vector<std::string> root_help_path;
  CLI::App* root_help = add_help_command(app, root_help_path);

  const std::vector<std::string> secrets = secret_words(args);
  std::vector<std::string> rest(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return ParseExit{0};
  } catch (const CLI::CallForVersion&) {
    out << version_text << "\n";
    return ParseExit{0};
  } catch (const CLI::ParseError& e) {
    // `server` given alone shows its help, unless the environment already
    // supplies one of its arguments.
    const bool server_alone = server->parsed() && server->get_subcommands().empty() && listen_option->count() == 0 &&
                              token_option->count() == 0 && hsts_option->count() == 0;
    if (server_alone && !env_set(token_env) && !env_set(hsts_env)) {
      err << help_of(server);
      return ParseExit{2};
    }
    return ParseExit{usage_error(err, redact(e.what(), secrets))};
  }

  for (auto [help, path] : {std::pair{root_help, &root_help_path}, std::pair{server_help, &server_help_path},
                            std::pair{mcp_help, &mcp_help_path}}) {
    if (!help->parsed()) continue;
    const CLI::App* target = help->get_parent();
    for (const std::string& name : *path) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : target->get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->get_name() == name) next = sub;
      }
      if (next == nullptr) return ParseExit{usage_error(err, "unrecognized subcommand '" + name + "'")};
      target = next;
    }
    out << help_of(target);
    return ParseExit{0};
  }

  if (server->parsed()) {
    server::ServerArgs server_args;
    server_args.listen = *net::parse_socket_address(listen_text);
    if (token_option->count() > 0) server_args.auth_token = SecretString(std::move(auth_token));
    if (hsts_option->count() > 0) {
      server_args.enable_hsts = true;
    } else if (const char* value = std::getenv(hsts_env)) {
      const std::string_view text = value;
      if (text != "true" && text != "false") {
        return ParseExit{usage_error(err, "--enable-hsts: invalid value '" + std::string(text) + "' from " + hsts_env +
                                              " (expected true or false)")};
      }
      server_args.enable_hsts = text == "true";
    }
    if (single_file->parsed()) {
      server_args.storage.storage = server::StorageCommand::SingleFile{.path = single_path};
    } else if (git->parsed()) {
      server_args.storage.storage =
          server::StorageCommand::Git{.path = git_path, .remote = git_remote, .branch = git_branch};
    } else {
      (void)memory;
      server_args.storage.storage = server::StorageCommand::Memory{};
    }
    cli.command = CliCommand{CliCommand::Server{std::move(server_args)}};
  } else if (mcp->parsed()) {
    CliCommand::Mcp command;
    if (setup->parsed()) {
      command.command = McpCommand{McpCommand::Setup{client}};
    } else if (mcp_status->parsed()) {
      command.command = McpCommand{McpCommand::Status{}};
    } else if (auth->parsed()) {
      command.command = McpCommand{McpCommand::Auth{}};
    } else if (logout->parsed()) {
      command.command = McpCommand{McpCommand::Logout{}};
    }
    cli.command = CliCommand{std::move(command)};
  } else if (update->parsed()) {
    cli.command = CliCommand{CliCommand::Update{check}};
  }
  return cli;
}

}  // namespace mw::cli
