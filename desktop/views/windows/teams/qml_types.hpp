#pragma once

// The Teams window's QML types (`import Marblewick.Teams`), registered once
// per process.

class QQmlEngine;

namespace mw::views::teams {

void register_team_views(QQmlEngine& engine);

}  // namespace mw::views::teams
