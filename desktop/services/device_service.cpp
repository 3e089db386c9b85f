/*
 * Builds the cloud requests for the devices and their note paths and runs them for DeviceService.
 * The helpers in the unnamed namespace check ids and build filters and JSON bodies at once, then
 * return a Request, a callable that does its work when it is given a client. The service methods
 * pass that Request to manager_.on_client and hand back its result. Registration is the exception:
 * it goes through core_ in two steps. The methods share the current device id, which registration
 * or adoption sets and a successful removal of that device clears; the note path methods and
 * touch_device fail until it is set.
 */
#include "desktop/services/device_service.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/supabase/postgrest_query.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/requests.hpp"
#include "desktop/services/rows.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using supabase::PostgrestQuery;

constexpr std::string_view devices_table = "devices";
constexpr std::string_view mappings_table = "device_note_mappings";
// Names the kind of record in write and fetch errors; it is not the table name.
constexpr std::string_view device_entity = "device";
// What the core registers this machine as.
constexpr std::string_view this_platform = "linux";

// A row of "devices": every one of these a text, anything else unreadable.
struct DeviceRecord {
  std::string id;
  std::string name;
  std::string platform;
  std::string last_seen;
  std::string created_at;
};
MW_OBJECT_RECORD(DeviceRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(platform), MW_FIELD(last_seen),
                 MW_FIELD(created_at));

// One stored note path as it is read back; mapping_of turns its time text into a date.
struct NoteMappingRecord {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;
};
MW_OBJECT_RECORD(NoteMappingRecord, MW_FIELD(device_id), MW_FIELD(note_id), MW_FIELD(local_path),
                 MW_FIELD(last_synced));

// Goes with the select of "local_path" in note_path, which asks for this one column.
struct PathRecord {
  std::string local_path;
};
MW_OBJECT_RECORD(PathRecord, MW_FIELD(local_path));

struct OrphanedDeviceRecord {
  std::string device_id;
  std::string device_name;
  std::string platform;
  std::string last_active_at;
  // A number in the JSON, unlike the text fields above it.
  std::int64_t days_inactive = 0;
};
MW_OBJECT_RECORD(OrphanedDeviceRecord, MW_FIELD(device_id), MW_FIELD(device_name), MW_FIELD(platform),
                 MW_FIELD(last_active_at), MW_FIELD(days_inactive));

// Holds just the column to change: a PostgREST PATCH leaves columns that the body does not name as
// they are.
struct LastSeenBody {
  std::string last_seen;
};
MW_OBJECT_RECORD(LastSeenBody, MW_FIELD(last_seen));

// Token and time travel in one body, so storing a token also marks the device as seen.
struct PushTokenBody {
  std::string push_token;
  std::string last_seen;
};
MW_OBJECT_RECORD(PushTokenBody, MW_FIELD(push_token), MW_FIELD(last_seen));

// The written counterpart of NoteMappingRecord: a whole row, because an upsert may have to insert
// it.
struct NotePathBody {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;
};
MW_OBJECT_RECORD(NotePathBody, MW_FIELD(device_id), MW_FIELD(note_id), MW_FIELD(local_path), MW_FIELD(last_synced));

// The dates are passed on just as model_date gives them, with no log line and no substitute,
// unlike in mapping_of.
models::Device device_of(DeviceRecord&& row) {
  return models::Device{std::move(row.id), std::move(row.name), std::move(row.platform),
                        date_formatting::model_date(row.last_seen), date_formatting::model_date(row.created_at)};
}

models::NoteMapping mapping_of(NoteMappingRecord&& row) {
  // Parsed and logged before the return below moves the strings out of the row; the warning still
  // needs note_id and the raw text.
  auto synced = date_formatting::model_date(row.last_synced);
  if (!synced) spdlog::warn("Unreadable last_synced of a note path note_id={}: {}", row.note_id, row.last_synced);
  // A path whose time does not read is still usable, so it stays in the list with the distant past
  // as its sync time.
  return models::NoteMapping{std::move(row.device_id), std::move(row.note_id), std::move(row.local_path),
                             synced.value_or(models::distant_past())};
}

// The day count is the backend's own and is not worked out again from last_active_at, so it holds
// even when that time does not read.
OrphanedDevice orphaned_of(OrphanedDeviceRecord&& row) {
  return OrphanedDevice{std::move(row.device_id), std::move(row.device_name), std::move(row.platform),
                        date_formatting::model_date(row.last_active_at), row.days_inactive};
}

