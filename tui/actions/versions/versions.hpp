#pragma once

// A note's version history: the dialog's list, one version's text, the
// diff of two neighbouring versions, and the notebook's restore, which
// writes the note's file, and the note's open editor given its text. Used
// by the main loop's thread only.

#include <cstdint>
#include <string_view>

#include "tui/app/services.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class Context;

class VersionHistoryActions {
 public:
  // `context` for the dialog, the alert and the note's tab and editor.
  VersionHistoryActions(Context& context, store::Marblewick& store, NotebookSteps& steps, EditorSaves& saves)
      : context_(context), store_(store), steps_(steps), saves_(saves) {}
  // The App's own, for the handler table.
  [[nodiscard]] static VersionHistoryActions& of(App& app);

  // The dialog for `note_id`, its newest version highlighted; an alert
  // when the back end keeps no versions or the list cannot be had.
  void open(std::string_view note_id);
  // Into the open dialog, in place of a diff; dropped when it was closed.
  void preview(std::string_view note_id, std::int64_t version);
  // Likewise, in view from a line before its first change.
  void show_diff(std::string_view note_id, std::int64_t from, std::int64_t to);
  // Unsaved edits of the note saved first; then the notebook's restore,
  // which keeps the text it replaces, and the note's open editor given the
  // restored text, clean.
  void restore(std::string_view note_id, std::int64_t version);

 private:
  // The note's open editor, if any, replaced by `content` as it opens.
  void show_restored_text(std::string_view note_id, std::string_view content);

  Context& context_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  EditorSaves& saves_;
};

}  // namespace mw::tui
