#pragma once

// A note file already here brought to a body that came from the cloud,
// shared by the bulk pull and the realtime feed, so that both take a
// remote edit, and leave a local one, by the same rule.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::cloud {

// Where a write from the cloud may land: the notes folder and the roots the
// configuration directory names (none without one).
[[nodiscard]] std::vector<std::filesystem::path> cloud_write_roots(const MarblewickCore& core);

// The file at `path` (validated by the caller, its text `current`) given
// the cloud's body where it holds the text last synced there
// (core/sync/synced_text.hpp). A file that does not carry the note's id is
// Refused (warned); any other file is KeptLocalEdit and not written. A write is marked with record_written_path
// just before it; the note's base then follows it. The text it writes over,
// as the file holds it then, is first in the note's history in `notebook`
// (local::keep_replaced_text), whether or not the notebook holds the note
// yet; a failure to keep it writes nothing. Every write of a cloud text
// over a note's file on the notebook's side comes here.
[[nodiscard]] Result<sync::LocalUpdate::Outcome> take_cloud_body(MarblewickCore& core, local::LocalBackend& notebook,
                                                                 const std::filesystem::path& path,
                                                                 std::string_view current,
                                                                 const sync::CloudContent& cloud,
                                                                 sync::SyncBaseStore& bases);

}  // namespace mw::ffi::cloud
