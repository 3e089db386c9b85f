/*
 * Adapts the tag provider and the workspace provider to one label interface, so the picker can run
 * the same code for both kinds. Tags are converted to the workspace display shape, which fetched
 * workspace items already have. A call either hands the provider's task straight on or awaits it
 * and rewrites the answer; a provider error goes back to the caller as the unexpected value. The
 * sources hold a provider reference and nothing else, so no label is cached between calls.
 */
#include "desktop/views/sheets/labels/label_source.hpp"

#include <expected>
#include <optional>
#include <utility>

namespace mw::views::sheets {
namespace label_sources {

using state::ProviderTask;

// Takes the tag by value so that its strings can be moved out. The values are positional and must
// follow the field order of the display item; the false marks the label as not shared.
PickerLabel from_tag(models::Tag tag) {
  return PickerLabel{std::move(tag.id),    std::move(tag.name), std::move(tag.description),
                     std::move(tag.color), std::move(tag.icon), false,
                     std::nullopt};
}

// Serves tags and workspace items alike, since it needs only size() and an id on each element.
// Order and duplicates are kept: labels with the ids b, a, b give b, a, b.
std::vector<std::string> ids_of(const auto& labels) {
  std::vector<std::string> ids;
  ids.reserve(labels.size());
  for (const auto& label : labels) ids.push_back(label.id);
  return ids;
}

// The calls below read only locals once they have awaited: the picker that
// owns a source may be gone by the time the provider answers.
class TagSource final : public LabelSource {
 public:
  explicit TagSource(state::TagDataProvider& provider) : provider_(provider) {}

  ProviderTask<std::vector<PickerLabel>> fetch_all() override {
    auto tags = co_await provider_.fetch_all_tags();
    // Leaving here keeps a failed fetch distinct from a notebook without tags, which answers an
    // empty list.
    if (!tags) co_return std::unexpected(std::move(tags.error()));
    std::vector<PickerLabel> labels;
    labels.reserve(tags->size());
    for (models::Tag& tag : *tags) labels.push_back(from_tag(std::move(tag)));
    co_return labels;
  }

  ProviderTask<std::vector<std::string>> fetch_assigned_ids(std::string note_id) override {
    auto tags = co_await provider_.fetch_tags_for_note(std::move(note_id));
    if (!tags) co_return std::unexpected(std::move(tags.error()));
    co_return ids_of(*tags);
  }

  ProviderTask<PickerLabel> create(std::string name, std::string color) override {
    auto tag = co_await provider_.create_tag(std::move(name), std::move(color));
    if (!tag) co_return std::unexpected(std::move(tag.error()));
    // Built from the stored tag and not from the arguments, because the id comes from the
    // provider.
    co_return from_tag(std::move(*tag));
  }

  ProviderTask<PickerLabel> update(PickerLabel editing, std::string name, std::string color) override {
    // No icon: the stored one stays, as the description does.
    auto updated = co_await provider_.update_tag(editing.id, name, color, std::nullopt);
    if (!updated) co_return std::unexpected(std::move(updated.error()));
    // The name and colour went to the provider without a move because they are needed again here.
    // Only success or failure is read from its answer, so the label passed in comes back with two
    // fields replaced: "a" in red, edited to "b" in blue, returns as "b" in blue with the same id,
    // description and icon.
    editing.name = std::move(name);
    editing.color = std::move(color);
    co_return editing;
  }

  ProviderTask<void> remove(std::string id) override { return provider_.delete_tag(std::move(id)); }
  ProviderTask<void> assign(std::string note_id, std::string id) override {
    return provider_.add_tag(std::move(note_id), std::move(id));
  }
  ProviderTask<void> unassign(std::string note_id, std::string id) override {
    return provider_.remove_tag(std::move(note_id), std::move(id));
  }

 private:
  state::TagDataProvider& provider_;
};

class WorkspaceSource final : public LabelSource {
 public:
  explicit WorkspaceSource(state::WorkspaceDataProvider& provider) : provider_(provider) {}

  ProviderTask<std::vector<PickerLabel>> fetch_all() override { return provider_.fetch_workspace_items(); }

  ProviderTask<std::vector<std::string>> fetch_assigned_ids(std::string note_id) override {
    auto items = co_await provider_.fetch_workspace_items_for_note(std::move(note_id));
    if (!items) co_return std::unexpected(std::move(items.error()));
    co_return ids_of(*items);
  }

  ProviderTask<PickerLabel> create(std::string name, std::string color) override {
    // The editor supplies only a name and a colour, so a new workspace starts without a
    // description or an icon.
    auto workspace = co_await provider_.create_workspace(std::move(name), std::nullopt, std::move(color), std::nullopt);
    if (!workspace) co_return std::unexpected(std::move(workspace.error()));
    co_return models::WorkspaceDisplayItem::from(*workspace);
  }

  ProviderTask<PickerLabel> update(PickerLabel editing, std::string name, std::string color) override {
    // Copied to a local before the first wait. The second call below runs after it, when this
    // source and its `provider_` member may already be gone.
    state::WorkspaceDataProvider* provider = &provider_;
    // The description and icon as they are now, not as they were when the
    // editor opened: another device may have changed them since.
    auto current = co_await provider->fetch_all_workspaces();
    if (!current) co_return std::unexpected(std::move(current.error()));
    // These are the fallback: if the fetched list does not hold the workspace, the update is still
    // sent, with the values the editor opened with.
    std::optional<std::string> description = editing.description;
    std::optional<std::string> icon = editing.icon;
    for (models::Workspace& workspace : *current) {
      if (workspace.id != editing.id) continue;
      // An absent value replaces the old one too. If the editor opened with icon "x" and the
      // fetched workspace has none, the update sends none and does not bring "x" back.
      description = std::move(workspace.description);
      icon = std::move(workspace.icon);
      break;
    }
    auto updated = co_await provider->update_workspace(editing.id, name, description, color, icon);
    if (!updated) co_return std::unexpected(std::move(updated.error()));
    // Put together from the values just sent, which is why the update call was not given them by
    // move. Shared can be false because the picker opens no editor for a shared workspace.
    co_return PickerLabel{std::move(editing.id), std::move(name), std::move(description),
                          std::move(color),      std::move(icon), false,
                          std::nullopt};
  }

  ProviderTask<void> remove(std::string id) override { return provider_.delete_workspace(std::move(id)); }
  ProviderTask<void> assign(std::string note_id, std::string id) override {
    return provider_.add_workspace(std::move(note_id), std::move(id));
  }
  ProviderTask<void> unassign(std::string note_id, std::string id) override {
    return provider_.remove_workspace(std::move(note_id), std::move(id));
  }

 private:
  state::WorkspaceDataProvider& provider_;
};

}  // namespace label_sources

std::unique_ptr<LabelSource> tag_label_source(state::TagDataProvider& provider) {
  return std::make_unique<label_sources::TagSource>(provider);
}

std::unique_ptr<LabelSource> workspace_label_source(state::WorkspaceDataProvider& provider) {
  return std::make_unique<label_sources::WorkspaceSource>(provider);
}

}  // namespace mw::views::sheets
