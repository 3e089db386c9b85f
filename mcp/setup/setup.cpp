/*
 * Adds the server's entry to the configuration files of AI clients and reports which of them have
 * it. Set-up finds the program's path, picks the clients and runs configure on each, which goes
 * from resolving the file through reading and editing its text to one atomic write, so a failure
 * before that last step leaves the file's content as it was. The two editors work on text alone
 * and touch no files. Status follows the same paths but only reads. Inner helpers return plain
 * strings as errors, which become a printed line or an McpError further up.
 */
#include "mcp/setup/setup.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <ostream>
#include <set>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::mcp::setup {
namespace {

// Serves both as the text find_table searches for and as the header written out, so a table added
// here is found again on the next run.
constexpr std::string_view toml_table = "[mcp_servers.marblewick]";

// The entry has the same shape for every JSON client: for /usr/bin/marblewick it is
// {"args":["mcp"],"command":"/usr/bin/marblewick"}.
nlohmann::json server_entry(std::string_view command) {
  return nlohmann::json{{"command", command}, {"args", nlohmann::json::array({"mcp"})}};
}

// Flushing first brings out failures still hidden in the buffer. A stream's failed state stays
// set, so one call also covers the writes before it.
SetupResult checked(std::ostream& err) {
  err.flush();
  if (!err) return std::unexpected(McpError::io("failed to write to standard error"));
  return {};
}

// Where the table's header starts, as the parsed `document` places it: a
// line that only looks like it, inside a multi-line string, a comment or a
// value, is not it. Npos where no header opens the table.
std::size_t find_table(std::string_view text, const toml::table& document) {
  // Looking up a missing key yields an empty view, so this chain is null both when a key is absent
  // and when its value is not a table.
  const toml::table* table = document["mcp_servers"]["marblewick"].as_table();
  if (table == nullptr) return std::string_view::npos;
  // The parser counts lines from 1, and so does the counter below.
  const auto header_line = static_cast<std::size_t>(table->source().begin.line);
  std::size_t line = 1;
  std::size_t counted = 0;
  for (std::size_t at = text.find(toml_table); at != std::string_view::npos; at = text.find(toml_table, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted = at;
    if (line == header_line) return at;
  }
  return std::string_view::npos;
}

// Follows links, so that a linked configuration file is edited where it really lives and the link
// itself stays. For a missing file the folders are created first, as only an existing parent can
// be made canonical.
std::expected<std::filesystem::path, std::string> resolve_target(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    auto resolved = std::filesystem::canonical(path, error);
    if (error) return std::unexpected(error.message());
    return resolved;
  }
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error.message());
  auto parent = std::filesystem::canonical(path.parent_path(), error);
  if (error) return path;
  return parent / path.filename();
}

std::expected<void, std::string> configure(McpClient client, std::string_view command,
                                           const platform::UserPaths& paths) {
  const auto path = config_path(client, paths);
  if (!path) return std::unexpected("Could not determine home directory");
  spdlog::info("Configuring {} at {}", display_name(client), path->string());

  auto target = resolve_target(*path);
  if (!target) return std::unexpected(std::move(target.error()));

  std::error_code error;
  // Stays empty when there is no file; both editors then start from an empty document.
  std::optional<std::string> existing;
  if (std::filesystem::exists(*target, error)) {
    auto text = security::read_to_string_no_follow(*target);
    if (!text) return std::unexpected(text.error().display());
    existing = std::move(*text);
  }

  auto edited =
      uses_toml(client) ? edit_toml_config(existing.value_or(""), command) : edit_json_config(existing, command, *path);
  if (!edited) return std::unexpected(edited.error().text());

  // atomic_write keeps a replaced file's permission bits.
  if (auto written = security::atomic_write(*target, *edited); !written) {
    return std::unexpected(written.error().display());
  }
  return {};
}

