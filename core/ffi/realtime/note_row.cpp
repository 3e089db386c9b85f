// A note row of the application's realtime feed applied in one call, on the
// lane the note changes share: read once, its own echo tested once, an
// update of a note this notebook does not hold or keeps local-only skipped,
// the body taken from the row (the cloud asked only when the row has none),
// the change applied as every notes change is (notes.cpp, through the one
// write of a cloud body), and the answer the note and its text as they
// stand here afterwards (held locked or not), so the application reads
// nothing back.
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/display_content.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/payloads.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::realtime {
namespace {

using cloud::on_notebook;

// An insert names no device (its push writes the device with the text,
// after it): an insert of a note held here at its version or a later one
// is this device's own as well.
bool insert_held_at_its_version(MarblewickCore& core, const RealtimeNotePayload& row) {
  auto held = on_notebook(core, [&](local::LocalBackend& notebook) -> std::optional<std::int64_t> {
    auto local = local::fetch_note(notebook, row.id);
    if (!local) return std::nullopt;
    return local->version_number;
  });
  return held && *held && row.version_number.value_or(0) <= **held;
}

// Why an update is not applied here, or none when it is.
std::expected<std::optional<FfiCloudNoteOutcome>, FfiError> update_skipped(MarblewickCore& core,
                                                                           const std::string& note_id) {
  auto synced = on_notebook(core, [&](local::LocalBackend& notebook) { return note_sync_flag(notebook, note_id); });
  if (!synced) return std::unexpected(std::move(synced.error()));
  if (!*synced) {
    FfiError error = FfiError::from(std::move(synced->error()));
    // A note shared to a team, say: nothing here to change.
    if (error.kind == FfiErrorKind::NotFound) return FfiCloudNoteOutcome::NotHere;
    return std::unexpected(std::move(error));
  }
  if (!**synced) return FfiCloudNoteOutcome::NotSynced;
  return std::nullopt;
}

// The row's body, or the cloud's when the row carries none (a failed
// fetch leaves the file's text alone).
void take_body_from_cloud_if_missing(MarblewickCore& core, RealtimeNotePayload& row) {
  if (row.content) return;
  std::optional<Result<std::string>> fetched;
  {
    const cloud::ClientTurn client(core);
    if (client) fetched = client->fetch_note_content({.note_id = row.id});
  }
  if (!fetched) {
    spdlog::info("Could not fetch note content for {}: no cloud connection", row.id);
  } else if (!*fetched) {
    spdlog::info("Could not fetch note content for {}: {}", row.id, fetched->error().display());
  } else {
    row.content = std::move(**fetched);
  }
}

FfiCloudNoteApplied as_it_stands(MarblewickCore& core, const std::string& note_id, bool text_written) {
  FfiCloudNoteApplied answer{.outcome = FfiCloudNoteOutcome::Applied, .text_written = text_written};
  (void)on_notebook(core, [&](local::LocalBackend& notebook) {
    auto note = local::fetch_note(notebook, note_id);
    if (!note) return;
    // An editor open on a note the row just sealed out of reach holds text
    // that can no longer sync: it is told here, not by a later read.
    answer.locked = cloud::is_locked_note(notebook, *note);
    answer.note = to_ffi(std::move(*note));
    if (auto display = bodies::display_content_of(core, notebook, note_id)) answer.display = std::move(*display);
  });
  return answer;
}

std::expected<FfiCloudNoteApplied, FfiError> apply_cloud_row(MarblewickCore& core, const std::string& event_type,
                                                             const std::string& row_json) {
  auto row = parse_note_payload(row_json);
  if (!row) return std::unexpected(unreadable_row("notes", row.error()));
  const FfiCloudNoteApplied skipped_as{.outcome = FfiCloudNoteOutcome::OwnEcho};
  if (is_own_echo(core, *row)) return skipped_as;
  if (event_type == "INSERT" && insert_held_at_its_version(core, *row)) {
    spdlog::debug("Skipping note realtime INSERT held here at its version note_id={}", row->id);
    return skipped_as;
  }
  const bool deletion = event_type == "DELETE" || (event_type == "UPDATE" && row->deleted_at);
  if (event_type == "UPDATE" && !deletion) {
    auto skipped = update_skipped(core, row->id);
    if (!skipped) return std::unexpected(std::move(skipped.error()));
    if (*skipped) return FfiCloudNoteApplied{.outcome = **skipped};
  }
  if (!deletion) take_body_from_cloud_if_missing(core, *row);
  auto applied = apply_note_row(core, event_type, *row);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return as_it_stands(core, row->id, applied->text_written);
}

}  // namespace
}  // namespace mw::ffi::realtime

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> apply_cloud_note_row(const std::shared_ptr<MarblewickCore>& core, std::string event_type,
                                                 std::string row_json) {
  return CoreFuture::make(core->note_changes_lane(), [core, event_type = std::move(event_type),
                                                      row_json = std::move(row_json)]() -> CallOutcome {
    return outcome_of(realtime::apply_cloud_row(*core, event_type, row_json));
  });
}

}  // namespace mw::ffi::bodies
