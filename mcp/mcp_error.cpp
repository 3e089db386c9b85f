#include "mcp/mcp_error.hpp"

#include "core/backend/operator_failures.hpp"

namespace mw::mcp {

std::string McpError::user_message() const {
  switch (kind_) {
    case Kind::Core:
      // Only the user can mend it, and the agent is to tell them why; or
      // the agent's text went elsewhere than it was sent, and it hears where.
      if (is_told_with_reason(*core_)) return core_->user_message_with_reason();
      return std::string(core_->user_message());
    case Kind::InvalidParams:
      return "Invalid parameters: " + text_;
    case Kind::Serialization:
      return "Serialization error: " + text_;
    case Kind::Initialization:
      return "Initialization failed: " + text_;
    case Kind::Io:
      return "I/O error: operation failed";
  }
  return {};
}

}  // namespace mw::mcp
