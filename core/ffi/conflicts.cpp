// Conflicts read for the application: this notebook's and, while a client
// is connected and answers, the cloud's, in one list where each record says
// where it lives. A conflict both hold (by id) is the notebook's, as its
// resolution is (conflict_resolution.cpp). Records are named after their notes
// where this notebook has them, and sealed texts opened while the vault is.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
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

// The notebook's answer to `read`: NotInitialized (outside) while none is
// open, else what `read` answered.
template <class Read>
auto conflicts_read_of_notebook(MarblewickCore& core, Read read) {
  return cloud::on_notebook(core, [&read](local::LocalBackend& notebook) { return read(notebook); });
}

Result<std::vector<ConflictInfo>> listed_conflicts(Result<std::vector<local::ListedConflict>> listed) {
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<ConflictInfo> conflicts;
  conflicts.reserve(listed->size());
  for (local::ListedConflict& entry : *listed) conflicts.push_back(std::move(entry.conflict));
  return conflicts;
}

FfiConflictInfo placed(ConflictInfo conflict, FfiConflictLocation location) {
  FfiConflictInfo record = to_ffi(std::move(conflict));
  record.location = location;
  return record;
}

// Each step takes its own slot: without a notebook the names stay absent,
// with the vault locked the texts stay as stored.
void name_and_open(MarblewickCore& core, std::vector<FfiConflictInfo>& records) {
  (void)cloud::on_notebook(core, [&records](local::LocalBackend& notebook) { fill_conflict_note_names(notebook, records); });
  decrypt_conflict_contents(core, records);
}

// The notebook's list (whose listing keeps a conflict whose folder is
// damaged, with what can still be read), then the cloud's conflicts the
// notebook does not hold; NotInitialized when neither answers.
template <class Ask, class List>
std::expected<std::vector<FfiConflictInfo>, FfiError> conflict_list(MarblewickCore& core, std::string_view fallback,
                                                                    Ask ask, List list) {
  auto hosted = conflicts_asked_of_cloud(core, fallback, std::move(ask));
  auto stored = conflicts_read_of_notebook(core, [&list](local::LocalBackend& notebook) {
    return listed_conflicts(list(notebook));
  });
  if (!stored && !hosted) return std::unexpected(std::move(stored.error()));
  std::vector<FfiConflictInfo> records;
  if (stored) {
    if (!*stored) return std::unexpected(FfiError::from(stored->error()));
    for (ConflictInfo& conflict : **stored) records.push_back(placed(std::move(conflict), FfiConflictLocation::Notebook));
  }
  if (hosted) {
    const std::size_t held_here = records.size();
    for (ConflictInfo& conflict : *hosted) {
      const auto first = records.begin();
      const auto last = first + static_cast<std::ptrdiff_t>(held_here);
      if (std::find_if(first, last, [&](const FfiConflictInfo& mine) { return mine.id == conflict.id; }) != last) {
        continue;
      }
      records.push_back(placed(std::move(conflict), FfiConflictLocation::Cloud));
    }
  }
  name_and_open(core, records);
  return records;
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

// The notebook's record, else the cloud's; neither: the notebook's failure
// (NotInitialized without one).
std::shared_ptr<CoreFuture> get_conflict(const std::shared_ptr<MarblewickCore>& core, std::string conflict_id) {
  return CoreFuture::make(worker_pool(), [core, conflict_id = std::move(conflict_id)] {
    auto hosted = conflicts_asked_of_cloud(
        *core, "Failed to fetch conflict from Supabase, falling back to local",
        [&](supabase::SupabaseClient& client) { return client.fetch_conflict({.conflict_id = conflict_id}); });
    auto stored = conflicts_read_of_notebook(
        *core, [&](local::LocalBackend& notebook) { return notebook.fetch_conflict({.conflict_id = conflict_id}); });
    std::vector<FfiConflictInfo> one;
    if (stored && *stored) {
      one.push_back(placed(std::move(**stored), FfiConflictLocation::Notebook));
    } else if (hosted) {
      one.push_back(placed(std::move(*hosted), FfiConflictLocation::Cloud));
    } else if (!stored) {
      return CallOutcome::failed(stored.error());
    } else {
      return CallOutcome::failed(FfiError::from(stored->error()));
    }
    name_and_open(*core, one);
    return outcome_of(std::expected<FfiConflictInfo, FfiError>(std::move(one.front())));
  });
}

// The cloud is asked for every conflict of the note and judged here; either
// side's open conflict counts.
std::shared_ptr<CoreFuture> has_unresolved_conflicts(const std::shared_ptr<MarblewickCore>& core,
                                                     std::string note_id) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id)] {
    auto hosted = conflicts_asked_of_cloud(
        *core, "Failed to check conflicts in Supabase, falling back to local",
        [&](supabase::SupabaseClient& client) -> Result<bool> {
          auto conflicts = client.fetch_note_conflicts({.note_id = note_id});
          if (!conflicts) return std::unexpected(std::move(conflicts.error()));
          return std::ranges::any_of(*conflicts, [](const ConflictInfo& conflict) { return !conflict.resolved; });
        });
    auto stored = conflicts_read_of_notebook(
        *core, [&](local::LocalBackend& notebook) { return notebook.has_unresolved_conflicts({.note_id = note_id}); });
    std::expected<bool, FfiError> answer = hosted.value_or(false);
    if (stored) {
      if (!*stored) {
        answer = std::unexpected(FfiError::from(stored->error()));
      } else {
        answer = *answer || **stored;
      }
    } else if (!hosted) {
      answer = std::unexpected(std::move(stored.error()));
    }
    return outcome_of(std::move(answer));
  });
}

}  // namespace mw::ffi::bodies
