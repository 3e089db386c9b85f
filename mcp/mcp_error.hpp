#pragma once

// `McpError`: why a tool call or the server's start-up failed, and the one
// text an agent (or the user) is shown for it.
//
// The texts never carry a core error's details or a system error's text:
// an agent sees "Resource not found", not the path that was looked for. A
// tool that wants the agent to see details says them in an InvalidParams
// text of its own. The one exception is a failure only the user can mend
// on this machine (core/backend/operator_failures.hpp): its reason follows.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::mcp {

class [[nodiscard]] McpError {
 public:
  enum class Kind : std::uint8_t { Core, InvalidParams, Serialization, Initialization, Io };

  static McpError core(Error error) noexcept { return McpError(Kind::Core, std::move(error)); }
  static McpError invalid_params(std::string text) noexcept { return McpError(Kind::InvalidParams, std::move(text)); }
  // `text` is the JSON reader's or writer's message.
  static McpError serialization(std::string text) noexcept { return McpError(Kind::Serialization, std::move(text)); }
  static McpError initialization(std::string text) noexcept { return McpError(Kind::Initialization, std::move(text)); }
  // `text` is the system's description of the failure; kept for logs only.
  static McpError io(std::string text) noexcept { return McpError(Kind::Io, std::move(text)); }

  McpError(McpError&&) noexcept = default;
  McpError& operator=(McpError&&) noexcept = default;

  Kind kind() const noexcept { return kind_; }
  // The core error of a Core failure; null for the other kinds.
  const Error* core_error() const noexcept { return core_ ? &*core_ : nullptr; }
  // The carried text of the other kinds (empty for Core).
  const std::string& text() const noexcept { return text_; }

  //   Core            the core error's fixed user message (with ": " and
  //                   its reason, its text without the kind's own prefix,
  //                   for a failure told with its reason)
  //   InvalidParams   "Invalid parameters: " + text
  //   Serialization   "Serialization error: " + text
  //   Initialization  "Initialization failed: " + text
  //   Io              "I/O error: operation failed"
  std::string user_message() const;

 private:
  McpError(Kind kind, Error error) noexcept : kind_(kind), core_(std::move(error)) {}
  McpError(Kind kind, std::string text) noexcept : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::optional<Error> core_;
  std::string text_;
};

template <class T>
using McpResult = std::expected<T, McpError>;

}  // namespace mw::mcp
