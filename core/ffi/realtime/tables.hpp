#pragma once

// The realtime changes of the folder, label, link and device-mapping
// tables, applied to the open notebook. Each takes the event type and the
// row as the application hands them over, blocks until the change is done,
// and answers an error only for a row it cannot read (InvalidInput, the
// table's words in front of the reader's) or, where the table needs the
// notebook, none open (NotInitialized). Everything that fails later is
// logged and the change still succeeds: the feed has no one to tell.
//
// The caller runs on the worker pool and holds no slot.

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

namespace mw::ffi::realtime {

[[nodiscard]] std::expected<void, FfiError> apply_directories_change(MarblewickCore& core,
                                                                     const std::string& event_type,
                                                                     const std::string& payload);
[[nodiscard]] std::expected<void, FfiError> apply_note_tags_change(MarblewickCore& core,
                                                                   const std::string& event_type,
                                                                   const std::string& payload);
[[nodiscard]] std::expected<void, FfiError> apply_note_workspaces_change(MarblewickCore& core,
                                                                         const std::string& event_type,
                                                                         const std::string& payload);
[[nodiscard]] std::expected<void, FfiError> apply_tags_change(MarblewickCore& core, const std::string& event_type,
                                                              const std::string& payload);
[[nodiscard]] std::expected<void, FfiError> apply_workspaces_change(MarblewickCore& core,
                                                                    const std::string& event_type,
                                                                    const std::string& payload);
[[nodiscard]] std::expected<void, FfiError> apply_device_note_mappings_change(MarblewickCore& core,
                                                                              const std::string& event_type,
                                                                              const std::string& payload);

// The refusal of a row of `table` that did not read: InvalidInput
// "Invalid <table> JSON payload: <reader's error>".
[[nodiscard]] inline FfiError unreadable_row(std::string_view table, const json::ReadError& error) {
  return {FfiErrorKind::InvalidInput, "Invalid " + std::string(table) + " JSON payload: " + error.to_string()};
}

using TableChange = std::expected<void, FfiError> (*)(MarblewickCore& core, const std::string& event_type,
                                                     const std::string& payload);

// The exported per-table call: `apply` on the worker pool.
[[nodiscard]] inline std::shared_ptr<CoreFuture> table_change_future(const std::shared_ptr<MarblewickCore>& core,
                                                                     TableChange apply, std::string event_type,
                                                                     std::string payload) {
  return CoreFuture::make(worker_pool(), [core, apply, event_type = std::move(event_type),
                                          payload = std::move(payload)] {
    return outcome_of(apply(*core, event_type, payload));
  });
}

}  // namespace mw::ffi::realtime
