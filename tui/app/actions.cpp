/*
 * Carries out the action a key was resolved to. A TUI action goes through the handler table, a
 * dispatch action sends its event to the store, and a passed-through key is first translated to
 * the store's own key code. Before such a key is dispatched, the store's selection is brought in
 * line with the row the tree draws, because the store acts on its own selection and would
 * otherwise change a different note. When the two cannot be matched, the key is dropped.
 */
#include <string>
#include <variant>

#include "tui/app/app.hpp"
#include "tui/app/handlers.hpp"
#include "tui/context/selection_event.hpp"

namespace mw::tui {
namespace {

// Joins several lambdas into one visitor: it inherits from each and the using-declaration puts
// their call operators into one overload set. No deduction guide is given, so it relies on C++20
// aggregate deduction. std::visit then requires that every alternative of Action is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The tree's keys that act on the selected note or directory.
bool acts_on_row(Key::Kind kind) {
  // Matters only when no row is drawn selected: store_selects_drawn_row() then holds these keys
  // back and lets the rest through, so Down still works while Enter does not.
  switch (kind) {
    case Key::H:
    case Key::Left:
    case Key::L:
    case Key::Right:
    case Key::Enter:
    case Key::M:
    case Key::R:
    case Key::Space:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool App::handle_action(const Action& action, const std::optional<KeyInput>& key) {
  // The result comes from the TUI handler alone; the other three kinds of action yield false,
  // whatever the store did.
  return std::visit(Overloaded{
                        [&](const Action::Tui& tui) { return handle_tui_action(tui.action, key); },
                        [&](const Action::Dispatch& dispatch) {
                          handle_dispatch_action(dispatch.event);
                          return false;
                        },
                        [&](const Action::PassThrough&) {
                          if (key) handle_pass_through(*key);
                          return false;
                        },
                        [](const Action::None&) { return false; },
                    },
                    action.value());
}

void App::handle_dispatch_action(mw::Event event) {
  // A transition is handled only when the dispatch succeeded; a failed one goes through `reported`
  // and nothing follows.
  if (auto transition = reported(store.dispatch(std::move(event)))) handle_transition(std::move(*transition));
}

void App::leave_store_note_menu() {
  const auto notebook = store.get_inner();
  if (!notebook) return;
  const auto* tree = (*notebook)->inner.note_tree();
  // Makes the call harmless at any time: the close event is sent only while the store's tree is in
  // its note menu, and with no notebook or no tree nothing is sent.
  if (tree && tree->mode == store::NoteTreeState::NoteMoreActions) {
    handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::CloseNoteActionsDialog{})));
  }
}

void App::handle_pass_through(const KeyInput& key) {
  // Translation comes first, so a key the store has no code for, such as the letter q, is dropped
  // before it can cause a selection event.
  const auto code = action::to_event(key);
  if (!code) return;
  if (!store_selects_drawn_row(code->kind())) return;
  handle_dispatch_action(mw::Event(*code));
}

bool App::store_selects_drawn_row(Key::Kind key) {
  switch (tell_store_drawn_row()) {
    case DrawnRow::InStep:
      return true;
    case DrawnRow::NoEntry:
      return !acts_on_row(key);
    case DrawnRow::Refused:
      return false;
  }
  // Reached only by a value outside the enumerators; the key is then held back.
  return false;
}

App::DrawnRow App::tell_store_drawn_row() {
  // A search, a filter or a workspace moves the tree's drawn row without
  // the store knowing; the store's keys act on its own selection, so it
  // is told.
  const auto kind = context.notebook.mode.kind;
  // Only the tree and the search over it draw a row that can drift from the store's. Everywhere
  // else, an open picker included, the key passes as it is.
  if (context.screen != Screen::Notebook || (kind != NotebookModeKind::NoteTree && kind != NotebookModeKind::Search)) {
    return DrawnRow::InStep;
  }
  const auto notebook = store.get_inner();
  if (!notebook) return DrawnRow::InStep;
  const auto* tree = (*notebook)->inner.note_tree();
  // In its other modes, such as the note menu, the store is not choosing a row, and a selection
  // event would disturb what it is doing.
  if (!tree || (tree->mode != store::NoteTreeState::NoteSelected &&
                tree->mode != store::NoteTreeState::DirectorySelected)) {
    return DrawnRow::InStep;
  }
  auto event = selection_event(context.notebook);
  // No note or directory drawn selected: nothing a key could act on.
  if (!event) return DrawnRow::NoEntry;
  const auto* row = context.notebook.selected_item();
  // Skips the dispatch when both sides already name the same id, which spares the store a
  // selection event on each key. `row` is used without a check, relying on an event having been
  // made from a selected row above.
  if (const auto stored = (*notebook)->get_selected_id(); stored && *stored == row->id()) return DrawnRow::InStep;
  // Only success counts here; the transition itself is not handed on. On a refusal the key must
  // not follow, as it would act on the store's old selection.
  return reported(store.dispatch(std::move(*event))) ? DrawnRow::InStep : DrawnRow::Refused;
}

void App::handle_save_and_pass_through(const std::optional<KeyInput>& key) {
  // Saved before the key reaches the store, since the key may move the store away from the text
  // being edited. The save happens even when there is no key.
  save();
  if (key) handle_pass_through(*key);
}

bool App::handle_tui_action(const TuiAction& action, const std::optional<KeyInput>& key) {
  // Indexed by the enumerator's number without a range check, so the table needs an entry for each
  // TuiActionKind, in the enum's order.
  return handlers[static_cast<std::size_t>(action.kind)](*this, action, key);
}

namespace action {
namespace {

// The characters with a key code; Shift and Alt leave the code as it is.
constexpr std::pair<char32_t, Key::Kind> kCharacterKeys[] = {
    {U'a', Key::A},
    {U'b', Key::B},
    {U'c', Key::C},
    {U'd', Key::D},
    {U'e', Key::E},
    {U'g', Key::G},
    {U'h', Key::H},
    {U'i', Key::I},
    {U'j', Key::J},
    {U'k', Key::K},
    {U'l', Key::L},
    {U'm', Key::M},
    {U'n', Key::N},
    {U'o', Key::O},
    {U'p', Key::P},
    {U'r', Key::R},
    {U's', Key::S},
    {U't', Key::T},
    {U'u', Key::U},
    {U'v', Key::V},
    {U'w', Key::W},
    {U'x', Key::X},
    {U'y', Key::Y},
    {U'z', Key::Z},
    {U'A', Key::CapA},
    {U'G', Key::CapG},
    {U'H', Key::CapH},
    {U'I', Key::CapI},
    {U'J', Key::CapJ},
    {U'K', Key::CapK},
    {U'L', Key::CapL},
    {U'O', Key::CapO},
    {U'S', Key::CapS},
    {U'U', Key::CapU},
    {U'X', Key::CapX},
    {U'$', Key::DollarSign},
    {U'^', Key::Caret},
    {U'?', Key::QuestionMark},
    {U'<', Key::AngleBracketOpen},
    {U'>', Key::AngleBracketClose},
    {U' ', Key::Space},
    {U'~', Key::Tilde},
    {U'.', Key::Dot},
    {U'-', Key::Dash},
};

}  // namespace

std::optional<Key> to_event(const KeyInput& key) {
  switch (key.kind) {
    case KeyKind::Left:
      return Key::Left;
    case KeyKind::Right:
      return Key::Right;
    case KeyKind::Up:
      return Key::Up;
    case KeyKind::Down:
      return Key::Down;
    case KeyKind::Enter:
      return Key::Enter;
    case KeyKind::Tab:
      return Key::Tab;
    case KeyKind::Esc:
      return Key::Esc;
    case KeyKind::Char:
      break;
    default:
      return std::nullopt;
  }
  const char32_t c = key.character;
  // Both Ctrl tests must stay above the general Ctrl return, which would swallow them.
  if (key.control && c == U'h') return Key::CtrlH;
  if (key.control && c == U'r') return Key::CtrlR;
  // Any other Ctrl key is none of the store's: read as its plain letter it
  // would edit (Ctrl+D twice deleting a line).
  if (key.control) return std::nullopt;
  // Digits are numbered as they lie on the keyboard: '1' gives 0, '3' gives 2, '9' gives 8, and
  // '0', at the right end, gives 9.
  if (c >= U'1' && c <= U'9') return Key::num(static_cast<std::uint8_t>(c - U'1'));
  if (c == U'0') return Key::num(9);
  // The match is exact, so 'g' and 'G' give different codes, and a character not in the table
  // gives none.
  for (const auto& [character, code] : kCharacterKeys) {
    if (character == c) return code;
  }
  return std::nullopt;
}

}  // namespace action

}  // namespace mw::tui