// The rows `query` reads from "devices", as devices.
template <class Value, class Convert>
Request<Value> read_devices(PostgrestQuery query, Convert convert) {
  // The lambda owns the query and the converter, since it runs after the function that built them
  // has returned.
  return [query = std::move(query), convert](supabase::SupabaseClient& client) -> CloudResult<Value> {
    auto reply = reply_of(client.get_with_query(devices_table, query.pairs()));
    // The converter sees only replies that reply_of accepted, so it deals with the content alone.
    if (!reply) return std::unexpected(std::move(reply.error()));
    return convert(*reply);
  };
}

Request<std::vector<models::Device>> list_devices() {
  // PostgreSQL puts nulls first in a descending order unless told otherwise, hence the explicit
  // Nulls::last.
  auto query = PostgrestQuery().select("*").order("last_seen", supabase::Order::descending, supabase::Nulls::last);
  return read_devices<std::vector<models::Device>>(
      std::move(query), [](const net::HttpResponse& reply) -> CloudResult<std::vector<models::Device>> {
        auto rows = rows_of<DeviceRecord>(reply, "device rows");
        // The list is all or nothing: when rows_of fails, no partial list is returned.
        if (!rows) return std::unexpected(std::move(rows.error()));
        std::vector<models::Device> devices;
        devices.reserve(rows->size());
        for (auto& row : *rows) devices.push_back(device_of(std::move(row)));
        return devices;
      });
}

// The select comes before the id filter because id_eq can fail and returns a result that has to be
// checked before it is used.
Request<models::Device> one_device(const std::string& id) {
  auto query = PostgrestQuery().select("*").id_eq("id", id);
  // A bad id still gives a Request, one that carries the error, so callers need no separate check
  // before on_client.
  if (!query) return refused<models::Device>(std::move(query.error()));
  return read_devices<models::Device>(std::move(*query),
                                      [](const net::HttpResponse& reply) -> CloudResult<models::Device> {
                                        auto row = one_row_of<DeviceRecord>(reply, "device row");
                                        if (!row) return std::unexpected(std::move(row.error()));
                                        return device_of(std::move(*row));
                                      });
}

// `send` with the filter "`column` is `id`"; an id that is no UUID fails
// before anything is sent.
template <class T>
Request<T> on_rows_with_id(std::string_view column, const std::string& id,
                           std::function<CloudResult<T>(supabase::SupabaseClient&, const net::FormPairs&)> send) {
  auto query = PostgrestQuery().id_eq(column, id);
  if (!query) return refused<T>(std::move(query.error()));
  // The pairs are taken out of the query and kept in the lambda, because the query itself ends
  // with this function.
  return [pairs = std::move(*query).pairs(), send = std::move(send)](supabase::SupabaseClient& client) {
    return send(client, pairs);
  };
}

// The keys in `body` decide which columns change; touching, storing a token and clearing one
// differ only there. "return=minimal" asks PostgREST to leave the changed row out of the reply, as
// nothing here reads it.
Request<void> patch_device(const std::string& id, std::string body) {
  return on_rows_with_id<void>("id", id,
                               [body = std::move(body)](supabase::SupabaseClient& client, const net::FormPairs& pairs) {
                                 return done(client.patch_preferring(devices_table, pairs, body, "return=minimal"));
                               });
}

Request<void> delete_device(const std::string& id) {
  return on_rows_with_id<void>("id", id, [](supabase::SupabaseClient& client, const net::FormPairs& pairs) {
    return done(client.remove(devices_table, pairs));
  });
}

// Posts `body` to the database function `name` and reads the answer as a T. The name also labels
// the answer for answer_of: "deregister_device" becomes "deregister_device answer".
template <class T>
Request<T> call_procedure(std::string name, std::string body) {
  return [name = std::move(name), body = std::move(body)](supabase::SupabaseClient& client) -> CloudResult<T> {
    return answer_of<T>(client.post_rpc(name, body), name + " answer");
  };
}

// PostgREST matches the arguments of a database function by name, so the keys here and in the next
// two builders must equal the parameter names of the function called.
std::string device_id_parameter(const std::string& id) {
  nlohmann::ordered_json body;
  body["p_device_id"] = id;
  return body.dump();
}

std::string device_info_parameters(const std::string& platform, const std::string& device_name) {
  nlohmann::ordered_json body;
  body["p_platform"] = platform;
  body["p_device_name"] = device_name;
  return body.dump();
}

