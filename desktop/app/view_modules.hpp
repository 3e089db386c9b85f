#pragma once

// Every QML module the application's views import, registered on an
// engine: the shell's, the kit gallery's, and the tests' that draw the
// application's windows, so that none of them lacks one a window imports.

class QQmlEngine;

namespace mw::shell {

void register_view_modules(QQmlEngine& engine);

}  // namespace mw::shell
