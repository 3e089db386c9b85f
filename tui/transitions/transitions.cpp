#include "tui/app/app.hpp"

namespace mw::tui {

// Until the screens follow the store, a transition is only recorded.
void App::handle_transition(state::Transition transition) { log("Transition: " + transition.name()); }

}  // namespace mw::tui