// The count goes out as a JSON number, so 30 gives {"p_days_inactive":30}. Zero and negative
// counts are passed on as given.
std::string days_parameter(std::int64_t days) {
  nlohmann::ordered_json body;
  body["p_days_inactive"] = days;
  return body.dump();
}

// Gives {"push_token":null}. The null must be written out, since a PATCH without the key would
// leave the old token in place. PushTokenBody cannot express this: its token is a plain string,
// and it would stamp last_seen too.
std::string cleared_push_token_body() {
  nlohmann::ordered_json body;
  body["push_token"] = nullptr;
  return body.dump();
}

// Uses reply_of and rows_of instead of call_procedure because the answer is a set of rows, each of
// which still needs its date converted.
Request<std::vector<OrphanedDevice>> orphaned_devices(std::int64_t days) {
  return [body = days_parameter(days)](supabase::SupabaseClient& client) -> CloudResult<std::vector<OrphanedDevice>> {
    auto reply = reply_of(client.post_rpc("get_orphaned_devices", body));
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<OrphanedDeviceRecord>(*reply, "orphaned devices");
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<OrphanedDevice> devices;
    devices.reserve(rows->size());
    for (auto& row : *rows) devices.push_back(orphaned_of(std::move(row)));
    return devices;
  };
}

// This device's note paths, filtered on the note too when one is given.
Result<net::FormPairs> mapping_filter(const std::string& device_id, const std::optional<std::string>& note_id,
                                      std::string_view columns) {
  auto query = PostgrestQuery().id_eq("device_id", device_id);
  if (!query) return std::unexpected(std::move(query.error()));
  // Empty `columns` adds no select; delete_note_path uses this, as a deletion reads nothing back.
  if (!columns.empty()) query->select(columns);
  if (note_id) {
    // Both conditions must hold for a row to match. This step moves from `query`, so the result
    // has to come from `noted`.
    auto noted = std::move(*query).id_eq("note_id", *note_id);
    if (!noted) return std::unexpected(std::move(noted.error()));
    return std::move(*noted).pairs();
  }
  // Without a note id the filter covers every path of the device, which suits list_mappings; a
  // deletion must pass the note id or it would remove them all.
  return std::move(*query).pairs();
}

Request<std::vector<models::NoteMapping>> list_mappings(const std::string& device_id) {
  auto filter = mapping_filter(device_id, std::nullopt, "*");
  if (!filter) return refused<std::vector<models::NoteMapping>>(std::move(filter.error()));
  return
      [pairs = std::move(*filter)](supabase::SupabaseClient& client) -> CloudResult<std::vector<models::NoteMapping>> {
        auto reply = reply_of(client.get_with_query(mappings_table, pairs));
        if (!reply) return std::unexpected(std::move(reply.error()));
        auto rows = rows_of<NoteMappingRecord>(*reply, "note path rows");
        if (!rows) return std::unexpected(std::move(rows.error()));
        std::vector<models::NoteMapping> mappings;
        mappings.reserve(rows->size());
        for (auto& row : *rows) mappings.push_back(mapping_of(std::move(row)));
        return mappings;
      };
}

Request<std::optional<std::string>> note_path(const std::string& device_id, const std::string& note_id) {
  auto filter = mapping_filter(device_id, note_id, "local_path");
  if (!filter) return refused<std::optional<std::string>>(std::move(filter.error()));
  return [pairs = std::move(*filter)](supabase::SupabaseClient& client) -> CloudResult<std::optional<std::string>> {
    auto reply = reply_of(client.get_with_query(mappings_table, pairs));
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto rows = rows_of<PathRecord>(*reply, "note path rows");
    if (!rows) return std::unexpected(std::move(rows.error()));
    // No row is a success with no value, so callers can tell "no path stored" from a failed
    // request.
    if (rows->empty()) return std::nullopt;
    return std::move(rows->front().local_path);
  };
}

// The body types stay out of the coroutines' frames (GCC 12 refuses
// internal types there).
std::string last_seen_body(const platform::Clock& clock) {
  // The time is taken when the body is built, just before the request is handed over, not when the
  // server handles it.
  return json::to_string(LastSeenBody{.last_seen = date_formatting::now_string(clock)});
}

std::string push_token_body(std::string token, const platform::Clock& clock) {
  return json::to_string(
      PushTokenBody{.push_token = std::move(token), .last_seen = date_formatting::now_string(clock)});
}

