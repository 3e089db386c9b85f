#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>

#include "core/error/os_error.hpp"
#include "core/platform/environment.hpp"

namespace mw::cli {
namespace {

constexpr std::string_view version_text = "marblewick " MW_VERSION;
constexpr const char* token_env = "MARBLEWICK_SERVER_TOKEN";
constexpr const char* hsts_env = "MARBLEWICK_ENABLE_HSTS";

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

constexpr const char* help_footer =
    "Notes and settings live in ~/.marblewick; README.md shows each mode and what MARBLEWICK_CONFIG_DIR moves.";

// Every command answers -V/--version and ends its help with where the data
// lives, as the root does.
void add_version(CLI::App& app) {
  app.set_version_flag("-V,--version", std::string(version_text));
  app.footer(help_footer);
}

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

// As CLI11's own --help has it: the usage line names the whole path.
std::string help_of(const CLI::App* app) {
  return app->get_formatter()->make_help(app, command_path(app), CLI::AppFormatMode::Normal);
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

// Each command below declares its words on its parent when it is made and
// turns what the parse read into its record afterwards. CLI11 keeps the
// addresses of the members it fills, so none of them is copied or moved.

// A value taken by its place or after its option is listed once, with the
// positionals, as "[--path] PATH".
class ValueFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool is_positional) const override {
    if (!is_positional && option->get_positional()) return {};
    return CLI::Formatter::make_option(option, is_positional);
  }
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
    if (is_positional && option->nonpositional()) return "[" + option->get_name(false, true) + "]";
    return CLI::Formatter::make_option_name(option, is_positional);
  }
  std::string make_option_usage(const CLI::Option* option) const override { return option->get_name(true, false); }
};

// A storage of the server: its help lists the server's options too, which
// it takes after its own words.
class StorageFormatter final : public ValueFormatter {
 public:
  std::string make_footer(const CLI::App* app) const override {
    const CLI::App* server = app->get_parent();
    if (server == nullptr) return CLI::Formatter::make_footer(app);
    const auto own = [server](const CLI::Option* option) {
      return option->nonpositional() && option != server->get_help_ptr() && option != server->get_help_all_ptr() &&
             option != server->get_version_ptr();
    };
    const std::vector<const CLI::Option*> options = server->get_options(own);
    if (options.empty()) return CLI::Formatter::make_footer(app);
    std::string group = make_group("Server options", false, options);
    if (group.starts_with('\n')) group.erase(0, 1);
    return group + "\n" + CLI::Formatter::make_footer(app);
  }
};

// `help [COMMAND]...` under `parent`.
class HelpCommand {
 public:
  explicit HelpCommand(CLI::App& parent) : app_(add_help_command(parent, path_)) {}
  HelpCommand(const HelpCommand&) = delete;
  HelpCommand& operator=(const HelpCommand&) = delete;

