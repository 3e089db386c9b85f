#pragma once

// The process's end as its work sees it. The exit asks once (the core's
// worker pool does, from its exit handler); the real network client and the
// machine's sleeper then give up an exchange or a wait still under way, as
// a stop request would, so a thread running one lets go of what the
// process's statics hold before they are destroyed.

#include <stop_token>

namespace mw::platform {

// Asked once the process has begun to end; never before.
[[nodiscard]] std::stop_token process_ending() noexcept;

// Whether `stop` was asked, or the process is ending: what an exchange or
// a wait under way gives up for.
[[nodiscard]] bool stop_or_end_requested(const std::stop_token& stop) noexcept;

// Says the process is ending; later calls do nothing.
void announce_process_end() noexcept;

}  // namespace mw::platform
