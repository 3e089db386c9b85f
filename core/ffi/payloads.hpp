#pragma once

// The JSON texts the core object reads on behalf of its cloud calls: the
// rows the application hands over from its realtime feed, and the bodies of
// the cloud's answers. Each reader takes the whole text as one value (white
// space around it allowed, anything else after it refused); a record reads
// from an object whose keys it does not know are skipped, a key it knows
// given twice or a required one missing fails, and integers must be written
// as integers. The error names the fault and where it was found; callers
// put their own words in front of it.
//
// The application's rows are lighter than the change feed's own records
// (core/supabase/realtime/records.hpp): only the key columns are required,
// so a row the application trimmed still reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"
#include "core/data/json/reader.hpp"
#include "core/data/release.hpp"
#include "core/supabase/rows/label_rows.hpp"
#include "core/supabase/rows/note_rows.hpp"
#include "core/supabase/rows/sync_rows.hpp"

namespace mw::ffi {

// ---- the realtime feed's rows ----

// A column a row may leave out: `sent` tells a key the row carries (its
// value, or null for none) from one it does not, read in the row's one
// pass. Written, it goes as its value or null, as an optional column does.
template <class T>
struct RowColumn {
  bool sent = false;
  std::optional<T> value;

  bool operator==(const RowColumn&) const = default;
};

struct RealtimeNotePayload {
  std::string id;
  std::optional<std::string> name;
  // Sent as null, it clears the note's alias; left out, it leaves it.
  RowColumn<std::string> alias;
  std::optional<std::string> directory_id;
  std::optional<std::int64_t> version_number;
  std::optional<std::string> content;
  bool is_encrypted = false;
  std::optional<std::string> last_device_id;
  std::optional<bool> is_pinned;
  bool sync = true;
  std::optional<std::string> deleted_at;

  bool operator==(const RealtimeNotePayload&) const = default;
};
MW_RECORD(RealtimeNotePayload, MW_FIELD(id), MW_FIELD(name), MW_FIELD(alias, json::defaulted), MW_FIELD(directory_id),
          MW_FIELD(version_number), MW_FIELD(content), MW_FIELD(is_encrypted, json::defaulted),
          MW_FIELD(last_device_id), MW_FIELD(is_pinned), MW_FIELD(sync, json::defaulted), MW_FIELD(deleted_at));

struct RealtimeDirectoryPayload {
  std::string id;
  std::optional<std::string> parent_id;
  std::optional<std::string> name;
  std::optional<std::string> deleted_at;

  bool operator==(const RealtimeDirectoryPayload&) const = default;
};
MW_RECORD(RealtimeDirectoryPayload, MW_FIELD(id), MW_FIELD(parent_id), MW_FIELD(name), MW_FIELD(deleted_at));

struct RealtimeNoteTagPayload {
  std::string note_id;
  std::string tag_id;
  std::optional<std::string> deleted_at;

  bool operator==(const RealtimeNoteTagPayload&) const = default;
};
MW_RECORD(RealtimeNoteTagPayload, MW_FIELD(note_id), MW_FIELD(tag_id), MW_FIELD(deleted_at));

struct RealtimeNoteWorkspacePayload {
  std::string note_id;
  std::string workspace_id;
  std::optional<std::string> deleted_at;

  bool operator==(const RealtimeNoteWorkspacePayload&) const = default;
};
MW_RECORD(RealtimeNoteWorkspacePayload, MW_FIELD(note_id), MW_FIELD(workspace_id), MW_FIELD(deleted_at));

// A tag's row; a workspace's has the same shape under its own name.
struct RealtimeTagPayload {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const RealtimeTagPayload&) const = default;
};
MW_RECORD(RealtimeTagPayload, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color),
          MW_FIELD(icon));

struct RealtimeWorkspacePayload : RealtimeTagPayload {};
MW_RECORD(RealtimeWorkspacePayload, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color),
          MW_FIELD(icon));

struct RealtimeDeviceMappingPayload {
  std::string device_id;
  std::string note_id;
  std::optional<std::string> local_path;

  bool operator==(const RealtimeDeviceMappingPayload&) const = default;
};
MW_RECORD(RealtimeDeviceMappingPayload, MW_FIELD(device_id), MW_FIELD(note_id), MW_FIELD(local_path));

[[nodiscard]] json::ReadResult<RealtimeNotePayload> parse_note_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeDirectoryPayload> parse_directory_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeNoteTagPayload> parse_note_tag_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeNoteWorkspacePayload> parse_note_workspace_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeTagPayload> parse_tag_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeWorkspacePayload> parse_workspace_payload(std::string_view text);
[[nodiscard]] json::ReadResult<RealtimeDeviceMappingPayload> parse_device_mapping_payload(std::string_view text);

// ---- the cloud's answers: arrays of rows ----

// The ids of the rows a note's insert or update touched, and those a
// lookup by id found: both {"id"}.
[[nodiscard]] json::ReadResult<std::vector<supabase::IdOnly>> parse_json_response_a(std::string_view text);
[[nodiscard]] json::ReadResult<std::vector<supabase::HashRow>> parse_json_response_a2(std::string_view text);
[[nodiscard]] json::ReadResult<std::vector<supabase::IdOnly>> parse_json_response_a3(std::string_view text);
[[nodiscard]] json::ReadResult<std::vector<supabase::WorkspaceRow>> parse_json_response_b(std::string_view text);
[[nodiscard]] json::ReadResult<std::vector<supabase::TagRow>> parse_json_response_c(std::string_view text);

// The latest release, or none for a JSON null.
[[nodiscard]] json::ReadResult<std::optional<AppRelease>> parse_release_response(std::string_view text);
// A bare JSON boolean.
[[nodiscard]] json::ReadResult<bool> parse_yanked_status_response(std::string_view text);

}  // namespace mw::ffi

template <class T>
struct mw::json::Codec<mw::ffi::RowColumn<T>> {
  static ReadResult<mw::ffi::RowColumn<T>> read(Reader& r) {
    auto value = Codec<std::optional<T>>::read(r);
    if (!value) return std::unexpected(std::move(value.error()));
    return mw::ffi::RowColumn<T>{.sent = true, .value = std::move(*value)};
  }
  static Json write(const mw::ffi::RowColumn<T>& v) { return Codec<std::optional<T>>::write(v.value); }
  static void debug(const mw::ffi::RowColumn<T>& v, std::string& out) { Codec<std::optional<T>>::debug(v.value, out); }
};
