/*
 * Routes an event by kind: a key goes straight back to the caller, Cancel reselects the note, and
 * a notebook command is matched by type and passed to the note operations. Those make every change
 * to the back end and the state; the code here only picks one.
 */
#include "core/state/notebook/consume/note_more_actions.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "core/state/notebook/consume/note.hpp"
#include "core/state/notebook/note.hpp"

namespace mw::store::note_more_actions {

Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event) {
  if (std::holds_alternative<Key>(event.value)) return NotebookTransition::Unhandled{std::move(event)};
  const bool cancel = std::holds_alternative<Event::Cancel>(event.value);
  auto* command = std::get_if<NotebookEvent>(&event.value);
  auto todo = [] { return std::unexpected(Error::todo("Notebook::NoteTree::NoteMoreActions::consume")); };
  if (!cancel && command == nullptr) return todo();

  auto note = state.get_selected_note();
  if (cancel) {
    if (!note) return std::unexpected(std::move(note.error()));
    return note::select(state, std::move(*note));
  }
  return std::visit(
      [&](auto& action) -> Result<NotebookTransition> {
        using Action = std::decay_t<decltype(action)>;
        // A type listed here also needs its own branch below, as the last else removes the note
        // for whatever is left.
        constexpr bool takes_note =
            std::is_same_v<Action, NotebookEvent::CloseNoteActionsDialog> ||
            std::is_same_v<Action, NotebookEvent::RenameNote> || std::is_same_v<Action, NotebookEvent::SetNoteAlias> ||
            std::is_same_v<Action, NotebookEvent::RemoveNote>;
        if constexpr (!takes_note) {
          return todo();
        } else {
          if (!note) return std::unexpected(std::move(note.error()));
          if constexpr (std::is_same_v<Action, NotebookEvent::CloseNoteActionsDialog>) {
            return note::select(state, std::move(*note));
          } else if constexpr (std::is_same_v<Action, NotebookEvent::RenameNote>) {
            // The name is read in place from the event, which outlives the call.
            return note::rename(state, backend, *note, action.name);
          } else if constexpr (std::is_same_v<Action, NotebookEvent::SetNoteAlias>) {
            return note::set_alias(state, backend, *note, action.alias);
          } else {
            return note::remove(state, backend, *note);
          }
        }
      },
      command->value);
}

}  // namespace mw::store::note_more_actions
