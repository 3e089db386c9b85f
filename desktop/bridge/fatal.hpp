#pragma once

// Where the binding layer stops the application: a core call without an
// error channel that failed anyway, a core that does not match these
// bindings, a buffer the core could not make. Before the stop, the
// registered emergency saves run, so that text a person has not saved yet
// is not lost with the process.

#include <cstddef>
#include <functional>
#include <string_view>

namespace mw::bridge {

// Logs, runs the emergency saves, aborts. A test may put its own in place;
// should one return, the process aborts all the same.
using FatalHandler = std::function<void(std::string_view message)>;

[[noreturn]] void fatal(std::string_view message);
// The previous handler; an empty one puts the default back.
FatalHandler replace_fatal_handler(FatalHandler handler);

// A save to run before a fatal stop; the id removes it again.
std::size_t add_emergency_save(std::function<void()> save);
void remove_emergency_save(std::size_t id);
// Each registered save once, in the order they were added; a save that
// throws does not keep the others from running.
void run_emergency_saves() noexcept;

}  // namespace mw::bridge
