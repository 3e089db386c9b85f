#pragma once

// The version history window's QML types (`import Marblewick.History`),
// registered once per process.

class QQmlEngine;

namespace mw::views::history {

void register_history_views(QQmlEngine& engine);

}  // namespace mw::views::history
