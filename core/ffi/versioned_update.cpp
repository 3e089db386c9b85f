// A note's whole text replaced only while it still has the version its
// editor started from; a stale edit becomes a conflict to resolve. The text
// is stored as given, never sealed: the caller's bytes are the file's.
#include <cstdint>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/security/integrity.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> update_note_content_versioned(const std::shared_ptr<MarblewickCore>& core,
                                                          std::string note_id, std::string content,
                                                          std::int64_t expected_version) {
  return core->notebook_call([note_id = std::move(note_id), content = std::move(content),
                              expected_version](local::LocalBackend& notebook) mutable -> CallOutcome {
    std::string hash = security::compute_content_hash(content);
    return converted_outcome(notebook.update_note_content_versioned({.note_id = note_id,
                                                                     .content = std::move(content),
                                                                     .expected_version = expected_version,
                                                                     .content_hash = std::move(hash)}));
  });
}

}  // namespace mw::ffi::bodies
