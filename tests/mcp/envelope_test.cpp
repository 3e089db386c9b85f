// Every tool's envelope, written in one pass, against the text the envelope
// had when the answer was first printed and then escaped again into it:
// answers that are empty, hold Unicode, control characters, or megabytes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/raw_json.hpp"
#include "tests/mcp/support/tool_fixture.hpp"

namespace mw::mcp::tools {
namespace {

// The envelope as it was made in two passes: the answer's document printed
// with two-space indentation, then that text escaped into the envelope.
std::string two_pass_envelope(const ToolResult& outcome) {
  std::string text;
  bool failed = true;
  if (!outcome) {
    text = outcome.error().user_message();
  } else {
    try {
      text = outcome->document().dump(2);
      failed = false;
    } catch (const nlohmann::json::exception& e) {
      text = McpError::serialization(e.what()).user_message();
    }
  }
  const nlohmann::json envelope = {{"content", nlohmann::json::array({{{"text", text}, {"type", "text"}}})},
                                   {"isError", failed}};
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string control_characters() {
  std::string text;
  for (char c = 1; c < 0x20; ++c) text.push_back(c);
  return text + "\x7f";
}

class OnePassEnvelope : public test::ToolTest {
 protected:
  // Runs the tool as the dispatch does and compares its one-pass envelope
  // with the two-pass one; answers the answer's text as JSON (null for a
  // failure).
  nlohmann::json check(const std::string& name, const nlohmann::json& arguments, bool refused = false) {
    const ToolEntry* tool = tool_table().find(name);
    EXPECT_NE(tool, nullptr) << name;
    if (tool == nullptr) return nullptr;
    checked_.insert(name);
    test::RawJson raw(arguments.dump());
    ToolResult outcome = tool->run(*state_, raw.value());
    const std::string one_pass = tool_result_envelope_text(outcome);
    EXPECT_EQ(one_pass, two_pass_envelope(outcome)) << name << " " << arguments.dump();
    // The same after the answer line's start, as the server writes it, the
    // answer's own buffer taken over.
    const std::string lead = R"({"jsonrpc":"2.0","id":7,"result":)";
    EXPECT_EQ(tool_result_envelope_after(lead, std::move(outcome)), lead + one_pass) << name << " " << arguments.dump();
    const nlohmann::json envelope = nlohmann::json::parse(one_pass);
    const bool failed = envelope["isError"].get<bool>();
    EXPECT_EQ(failed, refused) << name << ": " << envelope["content"][0]["text"].get<std::string>();
    if (failed) return nullptr;
    return nlohmann::json::parse(envelope["content"][0]["text"].get<std::string>());
  }

  // The id of a created item, "" when the call failed.
  static std::string id_of(const nlohmann::json& created) {
    return created.is_object() && created.contains("id") ? created["id"].get<std::string>() : std::string();
  }

  std::set<std::string> checked_;
};

TEST_F(OnePassEnvelope, EveryToolsAnswerIsTheTwoPassText) {
  const std::string odd = "日本語 Ελληνικά 😀 e\xcc\x81 \"quoted\" \\back\\ /slash/";
  const std::string short_odd = "日本語 😀 e\xcc\x81 \"q\"";
  std::string large;
  for (int i = 0; i < 30'000; ++i) large += "Line " + std::to_string(i) + " \"q\" \\ \t" + odd + "\n";
  const std::string content = "# " + odd + "\n\n" + control_characters() + "\n";

  // Empty answers first, on the empty notebook.
  check("list_notes", nlohmann::json::object());
  check("list_tags", nlohmann::json::object());
  check("list_workspaces", nlohmann::json::object());
  check("list_directories", nlohmann::json::object());
  check("list_conflicts", nlohmann::json::object());
  check("list_mirrors", nlohmann::json::object());
  check("list_devices", nlohmann::json::object());
  check("search_notes", {{"query", "nothing here"}});

  const std::string folder = id_of(check("create_directory", {{"name", "Ordner " + short_odd}}));
  check("rename_directory", {{"directory_id", folder}, {"name", "Ordner ✓ " + short_odd}});
  const std::string inner = id_of(check("create_directory", {{"name", "inner"}, {"parent_id", folder}}));
  check("move_directory", {{"directory_id", inner}, {"parent_id", root_id()}});
  check("list_directories", nlohmann::json::object());

  const std::string note = id_of(check("create_note", {{"name", "Notiz 😀 \"q\""}, {"content", content}}));
  check("create_note", {{"name", "second"}, {"directory_id", folder}, {"content", odd}});
  check("read_note", {{"note_id", note}});
  check("edit_note", {{"note_id", note}, {"content", large}});
  check("read_note", {{"note_id", note}});
  check("edit_note", {{"note_id", note}, {"content", content + large}, {"expected_version", 1}});
  check("set_note_alias", {{"note_id", note}, {"alias", "ä \"alias\" \\ ✓"}});
  check("toggle_note_pin", {{"note_id", note}});
  check("rename_note", {{"note_id", note}, {"name", "renamed ✓ \"q\""}});
  check("move_note", {{"note_id", note}, {"directory_id", folder}});
  check("get_note", {{"note_id", note}});
  check("list_notes", nlohmann::json::object());
  check("list_notes", {{"directory_id", folder}, {"recursive", false}});
  check("search_notes", {{"query", "✓"}});

  const std::string tag = id_of(check("create_tag", {{"name", "etikett"}}));
  check("update_tag", {{"tag_id", tag}, {"icon", "✓"}, {"description", "Beschreibung ✓ \"q\" \\ 日本"}});
  check("tag_note", {{"note_id", note}, {"tag_id", tag}});
  check("list_tags", nlohmann::json::object());
  const std::string workspace = id_of(check("create_workspace", {{"name", "raum"}}));
  check("update_workspace", {{"workspace_id", workspace}, {"color", "#00f"}});
  check("assign_workspace", {{"note_id", note}, {"workspace_id", workspace}});
  check("list_workspaces", nlohmann::json::object());
  check("get_note", {{"note_id", note}});

  // Two small snapshots to compare, the large ones being past the diff's limit.
  check("edit_note", {{"note_id", note}, {"content", odd}});
  check("edit_note", {{"note_id", note}, {"content", content}});
  check("edit_note", {{"note_id", note}, {"content", odd + " end"}});
  const nlohmann::json history = check("version_history", {{"note_id", note}});
  ASSERT_TRUE(history.is_array() && history.size() >= 2) << history.dump();
  const std::int64_t newest = history[0]["version_number"];
  const std::int64_t older = history[1]["version_number"];
  check("read_version", {{"note_id", note}, {"version_number", newest}});
  check("diff_versions", {{"note_id", note}, {"from_version", older}, {"to_version", newest}});
  check("restore_version", {{"note_id", note}, {"version_number", 1}});
  check("list_conflicts", nlohmann::json::object());

  check("untag_note", {{"note_id", note}, {"tag_id", tag}});
  check("unassign_workspace", {{"note_id", note}, {"workspace_id", workspace}});
  check("delete_tag", {{"tag_id", tag}});
  check("delete_workspace", {{"workspace_id", workspace}});
  check("delete_note", {{"note_id", note}});
  check("delete_directory", {{"directory_id", inner}});

  // Failures: the user message, with the agent's own text in it.
  check("read_note", {{"note_id", control_characters() + "\"x\" ✓"}}, true);
  check("get_conflict", {{"conflict_id", "not a uuid \\ \""}}, true);
  check("resolve_conflict", nlohmann::json::object(), true);
  check("create_note", {{"name", "a/b"}}, true);

  // The tools that need files or folders on disk have tests of their own;
  // every other tool's answer went through the comparison above.
  std::set<std::string> rest;
  for (const ToolEntry& entry : tool_table().entries()) {
    if (!checked_.contains(std::string(entry.name))) rest.insert(std::string(entry.name));
  }
  EXPECT_EQ(rest, (std::set<std::string>{"discover_files", "track_file", "setup_mirror", "update_mirror",
                                         "delete_mirror", "sync_mirrors"}));
}

TEST_F(OnePassEnvelope, DiskToolsAnswerTheTwoPassText) {
  const std::filesystem::path folder = home() / "Ordner ✓ \"q\"";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "файл \\ note.md") << "# Hello " << control_characters() << "\n";
  check("discover_files", {{"path", folder.string()}});
  check("track_file", {{"path", (folder / "файл \\ note.md").string()}});
  std::filesystem::create_directories(home() / "out");
  std::filesystem::create_directories(home() / "src");
  std::ofstream(home() / "src" / "source.md") << "<!-- marblewick: {\"id\":\"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b\"} -->\n# "
                                      << control_characters() << "\n";
  const nlohmann::json mirror = check(
      "setup_mirror", {{"source_path", (home() / "src" / "source.md").string()}, {"target_path", (home() / "out" / "t.md").string()}});
  const std::string mirror_id = id_of(mirror);
  check("list_mirrors", nlohmann::json::object());
  check("sync_mirrors", nlohmann::json::object());
  check("update_mirror", {{"mirror_id", mirror_id}, {"enabled", false}});
  check("delete_mirror", {{"mirror_id", mirror_id}});
}

}  // namespace
}  // namespace mw::mcp::tools