  // Prints the help of the command the path names below the parent;
  // nothing when `help` was not given.
  [[nodiscard]] std::optional<ParseExit> run(std::ostream& out, std::ostream& err) const {
    if (!app_->parsed()) return std::nullopt;
    const CLI::App* target = app_->get_parent();
    for (const std::string& name : path_) {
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

 private:
  std::vector<std::string> path_;
  CLI::App* app_;
};

// `server [OPTIONS] <memory | single-file --path PATH | git --path PATH
// --remote REMOTE --branch BRANCH>`, each value also taken by its place
// (`single-file PATH`, `git PATH REMOTE BRANCH`), single-file also named
// after its engine's older name, redb, and the server's options also after
// the storage, where a user adds them last.
class ServerCommand {
 public:
  explicit ServerCommand(CLI::App& root) : app_(add_command(root, "server", "Run the Marblewick proxy server")) {
    app_->require_subcommand(1, 1);
    listen_ = app_->add_option("--listen", listen_text_, "Address and port to listen on")
                  ->type_name("LISTEN")
                  ->default_str("127.0.0.1:4000")
                  ->check(CLI::Validator(
                      [](std::string& value) -> std::string {
                        if (net::parse_socket_address(value)) return {};
                        return "invalid socket address syntax: " + value + " (expected IP:PORT or [IPv6]:PORT)";
                      },
                      "", "socket address"));
    token_ = app_->add_option("--auth-token", auth_token_,
                              "Bearer token for authentication; on the command line every local user sees it in "
                              "the process list, so prefer setting MARBLEWICK_SERVER_TOKEN")
                 ->type_name("AUTH_TOKEN")
                 ->envname(token_env);
    hsts_ = app_->add_flag(
        "--enable-hsts", enable_hsts_,
        std::string("Enable HSTS header (use when behind a TLS-terminating proxy) (Env:") + hsts_env + ")");

    memory_ = add_command(*app_, "memory", "In-memory storage (data resets on restart)");
    single_file_ = add_command(*app_, "single-file", "SQLite single-file storage backend");
    single_file_->alias("redb");
    value(*single_file_, "PATH", single_path_, "The notebook's database file, made when missing");
    git_ = add_command(*app_, "git", "Git storage backend");
    value(*git_, "PATH", git_path_, "A clone of REMOTE with BRANCH checked out");
    value(*git_, "REMOTE", git_remote_, "The remote it pulls from and pushes to, e.g. origin");
    value(*git_, "BRANCH", git_branch_, "The branch that keeps the notebook");
    // What a storage does not know, the server may: its options.
    for (CLI::App* storage : {memory_, single_file_, git_}) storage->fallthrough();
    for (CLI::App* storage : {memory_, single_file_, git_}) storage->formatter(std::make_shared<StorageFormatter>());
    git_->footer(
        std::string("For an empty remote: git clone URL PATH && git -C PATH checkout -b BRANCH.\n") +
        "On a second machine: git clone -b BRANCH URL PATH.\n"
        "The branch keeps the notebook's records only. The notes' texts stay in ~/.marblewick/served on the "
        "machine that serves it, so a server on another machine lists the notes but cannot read their text.\n" +
        std::string(help_footer));
  }
  ServerCommand(const ServerCommand&) = delete;
  ServerCommand& operator=(const ServerCommand&) = delete;

  [[nodiscard]] bool parsed() const { return app_->parsed(); }
  [[nodiscard]] CLI::App& app() { return *app_; }

  // Whether `server` was given with nothing after it and nothing from the
  // environment: then a failed parse shows its help.
  [[nodiscard]] bool given_alone(const std::vector<std::string>& args) const {
    return app_->parsed() && words_after(args) == args.size() && !env_set(token_env) && !env_set(hsts_env);
  }

  // The first word after `server` that is neither an option of its own
  // nor a storage, when the storage is missing: the word a user meant as
  // the storage.
  [[nodiscard]] std::optional<std::string> unknown_storage(const std::vector<std::string>& args) const {
    if (!app_->parsed() || !app_->get_subcommands().empty()) return std::nullopt;
    for (std::size_t at = words_after(args); at < args.size(); ++at) {
      const std::string& word = args[at];
      if (word == "--") return std::nullopt;
      if (word == "--listen" || word == "--auth-token") {
        ++at;
        continue;
      }
      if (word.starts_with("-")) continue;
      // A known one: the parse failed on something else.
      for (const CLI::App* known : app_->get_subcommands([](const CLI::App*) { return true; })) {
        if (known->check_name(word)) return std::nullopt;
      }
      return word;
    }
    return std::nullopt;
  }

  // The parsed arguments, or the usage error of an HSTS value from the
  // environment that is no yes-or-no word.
  [[nodiscard]] std::variant<CliCommand, ParseExit> read(std::ostream& err) {
    server::ServerArgs args;
    args.listen = *net::parse_socket_address(listen_text_);
    if (token_->count() > 0) args.auth_token = SecretString(std::move(auth_token_));
    if (hsts_->count() > 0) {
      args.enable_hsts = true;
    } else if (const char* value = std::getenv(hsts_env)) {
      const std::optional<bool> enabled = platform::boolean_setting(value);
      if (!enabled) {
        return ParseExit{usage_error(err, "--enable-hsts: invalid value '" + display_lossy(value) + "' from " +
                                              hsts_env + " (expected " + std::string(platform::boolean_setting_words) +
                                              ")")};
      }
      args.enable_hsts = *enabled;
    }
    if (single_file_->parsed()) {
      args.storage.storage = server::StorageCommand::SingleFile{.path = single_path_};
    } else if (git_->parsed()) {
      args.storage.storage = server::StorageCommand::Git{.path = git_path_, .remote = git_remote_, .branch = git_branch_};
    } else {
      args.storage.storage = server::StorageCommand::Memory{};
    }
    return CliCommand{CliCommand::Server{std::move(args)}};
  }

 private:
  // Where the words after `server` begin: the root takes flags only, so
  // its first word that is no flag names the command.
  [[nodiscard]] std::size_t words_after(const std::vector<std::string>& args) const {
    std::size_t at = 1;
    while (at < args.size() && args[at] != app_->get_name()) ++at;
    return at + 1;
  }

  // A required value given as `--name VALUE` or in its place as NAME.
  static void value(CLI::App& storage, const std::string& name, std::string& into, const std::string& help) {
    std::string option = name;
    for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    storage.add_option(name + ",--" + option, into, help)->type_name(name)->required();
  }

  CLI::App* app_;
  std::string listen_text_ = "127.0.0.1:4000";
  std::string auth_token_;
  bool enable_hsts_ = false;
  CLI::Option* listen_ = nullptr;
  CLI::Option* token_ = nullptr;
  CLI::Option* hsts_ = nullptr;
  CLI::App* memory_ = nullptr;
  CLI::App* single_file_ = nullptr;
  std::string single_path_;
  CLI::App* git_ = nullptr;
  std::string git_path_;
  std::string git_remote_;
  std::string git_branch_;
};

// `mcp setup [CLIENT]`.
class McpSetupCommand {
 public:
  explicit McpSetupCommand(CLI::App& mcp) : app_(add_command(mcp, "setup", "Auto-configure MCP for installed editors")) {
    app_->add_option_function<std::string>(
            "CLIENT", [this](const std::string& value) { client_ = *mcp::mcp_client_from_str(value); },
            "Target a specific client (claude, cursor, windsurf, codex). Omit to auto-detect")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
              auto parsed = mcp::mcp_client_from_str(value);
              return parsed ? std::string() : parsed.error().text();
            },
            "", "client"));
  }
  McpSetupCommand(const McpSetupCommand&) = delete;
  McpSetupCommand& operator=(const McpSetupCommand&) = delete;

  [[nodiscard]] bool parsed() const { return app_->parsed(); }
  [[nodiscard]] McpCommand read() const { return McpCommand{McpCommand::Setup{client_}}; }

 private:
  CLI::App* app_;
  std::optional<mcp::McpClient> client_;
};

