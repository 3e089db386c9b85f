// The keys of the dialogs about notes, files and devices: version history,
// add method, exclusions, the Obsidian import, orphaned paths, parse
// errors, duplicate ids, conflicts, devices and mirrors.

#include "tui/context/dialog_keys.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/util/text.hpp"

#include <algorithm>

namespace mw::tui {

namespace {

using keys::edit_line;
using keys::is_next;
using keys::is_previous;

}  // namespace

// Expects the dialog to be open, like the other handlers here, which dereference theirs without a
// test. Scrolling of the detail text is settled first, then the move through the list, and last
// the keys that act on the highlighted version.
std::optional<Action> version_history_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.version_history;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseVersionHistory);
  const auto count = dialog.versions.size();
  // With no versions only Esc does anything.
  if (count == 0) return Action::none();
  // The preview or diff beside the list: PageUp and PageDown by half a
  // pane, j and k by a line (the arrows move through the versions then),
  // never past its last line.
  const std::optional<std::string>& detail = dialog.preview_text ? dialog.preview_text : dialog.diff_text;
  const bool page = key.is(KeyKind::PageDown) || key.is(KeyKind::PageUp);
  if (page || (detail && (key.is(U'j') || key.is(U'k')))) {
    const std::size_t step = page ? 10 : 1;
    const std::size_t lines = detail ? text::lines_of(*detail).size() : 0;
    auto& at = dialog.detail_scroll;
    const bool down = key.is(KeyKind::PageDown) || key.is(U'j');
    // With 25 lines and the offset at 20, PageDown gives min(30, 24), the last line. At 4, PageUp
    // gives 0 rather than wrapping below it. With no text the offset goes to 0 on PageDown.
    at = down ? std::min(at + step, lines > 0 ? lines - 1 : 0) : (at > step ? at - step : 0);
    return Action::none();
  }
  const bool moving = is_next(key) || is_previous(key);
  if (is_next(key)) dialog.list.select_next();
  if (is_previous(key)) dialog.list.select_previous();
  // Read after the move, so the actions below are about the version now highlighted.
  const auto row = keys::selected_index(dialog.list, count);
  if (!row) return Action::none();
  const auto version = dialog.versions[*row].version_number;
  // Compares the highlighted version with the one in the next row, whose number is passed first.
  // The last row has nothing after it, so it gives no action.
  const auto diff = [&]() -> Action {
    if (*row + 1 >= count) return Action::none();
    return make<TuiActionKind::ShowVersionDiff>(dialog.note_id, dialog.versions[*row + 1].version_number, version);
  };
  if (moving) {
    // What is shown beside the list follows the highlight.
    if (dialog.preview_text) return make<TuiActionKind::PreviewVersion>(dialog.note_id, version);
    if (dialog.diff_text) {
      // On the last row no new diff will come to replace the old one, so the old one is cleared
      // here along with its scroll offset.
      if (*row + 1 >= count) {
        dialog.diff_text.reset();
        dialog.detail_scroll = 0;
      }
      return diff();
    }
    return Action::none();
  }
  if (key.is(U'd')) return diff();
  if (key.is(U'p')) return make<TuiActionKind::PreviewVersion>(dialog.note_id, version);
  if (key.is(KeyKind::Enter)) return make<TuiActionKind::RestoreVersion>(dialog.note_id, version);
  return Action::none();
}

