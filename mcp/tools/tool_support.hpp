#pragma once

// What every tool body shares: its signature, the decoding of its
// arguments, the parameter checks and the form of its answer.
//
// A tool body runs in four steps, each of which may end it:
//   1. decode_arguments<Params>(arguments)   -> Serialization
//   2. validate_id / validate_name / ...      -> InvalidParams
//   3. with_database(state, work)             -> Core
//      (the lock is held only while `work` runs)
//   4. return answer(json)                    -> the answer, pretty-printed
//                                                where the envelope is written
// A refused call (steps 1 and 2) reads and writes nothing.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/security/canonical_uuid.hpp"
#include "mcp/mcp_error.hpp"
#include "mcp/tools/answer.hpp"
#include "core/data/json/raw_value.hpp"
#include "mcp/server_state.hpp"

namespace mw::mcp::tools {

// The answer of a tool, or why it failed.
using ToolResult = McpResult<Answer>;
// A tool body: the server state and the call's `arguments` (absent when the
// call had none).
using ToolFunction = ToolResult (*)(ServerState& state, const json::RawValue& arguments);

// Reads the call's arguments into the tool's parameter record (an MW_RECORD
// whose name is shown in type errors): an object with the record's keys in
// any order, unknown keys skipped, or an array of the fields in the record's
// order. Optional fields may be null or missing. Fails with Serialization
// and the reader's message ("missing field `note_id`", "duplicate field
// `name`", "invalid type: null, expected struct ReadNoteParams", ...) when
// a key is repeated, a required one is missing, a type is wrong, or the
// arguments are null, absent or no object or array.
template <json::Record Params>
[[nodiscard]] McpResult<Params> decode_arguments(const json::RawValue& arguments) {
  json::Reader reader = arguments.reader();
  auto params = json::Codec<Params>::read(reader);
  if (!params) return std::unexpected(McpError::serialization(params.error().to_string()));
  return std::move(*params);
}

// Checks that `value` is a UUID in any accepted spelling and answers it as a
// `Uuid` (canonical lower case). Fails with InvalidParams "{field} is not a
// valid UUID: '{value}'" (the value as sent).
[[nodiscard]] McpResult<Uuid> validate_id(std::string_view value, std::string_view field);

// Checks a name given by an agent; the checks run in this order:
//   "name must not contain path separators"   a "/" or "\"
//   "name must not contain '..'"              two dots in a row anywhere
//   "name must not contain null bytes"        U+0000
// The empty name passes (length limits are each tool's own).
[[nodiscard]] McpResult<void> validate_name(std::string_view value);

// An absent value passes; a present one may be at most `max` characters
// long (security::exceeds_character_limit).
// Fails with InvalidParams "{field} must be at most {max} characters".
[[nodiscard]] McpResult<void> validate_optional_field(const std::optional<std::string>& value, std::string_view field,
                                                      std::size_t max);

// The answer `value`, whose text has two-space indentation and keys in
// ascending byte order (nlohmann::json keeps them sorted); a text in it
// that is not UTF-8 makes it a Serialization failure when it is written.
[[nodiscard]] inline ToolResult answer(nlohmann::json value) { return Answer(std::move(value)); }
// The answer of a write that kept other programs' texts beside the note
// (`kept`, conflict copies): said to the agent after the answer.
[[nodiscard]] ToolResult answer_keeping(nlohmann::json value, const std::vector<std::filesystem::path>& kept);
// The conflict copies kept beside the files of notes on this device (texts
// other programs saved into them, which another process may have kept), by
// note id: the note `note_id`'s only when given. A lookup that fails finds
// none. Call with the database held.
[[nodiscard]] std::map<std::string, std::vector<std::filesystem::path>> kept_beside_notes(
    local::LocalBackend& backend, const std::optional<std::string>& note_id = std::nullopt);
// Says to the agent, after the answer, where the copies `made` (by this
// call) and `beside` (kept before, in this process or another) are; the
// answer as it is when there are none.
void tell_kept_copies(Answer& answer, const std::vector<std::filesystem::path>& made,
                      const std::vector<std::filesystem::path>& beside);

// A core failure as a tool failure.
[[nodiscard]] inline std::unexpected<McpError> core_failure(Error error) {
  return std::unexpected(McpError::core(std::move(error)));
}

// Runs `work(guard)` under the database lock and releases the lock before
// it returns. `work` answers a core Result<T>; its failure becomes Core.
template <class Work>
[[nodiscard]] auto with_database(ServerState& state, Work&& work) {
  using CoreResult = std::invoke_result_t<Work, ServerState::Guard&>;
  using Value = typename CoreResult::value_type;
  CoreResult done = [&] {
    auto guard = state.lock();
    return std::forward<Work>(work)(guard);
  }();
  if (!done) return McpResult<Value>(std::unexpected(McpError::core(std::move(done.error()))));
  if constexpr (std::is_void_v<Value>) {
    return McpResult<Value>();
  } else {
    return McpResult<Value>(std::move(*done));
  }
}

// The text or null, for optional fields of answers.
[[nodiscard]] inline nlohmann::json or_null(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace mw::mcp::tools
