/*
 * Turns the tree's selected row into the matching store event, testing for a directory first and
 * answering none for other rows.
 */
#include "tui/context/selection_event.hpp"

namespace mw::tui {

std::optional<mw::Event> selection_event(const NotebookContext& notebook) {
  const auto* row = notebook.selected_item();
  if (!row) return std::nullopt;
  if (const auto* directory = row->directory()) return mw::Event(NotebookEvent::SelectDirectory{*directory});
  if (const auto* note = row->note()) return mw::Event(NotebookEvent::SelectNote{*note});
  return std::nullopt;
}

}  // namespace mw::tui