// Each letter acts at once, whatever is highlighted; Enter takes the highlighted option. The
// indexes 0 to 3 follow the order i, h, t, p, and 4 is the mirror.
std::optional<Action> add_method_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.add_method_dialog;
  const bool one_file = dialog.files.size() == 1;
  if (key.is(U'i')) return Action(TuiActionKind::AddFilesViaFrontmatter);
  if (key.is(U'h')) return Action(TuiActionKind::AddFilesViaHtmlComment);
  if (key.is(U't')) return Action(TuiActionKind::AddFilesToUserToml);
  if (key.is(U'p')) return Action(TuiActionKind::AddFilesToProjectToml);
  // A mirror is offered for a single file only; with more, the key does nothing.
  if (key.is(U'm')) return one_file ? Action(TuiActionKind::AddFilesViaMirror) : Action::none();
  if (is_next(key) || is_previous(key)) {
    // Every move goes forward: the options are few and wrap.
    const int options = one_file ? 5 : 4;
    // With one file, 3 goes to (3 + 1) % 5 = 4, the mirror. With several, (3 + 1) % 4 = 0, so the
    // highlight passes over it.
    dialog.selected = static_cast<std::uint8_t>((dialog.selected + 1) % options);
    return Action::none();
  }
  if (key.is(KeyKind::Enter)) {
    switch (dialog.selected) {
      case 0:
        return Action(TuiActionKind::AddFilesViaFrontmatter);
      case 1:
        return Action(TuiActionKind::AddFilesViaHtmlComment);
      case 2:
        return Action(TuiActionKind::AddFilesToUserToml);
      case 4:
        return Action(TuiActionKind::AddFilesViaMirror);
      // Index 3, the project file.
      default:
        return Action(TuiActionKind::AddFilesToProjectToml);
    }
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseAddMethodDialog);
  return Action::none();
}

// Has two states: moving through the patterns, and typing a new one. While `editing` is set, the
// letters that are commands in the list are plain text.
std::optional<Action> exclusion_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.exclusion_dialog;
  if (!dialog.editing) {
    if (key.is(U'a')) {
      dialog.editing = true;
      dialog.input.clear();
      dialog.cursor = 0;
    } else if (key.is(U'd') || key.is(KeyKind::Delete)) {
      // Asked like every removal: a word typed on after Enter starts with
      // its letter as often as not.
      const auto* pattern = keys::selected(dialog.list, dialog.patterns);
      if (!pattern) return Action::none();
      return keys::ask("Remove '" + *pattern + "' from the list?", Action(TuiActionKind::RemoveExclusion));
    } else if (is_next(key)) {
      dialog.list.select_next();
    } else if (is_previous(key)) {
      dialog.list.select_previous();
    } else if (key.is(KeyKind::Esc)) {
      return Action(TuiActionKind::CloseExclusionDialog);
    }
    return Action::none();
  }
  // Both keys end the typing and empty the field; only Enter with something typed adds a pattern.
  if (key.is(KeyKind::Enter) || key.is(KeyKind::Esc)) {
    // Takes the text and leaves the field empty, so the text survives the clean-up that follows.
    auto typed = std::exchange(dialog.input, {});
    dialog.cursor = 0;
    dialog.editing = false;
    // Only tests for blank input. Spaces around a pattern are passed on as typed.
    const bool blank = typed.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
    if (key.is(KeyKind::Esc) || blank) return Action::none();
    return make<TuiActionKind::AddExclusion>(std::move(typed));
  }
  (void)edit_line(dialog.input, dialog.cursor, key, false);
  return Action::none();
}

// The meaning of a key depends on the step: 0 is the vault path, 1 the files, 2 the method, 3 the
// options. Esc closes the dialog in each of these.
std::optional<Action> obsidian_import_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.obsidian_import;
  const auto step = dialog.step;
  // Step 4 swallows all keys, Esc included, so the dialog cannot be closed from here until the
  // step changes.
  if (step == 4) return Action::none();
  if (step == 5) {
    if (key.is(KeyKind::Enter) || key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseObsidianImport);
    return Action::none();
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseObsidianImport);
  // Step 0 is left out because Tab starts the scan of the vault there.
  if (step >= 1 && step <= 3 && key.is(KeyKind::Tab)) {
    return Action(key.shift ? TuiActionKind::ObsidianImportPreviousStep : TuiActionKind::ObsidianImportNextStep);
  }
  switch (step) {
    case 1:
      if (key.is(U' ')) return Action(TuiActionKind::ObsidianImportToggleSelectedFile);
      if (key.is(U'a')) return Action(TuiActionKind::ObsidianImportToggleSelectAll);
      if (is_next(key)) dialog.list.select_next();
      if (is_previous(key)) dialog.list.select_previous();
      return Action::none();
    case 2:
      if (key.is(U'h')) dialog.html_comment_method = true;
      if (key.is(U'i')) dialog.html_comment_method = false;
      if (key.is(KeyKind::Enter)) return Action(TuiActionKind::ObsidianImportNextStep);
      return Action::none();
    case 3:
      // The highlight stops at 0 and 2 instead of wrapping; these are the three indexes that
      // `toggle_current_option` knows.
      if (is_previous(key) && dialog.option > 0) --dialog.option;
      if (is_next(key) && dialog.option < 2) ++dialog.option;
      if (key.is(U' ') || key.is(KeyKind::Enter)) return Action(TuiActionKind::ObsidianImportToggleCurrentOption);
      return Action::none();
    default:  // the vault path
      if (key.is(KeyKind::Enter)) return Action(TuiActionKind::ObsidianImportNextStep);
      if (key.is(KeyKind::Tab)) {
        return dialog.vault_path.empty() ? Action::none() : Action(TuiActionKind::ObsidianImportScanVault);
      }
      // The error goes once the path is edited. Keys that just move the cursor leave the text as
      // it was, so the error stays.
      if (edit_line(dialog.vault_path, dialog.cursor, key, true) && key.kind != KeyKind::Left &&
          key.kind != KeyKind::Right && key.kind != KeyKind::Home && key.kind != KeyKind::End) {
        dialog.error.reset();
      }
      return Action::none();
  }
}

