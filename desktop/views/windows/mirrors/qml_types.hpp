#pragma once

// The File Mirrors window's types for QML, module Marblewick.Mirrors.

class QQmlEngine;

namespace mw::views::mirrors {

void register_mirror_views(QQmlEngine& engine);

}  // namespace mw::views::mirrors
