// The tables whose realtime handling lands with its own change; until then
// a change of theirs is answered as not handled yet.
#include <string>
#include <string_view>

#include "core/ffi/realtime/realtime.hpp"

namespace mw::ffi::realtime {
namespace {

RealtimeChange realtime_table_pending(std::string_view table) {
  return std::unexpected(FfiError{FfiErrorKind::DatabaseError, "not available yet: realtime " + std::string(table) + " events"});
}

}  // namespace

RealtimeChange apply_directories_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("directories");
}
RealtimeChange apply_note_tags_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("note_tags");
}
RealtimeChange apply_note_workspaces_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("note_workspaces");
}
RealtimeChange apply_tags_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("tags");
}
RealtimeChange apply_workspaces_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("workspaces");
}
RealtimeChange apply_device_note_mappings_change(MarblewickCore&, const std::string&, const std::string&) {
  return realtime_table_pending("device_note_mappings");
}

}  // namespace mw::ffi::realtime