void ObsidianImportContext::toggle_current_option() {
  if (option == 0) convert_wiki_links = !convert_wiki_links;
  if (option == 1) preserve_structure = !preserve_structure;
  if (option == 2) import_in_place = !import_in_place;
}

// Files are ticked by their row in `files`, not by path, so the ticks hold only as long as that
// list keeps its order.
void ObsidianImportContext::toggle_selected_file() {
  if (!list.selected) return;
  if (!selected_files.erase(*list.selected)) selected_files.insert(*list.selected);
}

// A partly ticked list becomes fully ticked: with 2 of 3 ticked the sizes differ and the third is
// added. Only a full one is cleared.
void ObsidianImportContext::toggle_select_all() {
  if (selected_files.size() == files.size()) {
    selected_files.clear();
    return;
  }
  for (std::size_t i = 0; i < files.size(); ++i) selected_files.insert(i);
}

// Enter acts on whichever of the two choices has the focus: closing the dialog, or removing the
// highlighted path from the config file it is listed in.
std::optional<Action> orphaned_paths_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.orphaned_paths_dialog;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseOrphanedPathsDialog);
  if (dialog.entries.empty()) return Action::none();
  if (key.is(KeyKind::Enter)) {
    const auto row = keys::selected_index(dialog.list, dialog.entries.size());
    if (!row) return Action::none();
    if (dialog.ignore_focused) return Action(TuiActionKind::CloseOrphanedPathsDialog);
    const auto& entry = dialog.entries[*row];
    return make<TuiActionKind::RemoveOrphanedPath>(entry.path, entry.config_file);
  }
  if (key.is(KeyKind::Tab) || key.is(U'l')) dialog.ignore_focused = !dialog.ignore_focused;
  if (is_next(key) || is_previous(key)) {
    if (is_next(key)) dialog.list.select_next();
    if (is_previous(key)) dialog.list.select_previous();
    // Moving to another entry puts the focus back on removal, so Enter then applies to the newly
    // highlighted path.
    dialog.ignore_focused = false;
  }
  return Action::none();
}

std::optional<Action> parse_error_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.parse_error_dialog;
  if (key.is(U'j') || key.is(U'k') || key.is(U'l') || key.is(KeyKind::Tab)) {
    // There are just two choices, so each of these keys, up or down, swaps them.
    dialog.ignore_focused = !dialog.ignore_focused;
  }
  if (key.is(KeyKind::Enter)) {
    if (dialog.ignore_focused) return Action(TuiActionKind::CloseParseErrorDialog);
    return make<TuiActionKind::RepairFrontmatter>(dialog.path.string());
  }
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseParseErrorDialog);
  return Action::none();
}

