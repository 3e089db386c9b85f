#pragma once

// Whether dictation may listen and write. The desktop asks nobody for
// either: the microphone counts as allowed when a record stream opens, and
// writing into other applications' fields when the session's accessibility
// bus answers. Both checks block for a moment, so they run on a worker.

#include <QDBusConnection>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace mw::dictation {
class AudioBackend;
}

namespace mw::services {

// How long the accessibility bus has to answer.
inline constexpr std::chrono::milliseconds accessibility_bus_timeout{1000};

struct DictationPermissionChecks {
  // Each blocks, and is called on a worker thread.
  std::function<bool()> microphone;
  std::function<bool()> accessibility;
};

// Opens a record stream of `audio` and closes it again at once.
[[nodiscard]] bool record_stream_opens(dictation::AudioBackend& audio);

// Asks `session` (a session bus) for the accessibility bus and pings its
// registry.
[[nodiscard]] bool accessibility_bus_answers(const QDBusConnection& session);

// The microphone through PulseAudio, the accessibility bus of the session.
[[nodiscard]] DictationPermissionChecks system_permission_checks();

// Runs a check on a worker and resumes on the caller's thread.
[[nodiscard]] QCoro::Task<bool> check_off_thread(std::function<bool()> check);

}  // namespace mw::services
