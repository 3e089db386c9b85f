#pragma once

// The fixed order of siblings in the sidebar tree: folders by name, then
// pinned notes, then the rest, each note group by sort position and then
// by display name. Names compare as the user's locale collates them, letter
// case ignored. Every sort is stable, so ties keep the provider's order.

#include <memory>
#include <string_view>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/views/tree/model/tree_nodes.hpp"

namespace mw::views::tree {

class TreeOrder {
 public:
  // The user's locale.
  TreeOrder();
  explicit TreeOrder(const icu::Locale& locale);

  // Only "ascending" is true: equal and descending texts both answer false.
  [[nodiscard]] bool text_precedes(std::string_view a, std::string_view b) const;
  // False unless both are folders and a's name comes first.
  [[nodiscard]] bool folder_precedes(const models::TreeItem& a, const models::TreeItem& b) const;
  // False unless both are notes and a has the smaller sort position, or an
  // equal one and the display name that comes first.
  [[nodiscard]] bool note_precedes(const models::TreeItem& a, const models::TreeItem& b) const;

  // Folders, then pinned notes, then unpinned notes, then any other kind
  // in the given order.
  [[nodiscard]] std::vector<models::TreeItem> sorted_items(std::vector<models::TreeItem> items) const;
  // The same by each node's item; children are left as they are.
  [[nodiscard]] std::vector<TreeNode> sorted_nodes(std::vector<TreeNode> nodes) const;

 private:
  std::shared_ptr<const icu::Collator> collator_;
};

// A folder's notes anywhere below `nodes`, depth first, parents before
// their children.
[[nodiscard]] std::vector<models::Note> notes_in_folder(std::string_view folder_id, const std::vector<TreeNode>& nodes);
// The order notes are reordered in: sort position alone, ascending,
// neither pin nor name counting; ties keep their given order.
[[nodiscard]] std::vector<models::Note> by_sort_order(std::vector<models::Note> notes);

}  // namespace mw::views::tree
