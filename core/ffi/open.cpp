#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/lock_holder.hpp"

namespace mw::ffi::bodies {
namespace {

// An optional "+" or "-", then ASCII digits only, within the signed 64-bit
// range; anything else is no version.
std::optional<std::int64_t> parse_pending_version(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (text.starts_with('+')) text.remove_prefix(1);  // from_chars takes no "+"
  std::int64_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

// A row that holds no version is passed over; the others join the entries
// the object has already.
std::expected<void, FfiError> restore_pending_version_syncs(MarblewickCore& core, local::LocalBackend& notebook) {
  auto rows = local::fetch_meta_entries_with_prefix(notebook, MarblewickCore::pending_version_sync_prefix);
  if (!rows) {
    const bool unreadable = rows.error().kind() == ErrorKind::RowConversion;
    return std::unexpected(FfiError{
        FfiErrorKind::DatabaseError,
        (unreadable ? "Failed to parse pending version sync rows: " : "Failed to load pending version syncs: ") +
            rows.error().display()});
  }
  for (const local::MetaEntry& row : *rows) {
    const auto version = parse_pending_version(row.value);
    if (!version) continue;
    std::string note_id = row.key.substr(MarblewickCore::pending_version_sync_prefix.size());
    spdlog::info("Restored pending version sync from database note_id={} version={}", note_id, *version);
    core.set_pending_version_sync(std::move(note_id), *version);
  }
  return {};
}

}  // namespace

std::shared_ptr<CoreFuture> open_local_backend(const std::shared_ptr<MarblewickCore>& core, std::string data_path) {
  // Opened on the worker pool, so that calls on a notebook open before keep
  // running meanwhile; only putting it in the slot waits for them.
  return CoreFuture::make(worker_pool(), [core, data_path = std::move(data_path)]() -> CallOutcome {
    // Joined as text: a data path ending in "/" keeps it.
    const std::string database = data_path + "/" + std::string(local::default_database_file);
    // This boundary is the desktop application's.
    local::set_lock_holder(local::LockHolder::Desktop);
    auto db = local::Db::single_file(database, {.paths = core->paths()});
    if (!db) return CallOutcome::failed(FfiError::from(db.error()));
    return outcome_of(core->install_notebook(
        std::make_unique<local::LocalBackend>(std::move(*db)), std::filesystem::path(data_path),
        [&core = *core](local::LocalBackend& notebook) { return restore_pending_version_syncs(core, notebook); }));
  });
}

}  // namespace mw::ffi::bodies
