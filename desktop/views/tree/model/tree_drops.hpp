#pragma once

// What a row of the sidebar tree dropped onto another means, decided from
// the two items alone, without Qt: a move into a folder, a place before a
// sibling, a refusal with its message, or nothing. Only a drag this tree
// started counts; text from anywhere else changes nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/tree_item.hpp"

namespace mw::views::tree {

inline constexpr std::string_view cannot_move_into_itself = "Cannot move folder into itself";
inline constexpr std::string_view cannot_move_into_subfolder = "Cannot move folder into its own subfolder";

enum class DropKind { ignore, move_note_to_folder, reorder_note, move_folder_to_folder, refuse };

struct DropDecision {
  DropKind kind = DropKind::ignore;
  // The dragged note or folder.
  std::string node_id;
  // The destination folder of a move; for a reorder, the note the dragged
  // one goes before.
  std::string target_id;
  // Why a refusal refuses.
  std::string message;
  // Dropped on a folder's own row: that folder is opened.
  bool expand_target = false;
  // A reorder's folder, the one both notes are in.
  std::string folder_id;

  friend bool operator==(const DropDecision&, const DropDecision&) = default;
};

// `dropped_text` is what the drop carried, `target_row_id` the row it
// landed on (a placeholder's never names an item), `items` the tree's
// cached items and `dragged_id` the node of the drag this tree has under
// way, if any. The text, trimmed of white space and line breaks, must be a
// well-formed UUID naming that same node.
[[nodiscard]] DropDecision decide_drop(std::string_view dropped_text, std::string_view target_row_id,
                                       const std::vector<models::TreeItem>& items,
                                       const std::optional<std::string>& dragged_id);

// Why folder `folder_id` may not move into `destination_id`: it is the
// folder itself, or lies below it along the parents in `items`. None when
// the move may go ahead as far as `items` tell.
[[nodiscard]] std::optional<std::string> folder_move_refusal(std::string_view folder_id,
                                                             std::string_view destination_id,
                                                             const std::vector<models::TreeItem>& items);

}  // namespace mw::views::tree
