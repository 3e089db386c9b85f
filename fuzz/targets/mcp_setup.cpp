// The AI clients' configuration files that `mcp setup` edits: the first
// byte chooses a JSON file ("j") or a TOML one ("t"), the rest is the
// file's text.

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/toml_library.hpp"

#include "mcp/setup/setup.hpp"

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <optional>
#include <string>

namespace {

using namespace mw;

// The quotes and the backslash must be escaped in JSON and in TOML basic strings, so a command
// pasted in raw would not read back equal.
constexpr std::string_view command = "/opt/mark \"blewick\"\\bin";

void json_file(std::string_view text) {
  const std::optional<std::string> existing{std::string(text)};
  auto edited = mcp::setup::edit_json_config(existing, command, "config.json");
  if (!edited) return;
  const nlohmann::json document = nlohmann::json::parse(*edited);
  MW_FUZZ_CHECK(document.is_object());
  const nlohmann::json& entry = document["mcpServers"]["marblewick"];
  MW_FUZZ_CHECK(entry["command"] == command && entry["args"] == nlohmann::json::array({"mcp"}));
  // Everything else the file held is still there.
  nlohmann::json before = nlohmann::json::parse(text, nullptr, false);
  // The non-throwing parse gives a discarded value for text it rejects, and then there is nothing
  // to compare.
  if (!before.is_discarded() && before.is_object()) {
    nlohmann::json after = document;
    after["mcpServers"].erase("marblewick");
    if (before.contains("mcpServers")) before["mcpServers"].erase("marblewick");
    // For {"a":1} the edit adds the whole object, which is empty once the entry is erased, so it
    // goes too; an input with its own "mcpServers" keeps it on both sides.
    if (!before.contains("mcpServers")) after.erase("mcpServers");
    MW_FUZZ_CHECK(after == before);
  }
  // Set up again, the file stays as it is.
  auto again = mcp::setup::edit_json_config(*edited, command, "config.json");
  MW_FUZZ_CHECK(again.has_value() && *again == *edited);
}

// A document without the server's two keys.
toml::table without_entry(toml::table document) {
  if (toml::table* servers = document["mcp_servers"].as_table()) {
    if (toml::table* entry = (*servers)["marblewick"].as_table()) {
      entry->erase("command");
      entry->erase("args");
      // An entry with other keys stays and is compared; one left empty goes, so a file that never
      // had it compares equal.
      if (entry->empty()) servers->erase("marblewick");
    }
    if (servers->empty()) document.erase("mcp_servers");
  }
  return document;
}

void toml_file(std::string_view text) {
  if (mw::fuzz::holds_toml_unreachable_character(text)) return;
  auto edited = mcp::setup::edit_toml_config(text, command);
  if (!edited) return;
  toml::table document;
  try {
    document = toml::parse(*edited);
  } catch (const toml::parse_error&) {
    MW_FUZZ_CHECK(false);
  }
  // A missing key or a non-string gives an empty optional, which fails the comparison instead of
  // throwing.
  MW_FUZZ_CHECK(document["mcp_servers"]["marblewick"]["command"].value<std::string>() == std::string(command));
  const toml::array* args = document["mcp_servers"]["marblewick"]["args"].as_array();
  MW_FUZZ_CHECK(args != nullptr && args->size() == 1 && (*args)[0].value<std::string>() == std::string("mcp"));
  // Input that does not parse has no earlier state to compare, so its error is dropped, while one
  // in the edited text fails the check.
  try {
    const toml::table before = toml::parse(text);
    MW_FUZZ_CHECK(without_entry(document) == without_entry(before));
  } catch (const toml::parse_error&) {
  }
  auto again = mcp::setup::edit_toml_config(*edited, command);
  MW_FUZZ_CHECK(again.has_value() && *again == *edited);
}

}  // namespace

MW_FUZZ_TARGET(mcp_setup) {
  if (size == 0) return 0;
  const std::string_view rest = mw::fuzz::as_text(data + 1, size - 1);
  // 't' is even (116), so it needs its own test; other bytes go by parity: 'a' (97) is TOML, 'b'
  // (98) JSON.
  if (data[0] == 't' || (data[0] != 'j' && data[0] % 2 == 1)) {
    toml_file(rest);
  } else {
    json_file(rest);
  }
  return 0;
}
