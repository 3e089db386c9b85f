#pragma once

// A real notebook for tool tests: HOME and MARBLEWICK_CONFIG_DIR in a
// temporary directory, the server's state over the single-file database
// there, note files made through the notebook's operations, and tool calls
// made the way the server makes them, through call_tool.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/note.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "mcp/server_state.hpp"
#include "tests/mcp/support/tool_call.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

// What a tools/call answered inside its envelope.
struct ToolOutcome {
  bool is_error = false;
  std::string text;
};

class ToolNotebook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "notes");
    auto opened = mcp::ServerState::open(user_paths(dir_ / "home", dir_ / "config"));
    ASSERT_TRUE(opened) << opened.error().user_message();
    state_ = std::move(*opened);
  }

  // Calls the tool with `arguments` as JSON text, or without any.
  ToolOutcome call(std::string_view name, std::optional<std::string_view> arguments = std::nullopt) {
    ToolAnswer answer = call_tool_text(*state_, name, arguments);
    return {answer.is_error, std::move(answer.text)};
  }

  // The answer of a call that must succeed, parsed.
  nlohmann::json call_ok(std::string_view name, std::optional<std::string_view> arguments = std::nullopt) {
    ToolOutcome outcome = call(name, arguments);
    EXPECT_FALSE(outcome.is_error) << name << ": " << outcome.text;
    if (outcome.is_error) return nullptr;
    return nlohmann::json::parse(outcome.text);
  }

  // The error text of a call that must fail.
  std::string call_error(std::string_view name, std::optional<std::string_view> arguments = std::nullopt) {
    ToolOutcome outcome = call(name, arguments);
    EXPECT_TRUE(outcome.is_error) << name << " succeeded: " << outcome.text;
    return outcome.text;
  }

  std::string device_id() {
    auto guard = state_->lock();
    return guard.backend().current_device_id().value_or("");
  }

  // One call that must fail with exactly `error`.
  struct ErrorCase {
    const char* tool;
    std::string arguments;
    std::string error;
  };
  void expect_errors(std::span<const ErrorCase> cases) {
    for (const ErrorCase& c : cases)
      EXPECT_EQ(call_error(c.tool, c.arguments), c.error) << c.tool << " " << c.arguments;
  }

  // A note in the root directory whose file, notes/<file_name>, holds `text`
  // and is this device's path of the note.
  Note make_note(std::string_view file_name, std::string_view text) {
    const std::filesystem::path path = dir_ / "notes" / std::string(file_name);
    write_file(path, text);
    auto guard = state_->lock();
    local::LocalBackend& notebook = guard.backend();
    // A file that names a note is that note's, as a note's own file names it.
    auto document = ParsedDocument::parse(text);
    const std::optional<std::string> named = document ? document->marblewick_id() : std::nullopt;
    auto note = named ? notebook.add_note_with_id({.note_id = *named,
                                                   .directory_id = notebook.root_id(),
                                                   .name = std::string(file_name)})
                      : notebook.add_note({.directory_id = notebook.root_id(), .name = std::string(file_name)});
    EXPECT_TRUE(note) << note.error();
    if (!note) return {};
    auto mapped = notebook.set_note_path(
        {.device_id = notebook.current_device_id().value_or(""), .note_id = note->id, .local_path = path.string()});
    EXPECT_TRUE(mapped) << mapped.error();
    return *note;
  }

  std::filesystem::path note_file(std::string_view file_name) const { return dir_ / "notes" / std::string(file_name); }

  // What notes/<file_name> holds but the note's block, which every write of
  // a note's text puts back; in the file's line endings (the remover writes
  // line feeds).
  std::string note_body(std::string_view file_name) const {
    const std::string text = read_file(note_file(file_name));
    std::string body = frontmatter_injector::remove_marblewick_block(text).value_or(text);
    if (text.find("\r\n") == std::string::npos || body.find("\r\n") != std::string::npos) return body;
    std::string crlf;
    for (const char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
  }

  std::int64_t note_version(std::string_view note_id) {
    auto guard = state_->lock();
    auto version = guard.backend().fetch_note_version_number({.note_id = std::string(note_id)});
    EXPECT_TRUE(version) << version.error();
    return version.value_or(0);
  }

  // Writes `text` into the note through the versioned update, expecting
  // `expected` (the note's present version when not given).
  UpdateResult write_versioned(std::string_view note_id, std::string text,
                               std::optional<std::int64_t> expected = std::nullopt) {
    const std::int64_t version = expected ? *expected : note_version(note_id);
    auto guard = state_->lock();
    auto updated = guard.backend().update_note_content_versioned(
        {.note_id = std::string(note_id), .content = std::move(text), .expected_version = version});
    EXPECT_TRUE(updated) << updated.error();
    return updated ? *updated : UpdateResult{};
  }

  TempDir dir_;
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<mcp::ServerState> state_;
};

// The keys of a JSON object, in the order it holds them.
inline std::vector<std::string> keys_of(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace mw::test