// `mcp [setup | status | auth | logout]`; none runs the MCP server.
class McpCommandLine {
 public:
  explicit McpCommandLine(CLI::App& root)
      : app_(add_command(root, "mcp", "MCP server for AI tool integration")), setup_(*app_) {
    app_->require_subcommand(0, 1);
    status_ = add_command(*app_, "status", "Show MCP client setup status and authentication status");
    auth_ = add_command(*app_, "auth", "Authenticate MCP with your Marblewick account (optional)");
    logout_ = add_command(*app_, "logout", "Clear stored MCP authentication credentials");
  }
  McpCommandLine(const McpCommandLine&) = delete;
  McpCommandLine& operator=(const McpCommandLine&) = delete;

  [[nodiscard]] bool parsed() const { return app_->parsed(); }
  [[nodiscard]] CLI::App& app() { return *app_; }

  [[nodiscard]] CliCommand read() const {
    CliCommand::Mcp command;
    if (setup_.parsed()) {
      command.command = setup_.read();
    } else if (status_->parsed()) {
      command.command = McpCommand{McpCommand::Status{}};
    } else if (auth_->parsed()) {
      command.command = McpCommand{McpCommand::Auth{}};
    } else if (logout_->parsed()) {
      command.command = McpCommand{McpCommand::Logout{}};
    }
    return CliCommand{std::move(command)};
  }

 private:
  CLI::App* app_;
  McpSetupCommand setup_;
  CLI::App* status_ = nullptr;
  CLI::App* auth_ = nullptr;
  CLI::App* logout_ = nullptr;
};

// `update [--check]`.
class UpdateCommand {
 public:
  explicit UpdateCommand(CLI::App& root)
      : app_(add_command(root, "update", "Check for updates and install the latest version")) {
    app_->add_flag("--check", check_, "Only check for updates without installing");
  }
  UpdateCommand(const UpdateCommand&) = delete;
  UpdateCommand& operator=(const UpdateCommand&) = delete;

  [[nodiscard]] bool parsed() const { return app_->parsed(); }
  [[nodiscard]] CliCommand read() const { return CliCommand{CliCommand::Update{check_}}; }

 private:
  CLI::App* app_;
  bool check_ = false;
};

// The root: its flags, at most one command, then `help`.
void add_root_flags(CLI::App& app, Cli& cli) {
  add_version(app);
  app.require_subcommand(0, 1);
  CLI::Option* serve = app.add_flag("--serve", cli.serve, "Run as background sync daemon (foreground mode)");
  CLI::Option* status = app.add_flag("--status", cli.status, "Check if sync daemon is running");
  // Asked whether the daemon runs, the program must not start it.
  serve->excludes(status);
}

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args, std::ostream& out,
                                                std::ostream& err) {
  CLI::App app("Unified entry point for Marblewick", "marblewick");
  Cli cli;
  add_root_flags(app, cli);
  ServerCommand server(app);
  const HelpCommand server_help(server.app());
  McpCommandLine mcp(app);
  const HelpCommand mcp_help(mcp.app());
  UpdateCommand update(app);
  const HelpCommand root_help(app);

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
    if (server.given_alone(args)) {
      err << help_of(&server.app());
      return ParseExit{2};
    }
    if (auto word = server.unknown_storage(args)) {
      return ParseExit{usage_error(
          err, redact("'" + *word + "' is not a storage: expected memory, single-file or git", secrets))};
    }
    return ParseExit{usage_error(err, redact(e.what(), secrets))};
  }

  for (const HelpCommand* help : {&root_help, &server_help, &mcp_help}) {
    if (auto shown = help->run(out, err)) return *shown;
  }

  if (server.parsed()) {
    auto command = server.read(err);
    if (auto* exit = std::get_if<ParseExit>(&command)) return *exit;
    cli.command = std::move(std::get<CliCommand>(command));
  } else if (mcp.parsed()) {
    cli.command = mcp.read();
  } else if (update.parsed()) {
    cli.command = update.read();
  }
  return cli;
}

}  // namespace mw::cli
