#pragma once

// Saving the notebook screen's modified editors: a note with a file on this
// device is written to it (behind the metadata block the file had, in the
// file's own line endings), snapshotted and, when its project asks for it,
// committed to git; a note that lives only in the back end goes to the
// store as a content update, sealed first when the back end keeps notes
// encrypted and the vault is open. `App::save` is the entry.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"

namespace mw::local {
class AutoCommitter;
}

namespace mw::tui::save {

// `edited` in the line endings of `current`, the file's text as read: CRLF
// when its first line break is one.
[[nodiscard]] std::string keep_line_endings(std::string_view current, std::string edited);

// True when `name` is a plain remote name (no leading "-", no URL or path)
// that the repository at `root` has configured.
[[nodiscard]] bool is_configured_remote(const std::filesystem::path& root, std::string_view name);

// Writes the edited `text` of the note to its file at `path`, then, when
// `snapshot` is set, the best-effort version snapshot, then the project's
// git auto-commit through `committer`. Only the write can fail; an
// unchanged file is not written. True when a snapshot was asked for.
[[nodiscard]] Result<bool> save_note_content(CoreBackend& backend, std::string_view note_id, std::string_view text,
                                             const std::filesystem::path& path, local::AutoCommitter& committer,
                                             bool snapshot = true);

}  // namespace mw::tui::save
