#pragma once

// The sync conflicts window's QML types (`import Marblewick.Conflicts`),
// registered once per process.

class QQmlEngine;

namespace mw::views::conflicts {

void register_conflict_views(QQmlEngine& engine);

}  // namespace mw::views::conflicts
