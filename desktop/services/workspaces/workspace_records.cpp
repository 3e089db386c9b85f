/*
 * Converts decoded workspace rows into models and combines lists of them in memory; no request is
 * sent from here. Rows are taken over so that their strings can move on, while display items are
 * built from const models that stay usable. merged_by_name brings both kinds of workspace to one
 * type through display_item and then sorts them. grouped_by_note joins links to workspaces through
 * two hash maps.
 */
#include "desktop/services/workspaces/workspace_records.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "desktop/services/date_formatting.hpp"

namespace mw::services::workspaces {

// The braces fill models::Workspace by position, so this order must follow its fields; id and name
// are both strings and would swap unnoticed.
models::Workspace to_workspace(WorkspaceRecord record) {
  return models::Workspace{std::move(record.id), std::move(record.name), std::move(record.description),
                           std::move(record.color), std::move(record.icon)};
}

std::vector<models::Workspace> to_workspaces(std::vector<WorkspaceRecord>&& records) {
  std::vector<models::Workspace> found;
  found.reserve(records.size());
  for (auto& record : records) found.push_back(to_workspace(std::move(record)));
  return found;
}

models::WorkspaceDisplayItem display_item(const models::Workspace& workspace) {
  return models::WorkspaceDisplayItem::from(workspace);
}

models::WorkspaceDisplayItem display_item(const models::SharedWorkspace& workspace) {
  return models::WorkspaceDisplayItem{.id = workspace.id,
                                      .name = workspace.name,
                                      .description = workspace.description,
                                      .color = workspace.color,
                                      .icon = workspace.icon,
                                      .is_shared = true,
                                      .team_id = workspace.team_id};
}

std::vector<models::WorkspaceDisplayItem> merged_by_name(const std::vector<models::Workspace>& personal,
                                                         const std::vector<models::SharedWorkspace>& shared) {
  // QCollator compares QString, so each name is converted once here and not again in every
  // comparison.
  struct Keyed {
    QString name;
    models::WorkspaceDisplayItem item;
  };
  std::vector<Keyed> items;
  items.reserve(personal.size() + shared.size());
  for (const auto& workspace : personal) {
    items.push_back(Keyed{QString::fromStdString(workspace.name), display_item(workspace)});
  }
  // Added after the personal ones: "Work" and a shared "work" compare equal, and the stable sort
  // keeps this order.
  for (const auto& workspace : shared) {
    items.push_back(Keyed{QString::fromStdString(workspace.name), display_item(workspace)});
  }
  // Braces, because parentheses around QLocale() would declare a function.
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::ranges::stable_sort(
      items, [&collator](const Keyed& a, const Keyed& b) { return collator.compare(a.name, b.name) < 0; });
  std::vector<models::WorkspaceDisplayItem> merged;
  merged.reserve(items.size());
  for (auto& keyed : items) merged.push_back(std::move(keyed.item));
  return merged;
}

std::vector<models::NoteWorkspaceAssociation> grouped_by_note(const std::vector<NoteWorkspaceRecord>& links,
                                                              const std::vector<models::Workspace>& known) {
  // A repeated id keeps its first workspace.
  std::unordered_map<std::string, const models::Workspace*> by_id;
  // The map points into `known`, which must stay unchanged until the return.
  for (const auto& workspace : known) by_id.try_emplace(workspace.id, &workspace);
  std::vector<models::NoteWorkspaceAssociation> notes;
  std::unordered_map<std::string, std::size_t> position;
  for (const auto& link : links) {
    const auto workspace = by_id.find(link.workspace_id);
    // Skipped before `position` is touched, so a note with only unknown links gets no entry.
    if (workspace == by_id.end()) continue;
    // The size before the push is the new note's index. Links (n1,a), (n2,a), (n1,b) give n1 index
    // 0 and n2 index 1; the third finds 0 again, so n1 holds a and b.
    const auto [at, first] = position.try_emplace(link.note_id, notes.size());
    if (first) notes.push_back(models::NoteWorkspaceAssociation{link.note_id, {}});
    notes[at->second].workspaces.push_back(*workspace->second);
  }
  return notes;
}

}  // namespace mw::services::workspaces
