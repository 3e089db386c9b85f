/*
 * Runs the self-update from check to install and tells the user each step on the given stream.
 * build_config merges the build's values with the environment; run then asks the server, prints
 * the offer and, unless only a check was wanted, downloads and installs it. Each step needs the
 * result of the one before, and the first failure ends the run with a report.
 */
#include "cli/update.hpp"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <variant>

#include "core/security/validation.hpp"
#include "core/text/terminal_text.hpp"

namespace mw::cli::update {
namespace {

using mw::update::Updater;

// A variable that is set but not UTF-8 counts as unset.
std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !security::is_well_formed_utf8(value)) return std::nullopt;
  return std::string(value);
}

// What the offer is marked with.
std::string_view marker_of(const UpdateCheckResult& result) {
  // Other outcomes get no marker, so the offer line ends after the version.
  if (std::holds_alternative<UpdateCheckResult::CriticalUpdate>(result.outcome)) return " (critical security update)";
  if (std::holds_alternative<UpdateCheckResult::VersionYanked>(result.outcome)) return " (current version yanked)";
  return "";
}

}  // namespace

// The environment goes before the build for the server address and the API key. The public key
// comes from the build alone, so pointing the updater at another server does not change which key
// it is given.
mw::update::UpdaterConfig build_config(const UpdateBuild& build, const platform::UserPaths& paths) {
  mw::update::UpdaterConfig config = mw::update::UpdaterConfig::defaults(paths);
  config.server_url = text_variable("MARBLEWICK_UPDATE_SERVER").value_or(build.server_url);
  config.anon_key = text_variable("SUPABASE_ANON_KEY");
  // The build's key fills in only when the variable gave none; if the build has none either, the
  // setting stays absent rather than becoming an empty key.
  if (!config.anon_key && !build.anon_key.empty()) config.anon_key = build.anon_key;
  config.public_key = build.public_key;
  return config;
}

Outcome run(bool check, const UpdateBuild& build, const platform::UserPaths& paths, std::ostream& out) {
  // Flushed here and at later steps because a slow request or download may follow, and the user
  // should see what is being waited for.
  out << "Marblewick v" << mw::update::current_version() << "\n" << std::flush;
  mw::update::UpdaterConfig config = build_config(build, paths);
  // A build made without one (`make run`'s) has nothing to ask.
  if (config.server_url.empty()) {
    return std::unexpected(
        Report("no update server is configured in this build (set MARBLEWICK_UPDATE_SERVER to use one)"));
  }
  out << "Checking for updates...\n" << std::flush;
  auto updater = Updater::create(std::move(config), build.transport);
  if (!updater) return std::unexpected(Report::from(updater.error()));
  const auto result = updater->check_for_updates();
  if (!result) return std::unexpected(Report::from(result.error()));
  const AppRelease* offered = result->offered();
  if (offered == nullptr) {
    // A yanked version can come without a release to replace it. The user must then not be told
    // that they are on the latest version.
    if (std::holds_alternative<UpdateCheckResult::VersionYanked>(result->outcome)) {
      out << mw::update::yanked_without_release << "\n" << std::flush;
    } else {
      out << "You're on the latest version.\n" << std::flush;
    }
    return {};
  }
  const AppRelease& release = *offered;
  out << "Update available: v" << release.version << marker_of(*result) << "\n";
  // The notes are the server's text: nothing in them may drive the terminal.
  if (release.release_notes) out << "\nRelease notes:\n" << utf8::terminal_safe(*release.release_notes) << "\n";
  // A check ends here, before anything is downloaded or installed.
  if (check) {
    out << "\nRun `marblewick update` to install.\n" << std::flush;
    return {};
  }
  out << "\nDownloading v" << release.version << "...\n" << std::flush;
  // The install works on what this call stored, so a failed download returns before the installed
  // program is touched.
  const auto stored = updater->download_update(release);
  if (!stored) return std::unexpected(Report::from(stored.error()));
  out << "Verified checksum and signature.\n"
      << "Installing...\n"
      << std::flush;
  if (auto installed = updater->install_update(*stored); !installed) {
    return std::unexpected(Report::from(installed.error()));
  }
  out << "Updated to v" << release.version << ". Restart marblewick to use the new version.\n" << std::flush;
  return {};
}

}  // namespace mw::cli::update
