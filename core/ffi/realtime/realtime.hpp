#pragma once

// Row changes of the cloud's tables, as the application's realtime feed
// hands them over (the event type, the table and the row as JSON text),
// brought into the open notebook and its note files. Each table has one
// entry; the dispatcher picks it by the table's exact name.
//
// Every entry reads its row first and strictly (one JSON object, nothing
// after it): an unreadable row is InvalidInput "Invalid <table> JSON
// payload: " and the reader's fault, and nothing else happens. After that a
// failing step on the notebook or a file is logged and the change goes on;
// only a missing notebook, where the table's handling needs one, is
// answered as NotInitialized. They run on the worker pool and take the
// cloud client, the notebook and the key one at a time
// (core/ffi/cloud/frame.hpp), holding none of them across another; the
// notes table's changes run one after another, in the order of their first
// polls.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/data/json/reader.hpp"
#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/futures.hpp"
#include "core/ffi/outcome.hpp"

namespace mw::ffi {
struct RealtimeNotePayload;
}  // namespace mw::ffi

namespace mw::ffi::realtime {

using RealtimeChange = std::expected<void, FfiError>;

// The change of `payload` routed by `table` ("notes", "directories",
// "note_tags", "note_workspaces", "tags", "workspaces",
// "device_note_mappings"); any other name is only logged, its payload
// unread.
[[nodiscard]] RealtimeChange dispatch_realtime_change(MarblewickCore& core, const std::string& event_type,
                                                      const std::string& table, const std::string& payload);

[[nodiscard]] RealtimeChange apply_notes_change(MarblewickCore& core, const std::string& event_type,
                                                const std::string& payload);
[[nodiscard]] RealtimeChange apply_directories_change(MarblewickCore& core, const std::string& event_type,
                                                      const std::string& payload);
[[nodiscard]] RealtimeChange apply_note_tags_change(MarblewickCore& core, const std::string& event_type,
                                                    const std::string& payload);
[[nodiscard]] RealtimeChange apply_note_workspaces_change(MarblewickCore& core, const std::string& event_type,
                                                          const std::string& payload);
[[nodiscard]] RealtimeChange apply_tags_change(MarblewickCore& core, const std::string& event_type,
                                               const std::string& payload);
[[nodiscard]] RealtimeChange apply_workspaces_change(MarblewickCore& core, const std::string& event_type,
                                                     const std::string& payload);
[[nodiscard]] RealtimeChange apply_device_note_mappings_change(MarblewickCore& core, const std::string& event_type,
                                                               const std::string& payload);

// True, after DEBUG "Skipping note realtime event from same device", when
// the row's last writer is this device: under the notebook's id for it or
// the cloud's (compared in lower case).
[[nodiscard]] bool is_own_echo(MarblewickCore& core, const RealtimeNotePayload& row);

// What a note row did here.
struct NoteRowEffect {
  // The note's file took the row's body, or was made for it.
  bool text_written = false;
};

// A note row read already, its own echo tested already, applied as
// `event_type`: an UPDATE with a deletion time is a DELETE; an unknown type
// is only warned.
[[nodiscard]] std::expected<NoteRowEffect, FfiError> apply_note_row(MarblewickCore& core,
                                                                    const std::string& event_type,
                                                                    const RealtimeNotePayload& row);

// A note the cloud deleted leaves the notebook: its record and this
// device's mapping go, its file stays without the metadata that made it the
// note's (a file that no longer carries the note's id is left alone).
// Failing steps are logged; never fails.
[[nodiscard]] RealtimeChange forget_cloud_deleted_note(MarblewickCore& core, const std::string& note_id);

// A folder the cloud deleted leaves the tree: its notes and direct
// subfolders go to the root first, and while any of them cannot, the
// folder stays. Failing steps are logged; only a missing notebook fails.
[[nodiscard]] RealtimeChange forget_cloud_deleted_directory(MarblewickCore& core, const std::string& directory_id);

// InvalidInput "Invalid <table> JSON payload: " and the reader's fault.
[[nodiscard]] FfiError unreadable_row(std::string_view table, const json::ReadError& error);

// A device id as the own-device skip and the mappings compare it: in lower
// case, so that one device's ids written in either case are one.
[[nodiscard]] std::string canonical_device_id(std::string_view id);

// The sealed text of a realtime row opened with the held key: VaultLocked
// while the vault is locked (after WARN "Received encrypted content but
// vault is locked note_id=<id>"), else EncryptionError "Invalid base64: "
// and the decoder's fault, decrypt's own error text, or "Decrypted content
// is not valid UTF-8: " and where the first ill-formed sequence starts.
[[nodiscard]] std::expected<std::string, FfiError> decrypt_realtime_text(const MarblewickCore& core,
                                                                         std::string_view note_id,
                                                                         std::string_view encrypted);

using TableChange = RealtimeChange (*)(MarblewickCore& core, const std::string& event_type,
                                      const std::string& payload);

// A table's exported call: `apply` on the worker pool.
[[nodiscard]] inline std::shared_ptr<CoreFuture> table_change_future(const std::shared_ptr<MarblewickCore>& core,
                                                                     TableChange apply, std::string event_type,
                                                                     std::string payload) {
  return CoreFuture::make(worker_pool(), [core, apply, event_type = std::move(event_type),
                                          payload = std::move(payload)] {
    return outcome_of(apply(*core, event_type, payload));
  });
}

}  // namespace mw::ffi::realtime
