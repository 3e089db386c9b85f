#pragma once

// The Obsidian import wizard's QML types (`import Marblewick.Import`),
// registered once per process.

class QQmlEngine;

namespace mw::views::import {

void register_import_views(QQmlEngine& engine);

}  // namespace mw::views::import
