#pragma once

// `Marblewick`, the notebook store the terminal UI drives: the state
// machine's `State` and the back end opened on the entry screen. The front
// end turns each key press and command into one `Event`, hands it to
// `dispatch`, applies the `Transition` it answers and reads the notebook
// through `get_inner` before the next event.
//
// Dispatch is synchronous: the back end's calls block it. The store is not
// thread-safe; one dispatch runs at a time and nothing outside the store
// keeps a reference into its state across dispatches.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/backend/boxed_backend.hpp"
#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/event/keymap.hpp"
#include "core/state/entry.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store {

// The entry screen, or an open notebook.
class State {
 public:
  using Value = std::variant<EntryState, NotebookState>;

  State(EntryState entry = {}) : value(entry) {}
  State(NotebookState notebook) : value(std::move(notebook)) {}

  // The notebook state; InvalidState "State::get_inner failed" (or
  // "State::get_inner_mut failed") in the entry state. Never null; valid
  // until the state changes.
  [[nodiscard]] Result<const NotebookState*> get_inner() const;
  [[nodiscard]] Result<NotebookState*> get_inner_mut();

  // The key-help groups of the current state: the entry screen's fixed
  // list, or those of the notebook's mode (inner_state::keymap).
  [[nodiscard]] std::vector<KeymapGroup> keymap() const;

  bool operator==(const State&) const = default;

  Value value;
};

class Marblewick {
 public:
  // A store in the entry state without a back end, opening back ends with
  // `openers`.
  explicit Marblewick(BackendOpeners openers);
  // A store holding `state` and `backend` (which may be null), for tests.
  Marblewick(State state, std::unique_ptr<CoreBackend> backend, BackendOpeners openers = {});

  Marblewick(const Marblewick&) = delete;
  Marblewick& operator=(const Marblewick&) = delete;

  // Applies one event:
  //   1. The key `QuestionMark` flips the key-help flag in either state and
  //      answers KeymapToggled with the value before; no consumer sees it.
  //   2. In the entry state: EntryState::consume, answered as Entry.
  //   3. In the notebook state: InvalidState "[consume] empty db" without a
  //      back end; `UpdateNoteContent` runs the save path
  //      (note::update_content) in every mode; every other event goes to
  //      the consumer of the mode (note tree or editor), answered as
  //      Notebook.
  // Errors come back as the step that failed left them; an error never
  // changes the key-help flag.
  [[nodiscard]] Result<Transition> dispatch(Event event);

  const State& state() const noexcept { return state_; }
  // The notebook state, as State::get_inner.
  [[nodiscard]] Result<const NotebookState*> get_inner() const { return state_.get_inner(); }
  // For a front end that applies a change the back end made elsewhere (a
  // note deleted or renamed on another device) to the loaded tree and the
  // tabs; used only between dispatches, never kept.
  [[nodiscard]] Result<NotebookState*> get_inner_mut() { return state_.get_inner_mut(); }
  bool show_keymap() const noexcept { return show_keymap_; }
  // Back to the entry state of a new store: the back end (and its lock)
  // released first, the key-help flag off; the openers stay.
  void return_to_entry();
  // The installed back end, or null.
  CoreBackend* backend() noexcept { return backend_ ? &*backend_ : nullptr; }
  const CoreBackend* backend() const noexcept { return backend_ ? &*backend_ : nullptr; }

 private:
  friend struct EntryState;

  BackendOpeners openers_;
  State state_;
  bool show_keymap_ = false;
  // Declared last, so it is destroyed first: its clean-up (a database lock
  // released) runs before the state goes.
  std::optional<BoxedBackend> backend_;
};

}  // namespace mw::store
