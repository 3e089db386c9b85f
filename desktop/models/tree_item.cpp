/*
 * Answers the same questions for a tree row whichever kind its variant holds. id() and
 * display_name() visit the variant, so a new kind of row without an overload fails to compile. The
 * other methods test for the kinds they know and give none or 0 for the rest, so a new kind slips
 * through them silently.
 */
#include "desktop/models/tree_item.hpp"

namespace mw::models {

std::string TreeItem::id() const {
  struct {
    std::string operator()(const NoteRow& row) const { return row.note.id; }
    std::string operator()(const DirectoryRow& row) const { return row.directory.id; }
    std::string operator()(const SectionHeader& row) const { return row.id; }
    // The prefix keeps a workspace's row apart from a note or directory with the same id: "7"
    // becomes "workspace-7". For the bare id, go through as_workspace().
    std::string operator()(const WorkspaceRow& row) const { return "workspace-" + row.workspace.id; }
    std::string operator()(const ActionButton& row) const { return row.id; }
  } tree_row_id;
  return std::visit(tree_row_id, value);
}

std::string TreeItem::display_name() const {
  struct {
    std::string operator()(const NoteRow& row) const { return row.note.display_name(); }
    std::string operator()(const DirectoryRow& row) const { return row.directory.name; }
    std::string operator()(const SectionHeader& row) const { return row.name; }
    std::string operator()(const WorkspaceRow& row) const { return row.workspace.name; }
    std::string operator()(const ActionButton& row) const { return row.label; }
  } tree_row_name;
  return std::visit(tree_row_name, value);
}

std::optional<Note> TreeItem::as_note() const {
  // Returns a copy; changing it leaves the row as it was.
  if (const auto* row = std::get_if<NoteRow>(&value)) return row->note;
  return std::nullopt;
}

std::optional<Directory> TreeItem::as_directory() const {
  if (const auto* row = std::get_if<DirectoryRow>(&value)) return row->directory;
  return std::nullopt;
}

std::optional<Workspace> TreeItem::as_workspace() const {
  if (const auto* row = std::get_if<WorkspaceRow>(&value)) return row->workspace;
  return std::nullopt;
}

std::optional<std::string> TreeItem::parent_directory_id() const {
  if (const auto* row = std::get_if<NoteRow>(&value)) return row->note.directory_id;
  // The stored text as it is: a root directory gives "", its own id or "root" rather than none, so
  // is_root() is still needed to tell.
  if (const auto* row = std::get_if<DirectoryRow>(&value)) return row->directory.parent_id;
  return std::nullopt;
}

std::int64_t TreeItem::sort_order() const {
  if (const auto* row = std::get_if<NoteRow>(&value)) return row->note.sort_order;
  if (const auto* row = std::get_if<DirectoryRow>(&value)) return row->directory.sort_order;
  // Also the default order of notes and directories, so 0 does not tell the kinds apart.
  return 0;
}

}  // namespace mw::models
