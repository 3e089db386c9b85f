// The note tree's eight sub-states. The front end owns the row cursor: a
// motion comes back as a transition for it to apply, and it reports the
// new selection with SelectNote or SelectDirectory.

#include <utility>
#include <variant>

#include "core/state/notebook/consume/directory.hpp"
#include "core/state/notebook/consume/note.hpp"
#include "core/state/notebook/consume/note_more_actions.hpp"
#include "core/state/notebook/consume/reorder_mode.hpp"
#include "core/state/notebook/directory.hpp"
#include "core/state/notebook/inner_state/consume.hpp"
#include "core/state/notebook/inner_state/counts.hpp"
#include "core/state/notebook/note.hpp"
#include "core/state/notebook/tabs.hpp"

namespace mw::store::note_tree {

namespace {

using Mode = NoteTreeState::Mode;

// Replaces the whole inner state rather than editing it, so a count not passed in falls back to 0,
// and pointers got earlier from state.inner.note_tree() must not be used afterwards.
void set_mode(NotebookState& state, Mode mode, std::uint64_t count = 0) {
  state.inner = InnerState::NoteTree{{.mode = mode, .count = count}};
}

// Hands the event back whole, so the caller can still act on it; it must not have been moved from
// before.
NotebookTransition unhandled(Event event) { return NotebookTransition::Unhandled{std::move(event)}; }

Result<NotebookTransition> todo(const char* text) { return std::unexpected(Error::todo(text)); }

// H and Left: close the directory above the selection.
Result<NotebookTransition> close_parent(NotebookState& state, bool on_note) {
  // A note names its directory in directory_id and a directory names its parent in parent_id; both
  // lead to the one lookup below.
  std::string parent_id;
  if (on_note) {
    auto note = state.get_selected_note();
    if (!note) return std::unexpected(std::move(note.error()));
    parent_id = std::move(note->directory_id);
  } else {
    auto directory = state.get_selected_directory();
    if (!directory) return std::unexpected(std::move(directory.error()));
    // The root has no directory above it, so the key is taken and does nothing.
    if (directory->id == state.root.directory.id) return NotebookTransition::Nothing{};
    parent_id = std::move(directory->parent_id);
  }
  const DirectoryItem* parent = state.root.find(parent_id);
  if (parent == nullptr) return std::unexpected(Error::not_found("[Key::H] failed to find parent directory"));
  return directory::close(state, parent->directory);
}

// L, Right and Enter on a directory: open it when closed, close it when open.
Result<NotebookTransition> toggle_directory(NotebookState& state, CoreBackend& backend) {
  auto directory = state.get_selected_directory();
  if (!directory) return std::unexpected(std::move(directory.error()));
  // Whether the directory is open is asked of the tree's item, not of the selected Directory, so
  // the item is looked up by id before choosing.
  const DirectoryItem* item = state.root.find(directory->id);
  if (item == nullptr) return std::unexpected(Error::not_found("[Key::L] failed to find the target directory"));
  if (!item->is_open()) return directory::open(state, directory->id, backend);
  return directory::close(state, std::move(*directory));
}

// Also the way out of the actions menu, where it is given the directory already selected. Setting
// the mode drops a count that was being typed.
Result<NotebookTransition> select_directory(NotebookState& state, Directory directory) {
  state.selected = std::move(directory);
  set_mode(state, Mode::DirectorySelected);
  return NotebookTransition::Nothing{};
}

// Keys in NoteSelected and DirectorySelected.
Result<NotebookTransition> selection_key(NotebookState& state, CoreBackend& backend, Key key, Event event,
                                         bool on_note) {
  // Motions are returned for one step; a larger count reaches them only through Numbering. Cases
  // that call set_mode do so before returning their transition, so the front end is told of a mode
  // already in force.
  switch (key.kind()) {
    case Key::G:
      set_mode(state, Mode::GatewayMode);
      return NoteTreeTransition::GatewayEntered{};
    case Key::H:
    case Key::Left:
      return close_parent(state, on_note);
    case Key::J:
    case Key::Down:
      return NoteTreeTransition::SelectNext{1};
    case Key::K:
    case Key::Up:
      return NoteTreeTransition::SelectPrevious{1};
    case Key::L:
    case Key::Enter:
      return on_note ? note::open(state, backend) : toggle_directory(state, backend);
    case Key::Right:
      // Right only opens or closes directories, so on a note it goes back unhandled, while L and
      // Enter open the note. The explicit Result gives both branches one type, which the
      // conditional operator needs.
      return on_note ? Result<NotebookTransition>(unhandled(std::move(event))) : toggle_directory(state, backend);
    case Key::M: {
      if (!on_note) {
        auto directory = state.get_selected_directory();
        if (!directory) return std::unexpected(std::move(directory.error()));
        return directory::show_actions_dialog(state, std::move(*directory));
      }
      // The note is fetched before the mode changes, so a failed lookup leaves the selection mode
      // as it was.
      auto note = state.get_selected_note();
      if (!note) return std::unexpected(std::move(note.error()));
      set_mode(state, Mode::NoteMoreActions);
      return NoteTreeTransition::NoteActionsShown{std::move(*note)};
    }
    case Key::R:
      if (!on_note) {
        auto directory = state.get_selected_directory();
        if (!directory) return std::unexpected(std::move(directory.error()));
        // The root has no siblings to be reordered among, so the key is swallowed and the mode
        // stays.
        if (is_root(*directory)) return NotebookTransition::Nothing{};
      }
      set_mode(state, Mode::ReorderMode);
      return NoteTreeTransition::ReorderMode{ReorderCode::Entered};
    case Key::CapG:
      return NoteTreeTransition::SelectLast{};
    case Key::CapJ:
      return NoteTreeTransition::NextDirectory{};
    case Key::CapK:
      return NoteTreeTransition::PreviousDirectory{};
    case Key::AngleBracketClose:
      return NoteTreeTransition::ExpandWidth{1};
    case Key::AngleBracketOpen:
      return NoteTreeTransition::ShrinkWidth{1};
    case Key::Num:
      // The first digit starts the count; later digits arrive in numbering, since the mode has
      // changed.
      set_mode(state, Mode::Numbering, counts::digit_value(key));
      return NotebookTransition::Nothing{};
    case Key::Space:
      set_mode(state, Mode::MoveMode);
      return NoteTreeTransition::MoveMode{MoveStep::Entered};
    case Key::Tab:
      // With no tab there is no editor to focus. This is the same test that decides whether the
      // key help lists "Tab", so the two must change together.
      if (state.tabs.empty()) return unhandled(std::move(event));
      return tabs::focus_editor(state, backend);
    default:
      return unhandled(std::move(event));
  }
}

// SelectNote and SelectDirectory, taken in the selection modes and while a
// count is typed; nothing when `event` is neither.
std::optional<Result<NotebookTransition>> selection_event(NotebookState& state, NotebookEvent& event) {
  if (auto* select = std::get_if<NotebookEvent::SelectNote>(&event.value)) {
    return note::select(state, std::move(select->note));
  }
  if (auto* select = std::get_if<NotebookEvent::SelectDirectory>(&event.value)) {
    return select_directory(state, std::move(select->directory));
  }
  return std::nullopt;
}

// NoteSelected and DirectorySelected.
Result<NotebookTransition> selection_consume(NotebookState& state, CoreBackend& backend, Event event, bool on_note) {
  if (const Key* pressed = std::get_if<Key>(&event.value)) {
    // Copied out first: pressed points into event, and event is moved away in the call below,
    // where the order in which arguments are evaluated is not fixed.
    const Key key = *pressed;
    return selection_key(state, backend, key, std::move(event), on_note);
  }
  // The two modes turn down an event differently: with a note selected it goes back unhandled,
  // with a directory selected it becomes an error.
  auto refuse = [&](Event rest) -> Result<NotebookTransition> {
    if (on_note) return unhandled(std::move(rest));
    return todo("Notebook::NoteTree::DirectorySelected::consume");
  };
  auto* command = std::get_if<NotebookEvent>(&event.value);
  if (command == nullptr) return refuse(std::move(event));
  // An empty optional means the command was neither selection, and then nothing has been moved out
  // of event, so the checks below and refuse still get it whole.
  if (auto selected = selection_event(state, *command)) return std::move(*selected);
  if (auto* open = std::get_if<NotebookEvent::OpenDirectory>(&command->value)) {
    return directory::open(state, open->directory_id, backend);
  }
  if (auto* close = std::get_if<NotebookEvent::CloseDirectory>(&command->value)) {
    const DirectoryItem* item = state.root.find(close->directory_id);
    if (item == nullptr) return std::unexpected(Error::not_found("[CloseDirectory] failed to find target directory"));
    return directory::close(state, item->directory);
  }
  // OpenNote counts only while a note is selected; on a directory it falls through to refuse.
  if (on_note && std::holds_alternative<NotebookEvent::OpenNote>(command->value)) return note::open(state, backend);
  return refuse(std::move(event));
}

// DirectoryMoreActions: the front end runs the menu's keys itself.
Result<NotebookTransition> directory_more_actions(NotebookState& state, CoreBackend& backend, Event event) {
  if (std::holds_alternative<Key>(event.value)) return unhandled(std::move(event));
  // Closing the menu selects the same directory again, which is what brings back
  // DirectorySelected. Both Cancel and CloseDirectoryActionsDialog come through here.
  auto close_menu = [&]() -> Result<NotebookTransition> {
    auto directory = state.get_selected_directory();
    if (!directory) return std::unexpected(std::move(directory.error()));
    return select_directory(state, std::move(*directory));
  };
  if (std::holds_alternative<Event::Cancel>(event.value)) return close_menu();
  auto* command = std::get_if<NotebookEvent>(&event.value);
  if (command == nullptr) return todo("Notebook::NoteTree::DirectoryMoreActions::consume");
  // The branch is picked at compile time for each alternative of the command, so a kind not listed
  // still compiles, lands in the final else and gives the error.
  return std::visit(
      [&](auto& action) -> Result<NotebookTransition> {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, NotebookEvent::RenameDirectory>) {
          return directory::rename(state, backend, action.name);
        } else if constexpr (std::is_same_v<Action, NotebookEvent::RemoveDirectory>) {
          return directory::remove(state, backend);
        } else if constexpr (std::is_same_v<Action, NotebookEvent::AddNote>) {
          return note::add(state, backend, action.name);
        } else if constexpr (std::is_same_v<Action, NotebookEvent::AddFileNote>) {
          auto directory = state.get_selected_directory();
          if (!directory) return std::unexpected(std::move(directory.error()));
          return note::add_file(state, backend, *directory, action.name, action.path);
        } else if constexpr (std::is_same_v<Action, NotebookEvent::AddDirectory>) {
          return directory::add(state, backend, action.name);
        } else if constexpr (std::is_same_v<Action, NotebookEvent::CloseDirectoryActionsDialog>) {
          return close_menu();
        } else {
          return todo("Notebook::NoteTree::DirectoryMoreActions::consume");
        }
      },
      command->value);
}

// Numbering: a count is being typed.
Result<NotebookTransition> numbering(NotebookState& state, std::uint64_t count, Event event) {
  if (auto* command = std::get_if<NotebookEvent>(&event.value)) {
    if (auto selected = selection_event(state, *command)) return std::move(*selected);
  }
  const Key* key = std::get_if<Key>(&event.value);
  if (key == nullptr) return todo("Notebook::NoteTree::Numbering::consume");
  if (key->kind() == Key::Num) {
    // The mode stays Numbering and only its count changes; the new value is worked out from the
    // count passed in before the old state is replaced.
    set_mode(state, Mode::Numbering, counts::append_digit(count, counts::digit_value(*key)));
    return NotebookTransition::Nothing{};
  }
  // Done before the kind of key is looked at, so a key that is no digit ends the count even when
  // it goes back unhandled. The count itself survives as a parameter: with 12 typed, J returns
  // SelectNext{12}, while CapG and Esc ignore it.
  state.return_to_selection_mode();
  switch (key->kind()) {
    case Key::J:
    case Key::Down:
      return NoteTreeTransition::SelectNext{count};
    case Key::K:
    case Key::Up:
      return NoteTreeTransition::SelectPrevious{count};
    case Key::CapG:
      return NoteTreeTransition::SelectLast{};
    case Key::AngleBracketClose:
      return NoteTreeTransition::ExpandWidth{count};
    case Key::AngleBracketOpen:
      return NoteTreeTransition::ShrinkWidth{count};
    case Key::Esc:
      return NotebookTransition::Nothing{};
    default:
      return unhandled(std::move(event));
  }
}

// GatewayMode: g was typed.
Result<NotebookTransition> gateway(NotebookState& state, Event event) {
  const Key* key = std::get_if<Key>(&event.value);
  if (key == nullptr) return todo("NoteTree::GatewayMode::consume");
  // Leaving needs a note or directory to go back to. With neither selected the error comes first
  // and the mode stays GatewayMode, whatever the key.
  if (state.selected.note() == nullptr && state.selected.directory() == nullptr) {
    return todo("cannot leave gateway mode");
  }
  // As in numbering, one key is enough to end the mode: a second g selects the first row, and a
  // key that is not known here is returned after the mode has ended.
  state.return_to_selection_mode();
  switch (key->kind()) {
    case Key::G:
      return NoteTreeTransition::SelectFirst{};
    case Key::Esc:
      return NotebookTransition::Nothing{};
    default:
      return unhandled(std::move(event));
  }
}

// MoveMode: the front end moves its cursor to the target; the core reports
// each step and moves on MoveNote or MoveDirectory.
Result<NotebookTransition> move_mode(NotebookState& state, CoreBackend& backend, Event event) {
  // Of the keys here only Esc leaves the mode. Enter reports Confirm and stays in MoveMode, so
  // that the MoveNote or MoveDirectory sent with the chosen target is still taken below.
  if (const Key* key = std::get_if<Key>(&event.value)) {
    switch (key->kind()) {
      case Key::J:
      case Key::Down:
        return NoteTreeTransition::MoveMode{MoveStep::Next};
      case Key::K:
      case Key::Up:
        return NoteTreeTransition::MoveMode{MoveStep::Previous};
      case Key::CapG:
        return NoteTreeTransition::MoveMode{MoveStep::Last};
      case Key::Enter:
        return NoteTreeTransition::MoveMode{MoveStep::Confirm};
      case Key::Esc:
        state.return_to_selection_mode();
        return NoteTreeTransition::MoveMode{MoveStep::Cancelled};
      default:
        return unhandled(std::move(event));
    }
  }
  if (auto* command = std::get_if<NotebookEvent>(&event.value)) {
    if (auto* move = std::get_if<NotebookEvent::MoveNote>(&command->value)) {
      return note::move_note(state, backend, move->target_directory_id);
    }
    if (auto* move = std::get_if<NotebookEvent::MoveDirectory>(&command->value)) {
      return directory::move_directory(state, backend, move->target_directory_id);
    }
  }
  return todo("Notebook::NoteTree::MoveMode::consume");
}

}  // namespace