// With "resolution=merge-duplicates" PostgREST updates the row that has the same key instead of
// refusing the insert. Setting "a.md" and then "b.md" for one note leaves a single row with
// "b.md". The ids travel in the body, so the id_eq check does not apply to them.
Request<void> upsert_note_path(std::string device_id, std::string note_id, std::string path,
                               const platform::Clock& clock) {
  const NotePathBody body{.device_id = std::move(device_id),
                          .note_id = std::move(note_id),
                          .local_path = std::move(path),
                          .last_synced = date_formatting::now_string(clock)};
  // The JSON is made now, so the lambda carries only text and needs neither `body` nor the clock
  // later.
  return [text = json::to_string(body)](supabase::SupabaseClient& client) -> CloudResult<void> {
    return done(client.post_preferring(mappings_table, text, "resolution=merge-duplicates,return=minimal"));
  };
}

Request<void> delete_note_path(const std::string& device_id, const std::string& note_id) {
  auto filter = mapping_filter(device_id, note_id, {});
  if (!filter) return refused<void>(std::move(filter.error()));
  return [pairs = std::move(*filter)](supabase::SupabaseClient& client) -> CloudResult<void> {
    return done(client.remove(mappings_table, pairs));
  };
}

// Turns a core error into the model's form and then into a write error for "register". Both
// registration steps use it, so callers get the same shape of error from either.
CloudFailure registration_failure(const bridge::CallError& error) {
  return CloudFailure::of(write_error(CloudFailure::of(bridge::to_model(error)), device_entity, "register"));
}

CloudFailure fetch_failure(const CloudFailure& failure, const std::string& id) {
  // A failure that already carries an application error is kept, since wrapping it would hide the
  // more exact cause.
  if (failure.app_error) return failure;
  return CloudFailure::of(fetch_error(failure, device_entity, id));
}

}  // namespace

DeviceService::DeviceService(SupabaseClientManager& manager, bridge::MarblewickCoreProtocol& core)
    : manager_(manager), core_(core) {}

// Returns a copy made under the lock. Methods take one copy at the start and work with it, so a
// change on another thread does not alter the id halfway through a call.
std::optional<std::string> DeviceService::current_device_id() const {
  const std::lock_guard lock(current_mutex_);
  return current_device_id_;
}

void DeviceService::set_current_device_id(std::optional<std::string> id) {
  const std::lock_guard lock(current_mutex_);
  current_device_id_ = std::move(id);
}

// Comparing and clearing happen under one lock, or an id set in between would be lost. It locks
// directly instead of calling the two methods above, because std::mutex must not be locked twice
// by one thread. With no current id the comparison is false and nothing changes.
void DeviceService::forget_current_device(const std::string& id) {
  const std::lock_guard lock(current_mutex_);
  if (current_device_id_ == id) current_device_id_.reset();
}

QCoro::Task<CloudResult<models::Device>> DeviceService::register_device(std::string name) {
  // Checked before the core is called, because the first step does not go through manager_ and
  // would otherwise register the device with no cloud to follow.
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  auto local = co_await core_.register_device(std::move(name), std::string(this_platform));
  if (!local) co_return std::unexpected(registration_failure(local.error()));
  // Runs only after the local registration succeeded. If this step fails, the local one has
  // already taken place, but the current id stays as it was.
  auto registered = co_await core_.sync_device_to_cloud();
  if (!registered) co_return std::unexpected(registration_failure(registered.error()));
  auto device = bridge::to_model(*registered);
  // The id comes from the synced cloud row; the result of the local step is only checked for
  // failure.
  set_current_device_id(device.id);
  spdlog::info("Registered this device id={} platform={}", device.id, device.platform);
  co_return device;
}

QCoro::Task<CloudResult<std::vector<models::Device>>> DeviceService::get_devices() {
  co_return co_await manager_.on_client(list_devices());
}

// `id` is taken by value so that it lives in the coroutine's frame; it is needed again after the
// wait, to name the device in the error.
QCoro::Task<CloudResult<models::Device>> DeviceService::get_device(std::string id) {
  auto device = co_await manager_.on_client(one_device(id));
  if (!device) co_return std::unexpected(fetch_failure(device.error(), id));
  co_return device;
}

QCoro::Task<CloudResult<std::optional<models::Device>>> DeviceService::get_current_device() {
  auto id = current_device_id();
  if (!id) co_return std::optional<models::Device>();
  // Going through get_device means a failure already names the device and its id.
  auto device = co_await get_device(std::move(*id));
  if (!device) co_return std::unexpected(std::move(device.error()));
  co_return std::optional<models::Device>(std::move(*device));
}

