#pragma once

// The bodies of the update check and install tasks. They run on a thread of
// their own, touch nothing of the App, and report only by queuing actions:
// the check ShowUpdateNotification or ShowCriticalUpdateBlocker, then
// UpdateCheckFinished; the install UpdateInstallFinished with its outcome.

#include <filesystem>
#include <optional>
#include <string>

#include "core/net/curl_http_client.hpp"
#include "core/update/updater.hpp"

namespace mw::tui {
struct BackgroundQueues;
}  // namespace mw::tui

namespace mw::tui::updates {

// Asks the update server once; a failure shows nothing.
void run_check(const mw::update::UpdaterConfig& config, const net::HttpTransport& transport, BackgroundQueues& queues);

struct InstallRequest {
  // The release the user agreed to: installed only when the server still
  // offers exactly this version.
  std::string version;
  // What is replaced; none: the running executable.
  std::optional<std::filesystem::path> executable;
};

// Looks the release up again, downloads it (both proofs on the downloaded
// bytes before anything is stored) and installs it. The outcome, failure
// or success, is always queued.
void run_install(const mw::update::UpdaterConfig& config, const net::HttpTransport& transport,
                 const InstallRequest& request, BackgroundQueues& queues);

}  // namespace mw::tui::updates