// One event is handled per call: the mode held in the state picks the handler, which may set
// another mode before it returns, and the next call follows that one. An inner state other than
// the note tree is refused with an error.
Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event) {
  const NoteTreeState* tree = state.inner.note_tree();
  if (tree == nullptr) return std::unexpected(Error::invalid_state("[note_tree::consume] not in the note tree"));
  switch (tree->mode) {
    case Mode::NoteSelected:
      return selection_consume(state, backend, std::move(event), true);
    case Mode::DirectorySelected:
      return selection_consume(state, backend, std::move(event), false);
    case Mode::NoteMoreActions:
      return note_more_actions::consume(state, backend, std::move(event));
    case Mode::DirectoryMoreActions:
      return directory_more_actions(state, backend, std::move(event));
    case Mode::Numbering:
      // The count is passed by value because numbering replaces the inner state that tree points
      // into.
      return numbering(state, tree->count, std::move(event));
    case Mode::GatewayMode:
      return gateway(state, std::move(event));
    case Mode::MoveMode:
      return move_mode(state, backend, std::move(event));
    case Mode::ReorderMode:
      return reorder_mode::consume(state, backend, std::move(event));
  }
  // No case was taken, which needs a mode value outside the ones named above.
  return std::unexpected(Error::invalid_state("[note_tree::consume] unknown sub-state"));
}

}  // namespace mw::store::note_tree