std::optional<Action> duplicate_id_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.duplicate_id_dialog;
  if (is_next(key)) dialog.option = static_cast<std::uint8_t>((dialog.option + 1) % 3);
  // Adding 2 goes one back without a negative remainder: 0 becomes 2, and 2 becomes 4 % 3 = 1.
  // With 0 - 1 the remainder would be -1, which turns into 255 in 8 bits.
  if (is_previous(key)) dialog.option = static_cast<std::uint8_t>((dialog.option + 2) % 3);
  if (key.is(KeyKind::Enter)) {
    const auto option = dialog.option;
    // Option 0 gives the displaced file a new id, option 1 the owner; the other file's path goes
    // along second. Option 2 only closes the dialog.
    auto path = option == 0 ? dialog.displaced.string() : dialog.owner.string();
    auto other = option == 0 ? dialog.owner.string() : dialog.displaced.string();
    // `dialog` refers into this optional, so the option and both paths are copied out before it is
    // reset.
    c.duplicate_id_dialog.reset();
    if (option > 1) return Action::none();
    return make<TuiActionKind::RegenerateId>(std::move(path), std::move(other));
  }
  if (key.is(KeyKind::Esc)) c.duplicate_id_dialog.reset();
  return Action::none();
}

std::optional<Action> conflict_dialog_keys(Context& c, const KeyInput& key) {
  // The numbers are cast straight to `ConflictResolution`, so its values must stay in the order
  // asked for below: 0 this device's text, 1 the other's, 2 the merge.
  const auto resolve = [&](std::int64_t choice) {
    return make<TuiActionKind::ResolveConflict>(c.conflict_dialog->conflict_id,
                                                static_cast<ConflictResolution>(choice));
  };
  // The dialog opens by itself when a conflict comes in, maybe in the
  // middle of a word: each way out is asked once more.
  const auto& name = c.conflict_dialog->note_name;
  if (key.is(U'l')) return keys::ask("Keep this device's text of '" + name + "'?", resolve(0));
  if (key.is(U'r')) return keys::ask("Keep the other device's text of '" + name + "'?", resolve(1));
  if (key.is(U'm')) return keys::ask("Merge both texts of '" + name + "'?", resolve(2));
  // Closes the dialog without an action, so nothing is resolved.
  if (key.is(KeyKind::Esc)) c.conflict_dialog.reset();
  return Action::none();
}

std::optional<Action> devices_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.devices_dialog;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseDevicesDialog);
  if (dialog.devices.empty()) return Action::none();
  if (is_next(key)) dialog.list.select_next();
  if (is_previous(key)) dialog.list.select_previous();
  if (key.is(U'd')) {
    const auto row = keys::selected_index(dialog.list, dialog.devices.size());
    if (!row) return Action::none();
    const auto& device = dialog.devices[*row];
    // The device in use is not offered for removal here; the key is ignored on its row.
    if (dialog.this_device_id && *dialog.this_device_id == device.device_id) return Action::none();
    // Removing signs that device out of the notebook: asked first.
    return keys::ask("Remove device '" + device.name + "'?", make<TuiActionKind::RemoveDevice>(device.device_id));
  }
  return Action::none();
}

std::optional<Action> mirrors_dialog_keys(Context& c, const KeyInput& key) {
  auto& dialog = *c.mirrors_dialog;
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::CloseMirrorsDialog);
  // Stands before the test for an empty list, so that a first mirror can be created from here.
  if (key.is(U'c')) return Action(TuiActionKind::StartCreateMirrorFromSettings);
  if (dialog.mirrors.empty()) return Action::none();
  // Case matters: a capital S syncs all mirrors, a small s only the highlighted one.
  if (key.is(U'S')) return Action(TuiActionKind::SyncAllMirrors);
  if (is_next(key)) dialog.list.select_next();
  if (is_previous(key)) dialog.list.select_previous();
  // Looked up after the move and needed by each key below, which all act on one mirror.
  const auto row = keys::selected_index(dialog.list, dialog.mirrors.size());
  if (!row) return Action::none();
  const auto& mirror = dialog.mirrors[*row];
  if (key.is(U'd')) {
    // Only the question shows the target cut to 40; the action carries the mirror's id, so the
    // shortening cannot affect which one is removed.
    return keys::ask("Remove mirror to '" + text::truncate_path_for_display(mirror.target.string(), 40) + "'?",
                     make<TuiActionKind::RemoveMirror>(mirror.mirror_id));
  }
  if (key.is(U'e')) return make<TuiActionKind::ToggleMirror>(mirror.mirror_id);
  if (key.is(U's')) return make<TuiActionKind::SyncMirror>(mirror.mirror_id);
  return Action::none();
}

}  // namespace mw::tui
