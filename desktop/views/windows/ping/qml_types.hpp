#pragma once

// The answer sheet as QML sees it: `import Marblewick.Ping` gives the sheet
// and its answer views, and lets them read the state objects they are drawn
// over.

class QQmlEngine;

namespace mw::views::ping {

// Registers the ping views' types for `engine`; once per engine.
void register_ping_views(QQmlEngine& engine);

}  // namespace mw::views::ping