// What status says of a client's configuration file: "configured", "not
// configured" (no file, or no entry of ours in it), or "unreadable (why)"
// for a file that is there but cannot be read or parsed, which set-up
// would refuse to edit too.
std::string configured_state(McpClient client, const platform::UserPaths& paths) {
  const auto path = config_path(client, paths);
  if (!path) return "not configured";
  std::error_code error;
  // Looks at the path itself, so a link passes here even when its target is gone; the next step
  // settles that case.
  if (!std::filesystem::exists(std::filesystem::symlink_status(*path, error))) return "not configured";
  auto target = std::filesystem::canonical(*path, error);
  // A link to nowhere holds no entry either.
  if (error)
    return error == std::errc::no_such_file_or_directory ? "not configured" : "unreadable (" + error.message() + ")";
  auto text = security::read_to_string_no_follow(target);
  if (!text) return "unreadable (" + text.error().display() + ")";
  const std::string where = display_path(target) + ": ";
  if (uses_toml(client)) {
    try {
      const toml::table document = toml::parse(*text);
      return document["mcp_servers"]["marblewick"].as_table() != nullptr ? "configured" : "not configured";
    } catch (const toml::parse_error& e) {
      return "unreadable (" + where + "not valid TOML: " + std::string(e.description()) + ")";
    }
  }
  // With exceptions turned off, a parse failure comes back as a discarded value.
  const auto document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded()) return "unreadable (" + where + "not valid JSON)";
  if (!document.is_object()) return "unreadable (" + where + "not a JSON object)";
  const auto servers = document.find("mcpServers");
  // Only the presence of the entry counts; the command in it is not compared with the running
  // program. The is_object test also keeps a list or string under mcpServers from counting.
  return servers != document.end() && servers->is_object() && servers->contains("marblewick") ? "configured"
                                                                                              : "not configured";
}

// The link /proc/self/exe gives an absolute path, so the entry works whatever the client's working
// directory or search path is.
std::expected<std::string, std::string> executable_path() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("Could not determine the executable's path: " + error.message());
  return path.string();
}

}  // namespace

std::string escape_toml_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Bytes of multi-byte UTF-8 characters pass through here intact, since none of them equals
        // an ASCII character.
        out += c;
    }
  }
  return out;
}

McpResult<std::string> edit_json_config(const std::optional<std::string>& existing, std::string_view command,
                                        const std::filesystem::path& shown_path) {
  nlohmann::json document = nlohmann::json::object();
  // A file of nothing but white space is treated like a missing one, not as broken JSON.
  if (existing && !security::trim_white_space(*existing).empty()) {
    try {
      document = nlohmann::json::parse(*existing);
    } catch (const nlohmann::json::exception& e) {
      return std::unexpected(McpError::serialization(std::string("Config file contains invalid JSON: ") + e.what() +
                                                     ". Fix or remove " + shown_path.string() + " before running setup."));
    }
    if (!document.is_object()) return std::unexpected(McpError::serialization("Config is not a JSON object"));
  }
  // Indexing creates a null when the key is missing, so an absent and a null mcpServers both
  // become an empty object. Any other kind is refused, not overwritten.
  auto& servers = document["mcpServers"];
  if (servers.is_null()) servers = nlohmann::json::object();
  if (!servers.is_object()) return std::unexpected(McpError::serialization("mcpServers is not a JSON object"));
  // Replaces the whole entry, including keys added to it by hand; the other servers are untouched.
  servers["marblewick"] = server_entry(command);
  return document.dump(2);
}

// Edits the text in place and uses the parsed document only for positions, because printing a
// parsed table would lose the user's comments and layout.
McpResult<std::string> edit_toml_config(std::string_view existing, std::string_view command) {
  const std::string entry = "command = \"" + escape_toml_string(command) + "\"\nargs = [\"mcp\"]\n";
  std::string text(existing);
  try {
    const toml::table document = toml::parse(text);
    if (const std::size_t start = find_table(text, document); start != std::string::npos) {
      // The table's own lines stay, but for the two keys set here: the
      // user's other keys (env, timeouts) are the user's.
      std::set<std::size_t> replaced;
      if (const toml::table* table = document["mcp_servers"]["marblewick"].as_table()) {
        for (const std::string_view key : {"command", "args"}) {
          const toml::node* node = table->get(key);
          if (node == nullptr) continue;
          for (auto line = node->source().begin.line; line <= node->source().end.line; ++line) {
            replaced.insert(static_cast<std::size_t>(line));
          }
        }
      }
      // The table is taken to run up to the next line that begins with a bracket, so a subtable
      // such as [mcp_servers.marblewick.env] stays outside the edit. The line feed before that
      // bracket still belongs to this part.
      const std::size_t next = text.find("\n[", start);
      const std::size_t end = next == std::string::npos ? text.size() : next + 1;
      // The header's line number in the whole file, to match the numbers collected in replaced.
      std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
      std::string table = std::string(toml_table) + "\n" + entry;
      std::size_t at = text.find('\n', start);
      // Steps past the old header, which the new text already contains. If nothing follows the
      // header, this is the end and the loop does not run.
      at = at == std::string::npos || at >= end ? end : at + 1;
      ++line;
      while (at < end) {
        std::size_t stop = text.find('\n', at);
        stop = stop == std::string::npos || stop >= end ? end : stop + 1;
        if (!replaced.contains(line)) table.append(text, at, stop - at);
        at = stop;
        ++line;
      }
      // The last kept line may lack its line feed when the table ends the file.
      if (!table.ends_with('\n')) table += '\n';
      text.replace(start, end - start, table);
    } else {
      if (!text.empty()) {
        // Sets the new table off by a blank line: "x = 1" gains two line feeds before the header,
        // while an empty text starts with the header itself.
        if (!text.ends_with('\n')) text += '\n';
        text += '\n';
      }
      text += toml_table;
      text += '\n';
      text += entry;
    }
    (void)toml::parse(text);
  } catch (const toml::parse_error& e) {
    // Reached both when the user's text does not parse and when the edited one does not; in either
    // case no text is returned to write.
    return std::unexpected(
        McpError::serialization(std::string("Config file would not be valid TOML: ") + std::string(e.description())));
  }
  return text;
}

