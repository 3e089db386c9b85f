#pragma once

// The main window's views as QML sees them: `import Marblewick.MainWindow`
// gives the window's content, its toolbar, its alerts and its sheets.

class QQmlEngine;

namespace mw::views::main_window {

// Registers the main window's types for `engine`; once per engine.
void register_main_window_views(QQmlEngine& engine);

}  // namespace mw::views::main_window
