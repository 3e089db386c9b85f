/*
 * Finds, registers, lists and refreshes the rows of the Device table through the handle's storage.
 * Rows are decoded into a private row type and then moved into the DeviceData that callers
 * receive. Registering also sets the handle's current device id, which the other operations leave
 * alone. A failing step returns its error at once, so nothing after it runs.
 */
#include <utility>

#include "core/local/db.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

struct DeviceRow {
  std::string id;
  std::string name;
  std::string platform;
  std::string last_seen;
  std::string created_at;
};
MW_RECORD(DeviceRow, MW_FIELD(id), MW_FIELD(name), MW_FIELD(platform), MW_FIELD(last_seen), MW_FIELD(created_at));

// Shared by the selects below, so that each result carries every field DeviceRow decodes; a new
// field has to be added to both.
const std::vector<std::string> device_columns = {"id", "name", "platform", "last_seen", "created_at"};

// The initialisers are positional: their order must follow DeviceData's members.
DeviceData to_device(DeviceRow row) {
  return DeviceData{std::move(row.id), std::move(row.name), std::move(row.platform), std::move(row.last_seen),
                    std::move(row.created_at)};
}

}  // namespace

Result<DeviceData> Db::register_device(const std::string& name, const std::string& platform) {
  if (auto checked = security::validate_string(name, security::device_name_field); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = security::validate_string(platform, security::platform_field); !checked) {
    return std::unexpected(std::move(checked.error()));
  }

  // No order is asked for: should several rows bear the name, the first one returned is taken.
  auto found = storage_.execute(sql::select(device_columns).from("Device").where(sql::eq("name", name)).build());
  if (!found) return std::unexpected(std::move(found.error()));
  auto rows = sql::rows_of<DeviceRow>(*found);
  if (!rows) return std::unexpected(std::move(rows.error()));

  if (!rows->empty()) {
    DeviceRow& row = rows->front();
    // A stored id is checked too, since the rows of a git-backed notebook come from whoever pushed
    // them.
    auto id = security::validate_uuid(row.id);
    if (!id) return std::unexpected(std::move(id.error()));
    auto touched = storage_.execute(sql::update("Device").set("last_seen", sql::now()).where(sql::eq("id", *id)).build());
    if (!touched) return std::unexpected(std::move(touched.error()));
    // Set only once the refresh succeeded, so a failure keeps the former current device; copied
    // here because the next line moves the id away.
    current_device_id_ = *id;
    row.id = std::move(*id);
    return to_device(std::move(row));
  }

  const std::string id = new_uuid_v7();
  auto inserted = storage_.execute(
      sql::insert_into("Device").columns({"id", "name", "platform"}).values({id, name, platform}).build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  current_device_id_ = id;
  // Read back because the insert gave no last_seen or created_at. If this read fails, the new row
  // and the current device id stay.
  return fetch_device(id);
}

Result<std::vector<DeviceData>> Db::fetch_devices() {
  auto result = storage_.execute(sql::select(device_columns).from("Device").build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<DeviceRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<DeviceData> devices;
  devices.reserve(rows->size());
  for (DeviceRow& row : *rows) devices.push_back(to_device(std::move(row)));
  return devices;
}

Result<DeviceData> Db::fetch_device(std::string_view device_id) {
  auto id = security::validate_uuid(device_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto result = storage_.execute(sql::select(device_columns).from("Device").where(sql::eq("id", *id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::decode_one<DeviceRow>(*result);
  // Any decoding failure ends here, with the id as the caller wrote it; a failed query keeps its
  // own error.
  if (!row) return std::unexpected(Error::device_not_found(std::string(device_id)));
  return to_device(std::move(*row));
}

Result<void> Db::touch_device(std::string_view device_id) {
  auto id = security::validate_uuid(device_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto touched = storage_.execute(sql::update("Device").set("last_seen", sql::now()).where(sql::eq("id", *id)).build());
  if (!touched) return std::unexpected(std::move(touched.error()));
  return {};
}

}  // namespace mw::local
