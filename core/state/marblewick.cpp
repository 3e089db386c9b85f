/*
 * Runs the store's event loop step: dispatch handles the help key itself, then routes by whether
 * the state is the entry screen or a notebook. Each route's result is wrapped into the common
 * Transition, with errors passed through unchanged. The state and the back end change together on
 * entering and leaving a notebook.
 */
#include "core/state/marblewick.hpp"

#include <utility>

#include "core/state/notebook/inner_state/consume.hpp"
#include "core/state/notebook/inner_state/keymap.hpp"
#include "core/state/notebook/note.hpp"

namespace mw::store {

Result<const NotebookState*> State::get_inner() const {
  if (const auto* notebook = std::get_if<NotebookState>(&value)) return notebook;
  return std::unexpected(Error::invalid_state("State::get_inner failed"));
}

Result<NotebookState*> State::get_inner_mut() {
  if (auto* notebook = std::get_if<NotebookState>(&value)) return notebook;
  return std::unexpected(Error::invalid_state("State::get_inner_mut failed"));
}

std::vector<KeymapGroup> State::keymap() const {
  if (const auto* notebook = std::get_if<NotebookState>(&value)) return inner_state::keymap(*notebook);
  return {
      {.title = "Navigation", .items = {{"j", "Select next"}, {"k", "Select previous"}}},
      {.title = "Actions", .items = {{"Enter", "Run selected item"}, {"q", "Quit"}}},
  };
}

Marblewick::Marblewick(BackendOpeners openers) : openers_(std::move(openers)) {}

Marblewick::Marblewick(State state, std::unique_ptr<CoreBackend> backend, BackendOpeners openers)
    : openers_(std::move(openers)), state_(std::move(state)) {
  // A null pointer leaves the optional empty, so testing backend_ is enough to know that a back
  // end is there.
  if (backend) backend_.emplace(std::move(backend));
}

void Marblewick::return_to_entry() {
  backend_.reset();
  state_ = State{};
  show_keymap_ = false;
}

namespace {

Result<Transition> as_notebook(Result<NotebookTransition> transition) {
  if (!transition) return std::unexpected(std::move(transition.error()));
  return Transition(std::move(*transition));
}

}  // namespace

Result<Transition> Marblewick::dispatch(Event event) {
  // Tested before the state, so this key toggles the help in insert mode too. With the help
  // hidden, the flag becomes true and the answer carries false.
  if (const Key* key = std::get_if<Key>(&event.value); key != nullptr && *key == Key::QuestionMark) {
    const bool was_shown = show_keymap_;
    show_keymap_ = !was_shown;
    return Transition::KeymapToggled{was_shown};
  }

  if (std::holds_alternative<EntryState>(state_.value)) {
    // On success this call replaces state_, so no pointer into the old state may be kept across
    // it.
    auto entered = EntryState::consume(std::move(event), *this);
    if (!entered) return std::unexpected(std::move(entered.error()));
    return Transition(std::move(*entered));
  }

  if (!backend_) return std::unexpected(Error::invalid_state("[consume] empty db"));
  // The entry state is ruled out above, so this fails only for a variant left without a value.
  auto notebook = state_.get_inner_mut();
  if (!notebook) return std::unexpected(std::move(notebook.error()));
  NotebookState& state = **notebook;
  // get_if only looks into the event. Any command other than the save therefore reaches the mode's
  // consumer below intact.
  if (auto* command = std::get_if<NotebookEvent>(&event.value)) {
    if (auto* save = std::get_if<NotebookEvent::UpdateNoteContent>(&command->value)) {
      return as_notebook(note::update_content(state, *backend_, save->note_id, save->content));
    }
  }
  return as_notebook(inner_state::consume(state, *backend_, std::move(event)));
}

}  // namespace mw::store
