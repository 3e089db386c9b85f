#pragma once

// The words of the tree's two confirmations, without Qt: deleting a note or
// folder (ending the tracking of a note the notebook did not create), and
// turning a note's cloud sync on or off. Each says what becomes of the file.

#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"

namespace mw::views::tree {

struct AlertTexts {
  std::string title;
  std::string message;
  // The confirming button; the other one is always "Cancel".
  std::string button;

  friend bool operator==(const AlertTexts&, const AlertTexts&) = default;
};

// For the item the delete alert was opened on; none gives "Delete?" with
// no message. A note is named by its alias whenever it has one, even an
// empty one.
[[nodiscard]] AlertTexts delete_alert_texts(const std::optional<models::TreeItem>& item);

// For the note the sync alert was opened on and the state it proposes
// (true: sync turned on); no note gives "Change Sync?" with no message.
[[nodiscard]] AlertTexts sync_alert_texts(const std::optional<models::Note>& note, bool sync_on);

}  // namespace mw::views::tree
