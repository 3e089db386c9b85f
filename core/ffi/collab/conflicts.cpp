// Conflicts read for the application: the cloud's records while a client is
// connected and answers, else this notebook's. The two are never mixed, so
// an empty cloud answer is empty even where the notebook still holds open
// conflicts. Records are named after their notes where this notebook has
// them, and sealed texts opened while the vault is.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

// What a question to the cloud answers when it succeeds.
template <class Ask>
using AskedConflicts = typename std::invoke_result_t<Ask&, supabase::SupabaseClient&>::value_type;

// The cloud's answer to `ask`, the client held throughout; none without a
// client, or when it fails, which is logged as `fallback` and dropped.
template <class Ask>
auto conflicts_asked_of_cloud(MarblewickCore& core, std::string_view fallback, Ask ask)
    -> std::optional<AskedConflicts<Ask>> {
  const cloud::ClientTurn client(core);
  if (!client) return std::nullopt;
  auto answer = ask(*client);
  if (!answer) {
    spdlog::warn("{} error={}", fallback, answer.error().display());
    return std::nullopt;
  }
  return std::move(*answer);
}

// The cloud's answer, else the notebook's; NotInitialized when the notebook
// is needed and none is open.
template <class Ask, class Read>
auto conflicts_answer(MarblewickCore& core, std::string_view fallback, Ask ask, Read read)
    -> std::expected<AskedConflicts<Ask>, FfiError> {
  using Value = AskedConflicts<Ask>;
  if (auto hosted = conflicts_asked_of_cloud(core, fallback, std::move(ask))) return std::move(*hosted);
  return cloud::on_notebook(core, [&read](local::LocalBackend& notebook) -> std::expected<Value, FfiError> {
    Result<Value> stored = read(notebook);
    if (!stored) return std::unexpected(FfiError::from(stored.error()));
    return std::move(*stored);
  });
}

Result<std::vector<ConflictInfo>> listed_conflicts(Result<std::vector<local::ListedConflict>> listed) {
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ConflictInfo> conflicts;
  conflicts.reserve(listed->size());
  for (local::ListedConflict& entry : *listed) conflicts.push_back(std::move(entry.conflict));
  return conflicts;
}

// Each step takes its own slot: without a notebook the names stay absent,
// with the vault locked the texts stay as stored.
std::vector<FfiConflictInfo> named_and_opened(MarblewickCore& core, std::vector<ConflictInfo> conflicts) {
  std::vector<FfiConflictInfo> records = to_ffi(std::move(conflicts));
  (void)cloud::on_notebook(core, [&records](local::LocalBackend& notebook) { fill_conflict_note_names(notebook, records); });
  decrypt_conflict_contents(core, records);
  return records;
}

// A list read from the cloud or else the notebook (whose listing keeps a
// conflict whose folder is damaged, with what can still be read).
template <class Ask, class List>
std::expected<std::vector<FfiConflictInfo>, FfiError> conflict_list(MarblewickCore& core, std::string_view fallback,
                                                                    Ask ask, List list) {
  auto conflicts = conflicts_answer(core, fallback, std::move(ask), [&list](local::LocalBackend& notebook) {
    return listed_conflicts(list(notebook));
  });
  if (!conflicts) return std::unexpected(std::move(conflicts.error()));
  return named_and_opened(core, std::move(*conflicts));
}

}  // namespace

std::shared_ptr<CoreFuture> get_unresolved_conflicts(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] {
    return outcome_of(conflict_list(
        *core, "Failed to fetch conflicts from Supabase, falling back to local",
        [](supabase::SupabaseClient& client) { return client.fetch_unresolved_conflicts({}); },
        [](local::LocalBackend& notebook) { return local::list_unresolved_conflicts(notebook); }));
  });
}

std::shared_ptr<CoreFuture> get_note_conflicts(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id)] {
    return outcome_of(conflict_list(
        *core, "Failed to fetch note conflicts from Supabase, falling back to local",
        [&](supabase::SupabaseClient& client) { return client.fetch_note_conflicts({.note_id = note_id}); },
        [&](local::LocalBackend& notebook) { return local::list_note_conflicts(notebook, note_id); }));
  });
}

std::shared_ptr<CoreFuture> get_conflict(const std::shared_ptr<MarblewickCore>& core, std::string conflict_id) {
  return CoreFuture::make(worker_pool(), [core, conflict_id = std::move(conflict_id)] {
    auto conflict = conflicts_answer(
        *core, "Failed to fetch conflict from Supabase, falling back to local",
        [&](supabase::SupabaseClient& client) { return client.fetch_conflict({.conflict_id = conflict_id}); },
        [&](local::LocalBackend& notebook) { return notebook.fetch_conflict({.conflict_id = conflict_id}); });
    if (!conflict) return CallOutcome::failed(conflict.error());
    std::vector<ConflictInfo> one;
    one.push_back(std::move(*conflict));
    return outcome_of(std::expected<FfiConflictInfo, FfiError>(std::move(named_and_opened(*core, std::move(one)).front())));
  });
}

// The cloud is asked for every conflict of the note and judged here.
std::shared_ptr<CoreFuture> has_unresolved_conflicts(const std::shared_ptr<MarblewickCore>& core,
                                                     std::string note_id) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id)] {
    return outcome_of(conflicts_answer(
        *core, "Failed to check conflicts in Supabase, falling back to local",
        [&](supabase::SupabaseClient& client) -> Result<bool> {
          auto conflicts = client.fetch_note_conflicts({.note_id = note_id});
          if (!conflicts) return std::unexpected(std::move(conflicts.error()));
          return std::ranges::any_of(*conflicts, [](const ConflictInfo& conflict) { return !conflict.resolved; });
        },
        [&](local::LocalBackend& notebook) { return notebook.has_unresolved_conflicts({.note_id = note_id}); }));
  });
}

}  // namespace mw::ffi::bodies
