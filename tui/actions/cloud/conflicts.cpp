// The conflict dialog: loading conflicts into it one at a time, resolving
// the one shown, and the count of unresolved conflicts.

#include <algorithm>

#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

// Opens the dialog on `conflict`, named after its note's row.
void show(Context& context, ConflictInfo conflict) {
  auto name = CloudNotebookActions::resolve_conflict_note_name(context.notebook.items, conflict.note_id);
  // The id is copied out first, because the conflict itself is moved into the dialog on the next
  // line. The name lookup above needs the conflict intact for the same reason.
  std::string id = conflict.id;
  context.conflict_dialog = ConflictDialogContext{std::move(id), std::move(conflict), std::move(name)};
}

}  // namespace

CloudNotebookActions& CloudNotebookActions::of(App& app) { return app.cloud(); }

// Takes the first row whose note has the id and returns the row's name. A note without a row still
// gets a usable title, "Note".
std::string CloudNotebookActions::resolve_conflict_note_name(const std::vector<TreeItem>& items,
                                                             std::string_view note_id) {
  for (const auto& item : items) {
    if (const auto* note = item.note(); note && note->id == note_id) return std::string(item.name());
  }
  return "Note";
}

void CloudNotebookActions::open_conflicts_dialog() {
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  // A failed fetch leaves the old count standing. A successful one sets it, also when the list is
  // empty and no dialog opens.
  auto conflicts = backend->fetch_unresolved_conflicts({});
  if (!conflicts) {
    Feedback::alert(context_, "Failed to load conflicts: " + conflicts.error().display());
    return;
  }
  context_.unresolved_conflicts_count = conflicts->size();
  if (conflicts->empty()) {
    Feedback::alert(context_, "No unresolved conflicts");
    return;
  }
  show(context_, std::move(conflicts->front()));
}

// Opens the dialog on one conflict by id and replaces whatever it showed. The unresolved count is
// not touched here.
void CloudNotebookActions::show_conflict_dialog(const std::string& conflict_id) {
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  auto conflict = backend->fetch_conflict({.conflict_id = conflict_id});
  if (!conflict) {
    Feedback::alert(context_, "Failed to fetch conflict: " + conflict.error().display());
    return;
  }
  show(context_, std::move(*conflict));
}

// Never replaces a dialog that is already open, so a choice in progress is not swapped for another
// conflict. The same id arriving again is ignored silently, while a different id only raises the
// alert.
void CloudNotebookActions::show_remote_conflict_dialog(const std::string& conflict_id) {
  if (const auto& shown = context_.conflict_dialog) {
    if (shown->conflict_id != conflict_id) {
      Feedback::alert(context_, "A new conflict was detected. Resolve the current conflict first.");
    }
    return;
  }
  show_conflict_dialog(conflict_id);
}

void CloudNotebookActions::resolve_conflict(const std::string& conflict_id, ConflictResolution resolution) {
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  if (auto resolved = backend->resolve_conflict({.conflict_id = conflict_id, .resolution = resolution}); !resolved) {
    Feedback::alert(context_, "Failed to resolve conflict: " + resolved.error().display());
    return;
  }
  // The list is fetched again instead of being counted down, so conflicts that appeared meanwhile
  // are included.
  auto remaining = backend->fetch_unresolved_conflicts({});
  // The resolution itself has succeeded by now, so the dialog closes and the user is told so. The
  // count is lowered by hand, with a guard that keeps it from going below zero, and the fetch
  // error goes to the log alone.
  if (!remaining) {
    context_.conflict_dialog.reset();
    if (context_.unresolved_conflicts_count > 0) --context_.unresolved_conflicts_count;
    Feedback::alert(context_, "Conflict resolved");
    feedback_.log("Conflict resolved but failed to refresh remaining conflicts: " + remaining.error().display());
    return;
  }
  // A back end may still list the conflict just resolved.
  std::erase_if(*remaining, [&](const ConflictInfo& c) { return c.id == conflict_id; });
  // If the back end lists A, B and C after A was resolved, the count becomes 2, the dialog moves
  // on to B and the alert says "2 remaining".
  context_.unresolved_conflicts_count = remaining->size();
  if (remaining->empty()) {
    context_.conflict_dialog.reset();
    Feedback::alert(context_, "Conflict resolved");
    return;
  }
  const auto count = remaining->size();
  show(context_, std::move(remaining->front()));
  Feedback::alert(context_, "Conflict resolved. " + std::to_string(count) + " remaining.");
}

// Works without alerts: no back end means a count of 0, and a failed fetch is logged and keeps the
// last known count.
void CloudNotebookActions::refresh_unresolved_conflicts_count() {
  CoreBackend* backend = store_.backend();
  if (!backend) {
    context_.unresolved_conflicts_count = 0;
    return;
  }
  if (auto conflicts = backend->fetch_unresolved_conflicts({})) {
    context_.unresolved_conflicts_count = conflicts->size();
  } else {
    feedback_.log("Failed to refresh unresolved conflicts count: " + conflicts.error().display());
  }
}

}  // namespace mw::tui
