// The entry screen's result: a freshly opened notebook gets its screen, its
// rows, the sets of cloud-only and sync-disabled notes, realtime where the
// back end has it, and the first background actions.

#include "core/supabase/client.hpp"
#include "tui/transitions/follow_up.hpp"
#include "tui/util/log_result.hpp"

#include <set>

namespace mw::tui {

namespace {

using transition::Overloaded;

// The ids of the collected notes and of the note rows of the tree.
std::set<std::string, std::less<>> all_note_ids(const std::vector<Note>& notes, const NotebookContext& notebook) {
  // Ids found in both sources collapse into one entry: notes a and b with rows b and c give a, b,
  // c. Rows that are not notes give a null note() and are skipped.
  std::set<std::string, std::less<>> ids;
  for (const auto& note : notes) ids.insert(note.id);
  for (const auto& row : notebook.items) {
    if (const auto* note = row.note()) ids.insert(note->id);
  }
  return ids;
}

// The rows are filled before the two id sets are worked out, because all_note_ids reads them as
// well as the back end's notes. If the store has no notebook state, this stops before the screen
// is switched.
void open_notebook(App& app) {
  app.log("Opening notebook");
  const auto* state = transition::notebook_state_or_report(app);
  if (!state) return;
  auto& notebook = app.context.notebook;
  app.context.screen = Screen::Notebook;
  notebook.update_items(state->root);
  notebook.notes_directory = app.settings.notes_directory;
  notebook.copy_to_clipboard = app.copy_to_clipboard;

  app.recalculate_cloud_only_ids();
  app.recalculate_local_only_ids();
  app.enable_realtime_if_supported();

  app.queue_bg_action(TuiActionKind::CheckForUpdates);
  const CoreBackend* backend = app.store.backend();
  // Settings are pulled only when the back end is a Supabase client; the pointer is tested first
  // because the store may have no back end.
  if (backend && backend->as<supabase::SupabaseClient>()) app.queue_bg_action(TuiActionKind::PullSettingsFromCloud);
  app.queue_bg_action(TuiActionKind::LoadWorkspacesCache);
  app.queue_bg_action(TuiActionKind::LoadNoteTagsCache);
}

}  // namespace

void App::handle_entry_transition(store::EntryTransition transition) {
  std::visit(Overloaded{
                 [&](const store::EntryTransition::NotebookOpened&) { open_notebook(*this); },
                 [&](const store::EntryTransition::Inedible& inedible) {
                   log("Inedible event: " + inedible.event.text());
                 },
                 [](const store::EntryTransition::Cancelled&) {},
             },
             transition.value);
}

// Starts from every known note id and strikes out those mapped to this device; what remains is
// cloud-only. With notes a, b, c and mappings for a and c, the result is b. Each early return
// leaves the previous set in place.
void App::recalculate_cloud_only_ids() {
  CoreBackend* backend = store.backend();
  if (!backend) return;
  const auto device = backend->current_device_id();
  if (!device) return;
  auto mappings = backend->fetch_device_mappings({.device_id = *device});
  if (!mappings) return;
  auto notes = collect_all_directory_notes(*backend);
  if (!notes) {
    log("Failed to recalculate cloud-only IDs: " + notes.error().display());
    return;
  }
  auto ids = all_note_ids(*notes, context.notebook);
  for (const auto& mapping : *mappings) {
    // A mapping whose note is not among the collected ids is passed over, as erasing the end
    // iterator would be undefined.
    if (const auto mapped = ids.find(mapping.note_id); mapped != ids.end()) ids.erase(mapped);
  }
  context.notebook.cloud_only_ids = std::move(ids);
}

// Asks the back end for the sync flag of each known note. The new set is built aside and swapped
// in at the end, so a failed collection keeps the old one.
void App::recalculate_local_only_ids() {
  CoreBackend* backend = store.backend();
  if (!backend) return;
  auto notes = collect_all_directory_notes(*backend);
  if (!notes) {
    log("Failed to collect notes for local-only recalculation: " + notes.error().display());
    return;
  }
  std::set<std::string, std::less<>> disabled;
  for (const auto& id : all_note_ids(*notes, context.notebook)) {
    auto synced = backend->get_note_sync({.note_id = id});
    if (!synced) {
      // A note whose status cannot be read is left out of the set, just like a synced one, and the
      // loop goes on.
      log("Failed to get sync status for " + id + ": " + synced.error().display());
    } else if (!*synced) {
      disabled.insert(id);
    }
  }
  context.notebook.sync_disabled_ids = std::move(disabled);
}

void App::enable_realtime_if_supported() {
  CoreBackend* backend = store.backend();
  if (!backend || !backend->supports_realtime()) return;
  log("Enabling realtime for backend");
  const auto device = backend->current_device_id();
  // The versions are handed over before realtime is switched on, so the processor already holds
  // them by then. Failing to load them is only logged; the connection is still tried.
  if (auto versions = backend->fetch_all_note_id_versions({})) {
    log("Initializing version cache with " + std::to_string(versions->size()) + " notes");
    realtime_processor.initialize_versions(std::move(*versions));
  } else {
    log("Failed to load initial versions: " + versions.error().display());
  }
  if (auto enabled = backend->enable_realtime({}); !enabled) {
    log("Failed to enable realtime: " + enabled.error().display());
    set_status("Realtime connection failed: " + enabled.error().display());
    return;
  }
  // Reached only once the back end has accepted realtime; a refusal returns above and leaves these
  // fields as they were.
  realtime_enabled = true;
  realtime_status = RealtimeStatus{RealtimeStatus::State::Connected};
  // Without a device id the processor keeps the value it had.
  if (device) realtime_processor.device_id = *device;
  if (auto subscribed = backend->subscribe_all_user_tables({}); subscribed) {
    log("Realtime subscriptions created successfully");
    set_status("Realtime sync enabled");
  } else {
    log("Failed to subscribe to realtime: " + subscribed.error().display());
    set_status("Realtime subscription failed: " + subscribed.error().display());
  }
}

}  // namespace mw::tui
