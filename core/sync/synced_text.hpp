#pragma once

// The one rule of every write from the cloud into a note's file, whoever
// makes it (the desktop's pull and materialisation, the realtime apply, the
// daemon, the handover after a key import): a pull writes over the file
// only when it holds the text last synced there. Any other text is an edit
// made here, which a pull never writes over: it is met as a conflict the
// user sees, or goes up where it can.
//
// The text last synced is the note's sync base (core/sync/sync_base.hpp);
// without a base, the text the cloud's change replaced, when the change
// says (a realtime update), and nothing else.

#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::sync {

// What a file's text is to a pull that brings the cloud's body.
enum class FileText {
  cloud_body,   // its body is the cloud's already: nothing to write
  last_synced,  // the text last synced here: it may take the cloud's
  local_edit,   // an edit made here since: never written over
};

// The rule on the body hashes (body_hash_of): the file's, the one it would
// have with the cloud's body, its base (none: never synced here), and the
// body the cloud's change replaced (when known).
[[nodiscard]] FileText judge_file_text(std::string_view file_hash, std::string_view cloud_hash,
                                       const std::optional<SyncBase>& base,
                                       const std::optional<std::string>& previous_hash = std::nullopt);

// The rule on the file's text `current` and the cloud's content (which
// replaced `previous`, when known), the base read from `bases`. Daemon
// "failed to parse document: {error}" when `current` does not parse; the
// base store's errors.
[[nodiscard]] Result<FileText> judge_pulled_text(std::string_view current, std::string_view note_id,
                                                 std::string_view cloud_content, SyncBaseStore& bases,
                                                 std::optional<std::string_view> previous = std::nullopt);

}  // namespace mw::sync
