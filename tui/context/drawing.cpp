// The context around a drawing: fitted to the drawing's sizes before it,
// the lists' windows kept after it.

#include "tui/context/context.hpp"
#include "tui/context/editor_caches.hpp"
#include "tui/terminal/error.hpp"

namespace mw::tui {
namespace {

// Every list the context holds, open dialogs' included.
template <class F>
void for_each_list(Context& c, F&& visit) {
  // The visitor must get the context's own objects, not copies, because `keep_shown` recognises a
  // list by its address. A list missing here would never get its drawn window back.
  visit(c.entry.list);
  visit(c.settings.section_list);
  visit(c.settings.item_list);
  visit(c.discovery.results_state);
  NotebookContext& n = c.notebook;
  for (ListState* list :
       {&n.tree_state, &n.filter_state, &n.note_actions_state, &n.directory_actions_state, &n.workspace_picker_state,
        &n.tag_picker_state, &n.color_picker_state, &n.download_state, &n.mirror_path_state}) {
    visit(*list);
  }
  // Visits the given list members of a dialog, and none while the dialog is closed.
  const auto each = [&](auto& dialog, auto... lists) {
    if (dialog) (visit((*dialog).*lists), ...);
  };
  each(c.theme_selector, &ThemeSelector::list);
  each(c.version_history, &VersionHistoryContext::list);
  each(c.devices_dialog, &DevicesDialogContext::list);
  each(c.exclusion_dialog, &ExclusionDialogContext::list);
  each(c.obsidian_import, &ObsidianImportContext::list);
  each(c.orphaned_paths_dialog, &OrphanedPathsDialogContext::list);
  each(c.mirrors_dialog, &MirrorsDialogContext::list);
  each(c.ping_notifications_dialog, &PingNotificationsContext::list);
  each(c.teams_dialog, &TeamsDialogContext::teams_list, &TeamsDialogContext::invitations_list);
  each(c.team_detail_dialog, &TeamDetailDialogContext::members_list, &TeamDetailDialogContext::invitations_list);
  each(c.invitations_dialog, &InvitationsDialogContext::list);
  each(c.share_to_team_dialog, &ShareToTeamDialogContext::teams_list, &ShareToTeamDialogContext::workspaces_list);
  each(c.shared_workspaces_dialog, &SharedWorkspacesDialogContext::workspaces_list,
       &SharedWorkspacesDialogContext::notes_list);
  each(c.note_picker_dialog, &NotePickerDialogContext::list);
}

}  // namespace

// Called before each drawing that shows the panel, so it returns at once while the size stays the
// same. `laid_out` makes the first call go through even if the size happens to equal the initial
// values.
void TerminalContext::fit_grid(std::uint16_t columns, std::uint16_t rows) {
  if (laid_out && last_width == columns && last_height == rows) return;
  laid_out = true;
  // Noted before the pty is resized, so a failed resize is not tried again until the size changes.
  last_width = columns;
  last_height = rows;
  grid.resize(columns, rows);
  if (!shell || !shell->pty) return;
  // The pty takes rows first, the grid columns first. The grid is resized even with no shell
  // running.
  if (auto resized = shell->pty->resize(rows, columns); !resized) {
    error = "Terminal resize failed: " + terminal::TerminalError::from(resized.error()).display();
  } else {
    error.reset();
  }
}

void Context::fit(const FrameFit& fit) {
  if (fit.note_tree) notebook.ensure_search_selection_visible();
  // A preview no pane shows any more is let go: a long note's is large.
  const EditorItem* previewed = notebook.mode.kind == NotebookModeKind::Preview ? notebook.try_get_editor() : nullptr;
  for (auto& [id, editor] : notebook.editors) {
    // Editors are compared by address. Outside preview mode `previewed` is null, so each editor
    // lets its preview go.
    if (&editor != previewed) drop_preview(editor);
  }
  if (fit.editor) {
    const Rect pane = fit.editor->pane;
    const Rect inner = fit.editor->inner;
    // Two rows go to the frame: 24 gives 22. Below 2 the result is set to 0, as 1 - 2 cast to 16
    // bits would be 65535.
    notebook.preview_height = pane.height < 2 ? 0 : static_cast<std::uint16_t>(pane.height - 2);
    if (EditorItem* editor = notebook.try_get_editor_mut()) {
      switch (notebook.mode.kind) {
        case NotebookModeKind::EditorNormal:
          // With the cursor on row 30 and 20 rows to show, the highlights are made current from
          // row 11.
          refresh_highlights(*editor, first_visible_line(editor->textarea.cursor().row, inner.height), inner.height);
          break;
        case NotebookModeKind::Preview:
          refresh_preview(*editor, inner.width);
          break;
        default:
          configure_editor_styles(editor->textarea, notebook.mode, notebook.show_line_numbers);
          break;
      }
    }
  }
  if (fit.terminal_grid) terminal.fit_grid(fit.terminal_grid->width, fit.terminal_grid->height);
  if (fit.key_file_exists) {
    // The settings keys count the rows these flags show.
    settings.signed_in = auth_state.user.has_value();
    settings.key_file_exists = *fit.key_file_exists;
    settings.vault_unlocked = encryption_key.has_value();
    // Has to follow the three flags, as the number of rows it clamps to depends on them.
    settings.clamp_item_selection();
  }
}

// The pointers are only compared, never followed, so an entry whose list is no longer in the
// context simply matches nothing.
void Context::keep_shown(const ShownLists& shown) {
  if (shown.lists().empty()) return;
  for_each_list(*this, [&](ListState& list) {
    for (const auto& [drawn, window] : shown.lists()) {
      if (drawn == &list) list = window;
    }
  });
}

}  // namespace mw::tui
