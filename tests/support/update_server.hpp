#pragma once

// The update server the self-updater talks to, on 127.0.0.1 over HTTPS
// under a public name: the hosted backend's two release procedures
// (get_latest_release, check_version_yanked) and the download of the build
// a published release points at, signed with the committed test key
// (tests/fixtures/update/signing_key.pem), whose public key the test build
// of the program trusts.
//
//   test::UpdateServer server;
//   server.publish({.version = "0.2.0"});
//   ... the updater, configured with server.url(), server.transport() and
//   server.public_key_hex(), finds 0.2.0, downloads and installs it ...
//   EXPECT_EQ(server.downloads(), 1u);
//
// A release may be published with its fields spoiled (a checksum or
// signature that does not match, an http link, another platform) to see
// the updater refuse it.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loopback_server.hpp"
#include "tests/support/release_signing.hpp"

namespace mw::test {

class UpdateServer {
 public:
  static constexpr std::string_view latest_path = "/rest/v1/rpc/get_latest_release";
  static constexpr std::string_view yanked_path = "/rest/v1/rpc/check_version_yanked";

  struct Release {
    std::string version = "0.2.0";
    // The build served; empty: a small program that reports `version`.
    std::string build;
    bool critical = false;
    // The running version is reported withdrawn.
    bool yanked = false;
    std::string platform = "linux";
    // Replacements of what the release would honestly say.
    std::optional<std::string> download_url;
    std::optional<std::string> checksum;
    std::optional<std::string> signature;
  };

  // A build that runs anywhere and answers every invocation, `--version`
  // included, with "marblewick {version}".
  static std::string build_reporting(std::string_view version) {
    return "#!/bin/sh\n# a stand-in release of marblewick\necho \"marblewick " + std::string(version) + "\"\n";
  }

  explicit UpdateServer(std::string host_name = "updates.example.test",
                        std::string signing_key = MW_UPDATE_FIXTURES "/signing_key.pem")
      : server_(LoopbackServer::Scheme::Https, std::move(host_name)),
        publisher_(SigningKey::from_pem_file(signing_key)) {
    publish_nothing();
  }

  // No release for this platform, nothing withdrawn.
  void publish_nothing() {
    server_.answer(std::string(latest_path), {{.body = "null"}});
    server_.answer(std::string(yanked_path), {{.body = "false"}});
  }

  // Serves `release` from now on; answers the release record served.
  nlohmann::ordered_json publish(const Release& release) {
    const std::string build = release.build.empty() ? build_reporting(release.version) : release.build;
    const std::string path = build_path(release.version, release.platform);
    const nlohmann::ordered_json record = {
        {"id", "rel-" + release.version},
        {"version", release.version},
        {"platform", release.platform},
        {"arch", "x86_64"},
        {"download_url", release.download_url.value_or(server_.url(path))},
        {"checksum_sha256", release.checksum.value_or(build_checksum(build))},
        {"signature_ed25519", release.signature.value_or(publisher_.sign_hex(build))},
        {"release_notes", "Faster sync."},
        {"min_required_version", nullptr},
        {"is_critical", release.critical},
        {"is_yanked", false},
        {"file_size", build.size()},
        {"released_at", "2026-12-01T00:00:00Z"}};
    server_.answer(path, {{.body = build, .content_type = "application/octet-stream"}});
    server_.answer(std::string(latest_path), {{.body = record.dump()}});
    server_.answer(std::string(yanked_path), {{.body = release.yanked ? "true" : "false"}});
    return record;
  }

  // Where a build of `version` is served.
  static std::string build_path(std::string_view version, std::string_view platform = "linux") {
    return "/builds/marblewick-" + std::string(version) + "-" + std::string(platform) + ".bin";
  }

  // The base URL the updater's server setting takes, followed by `path`.
  std::string url(std::string_view path = {}) const { return server_.url(path); }
  net::HttpTransport transport() const { return server_.transport(); }
  std::string public_key_hex() const { return publisher_.public_key_hex(); }
  const SigningKey& publisher() const { return publisher_; }
  LoopbackServer& server() { return server_; }

  std::vector<ReceivedRequest> received() const { return server_.received(); }
  // The requests to `path` so far.
  std::vector<ReceivedRequest> requests_to(std::string_view path) const {
    std::vector<ReceivedRequest> found;
    for (auto& request : server_.received()) {
      if (request.path == path) found.push_back(std::move(request));
    }
    return found;
  }
  // The builds fetched so far.
  std::size_t downloads() const {
    std::size_t count = 0;
    for (const auto& request : server_.received()) count += request.path.starts_with("/builds/") ? 1 : 0;
    return count;
  }

 private:
  LoopbackServer server_;
  SigningKey publisher_;
};

}  // namespace mw::test
