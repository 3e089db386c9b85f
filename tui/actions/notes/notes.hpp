#pragma once

// The note actions: a new note in three prompts (one on a proxy server),
// its name, alias, pin and sync flags, its removal with its file on this
// device, a fresh id for a file, and the note info dialog. Used by the main
// loop's thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tui/app/services.hpp"

namespace mw::platform {
class Clock;
struct UserPaths;
}  // namespace mw::platform

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class Context;

class NoteActions {
 public:
  // `context` for the prompts, the alert, the tree's rows and the info
  // dialog; `paths` for the notes folder; `clock` stamps a fresh id.
  NoteActions(Context& context, store::Marblewick& store, NotebookSteps& steps, Feedback& feedback,
              const platform::UserPaths& paths, const platform::Clock& clock)
      : context_(context),
        store_(store),
        steps_(steps),
        feedback_(feedback),
        paths_(paths),
        clock_(clock) {}
  // The App's own, for the handler table.
  [[nodiscard]] static NoteActions& of(App& app);

  // The prompt's name for the selected note ("Note name cannot be empty"
  // and the prompt again when it is blank), through the store.
  void rename_note();
  // The prompt's alias for the selected note; blank clears it.
  void set_note_alias();
  // Flips the note's pin on the back end, closes the menu, says which way
  // it went and redraws the rows.
  void toggle_note_pin(const std::string& note_id);
  // Flips whether the note syncs, says which way it went and marks its row.
  void toggle_note_sync(const std::string& note_id);
  // Removes the note the store has selected: its file on this device dealt
  // with by how it came to be tracked, its mapping dropped, then the
  // store's removal.
  void remove_note();
  // Gives the note file at `path` a fresh id, changing nothing else in it,
  // and makes it the note of that id; the note of the old id keeps `other`
  // (the other file carrying it) as its file here, and every tab showing
  // `path` shows the new note, with what was typed there kept. Where a
  // step is refused the file has its old text back, and no note is left
  // for an id no file carries.
  void regenerate_id(const std::string& path, const std::string& other);
  // "Note Info" for the note: tree, back end, this device's path, the file.
  void open_note_info(const std::string& note_id);
  // A new file-backed note in three prompts: its name, its path (one under
  // the notes directory proposed), then a confirmation. Each step takes the
  // prompt that sent it; a refused entry is the alert and that prompt again.
  // On a proxy server, whose notes live in its own notes folder, the name
  // is all: the server gives the note its file, and "Created note: {name}"
  // or "Failed to create note: {error}" follows.
  void add_note();
  // The path prompt for `name` with `initial` typed (none: empty).
  void open_add_file_note_path_prompt(std::string_view name, std::optional<std::string_view> initial);
  void add_file_note_path(std::string_view name);
  // Creates the file (never over an existing one) and its note in the
  // selected directory, then "Created note: {name}"; on the hosted back end
  // the new file's text is uploaded too.
  void create_file_note(std::string_view name, std::string_view path);

 private:
  // The note `note_id` of the file at `path`, in `directory_id`, in the
  // loaded tree and in each tab of that file instead of its old note. An
  // editor's save expects the file's text now where the file held the text
  // of `seen_hash` and now holds `expected`.
  void show_new_note(const std::filesystem::path& path, const std::string& note_id, const std::string& directory_id,
                     const std::optional<std::string>& seen_hash, const std::optional<std::string>& expected);

  Context& context_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
  const platform::UserPaths& paths_;
  const platform::Clock& clock_;
};

}  // namespace mw::tui
