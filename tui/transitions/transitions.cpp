// The terminal UI's reaction to each answer of the notebook store: the
// notebook screen brought in line with the store's state, messages logged
// and shown, and a sync asked for after changes of stored data.

#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/transitions/editing_normal_mode.hpp"
#include "tui/transitions/follow_up.hpp"
#include "tui/util/log_result.hpp"

#include <variant>

namespace mw::tui {

namespace {

using store::NotebookTransition;
using store::NoteTreeTransition;

// Whether the answer changed stored data, so the back end is to sync.
bool changes_stored_data(const NotebookTransition& transition) {
  if (std::holds_alternative<NotebookTransition::MarkClean>(transition.value)) return true;
  const auto* tree = std::get_if<NoteTreeTransition>(&transition.value);
  if (!tree) return false;
  return std::visit(
      transition::Overloaded{
          [](const NoteTreeTransition::NoteRenamed&) { return true; },
          [](const NoteTreeTransition::DirectoryRenamed&) { return true; },
          [](const NoteTreeTransition::NoteRemoved&) { return true; },
          [](const NoteTreeTransition::DirectoryRemoved&) { return true; },
          [](const NoteTreeTransition::NoteAdded&) { return true; },
          [](const NoteTreeTransition::DirectoryAdded&) { return true; },
          [](const NoteTreeTransition::MoveMode& m) { return m.step == store::MoveStep::Moved; },
          [](const NoteTreeTransition::ReorderMode& r) {
            return r.code == store::ReorderCode::MovedUp || r.code == store::ReorderCode::MovedDown;
          },
          [](const auto&) { return false; },
      },
      tree->value);
}

// The screen mode that mirrors the store's input mode.
NotebookMode mode_of(const store::InnerState& inner) {
  if (const auto* normal = inner.normal_mode()) {
    return NotebookMode::editor_normal(normal->mode == store::NormalModeState::Idle);
  }
  if (inner.is_insert_mode()) return NotebookModeKind::EditorInsert;
  switch (inner.note_tree()->mode) {
    case store::NoteTreeState::NoteMoreActions:
      return NotebookModeKind::NoteActions;
    case store::NoteTreeState::DirectoryMoreActions:
      return NotebookModeKind::DirectoryActions;
    case store::NoteTreeState::Numbering:
      return NotebookModeKind::Numbering;
    case store::NoteTreeState::GatewayMode:
      return NotebookModeKind::Gateway;
    case store::NoteTreeState::MoveMode:
      return NotebookModeKind::MoveMode;
    case store::NoteTreeState::ReorderMode:
      return NotebookModeKind::ReorderMode;
    case store::NoteTreeState::NoteSelected:
    case store::NoteTreeState::DirectorySelected:
      break;
  }
  return NotebookModeKind::NoteTree;
}

void apply_editor_command(App& app, const NotebookTransition::Editor& command) {
  auto& notebook = app.context.notebook;
  switch (command.command) {
    case store::EditorCommand::Cancel:
      if (auto* editor = notebook.try_get_editor_mut()) editor->textarea.cancel_selection();
      return;
    case store::EditorCommand::ToggleLineNumbers:
      app.queue_bg_action(TuiActionKind::ToggleLineNumbers);
      return;
    case store::EditorCommand::ToggleTree:
      notebook.show_tree = !notebook.show_tree;
      return;
    default: {
      // The pending-state marks (1 to 7, Insert) fall through every handler.
      const std::uint64_t count = command.count.value_or(1);
      if (app.handle_normal_mode_cursor_transition(command.command, count)) return;
      if (app.handle_normal_mode_edit_transition(command.command, count)) return;
      (void)editing_normal_mode::apply_delimiter_command(notebook, command.command);
      return;
    }
  }
}

void follow_notebook(App& app, NotebookTransition transition) {
  const bool sync = changes_stored_data(transition);
  const auto* inner = transition::notebook_state_or_report(app);
  if (!inner) return;
  const store::NotebookState& notebook_state = *inner;
  auto& notebook = app.context.notebook;
  if (const auto mode = mode_of(notebook_state.inner); mode != notebook.mode) {
    if (notebook.mode.kind == NotebookModeKind::EditorInsert) {
      notebook.invalidate_highlights();
      // A change that went on in insert mode (cc, ciw) ends with it.
      for (auto& [id, editor] : notebook.editors) editor.textarea.end_change();
    }
    // Whatever takes the editor into insert mode (o, s, cw, S, a plain i)
    // and what is typed there are one step to undo, as in vim.
    if (mode.kind == NotebookModeKind::EditorInsert) {
      if (auto* editor = notebook.try_get_editor_mut()) editor->textarea.begin_change();
    }
    notebook.mode = mode;
  }
  notebook.active_tab = notebook_state.editing;

  std::visit(transition::Overloaded{
                 [&](NoteTreeTransition& tree) { app.handle_note_tree_transition(std::move(tree)); },
                 // Leaving insert mode, the keymap's "Save note": saved now,
                 // as the user asks, even a text whose last save failed.
                 [&](const NotebookTransition::MarkDirty&) {
                   notebook.mark_dirty();
                   app.save(EditorSaves::SaveKind::Ordinary);
                 },
                 [&](const NotebookTransition::FocusNoteTree&) {
                   const auto tab = notebook_state.get_editing();
                   if (!tab) {
                     (void)log_none(std::optional<bool>(), "No note opened");
                     return;
                   }
                   notebook.update_items(notebook_state.root);
                   notebook.select_item((*tab)->note.id);
                 },
                 [&](const NotebookTransition::MarkClean& clean) { notebook.mark_clean(clean.note_id); },
                 [&](const NotebookTransition::Alert& alert) {
                   app.log("[Alert] " + alert.text);
                   Feedback::alert(app.context, alert.text);
                 },
                 // The save follows its own conflicts (tui/save); any other
                 // is said.
                 [&](const NotebookTransition::Conflict& conflict) {
                   app.log("[Alert] " + conflict.text);
                   Feedback::alert(app.context, conflict.text);
                 },
                 [&](const NotebookTransition::Editor& command) { apply_editor_command(app, command); },
                 [&](const NotebookTransition::ShowVimKeymap& page) { app.context.vim_keymap = page.page; },
                 [&](const NotebookTransition::RefreshTree&) { transition::rebuild_and_copy_tabs(app); },
                 [](const NotebookTransition::Unhandled&) {},
                 [](const NotebookTransition::Nothing&) {},
             },
             transition.value);

  if (sync) app.maybe_schedule_sync();
}

}  // namespace

void App::handle_transition(store::Transition transition) {
  std::visit(transition::Overloaded{
                 [&](const store::Transition::KeymapToggled& toggled) { context.show_key_help = !toggled.was_shown; },
                 [&](store::EntryTransition& entry) { handle_entry_transition(std::move(entry)); },
                 [&](store::Transition::Message& message) {
                   log(message.text);
                   set_status(std::move(message.text));
                 },
                 [&](store::Transition::ErrorMessage& error) {
                   log("[Err] " + error.text);
                   Feedback::alert(context, std::move(error.text));
                 },
                 [&](NotebookTransition& notebook) { follow_notebook(*this, std::move(notebook)); },
             },
             transition.value);
}

}  // namespace mw::tui