SetupResult setup(std::optional<McpClient> client, const platform::UserPaths& paths, std::ostream& err) {
  auto binary = executable_path();
  if (!binary) return std::unexpected(McpError::initialization(std::move(binary.error())));
  return setup_with_binary(client, *binary, paths, err);
}

SetupResult setup_with_binary(std::optional<McpClient> client, const std::filesystem::path& binary,
                              const platform::UserPaths& paths, std::ostream& err) {
  const std::string command = binary.string();
  // Comes before any client is touched: the JSON library throws when it prints a string that is
  // not UTF-8, and the manual hint below prints the command too.
  if (!security::is_well_formed_utf8(command)) {
    return std::unexpected(McpError::initialization("Binary path is not valid UTF-8: " + display_lossy(command)));
  }

  std::vector<McpClient> chosen;
  if (client) {
    // A client named by the user is not checked for being installed; configure creates its folder
    // if needed.
    chosen.push_back(*client);
  } else {
    for (const McpClient candidate : all_mcp_clients) {
      if (is_installed(candidate, paths)) chosen.push_back(candidate);
    }
  }

  // Happens only when detection found nothing, and counts as success: the user gets an entry to
  // paste.
  if (chosen.empty()) {
    err << "No supported MCP clients detected.\n"
        << "Supported clients: Claude Code, Cursor, Windsurf, OpenAI Codex.\n"
        << "\n"
        << "You can configure manually by adding to your MCP config:\n"
        << "{\n"
        << "  \"mcpServers\": {\n"
        << "    \"marblewick\": " << server_entry(command).dump(2) << "\n"
        << "  }\n"
        << "}\n";
    return checked(err);
  }

  std::string failed;
  bool configured = false;
  for (const McpClient each : chosen) {
    if (auto done = configure(each, command, paths); done) {
      err << "  Configured " << display_name(each) << "\n";
      configured = true;
    } else {
      err << "  Failed to configure " << display_name(each) << ": " << done.error() << "\n";
      // Collects names for the final error, such as "Cursor, OpenAI Codex".
      failed += (failed.empty() ? "" : ", ") + std::string(display_name(each));
    }
    // Checked after each client, so once the stream fails no further file is changed.
    if (auto written = checked(err); !written) return written;
  }
  // The editors that were configured still need their restart, whatever
  // became of the others.
  if (configured) err << "\nRestart your editor for changes to take effect.\n";
  if (auto written = checked(err); !written) return written;
  if (!failed.empty()) return std::unexpected(McpError::initialization("could not configure " + failed));
  return {};
}

SetupResult status(const platform::UserPaths& paths, std::ostream& err) {
  err << "Marblewick MCP status:\n\n";
  bool any_installed = false;
  for (const McpClient client : all_mcp_clients) {
    const bool installed = is_installed(client, paths);
    any_installed = any_installed || installed;
    // The configuration of a client that is not installed is never opened.
    const std::string state = installed ? configured_state(client, paths) : "not installed";
    err << "  " << display_name(client) << ": " << state << "\n";
  }
  if (!any_installed) err << "\n  No supported MCP clients detected.\n";
  err << "\n";
  // An unreadable configuration is part of the report, not a failure of the command.
  return checked(err);
}

}  // namespace mw::mcp::setup
