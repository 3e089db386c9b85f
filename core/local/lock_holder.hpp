#pragma once

// Which program holds a notebook: each front end names itself once at
// start, before it opens one, and the notebook's lock records it, so that a
// program refused the notebook can say which one has it.

#include <cstdint>

namespace mw::local {

// The programs that open a notebook, as a lock records its owner.
enum class LockHolder : std::uint8_t { Desktop, TerminalUi, McpServer, Daemon, ProxyServer };

// Names this process as the owner of the locks it takes from now on.
void set_lock_holder(LockHolder holder) noexcept;

}  // namespace mw::local
