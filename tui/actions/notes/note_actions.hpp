#pragma once

// What the note actions share among their files.

namespace mw::tui {

class App;

namespace notes {

// The rows rebuilt from the store's tree, without a back-end call; nothing
// outside the notebook.
void rebuild_tree_rows(App& app);

}  // namespace notes

}  // namespace mw::tui
