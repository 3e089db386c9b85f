#pragma once

// What the follow-ups of the store's answers share: the rows rebuilt from
// the store's tree and the tabs copied from its state.

#include "tui/app/app.hpp"

namespace mw::tui::transition {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The notebook state, or the failure reported on standard error and null.
const store::NotebookState* notebook_state_or_report(App& app);

// The rows from the store's tree; false (reported) outside a notebook.
bool rebuild_rows(App& app);
// The rows rebuilt and the notebook's tabs replaced by the store's.
void rebuild_and_copy_tabs(App& app);
// The rows rebuilt and the row of the store's selected item selected; a
// store with nothing selected is reported and the rows stay.
void rebuild_and_select_stored_selection(App& app, bool copy_tabs);

}  // namespace mw::tui::transition
