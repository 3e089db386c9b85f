#pragma once

// The file a note the cloud deleted leaves behind, remembered: its metadata
// is stripped so that it is no longer the note's, but an editor that held
// it open may save it again with the note's id in it. That file belongs to
// no note and no screen would show it; the next pull finds it by this mark
// and offers its text as any text of a note deleted elsewhere is offered.
//
// On the notebook's store thread (inside on_notebook).

#include <filesystem>
#include <optional>
#include <string>

#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

struct StrippedFile {
  std::string name;  // the note's, as this notebook showed it
  std::filesystem::path path;
};

// The mark kept (failure only logged).
void remember_stripped_file(local::LocalBackend& notebook, const std::string& note_id, const StrippedFile& file);

// The mark of `note_id`, taken: none when there is none.
[[nodiscard]] std::optional<StrippedFile> take_stripped_file(local::LocalBackend& notebook, const std::string& note_id);

}  // namespace mw::ffi::cloud
