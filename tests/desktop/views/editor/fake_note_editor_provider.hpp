#pragma once

// A note editor provider whose calls wait until the test answers them, in
// the order they were made, and which records what each call was given.
// Answering resumes the waiting view at once, inside the answer call.
// Whatever is still waiting when the fake goes is refused, so that every
// waiting coroutine runs to its end, as it would on a late answer after
// its view is gone.

#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/providers/note_providers.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

template <class T>
class PendingCalls {
 public:
  PendingCalls() = default;
  PendingCalls(const PendingCalls&) = delete;
  PendingCalls& operator=(const PendingCalls&) = delete;
  ~PendingCalls() { refuse_all(); }

  struct Gate {
    std::optional<state::ProviderResult<T>> result;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
    state::ProviderResult<T> await_resume() { return std::move(*gate->result); }
  };

  Awaiter push() {
    gates_.push_back(std::make_shared<Gate>());
    return Awaiter{gates_.back()};
  }
  [[nodiscard]] std::size_t waiting() const { return gates_.size(); }

  // Answers the oldest waiting call.
  void answer(state::ProviderResult<T> result) {
    auto gate = gates_.front();
    gates_.pop_front();
    gate->result = std::move(result);
    if (gate->waiter) gate->waiter.resume();
  }
  void fail(models::MarblewickError error) { answer(std::unexpected(std::move(error))); }
  // A refused call may make another; that one is refused too.
  void refuse_all() {
    while (!gates_.empty()) fail(test_ended());
  }

 private:
  std::deque<std::shared_ptr<Gate>> gates_;
};

struct RecordedSave {
  std::string id;
  std::string content;
  std::int64_t expected_version = 0;
  std::optional<std::string> base_text;
  bool skip_version_check = false;
  // The text came without the metadata block the editor hid.
  bool shown = false;
};

class FakeNoteEditorProvider final : public state::NoteEditorDataProvider {
 public:
  FakeNoteEditorProvider() = default;
  FakeNoteEditorProvider(const FakeNoteEditorProvider&) = delete;
  FakeNoteEditorProvider& operator=(const FakeNoteEditorProvider&) = delete;
  // Before any member goes: a refused call's view may call the fake again.
  ~FakeNoteEditorProvider() override {
    const auto refuse = [](auto&... calls) {
      while (((calls.waiting() > 0) || ...)) (calls.refuse_all(), ...);
    };
    refuse(load_note_calls, display_calls, save_calls, sync_flag_calls, rename_calls, alias_calls, pin_calls,
           delete_calls, set_sync_calls);
  }

  PendingCalls<models::Note> load_note_calls;
  PendingCalls<models::DisplayContent> display_calls;
  PendingCalls<std::int64_t> save_calls;
  PendingCalls<bool> sync_flag_calls;
  PendingCalls<void> rename_calls;
  PendingCalls<void> alias_calls;
  PendingCalls<bool> pin_calls;
  PendingCalls<void> delete_calls;
  PendingCalls<bool> set_sync_calls;

  std::vector<std::string> displayed_ids;
  std::vector<RecordedSave> saves;
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::pair<std::string, std::optional<std::string>>> aliases;
  std::vector<std::string> pin_toggles;
  std::vector<std::string> deletes;
  std::vector<std::pair<std::string, bool>> sync_sets;
  bool sync_globally_enabled = true;
  // What deleted_file_text answers at once: none, as for a file still there.
  std::optional<models::DisplayContent> deleted_file_answer;
  std::vector<std::string> deleted_file_asks;
  // What note_file answers at once: none, as for a file found nowhere.
  state::NoteFileFound note_file_answer;
  std::vector<std::string> note_file_asks;
  // What choose_note_file was told, and what it answers at once.
  std::vector<std::pair<std::string, std::string>> chosen_files;
  state::ProviderResult<void> choose_answer;

  state::ProviderTask<models::Note> load_note(std::string id) override {
    (void)id;
    co_return co_await load_note_calls.push();
  }
  state::ProviderTask<models::DisplayContent> display_content(std::string id) override {
    displayed_ids.push_back(id);
    co_return co_await display_calls.push();
  }
  state::ProviderTask<std::optional<models::DisplayContent>> deleted_file_text(std::string id) override {
    deleted_file_asks.push_back(std::move(id));
    co_return deleted_file_answer;
  }
  state::ProviderTask<state::NoteFileFound> note_file(std::string id) override {
    note_file_asks.push_back(std::move(id));
    co_return note_file_answer;
  }
  state::ProviderTask<void> choose_note_file(std::string id, std::string file) override {
    chosen_files.emplace_back(std::move(id), std::move(file));
    co_return choose_answer;
  }
  state::ProviderTask<std::int64_t> save_content(std::string id, std::string content, std::int64_t expected_version,
                                                 std::optional<std::string> base_text, bool skip_version_check,
                                                 bool shown) override {
    saves.push_back(RecordedSave{id, content, expected_version, std::move(base_text), skip_version_check, shown});
    co_return co_await save_calls.push();
  }
  state::ProviderTask<bool> is_note_sync_enabled(std::string id) override {
    (void)id;
    co_return co_await sync_flag_calls.push();
  }

  state::ProviderTask<void> rename_note(std::string id, std::string name) override {
    renames.emplace_back(std::move(id), std::move(name));
    co_return co_await rename_calls.push();
  }
  state::ProviderTask<void> set_note_alias(std::string id, std::optional<std::string> alias) override {
    aliases.emplace_back(std::move(id), std::move(alias));
    co_return co_await alias_calls.push();
  }
  state::ProviderTask<bool> toggle_note_pin(std::string id) override {
    pin_toggles.push_back(std::move(id));
    co_return co_await pin_calls.push();
  }
  state::ProviderTask<void> delete_note(std::string id) override {
    deletes.push_back(std::move(id));
    co_return co_await delete_calls.push();
  }
  state::ProviderTask<bool> set_note_sync(std::string id, bool enabled) override {
    sync_sets.emplace_back(std::move(id), enabled);
    co_return co_await set_sync_calls.push();
  }
  bool is_sync_enabled() const override { return sync_globally_enabled; }
};

}  // namespace mw::test
