// The notebook screen's key map and its key-help group.

#include "tui/context/key_helpers.hpp"
#include "tui/context/notebook.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

#include <algorithm>
#include <span>

namespace mw::tui {

namespace {

using K = TuiActionKind;
using keys::ask;
using keys::is_next;
using keys::is_previous;

using keys::prompt;

Action event(NotebookEvent e) { return Action::dispatch(mw::Event(std::move(e))); }

Action quit_menu(bool save_first) { return make<K::OpenQuitMenu>(save_first); }

Action with_colour(std::optional<std::string> colour) { return make<K::CreateTagWithColor>(std::move(colour)); }

// Next or previous on `list`; true when the key was one of those.
bool move(ListState& list, const KeyInput& key) {
  if (is_next(key)) {
    list.select_next();
    return true;
  }
  if (is_previous(key)) {
    list.select_previous();
    return true;
  }
  return false;
}

// "        Name: value": the label right-aligned in 12 columns.
std::string info_line(std::string_view label, std::string_view value) {
  const auto width = text::char_count(label);
  return std::string(width < 12 ? 12 - width : 0, ' ') + std::string(label) + ": " + std::string(value);
}

std::uint16_t saturating(std::int32_t value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 65535)); }

}  // namespace

Action NotebookContext::consume(const KeyInput& key, const std::optional<std::filesystem::path>& home) {
  if (mode.kind == NotebookModeKind::NoteTree && key.control && key.is(U'f')) {
    mode = NotebookModeKind::Search;
    search_query.clear();
    search_cursor = 0;
    return Action::none();
  }
  switch (mode.kind) {
    case NotebookModeKind::NoteTree:
      return consume_tree(key);
    case NotebookModeKind::NoteActions:
      return consume_note_actions(key);
    case NotebookModeKind::DirectoryActions:
      return consume_directory_actions(key);
    case NotebookModeKind::Filter:
      return consume_filter(key);
    case NotebookModeKind::Search:
      return consume_search(key);
    case NotebookModeKind::WorkspacePicker:
      return consume_workspace_picker(key);
    case NotebookModeKind::TagPicker:
      return consume_tag_picker(key);
    case NotebookModeKind::TagColorPicker:
      return consume_color_picker(key);
    case NotebookModeKind::Download:
      return consume_path_picker(key, true, home);
    case NotebookModeKind::MirrorPath:
      return consume_path_picker(key, false, home);
    case NotebookModeKind::EditorNormal:
      return consume_editor_normal(key);
    case NotebookModeKind::EditorInsert:
      return consume_editor_insert(key);
    case NotebookModeKind::Preview:
      return consume_preview(key);
    case NotebookModeKind::Numbering:
    case NotebookModeKind::Gateway:
    case NotebookModeKind::MoveMode:
    case NotebookModeKind::ReorderMode:
    case NotebookModeKind::Terminal:
      break;
  }
  return Action::pass_through();
}

