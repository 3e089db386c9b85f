#include "mcp/mcp_error.hpp"

#include <variant>

#include "core/backend/operator_failures.hpp"

namespace mw::mcp {
namespace {

// The error's own words without its kind's lower-case prefix, which says
// again what the short text before it has said.
std::string reason_of(const Error& error) {
  if (const std::string* text = error.text()) return *text;
  if (const WrappedError* source = error.source()) {
    return std::visit([](const auto& wrapped) { return wrapped.display(); }, *source);
  }
  return error.display();
}

}  // namespace

std::string McpError::user_message() const {
  switch (kind_) {
    case Kind::Core:
      // Only the user can mend it, and the agent is to tell them why; or
      // the agent's text went elsewhere than it was sent, and it hears where.
      if (is_told_with_reason(*core_)) return std::string(core_->user_message()) + ": " + reason_of(*core_);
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
