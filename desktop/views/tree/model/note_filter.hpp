#pragma once

// Which notes the sidebar tree shows: all, one workspace's, one tag's, or
// one workspace's that also carry one tag. Which notes pass is decided
// where the filter is applied.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "desktop/models/labels.hpp"

namespace mw::views::tree {

struct NoteFilter {
  std::optional<models::WorkspaceDisplayItem> workspace;
  std::optional<models::Tag> tag;

  // No workspace, no tag.
  [[nodiscard]] static NoteFilter none();
  // A personal workspace: not shared, no team.
  [[nodiscard]] static NoteFilter for_workspace(const models::Workspace& workspace,
                                                std::optional<models::Tag> tag = std::nullopt);
  [[nodiscard]] static NoteFilter for_workspace_item(models::WorkspaceDisplayItem workspace);
  [[nodiscard]] static NoteFilter for_tag(models::Tag tag);

  [[nodiscard]] bool is_active() const { return workspace.has_value() || tag.has_value(); }
  [[nodiscard]] bool has_workspace() const { return workspace.has_value(); }
  [[nodiscard]] bool has_tag() const { return tag.has_value(); }
  // "Work + urgent", "Work", "urgent" or "All Notes"; names as stored.
  [[nodiscard]] std::string display_name() const;
  // The system symbol that stands for the filter.
  [[nodiscard]] std::string icon_name() const;

  // Every field of both: an older copy of the same workspace or tag with
  // another name or colour is another filter.
  friend bool operator==(const NoteFilter&, const NoteFilter&) = default;
};

}  // namespace mw::views::tree

// Over the same fields as equality.
template <>
struct std::hash<mw::views::tree::NoteFilter> {
  std::size_t operator()(const mw::views::tree::NoteFilter& filter) const;
};
