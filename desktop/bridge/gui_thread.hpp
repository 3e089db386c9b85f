#pragma once

#include <string_view>

namespace mw::bridge {

// A debug build stops at a blocking core call made on the GUI thread, where
// it would freeze every window for the core's work; the operation's
// `_in_worker` form is the one to call there.
void check_off_gui_thread(std::string_view operation);

}  // namespace mw::bridge
