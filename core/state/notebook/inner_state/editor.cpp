// The editor's vim-like normal mode (Idle and ten pending states that
// collect a count or an operator) and its insert mode. Nothing here touches
// the note's text: each key answers a command for the front end's text
// area.

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "core/state/notebook/inner_state/consume.hpp"
#include "core/state/notebook/inner_state/counts.hpp"
#include "core/state/notebook/note.hpp"

namespace mw::store {

namespace {

using Mode = NormalModeState::Mode;
using Command = EditorCommand;

// No count is nullopt and not 1, so the receiver can tell the two apart.
NotebookTransition command(Command c) { return NotebookTransition::Editor{.command = c, .count = std::nullopt}; }
NotebookTransition command(Command c, std::uint64_t count) {
  return NotebookTransition::Editor{.command = c, .count = count};
}

// Replaces the whole mode, so a count that is not passed becomes 0. A caller that must keep the
// first count has to hand it on.
void set_normal(NotebookState& state, Mode mode, std::uint64_t count = 0, std::uint64_t second_count = 0) {
  state.inner = InnerState::EditingNormalMode{{.mode = mode, .count = count, .second_count = second_count}};
}
void set_idle(NotebookState& state) { state.inner = InnerState::idle(); }
void set_insert(NotebookState& state) { state.inner = InnerState::EditingInsertMode{}; }

// A command that ends in Idle, or in insert mode.
NotebookTransition to_idle(NotebookState& state, NotebookTransition transition) {
  set_idle(state);
  return transition;
}
NotebookTransition to_insert(NotebookState& state, NotebookTransition transition) {
  set_insert(state);
  return transition;
}

// Each pending state's name in the text of the error it answers to an
// event that is not a key.
constexpr std::array<const char*, 12> pending_errors = {
    "Notebook::EditingNormalMode::Idle::consume",         "Notebook::EditingNormalMode::Numbering::consume",
    "Notebook::EditingNormalMode::Gateway::consume",      "Notebook::EditingNormalMode::Yank::consume",
    "Notebook::EditingNormalMode::Yank2::consume",        "Notebook::EditingNormalMode::Delete::consume",
    "Notebook::EditingNormalMode::Delete2::consume",      "Notebook::EditingNormalMode::DeleteInside::consume",
    "Notebook::EditingNormalMode::Change::consume",       "Notebook::EditingNormalMode::Change2::consume",
    "Notebook::EditingNormalMode::ChangeInside::consume", "Notebook::EditingNormalMode::DeleteGateway::consume",
};

using Pending = std::optional<NotebookTransition>;

// The cursor motions that take a count: h, j, k, l, the arrows, w, e, b.
Pending counted_motion(Key key, std::uint64_t n) {
  // Leaves the state alone, so the caller decides what follows: `numbering` wraps the answer in
  // `to_idle`, while `handle_movement` passes 1 and changes no mode. nullopt means that the key is
  // not a counted motion.
  switch (key.kind()) {
    case Key::H:
    case Key::Left:
      return command(Command::MoveLeft, n);
    case Key::J:
    case Key::Down:
      return command(Command::MoveDown, n);
    case Key::K:
    case Key::Up:
      return command(Command::MoveUp, n);
    case Key::L:
    case Key::Right:
      return command(Command::MoveRight, n);
    case Key::W:
      return command(Command::WordForward, n);
    case Key::E:
      return command(Command::WordEnd, n);
    case Key::B:
      return command(Command::WordBack, n);
    default:
      return std::nullopt;
  }
}

// `n` is the count typed so far. A key without a case here answers nullopt, and `editor::consume`
// then drops the count and gives the key to Idle: 3 p pastes as a plain p does, and 3 g g goes to
// the top.
Pending numbering(NotebookState& state, std::uint64_t n, Key key) {
  if (auto motion = counted_motion(key, n)) return to_idle(state, std::move(*motion));
  switch (key.kind()) {
    case Key::Num:
      // Zero is a digit here, unlike in Idle: 1 then 0 makes 1 × 10 + 0 = 10.
      set_normal(state, Mode::Numbering, counts::append_digit(n, counts::digit_value(key)));
      return NotebookTransition::Nothing{};
    case Key::X:
      return to_idle(state, command(Command::DeleteChar, n));
    case Key::S:
      return to_insert(state, command(Command::DeleteChar, n));
    case Key::CapS:
      // S is cc: the lines' text goes, the lines stay.
      return to_insert(state, command(Command::ChangeLines, n));
    case Key::CapG:
      return to_idle(state, command(Command::GoToLine, n));
    case Key::Y:
      // The count travels into the pending operator, where a second count can multiply it.
      set_normal(state, Mode::Yank, n);
      return command(Command::EnterYank);
    case Key::D:
      set_normal(state, Mode::Delete, n);
      return command(Command::EnterDelete);
    case Key::C:
      set_normal(state, Mode::Change, n);
      return command(Command::EnterChange);
    case Key::CtrlH:
      // The mode is not touched, so the count survives: 3, Ctrl-H, j still moves down 3.
      return NotebookTransition::ShowVimKeymap{1};
    case Key::Esc:
      return to_idle(state, command(Command::Cancel));
    default:
      return std::nullopt;
  }
}

// Reads no count; a key other than g or Esc drops the prefix and acts as in Idle.
Pending gateway(NotebookState& state, Key key) {
  switch (key.kind()) {
    case Key::G:
      return to_idle(state, command(Command::GoToTop));
    case Key::Esc:
      return to_idle(state, command(Command::Cancel));
    default:
      return std::nullopt;
  }
}

// Yank (`second` false: no second count yet) and Yank2.
Pending yank(NotebookState& state, const NormalModeState& pending, Key key) {
  const bool second = pending.mode == Mode::Yank2;
  switch (key.kind()) {
    case Key::Num: {
      const std::uint64_t digit = counts::digit_value(key);
      // A leading 0 is no count: the yank is dropped and Idle takes the 0 as a move to the line
      // start.
      if (!second && digit == 0) return std::nullopt;
      // The first count is kept beside the second and not multiplied yet, since more digits may
      // follow: 2 y 1 0 holds 2 and 10.
      set_normal(state, Mode::Yank2, pending.count, second ? counts::append_digit(pending.second_count, digit) : digit);
      return NotebookTransition::Nothing{};
    }
    case Key::Y:
      // 2 y 3 y yanks 2 × 3 = 6 lines; the product saturates at the largest count.
      return to_idle(state, command(Command::YankLines,
                                    second ? counts::multiply(pending.count, pending.second_count) : pending.count));
    case Key::Esc:
      return to_idle(state, command(Command::Cancel));
    default:
      return std::nullopt;
  }
}

// Delete and Delete2, Change and Change2: one grammar. A delete's commands
// end in Idle, a change's in insert mode.
Pending operator_pending(NotebookState& state, const NormalModeState& pending, Key key) {
  const bool change = pending.mode == Mode::Change || pending.mode == Mode::Change2;
  const bool second = pending.mode == Mode::Delete2 || pending.mode == Mode::Change2;
  // In Delete and Change the second count is still 0, so multiplying would lose the first: 2 d w
  // has a total of 2, and 2 d 3 w has 6.
  const std::uint64_t total = second ? counts::multiply(pending.count, pending.second_count) : pending.count;
  const auto done = [&](NotebookTransition transition) {
    return change ? to_insert(state, std::move(transition)) : to_idle(state, std::move(transition));
  };
  switch (key.kind()) {
    case Key::Num: {
      const std::uint64_t digit = counts::digit_value(key);
      // Right after d or c, a 0 is the motion to the line start and completes the command; after
      // another digit it extends the count. c 0 thus ends in insert mode.
      if (!second && digit == 0) return done(command(Command::DeleteToLineStart));
      set_normal(state, change ? Mode::Change2 : Mode::Delete2, pending.count,
                 second ? counts::append_digit(pending.second_count, digit) : digit);
      return NotebookTransition::Nothing{};
    }
    case Key::I:
      // The product is stored as the only count, so `inside` needs no second one: 2 d 3 i w
      // deletes with count 6.
      set_normal(state, change ? Mode::ChangeInside : Mode::DeleteInside, total);
      return command(change ? Command::EnterChangeInside : Command::EnterDeleteInside);
    case Key::B:
      return done(command(Command::DeleteWordBack, total));
    case Key::DollarSign:
      return done(command(Command::DeleteToLineEnd, total));
    case Key::E:
      return done(command(Command::DeleteToWordEnd, total));
    case Key::CtrlH:
      // Gives 2 for Delete, 3 for Delete2, 4 for Change and 5 for Change2. The mode and its counts
      // stay pending.
      return NotebookTransition::ShowVimKeymap{static_cast<std::uint8_t>((change ? 4 : 2) + (second ? 1 : 0))};
    // Delete, Delete2 and Change2 answer Cancel. Change goes through Idle, which has no case for
    // Esc, so the event comes back Unhandled with the mode already Idle.
    case Key::Esc:
      // A change with no second count falls back: Esc is Idle's then.
      if (change && !second) return std::nullopt;
      return to_idle(state, command(Command::Cancel));
    default:
      break;
  }
  // A change must return before the switch below, whose keys belong to a delete only: c j drops
  // the change and moves down as in Idle.
  if (change) {
    switch (key.kind()) {
      case Key::C:
        return done(command(Command::ChangeLines, total));
      // c w stops at the word's end like c e, where d w answers DeleteWord.
      case Key::W:
        return done(command(Command::DeleteToWordEnd, total));
      default:
        return std::nullopt;
    }
  }
  switch (key.kind()) {
    case Key::D:
      return done(command(Command::DeleteLines, total));
    case Key::J:
    case Key::Down:
      // The cursor's own line counts too: 2 d j covers 2 + 1 = 3 lines. `add` keeps a saturated
      // count from wrapping to 0.
      return done(command(Command::DeleteLinesDown, counts::add(total, 1)));
    case Key::CapG:
      // The count is dropped: 3 d G answers the same as d G.
      return done(command(Command::DeleteToBottom));
    case Key::G:
      set_normal(state, Mode::DeleteGateway, total);
      return command(Command::EnterGateway);
    case Key::K:
    case Key::Up:
      return done(command(Command::DeleteLinesUp, counts::add(total, 1)));
    case Key::H:
      return done(command(Command::DeleteCharBefore, total));
    case Key::L:
      return done(command(Command::DeleteChar, total));
    case Key::W:
      return done(command(Command::DeleteWord, total));
    default:
      return std::nullopt;
  }
}

// DeleteInside and ChangeInside: the text object after d i or c i.
Pending inside(NotebookState& state, const NormalModeState& pending, Key key) {
  // Esc has no case here, so like other unlisted keys it goes to Idle: the operator is dropped and
  // the event comes back Unhandled.
  const bool change = pending.mode == Mode::ChangeInside;
  // Serves the quotes and brackets, which carry no count; only the word object does. The chosen
  // command and the mode it ends in must go together, so one flag picks both.
  const auto pick = [&](Command deleting, Command changing) -> NotebookTransition {
    return change ? to_insert(state, command(changing)) : to_idle(state, command(deleting));
  };
  switch (key.kind()) {
    case Key::W:
      return change ? to_insert(state, command(Command::ChangeInsideWord, pending.count))
                    : to_idle(state, command(Command::DeleteInsideWord, pending.count));
    case Key::DoubleQuote:
      return pick(Command::DeleteInsideDoubleQuotes, Command::ChangeInsideDoubleQuotes);
    case Key::SingleQuote:
      return pick(Command::DeleteInsideSingleQuotes, Command::ChangeInsideSingleQuotes);
    // Either side of the pair names the same object, so d i ( and d i ) are equal.
    case Key::ParenOpen:
    case Key::ParenClose:
      return pick(Command::DeleteInsideParentheses, Command::ChangeInsideParentheses);
    case Key::BracketOpen:
    case Key::BracketClose:
      return pick(Command::DeleteInsideBrackets, Command::ChangeInsideBrackets);
    case Key::BraceOpen:
    case Key::BraceClose:
      return pick(Command::DeleteInsideBraces, Command::ChangeInsideBraces);
    default:
      return std::nullopt;
  }
}

// d g: a second g deletes up to the first line.
Pending delete_gateway(NotebookState& state, Key key) {
  // A key other than g or Esc loses the delete: d g j just moves down one line.
  switch (key.kind()) {
    case Key::G:
      return to_idle(state, command(Command::DeleteToTop));
    case Key::Esc:
      return to_idle(state, command(Command::Cancel));
    default:
      return std::nullopt;
  }
}

// nullopt tells `editor::consume` that the pending state does not take the key. A handler that
// answers it must not have changed the mode or built a command, because the same key is then
// handled again by Idle.
Pending pending_key(NotebookState& state, const NormalModeState& pending, Key key) {
  switch (pending.mode) {
    case Mode::Idle:
      return std::nullopt;
    case Mode::Numbering:
      return numbering(state, pending.count, key);
    case Mode::Gateway:
      return gateway(state, key);
    case Mode::Yank:
    case Mode::Yank2:
      return yank(state, pending, key);
    case Mode::Delete:
    case Mode::Delete2:
    case Mode::Change:
    case Mode::Change2:
      return operator_pending(state, pending, key);
    case Mode::DeleteInside:
    case Mode::ChangeInside:
      return inside(state, pending, key);
    case Mode::DeleteGateway:
      return delete_gateway(state, key);
  }
  return std::nullopt;
}

Result<NotebookTransition> insert_mode(NotebookState& state, Event event) {
  const Key* key = std::get_if<Key>(&event.value);
  const auto* command = std::get_if<NotebookEvent>(&event.value);
  const bool leaves = (key != nullptr && *key == Key::Esc) ||
                      (command != nullptr && std::holds_alternative<NotebookEvent::ViewNote>(command->value));
  if (leaves) {
    // Looked up before the mode changes, so a failure leaves insert mode in place.
    auto tab = state.get_editing();
    if (!tab) return std::unexpected(std::move(tab.error()));
    // A copy, so the answer owns its note apart from the open tab.
    Note note = (*tab)->note;
    set_idle(state);
    return NotebookTransition::MarkDirty{std::move(note)};
  }
  // The text area takes typed text before it reaches the store.
  if (key != nullptr) return NotebookTransition::Unhandled{std::move(event)};
  return std::unexpected(Error::todo("Notebook::EditingInsertMode::consume"));
}

}  // namespace

namespace normal_mode::idle {

std::optional<NotebookTransition> handle_movement(Key key) {
  if (auto motion = counted_motion(key, 1)) return motion;
  switch (key.kind()) {
    case Key::CapG:
      return command(Command::GoToBottom);
    case Key::DollarSign:
      return command(Command::LineEnd);
    case Key::Caret:
      return command(Command::FirstNonBlank);
    case Key::Num:
      // Only 0 is a motion; `consume` takes 1 to 9 as the start of a count before it calls this.
      if (counts::digit_value(key) == 0) return command(Command::LineStart);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Starting from 1 leaves a second count unchanged when the two are multiplied: d 3 w is 1 × 3 = 3.
std::optional<NotebookTransition> handle_operator_mode(NotebookState& state, Key key) {
  switch (key.kind()) {
    case Key::Y:
      set_normal(state, Mode::Yank, 1);
      return command(Command::EnterYank);
    case Key::D:
      set_normal(state, Mode::Delete, 1);
      return command(Command::EnterDelete);
    case Key::C:
      set_normal(state, Mode::Change, 1);
      return command(Command::EnterChange);
    case Key::G:
      set_normal(state, Mode::Gateway, 1);
      return command(Command::EnterGateway);
    default:
      return std::nullopt;
  }
}

Result<NotebookTransition> consume(NotebookState& state, Event event) {
  const Key* pressed = std::get_if<Key>(&event.value);
  // Of the events that are not keys, only the two selections are taken; the rest are an error.
  // `editor::consume` refuses them earlier while a state is pending, so a selection that arrives
  // right after d answers an error and the d stays pending.
  if (pressed == nullptr) {
    if (auto* notebook = std::get_if<NotebookEvent>(&event.value)) {
      if (auto* select = std::get_if<NotebookEvent::SelectNote>(&notebook->value)) {
        return note::select(state, std::move(select->note));
      }
      if (auto* select = std::get_if<NotebookEvent::SelectDirectory>(&notebook->value)) {
        state.selected = std::move(select->directory);
        state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
        return NotebookTransition::Nothing{};
      }
    }
    return std::unexpected(Error::todo(pending_errors[0]));
  }
  const Key key = *pressed;
  switch (key.kind()) {
    case Key::Num:
      // 0 breaks out of the switch and reaches `handle_movement`, which takes it as the line
      // start.
      if (const std::uint64_t digit = counts::digit_value(key); digit != 0) {
        set_normal(state, Mode::Numbering, digit);
        return command(Command::EnterNumbering);
      }
      break;
    case Key::A:
      return to_insert(state, command(Command::Append, 1));
    case Key::I:
      return to_insert(state, command(Command::Insert, 1));
    case Key::O:
      return to_insert(state, command(Command::OpenLineBelow, 1));
    case Key::S:
      return to_insert(state, command(Command::DeleteChar, 1));
    case Key::CapA:
      return to_insert(state, command(Command::AppendAtLineEnd, 1));
    case Key::CapI:
      return to_insert(state, command(Command::InsertAtLineStart, 1));
    case Key::CapO:
      return to_insert(state, command(Command::OpenLineAbove, 1));
    case Key::CapS:
      return to_insert(state, command(Command::ChangeLines, 1));
    // Commands that return without setting a mode rely on Idle being set already, which
    // `editor::consume` ensures before it falls back to here.
    case Key::X:
      return command(Command::DeleteChar, 1);
    case Key::P:
      return command(Command::Paste);
    case Key::U:
      return command(Command::Undo);
    case Key::CtrlR:
      return command(Command::Redo);
    case Key::Tilde:
      return command(Command::ToggleCase);
    case Key::CtrlH:
      return NotebookTransition::ShowVimKeymap{0};
    case Key::Tab:
      // Only the mode changes here; the selection stays as it was.
      state.inner = InnerState::note_tree(NoteTreeState::NoteSelected);
      return NotebookTransition::FocusNoteTree{};
    default:
      break;
  }
  if (auto moved = handle_movement(key)) return std::move(*moved);
  if (auto pending = handle_operator_mode(state, key)) return std::move(*pending);
  return NotebookTransition::Unhandled{std::move(event)};
}

}  // namespace normal_mode::idle

namespace editor {

Result<NotebookTransition> consume(NotebookState& state, InnerState inner, Event event) {
  if (inner.is_insert_mode()) return insert_mode(state, std::move(event));
  // `inner` is this function's own copy, so `normal` stays valid while the handlers below
  // overwrite `state.inner`.
  const NormalModeState* normal = inner.normal_mode();
  if (normal == nullptr) return std::unexpected(Error::invalid_state("[editor::consume] not in an editor mode"));
  if (normal->mode == Mode::Idle) return normal_mode::idle::consume(state, std::move(event));
  const Key* key = std::get_if<Key>(&event.value);
  // The mode's number is the index, so `pending_errors` must keep the order of the Mode values and
  // have an entry for each.
  if (key == nullptr) return std::unexpected(Error::todo(pending_errors[static_cast<std::size_t>(normal->mode)]));
  if (auto done = pending_key(state, *normal, *key)) return std::move(*done);
  // Every other key drops what was pending and is Idle's.
  set_idle(state);
  return normal_mode::idle::consume(state, std::move(event));
}

}  // namespace editor

}  // namespace mw::store
