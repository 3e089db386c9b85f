#pragma once

// A cloud note this device has no file for becomes a local note: a new file
// in the notes folder carrying the note's id, its record under the cloud's
// id and version, this device's path of it here and in the cloud, and its
// sync base. The bulk pull, the realtime handler and the exported method
// all go through this one body.

#include <cstdint>
#include <expected>
#include <string>

#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"

namespace mw::ffi::cloud {

// The cloud's fields of the note; the body never reads the cloud note itself.
struct CloudNoteFields {
  std::string note_id;
  std::string name;
  std::string directory_id;  // the local directory the record goes in
  std::string content;       // plain markdown
  std::int64_t version_number = 1;
};

// True when the file was written and the record created; false when the
// notebook already holds a note of this id (nothing written). For a caller
// on the worker pool holding no slot.
[[nodiscard]] std::expected<bool, FfiError> materialize_cloud_note_body(MarblewickCore& core,
                                                                        const CloudNoteFields& note);

}  // namespace mw::ffi::cloud
