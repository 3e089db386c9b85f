/*
 * Declares the commands and flags with CLI11, parses the words and picks one answer. Help and
 * version are printed by the parser and end with its status; words it rejects end with 2. Any mode
 * it accepts is reported on the error stream as not available yet, with status 1.
 */
#include "cli/app.hpp"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string_view>

namespace mw::cli {

namespace {

constexpr std::string_view version = MW_VERSION;

// Every command answers -V/--version, as the root does.
void add_version(CLI::App& app) { app.set_version_flag("-V,--version", "marblewick " + std::string(version)); }

CLI::App* add_command(CLI::App& parent, const std::string& name, const std::string& help) {
  CLI::App* command = parent.add_subcommand(name, help);
  add_version(*command);
  return command;
}

int not_available(std::ostream& err, std::string_view mode) {
  err << "marblewick: " << mode << " is not available yet\n";
  return 1;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app("Unified entry point for Marblewick", "marblewick");
  add_version(app);

  // The parser writes into these two by reference, and they stay false when their flags are not
  // given.
  bool serve = false;
  bool status = false;
  app.add_flag("--serve", serve, "Run as background sync daemon (foreground mode)");
  app.add_flag("--status", status, "Check if sync daemon is running");

  CLI::App* server = add_command(app, "server", "Run the Marblewick proxy server");
  add_command(*server, "memory", "In-memory storage (data resets on restart)");
  add_command(*server, "single-file", "SQLite single-file storage backend");
  add_command(*server, "git", "Git storage backend");

  CLI::App* mcp = add_command(app, "mcp", "MCP server for AI tool integration");
  add_command(*mcp, "setup", "Auto-configure MCP for installed editors");
  add_command(*mcp, "status", "Show MCP client setup status and authentication status");
  add_command(*mcp, "auth", "Authenticate MCP with your Marblewick account (optional)");
  add_command(*mcp, "logout", "Clear stored MCP authentication credentials");

  add_command(app, "update", "Check for updates and install the latest version");

  // CLI11 takes a vector's words from the back, so they go in reversed and without the program's
  // name: {"marblewick", "mcp", "status"} becomes {"status", "mcp"}. Empty arguments have no name
  // to drop.
  std::vector<std::string> rest(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
  try {
    app.parse(rest);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    // CLI11 has a separate code for each kind of error, such as 109 for an unexpected word;
    // callers see 2 for them all.
    return code == 0 ? 0 : 2;
  }

  // Commands are looked at before flags, so "--serve update" gets the answer for update.
  if (server->parsed()) return not_available(err, "the proxy server");
  if (mcp->parsed()) {
    // Without a filter this lists just the subcommands that were given; a bare "mcp" skips the
    // loop.
    for (const CLI::App* sub : mcp->get_subcommands()) {
      if (sub->parsed()) return not_available(err, "mcp " + sub->get_name());
    }
    return not_available(err, "the MCP server");
  }
  // The name must match the one declared above, since CLI11 throws on a name it does not know.
  if (app.get_subcommand("update")->parsed()) return not_available(err, "self-update");
  if (serve) return not_available(err, "the sync daemon");
  if (status) return not_available(err, "the daemon status");
  return not_available(err, "the terminal UI");
}

}  // namespace mw::cli