Action NotebookContext::consume_tree(const KeyInput& key) {
  const bool searching = !search_query.empty();
  if (searching) ensure_search_selection_visible();
  if (key.is(U'+') || key.is(U'=')) return K::IncreaseTerminalSize;
  if (key.is(U'-') || key.is(U'_')) return K::DecreaseTerminalSize;
  if (key.is(U',')) return K::OpenSettings;
  if (key.is(U'/')) return K::OpenFileDiscovery;
  if (key.is(U'`')) return K::ToggleTerminal;
  if (key.is(U't')) return K::OpenTagFilter;
  if (key.is(U'w')) return K::OpenWorkspaceFilter;
  if (key.is(U'T') || key.is(U'W')) return K::ClearFilter;
  if (key.is(U'h')) return current_workspace_id ? Action(K::ExitWorkspace) : Action::pass_through();
  if (key.is(U'g') || key.is(U'G') || is_next(key) || is_previous(key)) {
    if (!searching) return Action::pass_through();
    if (key.is(U'g')) {
      select_first_filtered();
    } else if (key.is(U'G')) {
      select_last_filtered();
    } else {
      move_among_matches(is_next(key));
    }
    return Action::none();
  }
  if (key.is(KeyKind::Esc)) return quit_menu(false);
  const bool open = key.is(KeyKind::Enter) || key.is(U'l');
  if (!open && !key.is(U'm') && !key.is(U'n')) return Action::pass_through();
  const auto* row = selected_item();
  if (!row) return Action::pass_through();
  // A team's shared workspace lists the cloud's notes, which this notebook
  // may not hold: its handler finds where the note can be opened.
  if (open && row->note() && current_workspace_id &&
      std::ranges::find(shared_workspaces, *current_workspace_id, &SharedWorkspaceData::id) !=
          shared_workspaces.end()) {
    return make<K::OpenSharedNote>(row->note()->id);
  }
  if (key.is(U'n')) return row->in_workspaces_section() ? Action(K::PromptNewWorkspace) : Action::pass_through();
  if (key.is(U'm')) {
    if (row->in_workspaces_section()) return Action::none();
    (row->note() ? note_actions_state : directory_actions_state).select(0);
    return Action::pass_through();
  }
  if (std::holds_alternative<TreeItemKind::SectionHeader>(row->kind)) return K::ToggleWorkspacesSection;
  if (const auto* w = std::get_if<TreeItemKind::Workspace>(&row->kind)) return make<K::EnterWorkspace>(w->workspace.id);
  if (const auto* w = std::get_if<TreeItemKind::SharedWorkspace>(&row->kind)) {
    return make<K::EnterSharedWorkspace>(w->workspace.id);
  }
  if (std::holds_alternative<TreeItemKind::ActionButton>(row->kind)) return K::PromptNewWorkspace;
  return Action::pass_through();
}

bool NotebookContext::selected_note_cloud_only() const noexcept {
  const auto* row = selected_item();
  return row && row->note() && row->cloud_only;
}

std::span<const std::string_view> NotebookContext::note_action_rows() const noexcept {
  if (selected_note_cloud_only()) return kCloudOnlyNoteActions;
  return kNoteActions;
}

Action NotebookContext::consume_note_actions(const KeyInput& key) {
  const auto* row = selected_item();
  const auto* note = row ? row->note() : nullptr;
  const std::span<const std::string_view> labels = note_action_rows();
  const auto offers = [&](std::string_view label) { return std::ranges::find(labels, label) != labels.end(); };
  if (move(note_actions_state, key)) return Action::none();
  if (key.is(U'p')) return offers("Toggle pin") && note ? make<K::ToggleNotePin>(note->id) : Action::none();
  if (key.is(U's')) return offers("Toggle sync") && note ? make<K::ToggleNoteSync>(note->id) : Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) return event(NotebookEvent::CloseNoteActionsDialog{});
  if (!key.is(KeyKind::Enter)) return Action::none();
  const auto index = log_none(note_actions_state.selected, "note action must not be empty").value_or(0);
  if (index >= labels.size()) return Action::none();
  const auto label = labels[index];
  if (label == "Close") return event(NotebookEvent::CloseNoteActionsDialog{});
  if (label == "Rename note") {
    return prompt({"Enter new note name:"}, note ? std::optional(note->name) : std::nullopt, K::RenameNote);
  }
  if (label == "Add to workspace") return K::OpenWorkspacePicker;
  if (label == "Manage tags") return K::OpenTagPicker;
  if (label == "Remove note") return ask("Confirm to remove note?", K::RemoveNote);
  if (!note) return Action::none();
  if (label == "Set alias") {
    return prompt({"File: " + note->name, "Enter display alias (empty to clear):"}, note->alias, K::SetNoteAlias);
  }
  const struct {
    std::string_view label;
    TuiActionKind kind;
  } by_id[] = {
      {"Toggle pin", K::ToggleNotePin},           {"Share to team", K::OpenShareToTeamDialog},
      {"Create mirror", K::CreateMirrorForNote},  {"Toggle sync", K::ToggleNoteSync},
      {"Version History", K::OpenVersionHistory}, {"Show note info", K::OpenNoteInfo},
      {"Download to device", K::OpenDownloadDialog},
  };
  for (const auto& entry : by_id) {
    if (entry.label == label) return keys::with_text(entry.kind, note->id);
  }
  return Action::none();
}