QCoro::Task<CloudResult<void>> DeviceService::touch_device() {
  auto id = current_device_id();
  if (!manager_.is_configured() || !id) co_return std::unexpected(detail::not_initialized());
  co_return co_await manager_.on_client(patch_device(*id, last_seen_body(manager_.clock())));
}

QCoro::Task<CloudResult<void>> DeviceService::remove_device(std::string id) {
  auto removed = co_await manager_.on_client(delete_device(id));
  // Forgotten only after the deletion succeeded, and only if it was this machine's row; a failed
  // call keeps the current id.
  if (removed) forget_current_device(id);
  co_return removed;
}

QCoro::Task<CloudResult<bool>> DeviceService::deregister_device(std::string id) {
  auto removed = co_await manager_.on_client(call_procedure<bool>("deregister_device", device_id_parameter(id)));
  // Two things must hold: the call worked, and the backend answered true. A call that works but
  // answers false returns false and keeps the current id.
  if (removed && *removed) forget_current_device(id);
  co_return removed;
}

QCoro::Task<CloudResult<bool>> DeviceService::deregister_current_device() {
  auto id = current_device_id();
  if (!id) co_return false;
  // deregister_device also clears the current id when the backend answers true, so nothing is left
  // to do here.
  co_return co_await deregister_device(std::move(*id));
}

// The answer is a bare bool with no device id, so there is nothing to compare with the current id.
QCoro::Task<CloudResult<bool>> DeviceService::deregister_device_by_info(std::string platform, std::string device_name) {
  co_return co_await manager_.on_client(
      call_procedure<bool>("deregister_device_by_info", device_info_parameters(platform, device_name)));
}

QCoro::Task<CloudResult<std::int64_t>> DeviceService::clear_device_mappings(std::string id) {
  co_return co_await manager_.on_client(call_procedure<std::int64_t>("clear_device_mappings", device_id_parameter(id)));
}

QCoro::Task<CloudResult<std::vector<OrphanedDevice>>> DeviceService::get_orphaned_devices(std::int64_t days_inactive) {
  co_return co_await manager_.on_client(orphaned_devices(days_inactive));
}

QCoro::Task<CloudResult<void>> DeviceService::update_device_push_token(std::string device_id, std::string push_token) {
  if (!manager_.is_configured()) co_return std::unexpected(detail::not_initialized());
  const auto current = current_device_id();
  // With current id A, a token for B stops here; with no current id the check passes and the token
  // is sent for whichever device was named.
  if (current && *current != device_id) {
    spdlog::error("Rejecting push token update for non-current device {}", device_id);
    co_return CloudResult<void>{};
  }
  co_return co_await manager_.on_client(
      patch_device(device_id, push_token_body(std::move(push_token), manager_.clock())));
}

// Unlike storing a token, clearing one is not limited to the current device.
QCoro::Task<CloudResult<void>> DeviceService::clear_device_push_token(std::string device_id) {
  co_return co_await manager_.on_client(patch_device(device_id, cleared_push_token_body()));
}

QCoro::Task<CloudResult<std::vector<models::NoteMapping>>> DeviceService::get_device_mappings() {
  auto id = current_device_id();
  // Either gap gives the same error, so callers cannot tell a missing configuration from a missing
  // registration.
  if (!manager_.is_configured() || !id) co_return std::unexpected(detail::not_initialized());
  co_return co_await manager_.on_client(list_mappings(*id));
}

QCoro::Task<CloudResult<std::optional<std::string>>> DeviceService::get_note_path(std::string note_id) {
  auto id = current_device_id();
  if (!manager_.is_configured() || !id) co_return std::unexpected(detail::not_initialized());
  co_return co_await manager_.on_client(note_path(*id, note_id));
}

QCoro::Task<CloudResult<void>> DeviceService::set_note_path(std::string note_id, std::string path) {
  auto id = current_device_id();
  if (!manager_.is_configured() || !id) co_return std::unexpected(detail::not_initialized());
  // The strings can be moved, as nothing after this uses them and upsert_note_path takes its own
  // copies.
  co_return co_await manager_.on_client(
      upsert_note_path(std::move(*id), std::move(note_id), std::move(path), manager_.clock()));
}

QCoro::Task<CloudResult<void>> DeviceService::remove_note_path(std::string note_id) {
  auto id = current_device_id();
  if (!manager_.is_configured() || !id) co_return std::unexpected(detail::not_initialized());
  co_return co_await manager_.on_client(delete_note_path(*id, note_id));
}

}  // namespace mw::services
