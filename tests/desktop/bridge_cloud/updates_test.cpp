// Updates through the application's core object, against the loopback
// update server signing with the committed test key: the check's answer,
// and an install over a copy of an executable in the test's home; refused
// releases write nothing. The binding adds no rule of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/release.hpp"
#include "core/ffi/conversions.hpp"
#include "tests/desktop/bridge_support/cloud_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/update_check_outcome.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;

using ffi::FfiAppRelease;
using ffi::FfiErrorKind;
using test::read_file;
using test::wait;

class BridgeCloudUpdates : public test::UpdateHome {
 protected:
  // The release record the server serves, as the application hands it back.
  FfiAppRelease published(const test::UpdateServer::Release& release) {
    // Publishing also makes the server serve this release. Its JSON is dumped, read back and
    // converted, so a record that does not parse is reported here and not as a puzzling install
    // failure; the caller then gets a default release.
    auto read = json::read<AppRelease>(server_.publish(release).dump());
    EXPECT_TRUE(read) << read.error().to_string();
    return read ? ffi::to_ffi(std::move(*read)) : FfiAppRelease{};
  }
  [[nodiscard]] std::vector<std::string> cached_files() const {
    std::vector<std::string> names;
    // With an error code the iterator's constructor does not throw for a missing folder, and the
    // list stays empty. An empty list therefore does not prove that the folder exists, which the
    // install test checks separately.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(update_cache(), error)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Built with the fixture, after its base class and before SetUp() runs, so trusting_core() can
  // rely only on what the base's constructor has prepared.
  MarblewickCore trusting_ = trusting_core();
};

// The same version is published twice: 0.2.0 is reported as UpdateAvailable at first and as
// CriticalUpdate once it carries the critical flag.
TEST_F(BridgeCloudUpdates, TheCheckReportsTheNewerReleaseAndRefusesPlainHttp) {
  server_.publish({.version = "0.2.0"});
  const auto checked = wait(trusting_.check_for_updates(server_.url(), "stable"));
  ASSERT_TRUE(checked) << checked.error().description();
  EXPECT_EQ(test::update_check_outcome(checked->value), "UpdateAvailable 0.2.0");

  server_.publish({.version = "0.2.0", .critical = true});
  const auto critical = wait(trusting_.check_for_updates(server_.url(), "beta"));
  ASSERT_TRUE(critical) << critical.error().description();
  EXPECT_EQ(test::update_check_outcome(critical->value), "CriticalUpdate 0.2.0");

  // Taken just before the refused call, because the two checks above have already been counted. An
  // unchanged number afterwards shows that the scheme is checked before a request goes out.
  const std::size_t asked = server_.received().size();
  const std::string plain = "http://" + server_.url().substr(std::string("https://").size());
  const auto refused = wait(trusting_.check_for_updates(plain, "stable"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            CallError(ffi::FfiError{FfiErrorKind::NetworkError,
                                    "config: server_url must use HTTPS to protect update metadata integrity"}));
  EXPECT_EQ(server_.received().size(), asked) << "nothing sent";
}

TEST_F(BridgeCloudUpdates, AGoodReleaseReplacesTheExecutable) {
  const auto installed = wait(trusting_.download_and_install_update("", published({.version = "0.2.0"})));
  ASSERT_TRUE(installed) << installed.error().description();
  EXPECT_EQ(read_file(executable_), test::UpdateServer::build_reporting("0.2.0"));
  EXPECT_TRUE(fs::is_directory(update_cache())) << "the copy was stored there first";
  // The folder is there but holds nothing, so the install cleared its copy away after use.
  EXPECT_TRUE(cached_files().empty());
  EXPECT_EQ(server_.downloads(), 1U);
}

// Each row spoils one field of an otherwise good release, so the refusal can only come from that
// field. The first signature is made by the server's own publisher, but over other content.
TEST_F(BridgeCloudUpdates, ARefusedReleaseWritesNothing) {
  const FfiAppRelease good = published({.version = "0.2.0"});
  const struct {
    std::string what;
    std::function<void(FfiAppRelease&)> spoil;
    std::string message_start;
  } cases[] = {
      {"a signature of other bytes", [this](auto& r) { r.signature_ed25519 = server_.publisher().sign_hex("other"); },
       "Download failed: invalid signature: "},
      {"another platform's build", [](auto& r) { r.platform = ffi::FfiAppPlatform::MacOs; },
       "Download failed: download failed: release is for macos, not linux"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each row, so that the damage done by one does not reach the next.
    FfiAppRelease release = good;
    c.spoil(release);
    const auto installed = wait(trusting_.download_and_install_update("", release));
    ASSERT_FALSE(installed);
    const ffi::FfiError* error = installed.error().core_error();
    ASSERT_NE(error, nullptr) << installed.error().description();
    EXPECT_EQ(error->kind, FfiErrorKind::NetworkError);
    // Only the start is compared, as the signature message goes on with a detail after its last
    // colon.
    EXPECT_TRUE(error->message.starts_with(c.message_start)) << error->message;
    // The rows share this executable, so it must still be the old one for the next row to mean
    // anything.
    EXPECT_EQ(read_file(executable_), old_program);
    EXPECT_TRUE(cached_files().empty());
  }
}

}  // namespace
}  // namespace mw::bridge
