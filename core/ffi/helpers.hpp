#pragma once

// Small steps the core object's methods share.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/ffi/futures.hpp"

namespace mw {
class DaemonTokenStorage;
namespace platform {
class Sleeper;
}
namespace local {
class LocalBackend;
}
}  // namespace mw

namespace mw::ffi {

// `text` when it has at most `limit` characters (Unicode scalar values),
// else its first `limit` - 1 and "…": exactly `limit` characters.
[[nodiscard]] std::string truncate_with_ellipsis(std::string_view text, std::size_t limit);

// Removes `path`; a missing file counts as removed. Any other failure is
// tried once more after 50 ms, and that attempt's outcome is the answer.
[[nodiscard]] Result<void> remove_file_with_retry(const std::filesystem::path& path, platform::Sleeper& sleeper);

// The answer of an asynchronous method whose required text argument is
// empty: InvalidInput "missing required field", given without the notebook,
// so also while none is open.
[[nodiscard]] std::shared_ptr<CoreFuture> missing_required_field();

// What `call` answers, polled and waited for on this thread: for a body on
// the worker pool that needs a notebook call's answer before or after a
// step of its own. Never from the lane `call` runs on (it would wait for
// itself).
[[nodiscard]] CallOutcome outcome_when_done(const std::shared_ptr<CoreFuture>& call);

// Whether the note syncs: the flag in its own metadata block (the cloud is
// not asked); a note held locked has no block here and follows the cloud.
// The notebook's errors as they are (NotFound for a note it does not hold).
[[nodiscard]] Result<bool> note_sync_flag(local::LocalBackend& notebook, const std::string& note_id);

// Signing out: the stored session, then the legacy agent-ping token. A
// failure of either is logged as a warning and the other still goes.
void clear_stored_credentials(DaemonTokenStorage& store);

}  // namespace mw::ffi
