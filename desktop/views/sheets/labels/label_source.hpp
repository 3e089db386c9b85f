#pragma once

// What the label picker asks of one kind of label, over the application's
// tag or workspace provider. A tag is a label that is never shared.

#include <memory>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::sheets {

using PickerLabel = models::WorkspaceDisplayItem;

class LabelSource {
 public:
  virtual ~LabelSource() = default;

  // Every label the user can see, in the provider's order.
  [[nodiscard]] virtual state::ProviderTask<std::vector<PickerLabel>> fetch_all() = 0;
  // The ids of the labels that hold the note.
  [[nodiscard]] virtual state::ProviderTask<std::vector<std::string>> fetch_assigned_ids(std::string note_id) = 0;
  // The new label, with the id it can be assigned under at once.
  [[nodiscard]] virtual state::ProviderTask<PickerLabel> create(std::string name, std::string color) = 0;
  // Renames and recolours `editing` (the label as it was when editing
  // began) and answers the label as the list should show it now.
  [[nodiscard]] virtual state::ProviderTask<PickerLabel> update(PickerLabel editing, std::string name,
                                                                std::string color) = 0;
  [[nodiscard]] virtual state::ProviderTask<void> remove(std::string id) = 0;
  [[nodiscard]] virtual state::ProviderTask<void> assign(std::string note_id, std::string id) = 0;
  [[nodiscard]] virtual state::ProviderTask<void> unassign(std::string note_id, std::string id) = 0;
};

// Both keep a reference to the provider, which outlives them.
[[nodiscard]] std::unique_ptr<LabelSource> tag_label_source(state::TagDataProvider& provider);
// An edit reads the workspace again first and keeps the description and
// icon it has then, so a change made meanwhile elsewhere is not undone.
[[nodiscard]] std::unique_ptr<LabelSource> workspace_label_source(state::WorkspaceDataProvider& provider);

}  // namespace mw::views::sheets