Action NotebookContext::consume_directory_actions(const KeyInput& key) {
  if (move(directory_actions_state, key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) return event(NotebookEvent::CloseDirectoryActionsDialog{});
  if (!key.is(KeyKind::Enter)) return Action::none();
  const auto index = log_none(directory_actions_state.selected, "directory action must not be empty").value_or(0);
  const auto* row = selected_item();
  if (!row || index >= kDirectoryActions.size()) return Action::none();
  const auto label = kDirectoryActions[index];
  if (label == "Add note") return prompt({"Enter note name:"}, std::nullopt, K::AddNote);
  if (label == "Add directory") return prompt({"Enter directory name:"}, std::nullopt, K::AddDirectory);
  if (label == "Rename directory") {
    return prompt({"Enter new directory name:"}, std::string(row->name()), K::RenameDirectory);
  }
  // Asked by its handler, which counts the notes that go with it.
  if (label == "Remove directory") return K::AskRemoveDirectory;
  if (label == "Show directory info") {
    const auto* dir = row->directory();
    if (!dir) return Action::none();
    const auto parent = dir->parent_id == dir->id ? std::string("(root)") : dir->parent_id;
    return make<K::ShowInfo>("Directory info",
                             std::vector<std::string>{info_line("Name", dir->name), info_line("Directory ID", dir->id),
                                                      info_line("Parent ID", parent), "",
                                                      info_line("Created at", dir->created_at),
                                                      info_line("Updated at", dir->updated_at)});
  }
  return event(NotebookEvent::CloseDirectoryActionsDialog{});
}

Action NotebookContext::consume_filter(const KeyInput& key) {
  if (move(filter_state, key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) {
    mode = NotebookModeKind::NoteTree;
    return Action::none();
  }
  if (!key.is(KeyKind::Enter)) return Action::none();
  // The opening action names the kind; without one, workspaces first. The
  // list the row is taken from and the kind of the new filter agree.
  const bool workspace = (!tree_filter || tree_filter->kind == TreeFilter::Kind::Workspace) &&
                         !filter_workspaces.empty();
  const auto* chosen = keys::selected(filter_state, workspace ? filter_workspaces : filter_tags);
  if (!chosen) return Action::none();
  tree_filter = TreeFilter{workspace ? TreeFilter::Kind::Workspace : TreeFilter::Kind::Tag, *chosen};
  mode = NotebookModeKind::NoteTree;
  return Action(TuiAction(TuiActionKind::ApplyTreeFilter));
}

Action NotebookContext::consume_search(const KeyInput& key) {
  ensure_search_selection_visible();
  if (key.is(KeyKind::Char) || key.is(KeyKind::Backspace)) {
    keys::edit_line(search_query, search_cursor, key, false);
    ensure_search_selection_visible();
    return Action::none();
  }
  if (key.is(KeyKind::Left) || key.is(KeyKind::Right)) {
    keys::edit_line(search_query, search_cursor, key, false);
    return Action::none();
  }
  if (key.is(KeyKind::Up) || key.is(KeyKind::Down)) {
    if (search_query.empty()) return Action::pass_through();
    move_among_matches(key.is(KeyKind::Down));
    return Action::none();
  }
  if (key.is(KeyKind::Enter)) {
    ensure_search_selection_visible();
    mode = NotebookModeKind::NoteTree;
    return Action::none();
  }
  if (key.is(KeyKind::Esc)) {
    search_query.clear();
    search_cursor = 0;
    mode = NotebookModeKind::NoteTree;
  }
  return Action::none();
}

Action NotebookContext::consume_workspace_picker(const KeyInput& key) {
  if (move(workspace_picker_state, key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) return K::CloseWorkspacePicker;
  if (key.is(U'n')) return prompt({"Enter new workspace name:"}, std::nullopt, K::CreateWorkspace);
  const auto* item = keys::selected(workspace_picker_state, workspace_items);
  if (!item) return Action::none();
  if (key.is(KeyKind::Enter)) {
    return keys::with_text(item->assigned ? K::RemoveNoteFromWorkspace : K::AssignNoteToWorkspace, item->id);
  }
  if (key.is(U'e')) return prompt({"Enter new workspace name:"}, item->name, make<K::RenameWorkspace>(item->id));
  if (key.is(U'd')) return ask("Delete workspace '" + item->name + "'?", make<K::DeleteWorkspace>(item->id));
  return Action::none();
}

Action NotebookContext::consume_tag_picker(const KeyInput& key) {
  if (move(tag_picker_state, key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) return K::CloseTagPicker;
  if (key.is(U'n')) return prompt({"Enter new tag name:"}, std::nullopt, K::ShowTagColorPicker);
  const auto* item = keys::selected(tag_picker_state, tag_items);
  if (!item) return Action::none();
  if (key.is(KeyKind::Enter)) return keys::with_text(item->assigned ? K::RemoveNoteFromTag : K::AssignNoteToTag, item->id);
  if (key.is(U'e')) return prompt({"Enter new tag name:"}, item->name, make<K::RenameTag>(item->id));
  if (key.is(U'd')) return ask("Delete tag '" + item->name + "'?", make<K::DeleteTag>(item->id));
  return Action::none();
}

Action NotebookContext::consume_color_picker(const KeyInput& key) {
  if (move(color_picker_state, key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Enter)) {
    const auto index = keys::selected_index(color_picker_state, kTagColors.size());
    return with_colour(index ? std::optional<std::string>(kTagColors[*index].value) : std::nullopt);
  }
  if (key.is(U's')) return with_colour(std::nullopt);
  if (key.is(KeyKind::Esc)) return K::CancelTagColorPicker;
  return Action::none();
}

Action NotebookContext::consume_path_picker(const KeyInput& key, bool download,
                                            const std::optional<std::filesystem::path>& home) {
  auto& list = download ? download_state : mirror_path_state;
  const auto& paths = download ? download_paths : mirror_paths;
  const auto& note_id = download ? download_note_id : mirror_note_id;
  const auto close = download ? K::CloseDownloadDialog : K::CloseMirrorPathPicker;
  // The note's id and the target; a typed target comes from the prompt.
  const auto execute = [&](std::string target) -> Action {
    if (download) return make<K::ExecuteDownload>(*note_id, std::move(target));
    return make<K::ExecuteMirrorCreation>(*note_id, std::move(target), false);
  };
  if (keys::move_in(list, paths.size(), key)) return Action::none();
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(KeyKind::Esc)) return close;
  if (key.is(KeyKind::Enter)) {
    const auto* path = keys::selected(list, paths);
    if (!path) return Action::none();
    if (!note_id) return close;
    return execute(*path);
  }
  if (key.is(U'm')) {
    if (!note_id) return close;
    const auto hint = path_utils::notes_directory_hint(notes_directory, home, data_dir);
    return prompt({download ? "Enter download path:" : "Enter target path for mirror:",
                   "e.g. " + hint + (download ? "/note.md" : "/mirrors/note.md")},
                  std::nullopt, execute(""));
  }
  return Action::none();
}

Action NotebookContext::consume_editor_normal(const KeyInput& key) {
  if (!mode.idle) return Action::pass_through();
  if (key.control && key.is(U'p')) return K::TogglePreview;
  if (key.is(U',')) return K::OpenSettings;
  if (key.is(U'/')) return K::OpenDiscovery;
  if (key.is(KeyKind::Tab)) {
    show_tree = true;
    update_yank();
    return K::SaveAndPassThrough;
  }
  if (key.is(KeyKind::Esc)) return quit_menu(true);
  return Action::pass_through();
}

Action NotebookContext::consume_editor_insert(const KeyInput& key) {
  if (key.is(KeyKind::Esc)) return event(NotebookEvent::ViewNote{});
  if (key.control && key.kind == KeyKind::Char) {
    switch (key.character) {
      case U'b':
        insert_bold();
        return Action::none();
      case U'i':
        insert_italic();
        return Action::none();
      case U'k':
        insert_link();
        return Action::none();
      case U'l':
        toggle_checkbox();
        return Action::none();
      case U's':
        insert_strikethrough();
        return Action::none();
      case U'h':
        return K::ShowEditorKeymap;
      case U'c':
      case U'j':
      case U'w':
      case U'x':
        yank_linewise = false;
        break;
      default:
        break;
    }
  }
  if (auto* editor = try_get_editor_mut()) editor->textarea.input(input::key_to_textarea_input(key));
  return Action::none();
}

Action NotebookContext::consume_preview(const KeyInput& key) {
  if ((key.control && key.is(U'p')) || key.is(U'q') || key.is(KeyKind::Esc)) return K::TogglePreview;
  // The key help, as on every other notebook mode.
  if (key.is(U'?')) return Action::pass_through();
  if (key.is(U',')) return K::OpenSettings;
  if (key.is(U'/')) return K::OpenDiscovery;
  const std::int32_t page = std::max(0, preview_height - 2);
  const std::int32_t scroll = preview_scroll;
  if (is_next(key)) {
    preview_scroll = saturating(scroll + 1);
  } else if (is_previous(key)) {
    preview_scroll = saturating(scroll - 1);
  } else if (key.is(U'd') || key.is(KeyKind::PageDown)) {
    preview_scroll = saturating(scroll + page);
  } else if (key.is(U'u') || key.is(KeyKind::PageUp)) {
    preview_scroll = saturating(scroll - page);
  } else if (key.is(U'g')) {
    preview_scroll = 0;
  } else if (key.is(U'G')) {
    preview_scroll = 65535;
  } else if (key.is(KeyKind::Tab)) {
    show_tree = true;
    mode = NotebookModeKind::NoteTree;
  }
  return Action::none();
}

KeymapGroup NotebookContext::tree_screen_keys() const {
  KeymapGroup group{"Notebook", {}};
  group.items.emplace_back("Enter", "Open note or toggle directory");
  group.items.emplace_back(",", "Settings");
  group.items.emplace_back("t", "Filter by tag");
  group.items.emplace_back("w", "Filter by workspace");
  group.items.emplace_back("T/W", "Clear filter");
  if (current_workspace_id) group.items.emplace_back("h", "Leave workspace");
  group.items.emplace_back("?", "Hide keymap");
  return group;
}

std::optional<std::vector<KeymapGroup>> NotebookContext::tui_keymap(const NotebookMode& mode) {
  const auto group = [](std::string title, std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
    KeymapGroup g{std::move(title), {}};
    for (const auto& [keys, description] : rows) g.items.emplace_back(keys, description);
    return std::vector<KeymapGroup>{std::move(g)};
  };
  switch (mode.kind) {
    case NotebookModeKind::Filter:
      return group("Filter Dialog",
                   {{"j/↓", "Move down"}, {"k/↑", "Move up"}, {"Enter", "Apply filter"}, {"Esc", "Close dialog"}});
    case NotebookModeKind::Search:
      return group("Search", {{"Type", "Filter notes"},
                              {"↓/↑", "Navigate results"},
                              {"Enter", "Confirm filter"},
                              {"Esc", "Clear and exit"}});
    case NotebookModeKind::WorkspacePicker:
      return group("Workspace Picker", {{"j/↓", "Move down"},
                                        {"k/↑", "Move up"},
                                        {"Enter", "Toggle workspace assignment"},
                                        {"n", "Create new workspace"},
                                        {"Esc", "Close picker"}});
    case NotebookModeKind::TagPicker:
      return group("Tag Picker", {{"j/↓", "Move down"},
                                  {"k/↑", "Move up"},
                                  {"Enter", "Toggle tag assignment"},
                                  {"n", "Create new tag"},
                                  {"Esc", "Close picker"}});
    case NotebookModeKind::TagColorPicker:
      return group("Color Picker", {{"j/↓", "Move down"},
                                    {"k/↑", "Move up"},
                                    {"Enter", "Select color"},
                                    {"s", "Skip (no color)"},
                                    {"Esc", "Cancel"}});
    case NotebookModeKind::Preview:
      return group("Preview", {{"j/↓", "Scroll down"},
                               {"k/↑", "Scroll up"},
                               {"d/u", "Page down/up"},
                               {"g/G", "Top/bottom"},
                               {"Tab", "Show the tree"},
                               {",", "Open settings"},
                               {"/", "Open file discovery"},
                               {"q/Esc", "Back to editing"}});
    default:
      return std::nullopt;
  }
}

}  // namespace mw::tui
