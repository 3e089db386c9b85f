#pragma once

// Tags: the tag picker of the current note, tags made (with a palette
// colour or none), renamed and deleted, the note-tags cache the tree's
// badges come from, and the tag filter. Used by the main loop's thread
// only.

#include <optional>
#include <string>
#include <string_view>

#include "tui/app/services.hpp"
#include "tui/context/slices.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
struct NotebookContext;

class TagActions {
 public:
  // `notebook` holds the picker, the tree's badges and the filter; `modal`
  // the prompts and the alert.
  TagActions(NotebookContext& notebook, ModalState& modal, store::Marblewick& store, NotebookSteps& steps,
             Feedback& feedback)
      : notebook_(notebook), modal_(modal), store_(store), steps_(steps), feedback_(feedback) {}
  // The App's own, for the handler table.
  [[nodiscard]] static TagActions& of(App& app);

  // The picker of the current note's tags (the active tab's note, else the
  // tree row's), every tag marked whether the note has it.
  void open_picker();
  void close_picker();
  void assign(std::string_view tag_id);
  void unassign(std::string_view tag_id);
  // The typed name kept for the colour picker, which opens.
  void show_color_picker();
  // The pending name created with `color` (none: no colour); back to the
  // picker whatever the outcome.
  void create_with_color(std::optional<std::string> color);
  void cancel_color_picker();
  // From the prompt's text; nothing without a prompt.
  void rename(std::string_view tag_id);
  void remove(std::string_view tag_id);
  // From the prompt's text, without a colour.
  void create();
  // Every note's badges from the back end, then the tree rows; a failure
  // is logged and the old badges stay.
  void load_badges();
  void open_filter();

 private:
  // Adds or removes the current note's tag, its mark and the badges.
  void change_note_tag(std::string_view tag_id, bool assign);

  NotebookContext& notebook_;
  ModalState& modal_;
  store::Marblewick& store_;
  NotebookSteps& steps_;
  Feedback& feedback_;
};

}  // namespace mw::tui
