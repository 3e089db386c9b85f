#pragma once

// The Discover Files window's QML types (`import Marblewick.Discovery`),
// registered once per process.

class QQmlEngine;

namespace mw::views::discovery {

void register_discovery_views(QQmlEngine& engine);

}  // namespace mw::views::discovery
