#include "desktop/services/settings_service.hpp"

#include <functional>
#include <string>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services {
namespace {

// The two columns as the reads ask for them: each is required, so a null
// is an unreadable row, never a default.
struct StoredSettingsColumn {
  models::UserSettings settings;
};
MW_OBJECT_RECORD(StoredSettingsColumn, MW_FIELD(settings));

struct StoredSyncColumn {
  bool sync_enabled = false;
};
MW_OBJECT_RECORD(StoredSyncColumn, MW_FIELD(sync_enabled));

// The procedure takes exactly these two parameters; the owner and the
// update time are the backend's.
struct SettingsUpsertBody {
  models::UserSettings p_settings;
  bool p_sync_enabled = false;
};
MW_OBJECT_RECORD(SettingsUpsertBody, MW_FIELD(p_settings), MW_FIELD(p_sync_enabled));

constexpr std::string_view settings_table = "user_settings";
constexpr std::string_view settings_entity = "settings";
constexpr std::string_view settings_row_id = "current";

// Reads `column` of the one row and gives what `value_of` takes from it;
// the row types stay here, out of the wrappers' coroutine frames.
template <class Row, class T>
SupabaseClientManager::Operation<T> read_settings_column(SupabaseClientManager& manager, std::string column,
                                                         T (*value_of)(Row&&)) {
  return [&manager, column = std::move(column), value_of]() {
    std::function<CloudResult<T>(supabase::SupabaseClient&)> request =
        [column, value_of](supabase::SupabaseClient& client) -> CloudResult<T> {
      auto reply = reply_of(client.get_with_query(settings_table, supabase::PostgrestQuery().select(column).pairs()));
      if (!reply) return std::unexpected(std::move(reply.error()));
      auto row = one_row_of<Row>(*reply, "settings row");
      if (!row) return std::unexpected(std::move(row.error()));
      return value_of(std::move(*row));
    };
    return manager.on_client(std::move(request));
  };
}

models::UserSettings settings_of(StoredSettingsColumn&& row) { return std::move(row.settings); }
bool sync_flag_of(StoredSyncColumn&& row) { return row.sync_enabled; }

SupabaseClientManager::Operation<void> upsert_settings(SupabaseClientManager& manager, std::string body) {
  return [&manager, body = std::move(body)]() {
    std::function<CloudResult<void>(supabase::SupabaseClient&)> request =
        [body](supabase::SupabaseClient& client) -> CloudResult<void> {
      auto reply = reply_of(client.post_rpc("upsert_user_settings", body));
      if (!reply) return std::unexpected(std::move(reply.error()));
      return {};
    };
    return manager.on_client(std::move(request));
  };
}

std::string settings_upsert_text(models::UserSettings settings, bool sync_enabled) {
  const SettingsUpsertBody body{.p_settings = std::move(settings), .p_sync_enabled = sync_enabled};
  return json::to_string(body);
}

// The application's own errors (no client, a session that cannot be
// repaired) are already what the caller should see; the backend's are
// judged as a failed read of the one row.
models::MarblewickError settings_read_error(const CloudFailure& failure) {
  if (failure.app_error) return *failure.app_error;
  return fetch_error(failure, settings_entity, settings_row_id);
}

}  // namespace

QCoro::Task<CloudResult<models::UserSettings>> SettingsService::get_user_settings() {
  auto operation = read_settings_column(manager_, "settings", &settings_of);
  auto settings = co_await manager_.with_valid_session<models::UserSettings>(std::move(operation));
  if (settings) co_return settings;
  auto error = settings_read_error(settings.error());
  if (error.kind == models::MarblewickErrorKind::notFound) co_return models::UserSettings();
  co_return std::unexpected(CloudFailure::of(std::move(error)));
}

QCoro::Task<CloudResult<void>> SettingsService::save_user_settings(models::UserSettings settings, bool sync_enabled) {
  // Built outside the coroutine's frame: GCC 12 mis-compiles braced lists
  // inside one.
  auto operation = upsert_settings(manager_, settings_upsert_text(std::move(settings), sync_enabled));
  co_return co_await manager_.with_valid_session<void>(std::move(operation));
}

QCoro::Task<CloudResult<bool>> SettingsService::is_sync_enabled() {
  auto operation = read_settings_column(manager_, "sync_enabled", &sync_flag_of);
  auto synced = co_await manager_.with_valid_session<bool>(std::move(operation));
  if (synced) co_return synced;
  auto error = settings_read_error(synced.error());
  if (error.kind == models::MarblewickErrorKind::notFound) co_return false;
  co_return std::unexpected(CloudFailure::of(std::move(error)));
}

}  // namespace mw::services
