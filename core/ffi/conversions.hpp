#pragma once

// The core's records as the boundary carries them. The conversions only
// move values: no text is reformatted, times stay the texts they were.

#include "core/data/conflict.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/data/tag.hpp"
#include "core/error/error.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/records.hpp"

#include <utility>
#include <vector>

namespace mw::ffi {

[[nodiscard]] FfiNoteOrigin to_ffi(NoteOrigin origin) noexcept;
[[nodiscard]] FfiNote to_ffi(Note note);
// The root directory names its own id as its parent, as the store keeps it.
[[nodiscard]] FfiDirectory to_ffi(Directory directory);
[[nodiscard]] FfiTag to_ffi(TagData tag);
[[nodiscard]] FfiWorkspace to_ffi(WorkspaceData workspace);
// Without the note's name, which the conflict row does not hold; its source
// and GitHub details stay behind.
[[nodiscard]] FfiConflictInfo to_ffi(ConflictInfo conflict);
[[nodiscard]] FfiUpdateResult to_ffi(UpdateResult result);
[[nodiscard]] FfiAppRelease to_ffi(AppRelease release);
[[nodiscard]] FfiUpdateCheckResult to_ffi(UpdateCheckResult result);

// A list of records, in the order given.
template <class Record>
auto to_ffi(std::vector<Record> records) {
  std::vector<decltype(to_ffi(std::declval<Record>()))> converted;
  converted.reserve(records.size());
  for (Record& record : records) converted.push_back(to_ffi(std::move(record)));
  return converted;
}

// A core result holding records, as the boundary answers it: the records
// converted, or the error.
template <class T>
CallOutcome converted_outcome(Result<T> result) {
  if (!result) return CallOutcome::failed(FfiError::from(result.error()));
  auto converted = to_ffi(std::move(*result));
  return outcome_of(std::expected<decltype(converted), FfiError>(std::move(converted)));
}

}  // namespace mw::ffi
