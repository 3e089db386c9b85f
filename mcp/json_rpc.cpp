#include "mcp/json_rpc.hpp"

namespace mw::mcp {

namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string head(const std::optional<nlohmann::json>& id) {
  std::string out = R"({"jsonrpc":"2.0")";
  if (id) out += ",\"id\":" + compact(*id);
  return out;
}

}  // namespace

std::string result_line(const std::optional<nlohmann::json>& id, const nlohmann::json& result) {
  return head(id) + ",\"result\":" + compact(result) + "}";
}

std::string result_line_lead(const std::optional<nlohmann::json>& id) { return head(id) + ",\"result\":"; }

std::string error_line(const std::optional<nlohmann::json>& id, int code, std::string_view message) {
  return head(id) + ",\"error\":{\"code\":" + std::to_string(code) +
         ",\"message\":" + compact(nlohmann::json(std::string(message))) + "}}";
}

}  // namespace mw::mcp
