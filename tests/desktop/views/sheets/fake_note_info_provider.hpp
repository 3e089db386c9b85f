#pragma once

// A note details provider whose calls wait until the test answers them, any
// call in any order, and which records what each call was given. Answering
// resumes the waiting load at once, inside the answer call. A call still
// waiting when the provider goes fails.

#include <coroutine>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

template <class T>
class HeldAnswers {
 public:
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

  // What each call was given, in the order of the calls.
  std::vector<std::string> arguments;

  HeldAnswers() = default;
  HeldAnswers(const HeldAnswers&) = delete;
  HeldAnswers& operator=(const HeldAnswers&) = delete;
  // A call the test left unanswered fails, so that its caller runs to its
  // end as it would with an answer that came after it was gone.
  ~HeldAnswers() {
    for (std::size_t call = 0; call < gates_.size(); ++call) {
      if (!gates_[call]->result) {
        fail(call, test_ended());
      }
    }
  }

  Awaiter hold(std::string argument) {
    arguments.push_back(std::move(argument));
    gates_.push_back(std::make_shared<Gate>());
    return Awaiter{gates_.back()};
  }
  [[nodiscard]] std::size_t calls() const { return gates_.size(); }

  // Answers call number `call` (0 for the first).
  void answer(std::size_t call, state::ProviderResult<T> result) {
    const auto gate = gates_.at(call);
    gate->result = std::move(result);
    if (auto waiter = std::exchange(gate->waiter, {})) waiter.resume();
  }
  void fail(std::size_t call, models::MarblewickError error) { answer(call, std::unexpected(std::move(error))); }

 private:
  std::vector<std::shared_ptr<Gate>> gates_;
};

class FakeNoteInfoProvider final : public state::NoteInfoDataProvider {
 public:
  HeldAnswers<std::vector<models::Tag>> tags;
  HeldAnswers<std::vector<models::Workspace>> workspaces;
  HeldAnswers<std::optional<models::Directory>> directories;
  HeldAnswers<std::optional<std::string>> paths;

  state::ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) override {
    co_return co_await tags.hold(std::move(note_id));
  }
  state::ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) override {
    co_return co_await workspaces.hold(std::move(note_id));
  }
  state::ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) override {
    co_return co_await directories.hold(std::move(id));
  }
  state::ProviderTask<std::optional<std::string>> note_path(std::string note_id) override {
    co_return co_await paths.hold(std::move(note_id));
  }
};

}  // namespace mw::test
