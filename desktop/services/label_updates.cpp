#include "desktop/services/label_updates.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include <utility>

#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/date_formatting.hpp"

namespace mw::services {
namespace {

// The fields given, in the order the body lists them.
using Fields = std::vector<std::pair<std::string, std::optional<std::string>>>;

SupabaseClientManager::Operation<void> update_row(SupabaseClientManager& manager, std::string table, std::string id,
                                                  Fields fields) {
  return [&manager, table = std::move(table), id = std::move(id), fields = std::move(fields)]() {
    std::function<CloudResult<void>(supabase::SupabaseClient&)> request =
        [&manager, table, id, fields](supabase::SupabaseClient& client) -> CloudResult<void> {
      auto query = supabase::PostgrestQuery().id_eq("id", id);
      if (!query) return std::unexpected(CloudFailure::of(query.error()));
      nlohmann::ordered_json body = nlohmann::ordered_json::object();
      for (const auto& [key, value] : fields) {
        if (value) body[key] = *value;
      }
      // Stamped when this run starts, not when the first did.
      body["updated_at"] = date_formatting::now_string(manager.clock());
      auto reply = reply_of(client.patch_preferring(table, query->pairs(), body.dump(), "return=representation"));
      if (!reply) return std::unexpected(std::move(reply.error()));
      const auto rows = nlohmann::json::parse(reply->body.expose(), nullptr, false);
      if (rows.is_array() && rows.empty()) spdlog::info("Update of {} matched no row id={}", table, id);
      return {};
    };
    return manager.on_client(std::move(request));
  };
}

constexpr int label_update_retries = 3;

}  // namespace

QCoro::Task<CloudResult<void>> TagService::update_tag(std::string id, std::string name,
                                                      std::optional<std::string> color,
                                                      std::optional<std::string> icon) {
  // Built before the coroutine's first await: GCC 12 mis-compiles a braced
  // list inside one.
  Fields fields;
  fields.emplace_back("name", std::move(name));
  fields.emplace_back("color", std::move(color));
  fields.emplace_back("icon", std::move(icon));
  auto operation = update_row(manager_, "tags", std::move(id), std::move(fields));
  co_return co_await manager_.with_retry<void>(label_update_retries, std::move(operation));
}

}  // namespace mw::services
