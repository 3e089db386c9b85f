#include "tui/actions/account/updates_tasks.hpp"

#include <spdlog/spdlog.h>

#include <utility>
#include <variant>

#include "tui/app/app.hpp"

namespace mw::tui::updates {
namespace {

using mw::update::Updater;

TuiAction release_action(TuiActionKind kind, const AppRelease& release, bool flag) {
  // The banner and the blocker both carry the version, the link and a flag.
  return TuiAction(kind, payload::TwoTextsAndFlag{release.version, release.download_url, flag});
}

void finish_install(BackgroundQueues& queues, std::string outcome, bool installed) {
  queue_bg_action(queues, make<TuiActionKind::UpdateInstallFinished>(std::move(outcome), installed));
}

}  // namespace

void run_check(const mw::update::UpdaterConfig& config, const net::HttpTransport& transport, BackgroundQueues& queues) {
  if (auto updater = Updater::create(config, transport)) {
    if (const auto result = updater->check_for_updates()) {
      using Result = UpdateCheckResult;
      if (const auto* available = std::get_if<Result::UpdateAvailable>(&result->outcome)) {
        const AppRelease& release = available->release;
        queue_bg_action(queues, release_action(TuiActionKind::ShowUpdateNotification, release, release.is_critical));
      } else if (const auto* critical = std::get_if<Result::CriticalUpdate>(&result->outcome)) {
        queue_bg_action(queues, release_action(TuiActionKind::ShowCriticalUpdateBlocker, critical->release, false));
      } else if (const auto* yanked = std::get_if<Result::VersionYanked>(&result->outcome)) {
        if (yanked->release) {
          queue_bg_action(queues, release_action(TuiActionKind::ShowCriticalUpdateBlocker, *yanked->release, true));
        } else {
          // Nothing newer to move to yet: a warning, and nothing to install.
          queue_bg_action(queues, make<TuiActionKind::ShowAlert>(std::string(mw::update::yanked_without_release)));
        }
      }
    } else {
      // Nobody asked to see it: an unreachable server is no news.
      spdlog::debug("Update check failed: {}", result.error().display());
    }
  }
  queue_bg_action(queues, TuiAction(TuiActionKind::UpdateCheckFinished));
}

void run_install(const mw::update::UpdaterConfig& config, const net::HttpTransport& transport,
                 const InstallRequest& request, BackgroundQueues& queues) {
  auto updater = Updater::create(config, transport);
  if (!updater) {
    finish_install(queues, "Failed to initialize updater: " + updater.error().display(), false);
    return;
  }
  // The release offered now, not the one the banner was made from: a
  // version that changed meanwhile is never installed unasked.
  const auto result = updater->check_for_updates();
  const AppRelease* release = result ? result->offered() : nullptr;
  if (release == nullptr || release->version != request.version) {
    finish_install(queues, "Failed to find update release info", false);
    return;
  }
  const auto stored = updater->download_update(*release);
  if (!stored) {
    finish_install(queues, "Download failed: " + stored.error().display(), false);
    return;
  }
  const auto installed = request.executable ? updater->install_update_over(*stored, *request.executable)
                                            : updater->install_update(*stored);
  if (!installed) {
    finish_install(queues, "Update downloaded but installation failed: " + installed.error().display(), false);
    return;
  }
  finish_install(queues, "Update " + release->version + " installed successfully. Restart the app to run the new version.",
                 true);
}

}  // namespace mw::tui::updates
