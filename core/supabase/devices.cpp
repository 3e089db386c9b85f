/*
 * Registers, lists and removes devices, and keeps the local path each note has on each device in
 * "device_note_mappings". Ids are turned into validated filters before they reach a query. Several
 * operations take more than one request with no transaction around them, so the order matters:
 * remove_device and set_note_path read the old mappings first, delete, and write them back when
 * the server refuses the last step. register_device lists before it inserts and lists again on a
 * conflict, so that one name and platform end up as one device.
 */
#include "core/supabase/devices.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <tuple>

#include "core/data/timestamp.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/replies.hpp"
#include "core/supabase/rows/device_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"

namespace mw::supabase {

namespace {

// How long a registration refused with 409 waits before its last listing.
constexpr std::chrono::milliseconds registration_settle_wait{200};

// The key holds views into `device`, so it must be compared before the device is moved or
// destroyed. The raw texts break ties between times that parse alike, and the id settles what is
// left.
auto recency_key(const DeviceData& device) {
  return std::make_tuple(parse_device_timestamp(device.last_seen), std::string_view(device.last_seen),
                         parse_device_timestamp(device.created_at), std::string_view(device.created_at),
                         std::string_view(device.id));
}

// The validated id's filter, for the device then the note.
struct PairFilter {
  std::string device;
  std::string note;
};

// The device id is checked first, so when both ids are bad the caller sees the device's error.
Result<PairFilter> pair_filter(std::string_view device_id, std::string_view note_id) {
  auto device = id_equals(device_id);
  if (!device) return std::unexpected(std::move(device.error()));
  auto note = id_equals(note_id);
  if (!note) return std::unexpected(std::move(note.error()));
  return PairFilter{.device = std::move(*device), .note = std::move(*note)};
}

net::FormPairs pair_query(const PairFilter& filter) {
  return {{"device_id", filter.device}, {"note_id", filter.note}};
}

}  // namespace

std::optional<DeviceData> pick_matching_device(std::vector<DeviceData> devices, std::string_view name,
                                               std::string_view platform) {
  std::optional<DeviceData> best;
  for (auto& device : devices) {
    if (device.name != name || device.platform != platform) continue;
    // Both keys are built and compared before the move. With `>=` a later equal device wins. For
    // last_seen 10:00, 11:00 and then an unreadable time, the second replaces the first and the
    // third is passed over.
    if (!best || recency_key(device) >= recency_key(*best)) best = std::move(device);
  }
  return best;
}

Result<std::vector<DeviceData>> SupabaseClient::fetch_devices(const ops::FetchDevices&) {
  return converted(success_rows<DeviceRow>(get_with_query("devices", {{"select", "*"}}), "fetch devices"),
                   [](DeviceRow row) { return std::move(row).to_device(); });
}

Result<void> SupabaseClient::touch_device(const ops::TouchDevice& request) {
  // The time comes from the injected clock, not from the server.
  const TouchDeviceRequest body{.last_seen = format_timestamp_offset(seams_.clock->wall_now())};
  auto filter = id_equals(request.device_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return success_only(patch("devices", {{"id", *filter}}, json::to_string(body)), "touch device");
}

// Tries to adopt a listed device first, inserts only when none matches, and treats a 409 as a sign
// that a matching row now exists. Each successful path sets the current device id.
Result<DeviceData> SupabaseClient::register_device(const ops::RegisterDevice& request) {
  std::lock_guard lock(mutex_);
  // The validated texts, not the request's own, are used for both the match and the insert. Were
  // the two to differ, a later registration could miss the row made here and insert again.
  auto name = security::validate_string(request.name, security::device_name_field);
  if (!name) return std::unexpected(std::move(name.error()));
  auto platform = security::validate_string(request.platform, security::platform_field);
  if (!platform) return std::unexpected(std::move(platform.error()));

  // A listed match is touched, becomes the current device and is answered as listed.
  auto adopt_listed = [&]() -> Result<std::optional<DeviceData>> {
    auto listed = fetch_devices({});
    if (!listed) return std::unexpected(std::move(listed.error()));
    auto match = pick_matching_device(std::move(*listed), *name, *platform);
    if (!match) return std::nullopt;
    if (auto touched = touch_device({.device_id = match->id}); !touched) {
      return std::unexpected(std::move(touched.error()));
    }
    // Set only after the touch succeeded, so a failed registration leaves the current device as it
    // was.
    set_current_device_id(match->id);
    return match;
  };

  // May be called only when `found` is an error or holds a device, because `**found` reads the
  // optional unchecked. Both callers test `!found || *found` first.
  auto settled = [](Result<std::optional<DeviceData>>& found) -> Result<DeviceData> {
    if (!found) return std::unexpected(std::move(found.error()));
    return std::move(**found);
  };
  auto found = adopt_listed();
  if (!found || *found) return settled(found);

  const InsertDeviceRequest insert{.id = security::generate_uuid_v7(seams_.clock->wall_now()),
                                   .name = *name,
                                   .platform = *platform,
                                   .user_id = auth_.user_id};
  // The raw reply is kept instead of going through success_only, because a 409 has to be told
  // apart from other refusals.
  auto created = post("devices", json::to_string(insert));
  if (!created) return std::unexpected(std::move(created.error()));
  if (is_success(created->status)) {
    auto rows = decode_rows<DeviceRow>(created->body.expose());
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::unexpected(Error::supabase("no device returned"));
    auto device = std::move(rows->front()).to_device();
    // The id is taken from the row the server returned, not from the one sent.
    set_current_device_id(device.id);
    return device;
  }
  if (created->status != 409) return std::unexpected(refused("register device", created->status));

  // Another registration of the same name and platform won the insert: its
  // row shows in a listing, perhaps only a moment later.
  for (int listing = 0; listing < 2; ++listing) {
    if (listing == 1) seams_.sleeper->sleep_for(registration_settle_wait, {});
    found = adopt_listed();
    if (!found || *found) return settled(found);
  }
  return std::unexpected(refused("register device", 409));
}

Result<DeviceData> SupabaseClient::fetch_device(const ops::FetchDevice& request) {
  auto filter = id_equals(request.device_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<DeviceRow>(get_with_query("devices", {{"id", *filter}}), "fetch device");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An empty reply is still a success status, so the missing device has to be recognised here.
  if (rows->empty()) return std::unexpected(Error::device_not_found(request.device_id));
  return std::move(rows->front()).to_device();
}

// Returns the reply whatever its status; callers check it themselves, since a refused insert
// starts a rollback in one place and is only logged in another.
Result<net::HttpResponse> SupabaseClient::insert_mapping(const std::string& device_id, const std::string& note_id,
                                                         const std::string& local_path) {
  const InsertDeviceNoteMappingRequest body{
      .device_id = device_id, .note_id = note_id, .local_path = local_path, .user_id = user_id()};
  return post("device_note_mappings", json::to_string(body));
}

Result<void> SupabaseClient::remove_device(const ops::RemoveDevice& request) {
  std::lock_guard lock(mutex_);
  // Read before anything is deleted: this copy is the only source for putting the paths back.
  auto saved = fetch_device_mappings({.device_id = request.device_id});
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Dereferenced without a check because fetch_device_mappings has already refused an id that does
  // not validate.
  const std::string filter = "eq." + security::validate_uuid(request.device_id)->text();

  // The mappings go before the device they belong to. If this is refused, the device has not been
  // touched and the refusal is returned.
  if (auto cleared = success_only(remove("device_note_mappings", {{"device_id", filter}}),
                                  "remove device: delete mappings");
      !cleared) {
    return cleared;
  }
  auto deleted = remove("devices", {{"id", filter}});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (is_success(deleted->status)) {
    if (current_device_id_ == request.device_id) set_current_device_id(std::nullopt);
    return {};
  }

  // The device stays: so do its paths.
  for (const auto& mapping : *saved) {
    auto restored = insert_mapping(mapping.device_id, mapping.note_id, mapping.local_path);
    if (!restored) {
      spdlog::error("remove_device: mapping rollback error: {}", restored.error().display());
    } else if (!is_success(restored->status)) {
      spdlog::error("remove_device: mapping rollback failed with status: {}", net::status_text(restored->status));
    }
  }
  if (!saved->empty()) {
    spdlog::warn("remove_device: rolled back {} mapping(s) after device delete failed", saved->size());
  }
  return std::unexpected(refused("remove device: delete device", deleted->status));
}

Result<std::vector<NoteMapping>> SupabaseClient::fetch_device_mappings(const ops::FetchDeviceMappings& request) {
  auto filter = id_equals(request.device_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return converted(success_rows<DeviceNoteMappingRow>(
                       get_with_query("device_note_mappings", {{"device_id", *filter}}), "fetch device mappings"),
                   [](DeviceNoteMappingRow row) { return std::move(row).to_mapping(); });
}

Result<std::optional<std::string>> SupabaseClient::fetch_note_path(const ops::FetchNotePath& request) {
  auto filter = pair_filter(request.device_id, request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto rows = success_rows<DeviceNoteMappingRow>(get_with_query("device_note_mappings", pair_query(*filter)),
                                                 "fetch note path");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // No mapping is a normal answer and comes back as an empty optional, apart from a failed
  // request.
  if (rows->empty()) return std::nullopt;
  return std::move(rows->front().local_path);
}

// Replaces a path by deleting the old mapping and inserting the new one. With "/a" stored and "/b"
// requested, a refused insert of "/b" is followed by an insert of "/a", and the call still fails
// with the first insert's status.
Result<void> SupabaseClient::set_note_path(const ops::SetNotePath& request) {
  auto previous = fetch_note_path({.device_id = request.device_id, .note_id = request.note_id});
  if (!previous) return std::unexpected(std::move(previous.error()));
  // Needs no check: fetch_note_path has built the same filter from the same two ids.
  const auto filter = pair_filter(request.device_id, request.note_id);

  if (auto cleared = success_only(remove("device_note_mappings", pair_query(*filter)),
                                  "set note path: delete existing mapping");
      !cleared) {
    return cleared;
  }
  auto inserted = insert_mapping(request.device_id, request.note_id, request.local_path);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (is_success(inserted->status)) return {};

  // Empty when the note had no path on this device; then there is nothing to put back.
  if (*previous) {
    auto restored = insert_mapping(request.device_id, request.note_id, **previous);
    if (!restored) {
      spdlog::error("set_note_path: rollback error: {}", restored.error().display());
    } else if (!is_success(restored->status)) {
      spdlog::error("set_note_path: rollback failed with status: {}", net::status_text(restored->status));
    } else {
      spdlog::warn("set_note_path: rolled back to previous path: {}", **previous);
    }
  }
  return std::unexpected(refused("set note path: insert", inserted->status));
}

// Asks for the notes one at a time, so three mappings cost four requests. The result follows the
// mappings' order and can be shorter than their list.
Result<std::vector<Note>> SupabaseClient::fetch_notes_on_device(const ops::FetchNotesOnDevice& request) {
  auto mappings = fetch_device_mappings({.device_id = request.device_id});
  if (!mappings) return std::unexpected(std::move(mappings.error()));
  std::vector<Note> notes;
  for (const auto& mapping : *mappings) {
    auto filter = id_equals(mapping.note_id);
    if (!filter) return std::unexpected(std::move(filter.error()));
    auto reply = get_with_query(
        "notes", {{"id", *filter}, {"select", std::string(note_select_list)}, {"deleted_at", "is.null"}});
    if (!reply) return std::unexpected(std::move(reply.error()));
    // A refused status skips this one note, while no reply or an unreadable body ends the whole
    // call.
    if (!is_success(reply->status)) continue;
    auto found = decode_notes(reply->body.expose());
    if (!found) return std::unexpected(std::move(found.error()));
    // A soft-deleted note gives an empty list because of the `deleted_at` filter, and is left out.
    if (!found->empty()) notes.push_back(std::move(found->front()));
  }
  return notes;
}

Result<void> SupabaseClient::remove_note_path(const ops::RemoveNotePath& request) {
  auto filter = pair_filter(request.device_id, request.note_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  return success_only(remove("device_note_mappings", pair_query(*filter)), "remove note path");
}

}  // namespace mw::supabase
