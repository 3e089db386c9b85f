#pragma once

// The tree's views as QML sees them: `import Marblewick.Tree` gives the
// note and folder rows and the texts they show (`NoteNames`).

class QQmlEngine;

namespace mw::views::tree {

// Registers the tree views' types for `engine`; once per engine.
void register_tree_views(QQmlEngine& engine);

}  // namespace mw::views::tree
