#pragma once

// A conflicts provider whose calls wait until the test answers them and
// which records what each call was given. Resolutions and merges are
// answered in the order they were made; each list call has its own answer,
// so that a test may answer a later one first. Answering resumes the
// waiting view at once, inside the answer call.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/versions.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test {

class FakeConflictProvider final : public state::ConflictDataProvider {
 public:
  FakeConflictProvider() = default;
  FakeConflictProvider(const FakeConflictProvider&) = delete;
  FakeConflictProvider& operator=(const FakeConflictProvider&) = delete;
  // Before any member goes: a refused call's view may call the fake again.
  ~FakeConflictProvider() override { refuse_all_waiting(); }

  using ListCall = PendingCalls<std::vector<models::ConflictInfo>>;

  PendingCalls<void> resolve_calls;
  PendingCalls<void> merge_calls;

  std::vector<std::pair<std::string, models::ConflictResolution>> resolutions;
  std::vector<std::pair<std::string, std::string>> merges;

  // Refuses every call still waiting, so that nothing is left suspended
  // when a test ends.
  void refuse_all_waiting() {
    const models::MarblewickError over{models::MarblewickErrorKind::internal, "the test is over"};
    for (const auto& list : lists_) {
      if (list->waiting() > 0) list->fail(over);
    }
    while (resolve_calls.waiting() > 0 || merge_calls.waiting() > 0) {
      if (resolve_calls.waiting() > 0) resolve_calls.fail(over);
      if (merge_calls.waiting() > 0) merge_calls.fail(over);
    }
  }

  // The lists asked so far, and the n-th of them (from 0).
  [[nodiscard]] std::size_t lists() const { return lists_.size(); }
  [[nodiscard]] ListCall& list(std::size_t n) { return *lists_.at(n); }
  [[nodiscard]] ListCall& last_list() { return *lists_.back(); }

  state::ProviderTask<std::vector<models::ConflictInfo>> fetch_unresolved_conflicts() override {
    lists_.push_back(std::make_unique<ListCall>());
    co_return co_await lists_.back()->push();
  }
  state::ProviderTask<void> resolve_conflict(std::string id, models::ConflictResolution resolution) override {
    resolutions.emplace_back(id, resolution);
    co_return co_await resolve_calls.push();
  }
  state::ProviderTask<void> save_merged_content(std::string conflict_id, std::string content) override {
    merges.emplace_back(conflict_id, content);
    co_return co_await merge_calls.push();
  }

 private:
  std::vector<std::unique_ptr<ListCall>> lists_;
};

}  // namespace mw::test
