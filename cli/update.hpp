#pragma once

// `marblewick update [--check]`: looks for a newer release and, unless only
// checking, downloads, verifies and installs it, telling each step on
// standard output in plain lines.

#include <iosfwd>
#include <string>

#include "cli/report.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/user_paths.hpp"
#include "core/update/updater.hpp"

namespace mw::cli {

// What the executable was built with for self-update: the update server,
// the hosted backend's public client key and the publisher's Ed25519 key
// (CMake cache settings), and how it reaches the network (the system's
// way, except in the test build).
struct UpdateBuild {
  std::string server_url;
  std::string anon_key;  // empty: none
  std::string public_key;
  net::HttpTransport transport;
};

namespace update {

// The updater's settings for the command: MARBLEWICK_UPDATE_SERVER when set
// and valid UTF-8 (an empty value stays empty), else the built-in URL;
// SUPABASE_ANON_KEY when set and valid UTF-8, else the built-in key; the
// built-in public key; the rest from UpdaterConfig::defaults.
[[nodiscard]] mw::update::UpdaterConfig build_config(const UpdateBuild& build, const platform::UserPaths& paths);

// The command; `check` only reports. Every failure ends it with the core
// error's display text as the report; lines already written stay.
[[nodiscard]] Outcome run(bool check, const UpdateBuild& build, const platform::UserPaths& paths, std::ostream& out);

}  // namespace update
}  // namespace mw::cli
