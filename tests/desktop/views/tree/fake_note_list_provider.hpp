#pragma once

// A note provider for the note list: each search or recent-notes call
// waits until the test answers it, in any order the test picks, and what
// each call was given is recorded. Answering resumes the waiting list at
// once, inside the answer call. Nothing else is expected of it: every other
// requirement fails. A call still waiting when the provider goes fails.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/providers/note_providers.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

class FakeNoteListProvider final : public state::NoteDataProvider {
 public:
  using Notes = std::vector<models::Note>;

  // One call as it was made: a search for `query`, or the recent notes
  // up to `limit`.
  struct Call {
    std::optional<std::string> query;
    std::optional<std::uint32_t> limit;
  };

  std::vector<Call> calls;

  FakeNoteListProvider() = default;
  FakeNoteListProvider(const FakeNoteListProvider&) = delete;
  FakeNoteListProvider& operator=(const FakeNoteListProvider&) = delete;
  // A call the test left unanswered fails, so that its caller runs to its
  // end as it would with an answer that came after it was gone.
  ~FakeNoteListProvider() override {
    for (std::size_t index = 0; index < gates_.size(); ++index) {
      if (!gates_[index]->result) answer(index, std::unexpected(test_ended()));
    }
  }

  [[nodiscard]] std::size_t waiting() const {
    std::size_t count = 0;
    for (const auto& gate : gates_) count += gate->result ? 0 : 1;
    return count;
  }
  // Answers call `index` (counted from the first call ever made).
  void answer(std::size_t index, state::ProviderResult<Notes> result) {
    auto gate = gates_.at(index);
    gate->result = std::move(result);
    if (auto waiter = std::exchange(gate->waiter, nullptr)) waiter.resume();
  }
  void answer_last(state::ProviderResult<Notes> result) { answer(gates_.size() - 1, std::move(result)); }
  void fail_last(models::MarblewickError error) { answer_last(std::unexpected(std::move(error))); }

  state::ProviderTask<Notes> search_notes(std::string query) override {
    calls.push_back({std::move(query), std::nullopt});
    co_return co_await push();
  }
  state::ProviderTask<Notes> recent_notes(std::uint32_t limit) override {
    calls.push_back({std::nullopt, limit});
    co_return co_await push();
  }

  state::ProviderTask<std::vector<models::Directory>> directory_tree(std::optional<std::string>) override {
    co_return unexpected_call();
  }
  state::ProviderTask<models::Directory> fetch_root_directory() override { co_return unexpected_call(); }
  state::ProviderTask<std::vector<models::TreeItem>> tree(std::string) override { co_return unexpected_call(); }
  state::ProviderTask<std::vector<models::TreeItem>> load_full_tree() override { co_return unexpected_call(); }
  state::ProviderTask<models::Directory> create_directory(std::string, std::string) override {
    co_return unexpected_call();
  }
  state::ProviderTask<models::Note> create_note(std::string, std::string, std::string) override {
    co_return unexpected_call();
  }
  state::ProviderTask<void> rename_note(std::string, std::string) override { co_return unexpected_call(); }
  state::ProviderTask<void> delete_note(std::string) override { co_return unexpected_call(); }
  state::ProviderTask<void> delete_directory(std::string) override { co_return unexpected_call(); }
  state::ProviderTask<void> move_note(std::string, std::string) override { co_return unexpected_call(); }
  state::ProviderTask<models::Directory> rename_directory(std::string, std::string) override {
    co_return unexpected_call();
  }
  state::ProviderTask<void> move_directory(std::string, std::optional<std::string>) override {
    co_return unexpected_call();
  }
  state::ProviderTask<void> set_note_alias(std::string, std::optional<std::string>) override {
    co_return unexpected_call();
  }
  state::ProviderTask<bool> is_descendant(std::string, std::string) override { co_return unexpected_call(); }
  state::ProviderTask<std::vector<models::NoteTagAssociation>> all_note_tags() override { co_return unexpected_call(); }
  state::ProviderTask<std::vector<models::NoteWorkspaceAssociation>> all_note_workspaces() override {
    co_return unexpected_call();
  }
  state::ProviderTask<void> reorder_note(std::string, std::int64_t) override { co_return unexpected_call(); }
  state::ProviderTask<void> reorder_directory(std::string, std::int64_t) override { co_return unexpected_call(); }
  state::ProviderTask<bool> toggle_note_pin(std::string) override { co_return unexpected_call(); }
  state::ProviderTask<bool> is_note_sync_enabled(std::string) override { co_return unexpected_call(); }
  state::ProviderTask<bool> set_note_sync(std::string, bool) override { co_return unexpected_call(); }
  bool is_sync_enabled() const override { return false; }

 private:
  struct Gate {
    std::optional<state::ProviderResult<Notes>> result;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
    state::ProviderResult<Notes> await_resume() { return std::move(*gate->result); }
  };

  Awaiter push() {
    gates_.push_back(std::make_shared<Gate>());
    return Awaiter{gates_.back()};
  }
  static std::unexpected<models::MarblewickError> unexpected_call() {
    return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "not used by the list"});
  }

  std::vector<std::shared_ptr<Gate>> gates_;
};

}  // namespace mw::test
