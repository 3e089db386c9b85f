/*
 * Builds the sidebar tree's filters and derives their label, icon and hash from two optionals, the
 * workspace and the tag.
 */
#include "desktop/views/tree/model/note_filter.hpp"

#include <utility>

#include "desktop/models/hashing.hpp"

namespace mw::views::tree {

NoteFilter NoteFilter::none() {
  static const NoteFilter empty;
  return empty;
}

NoteFilter NoteFilter::for_workspace(const models::Workspace& workspace, std::optional<models::Tag> tag) {
  return {models::WorkspaceDisplayItem::from(workspace), std::move(tag)};
}

NoteFilter NoteFilter::for_workspace_item(models::WorkspaceDisplayItem workspace) {
  return {std::move(workspace), std::nullopt};
}

NoteFilter NoteFilter::for_tag(models::Tag tag) { return {std::nullopt, std::move(tag)}; }

std::string NoteFilter::display_name() const {
  // The test for both has to come first: a filter with workspace "Work" and tag "urgent" would
  // otherwise stop at the next line and lose its tag. icon_name() keeps the same order.
  if (workspace && tag) return workspace->name + " + " + tag->name;
  if (workspace) return workspace->name;
  if (tag) return tag->name;
  return "All Notes";
}

std::string NoteFilter::icon_name() const {
  if (workspace && tag) return "line.3.horizontal.decrease.circle.fill";
  if (workspace) return std::string(workspace->system_icon());
  if (tag) return "tag.fill";
  return "doc.text";
}

}  // namespace mw::views::tree

// Equal filters must hash alike, so only fields that equality compares may be fed here.
std::size_t std::hash<mw::views::tree::NoteFilter>::operator()(const mw::views::tree::NoteFilter& filter) const {
  mw::models::FieldHasher hasher;
  // A presence marker before each value keeps "absent" apart from any value.
  hasher.feed(filter.workspace.has_value());
  if (filter.workspace) hasher.feed(std::hash<mw::models::WorkspaceDisplayItem>{}(*filter.workspace));
  hasher.feed(filter.tag);
  return hasher.value();
}
