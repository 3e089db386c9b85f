#pragma once

// The directory actions: a child added, renamed or removed through the
// store's actions menu, a directory or the whole tree reloaded from the back
// end, and the notes and directories made on another device put in the
// tree. Used by the main loop's thread only.

#include <string_view>

#include "tui/app/services.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class Context;

class DirectoryActions {
 public:
  // `context` for the name prompts and the tree's rows.
  DirectoryActions(Context& context, store::Marblewick& store, NotebookSteps& steps, Feedback& feedback)
      : context_(context), store_(store), steps_(steps), feedback_(feedback) {}
  // The App's own, for the handler table.
  [[nodiscard]] static DirectoryActions& of(App& app);

  // The directory whose actions menu the store holds open: a child added,
  // renamed, removed. A blank name is refused by the prompt again; a failed
  // dispatch is only logged.
  void add_directory();
  void rename_directory();
  void remove_directory();
  // The question before the removal, naming the directory and how many
  // notes go with it.
  void ask_remove_directory();
  // The directory reopened from the back end (its subdirectories closed);
  // when that fails, the notice and the root reopened instead.
  void refresh_directory(std::string_view directory_id);
  void refresh_tree();
  // The rows rebuilt from the store's tree, without the back end.
  void refresh_tree_items();
  // A note or directory made on another device: its directory reopened;
  // for a note, the cloud-only set and its sync mark brought up to date.
  void add_note_to_tree(std::string_view note_id, std::string_view directory_id, std::string_view name);
  void add_directory_to_tree(std::string_view directory_id, std::string_view parent_id, std::string_view name);

 private:
  Context& context_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
};

}  // namespace mw::tui
