#include "tui/app/app.hpp"

namespace mw::tui {

// No editor can be marked modified before the notebook screen's editors
// exist; they bring the real save with them.
void App::save() {}

}  // namespace mw::tui
