// Directories of the notebook tree added, renamed and removed through the
// store, which applies them to the directory whose actions menu it holds
// open, and the tree brought back in step with the back end.

#include <string>

#include "core/backend/directory_walk.hpp"
#include "tui/actions/directories/directories.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

namespace kit = actions::prompt_kit;

constexpr std::string_view kBlankName = "Directory name cannot be empty";

// Takes the directory name typed into the prompt `title` opened for `kind`
// and dispatches the event `make` builds from it.
template <class MakeEvent>
void change_with_name(Context& context, NotebookSteps& steps, std::string_view title, TuiActionKind kind,
                      MakeEvent make) {
  const auto typed = kit::take_name(context, kit::NamePrompt::titled(title, kind), kBlankName);
  // A refused name leaves `typed` empty and nothing is dispatched. Otherwise the event gets the
  // trimmed text, so " docs " becomes "docs".
  if (typed) steps.handle_dispatch_action(mw::Event(make(typed->trimmed)));
}

}  // namespace

DirectoryActions& DirectoryActions::of(App& app) { return app.directories(); }

void DirectoryActions::add_directory() {
  // The title and the action kind go along so that a refused name can be asked for again with the
  // same question and the same action behind Enter.
  change_with_name(context_, steps_, "Enter directory name:", TuiActionKind::AddDirectory,
                   [](std::string name) { return NotebookEvent::AddDirectory{std::move(name)}; });
}

void DirectoryActions::rename_directory() {
  change_with_name(context_, steps_, "Enter new directory name:", TuiActionKind::RenameDirectory,
                   [](std::string name) { return NotebookEvent::RenameDirectory{std::move(name)}; });
}

void DirectoryActions::remove_directory() {
  steps_.handle_dispatch_action(mw::Event(NotebookEvent::RemoveDirectory{}));
}

// Only asks: the removal itself waits for the RemoveDirectory action behind the confirmation.
// Without a back end, a store state or a selected directory it returns before anything is counted.
void DirectoryActions::ask_remove_directory() {
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  const auto state = store_.get_inner();
  if (!state) return;
  auto directory = (*state)->get_selected_directory();
  if (!directory) {
    Feedback::alert(context_, "Select a directory to remove");
    return;
  }
  std::size_t notes = 0;
  // The notes arrive in batches, so their sizes are added up; answering false lets the walk go on
  // to the next batch.
  auto walked = walk_directory_notes(*backend, directory->id, [&](const std::vector<Note>& found) {
    notes += found.size();
    return false;
  });
  // A walk that broke off leaves a partial count, so the error is shown and no question is asked.
  if (!walked) {
    Feedback::alert(context_, "Failed to count the directory's notes: " + walked.error().display());
    return;
  }
  // One note reads "its 1 note"; none reads "its 0 notes", so an empty directory is asked about
  // too.
  const std::string count = notes == 1 ? "its 1 note" : "its " + std::to_string(notes) + " notes";
  context_.confirm = Confirmation{"Remove directory '" + directory->name + "' with " + count + "?",
                                  Action(TuiActionKind::RemoveDirectory)};
}

void DirectoryActions::refresh_directory(std::string_view directory_id) {
  // Dispatched on the store directly because the result is needed here: a transition goes on to
  // the steps, an error leads to the root.
  auto opened = store_.dispatch(mw::Event(NotebookEvent::OpenDirectory{std::string(directory_id)}));
  if (opened) {
    steps_.handle_transition(std::move(*opened));
    return;
  }
  feedback_.set_status("Failed to refresh directory: " + opened.error().display());
  const auto state = store_.get_inner();
  if (!state) return;
  const std::string root = (*state)->root.directory.id;
  // When the root itself was the one that failed, opening it again would only repeat the same
  // request.
  if (root == directory_id) return;
  // The root holds whatever was asked for; a second failure says nothing new.
  if (auto fallback = store_.dispatch(mw::Event(NotebookEvent::OpenDirectory{root}))) {
    steps_.handle_transition(std::move(*fallback));
  }
}

void DirectoryActions::refresh_tree() {
  const auto state = store_.get_inner();
  // The id is copied first, since refresh_directory takes a view and reopening the root may
  // replace the string it would point into.
  if (state) refresh_directory(std::string((*state)->root.directory.id));
}

void DirectoryActions::refresh_tree_items() { actions::refresh_tree_rows(store_, context_.notebook); }

void DirectoryActions::add_note_to_tree(std::string_view note_id, std::string_view directory_id, std::string_view) {
  refresh_directory(directory_id);
  steps_.recalculate_cloud_only_ids();
  // The tree is already reloaded by now; without a back end just the sync mark stays as it was, as
  // it does when the fetch below fails.
  CoreBackend* backend = store_.backend();
  if (!backend) return;
  auto synced = backend->get_note_sync({.note_id = std::string(note_id)});
  if (!synced) {
    feedback_.log("Failed to fetch sync status for remote note: " + synced.error().display());
    return;
  }
  auto& disabled = context_.notebook.sync_disabled_ids;
  // The set holds the notes whose sync is off, so a true answer takes the id out and a false one
  // puts it in.
  if (*synced) {
    if (const auto found = disabled.find(note_id); found != disabled.end()) disabled.erase(found);
  } else {
    disabled.emplace(note_id);
  }
}

void DirectoryActions::add_directory_to_tree(std::string_view, std::string_view parent_id, std::string_view) {
  refresh_directory(parent_id);
}

}  // namespace mw::tui
