#pragma once

// The interface kit as QML sees it: `import Marblewick.Kit` gives every view
// the theme, the type scale and layout constants, the icons and the kit's
// components.

class QQmlEngine;

namespace mw::kit {

// Registers the kit's types and singletons for `engine`; once per engine.
void register_kit(QQmlEngine& engine);

}  // namespace mw::kit
