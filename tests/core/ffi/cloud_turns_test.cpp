// A cloud call's turn on the client through the C entries: a call waiting
// to try a request again holds up no other, and who is signed in is read
// without a turn at all.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "core/ffi/core.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/sleeper.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/free_port.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;
using ffi::FfiCurrentUser;

// Each wait between tries holds until the test lets the waits go; the test
// learns when one has begun.
class HeldWaits final : public platform::Sleeper {
 public:
  bool sleep_for(std::chrono::nanoseconds, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++begun_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_ || stop.stop_requested(); });
    return !stop.stop_requested();
  }
  bool start_wait(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void(bool)> woken) override {
    woken(sleep_for(delay, std::move(stop)));
    return true;
  }

  // Whether `count` waits have begun, within the ceiling; the waits are let
  // go when not, so that nothing stays held.
  bool begun(int count) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, 30s, [&] { return begun_ >= count; })) return true;
    released_ = true;
    changed_.notify_all();
    return false;
  }
  void release() {
    const std::scoped_lock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int begun_ = 0;
  bool released_ = false;
};

class FfiCloudTurns : public CloudBoundaryTest {
 protected:
  void TearDown() override {
    waits_.release();
    CloudBoundaryTest::TearDown();
  }

  // The test's user signed in, its waits between tries held by `waits_`,
  // with the cloud out of reach: nothing listens where the client sends.
  void connect_in_an_outage() {
    auto client = supabase::SupabaseClient::create(
        "http://127.0.0.1:" + std::to_string(free_port()), emulator_.anon_key(),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(), .sleeper = &waits_, .user_paths = paths_});
    ASSERT_TRUE(client->restore_auth(session(3600)));
    core_->core->connect_cloud(std::move(client), std::string(cloud_email));
  }

  // `entry` answered while the pull still waits for its next try.
  template <class Entry>
  std::optional<Finished> answered_meanwhile(Entry entry) {
    auto answer = std::async(std::launch::async, entry);
    if (answer.wait_for(20s) != std::future_status::ready) {
      waits_.release();
      (void)answer.get();
      return std::nullopt;
    }
    return answer.get();
  }

  HeldWaits waits_;
};

TEST_F(FfiCloudTurns, WhoIsSignedInIsAnsweredWhileAPullWaitsToTryAgain) {
  connect_in_an_outage();
  // Polled, as the application polls it, until it ends.
  auto pull = std::async(std::launch::async, [&] { return finish_buffer(mw_core_pull_all_tags_from_cloud(core())); });
  ASSERT_TRUE(waits_.begun(1)) << "the pull's first try failed and its next is waited for";

  const auto user = answered_meanwhile([&] { return finish_buffer(mw_core_get_current_user(core())); });
  ASSERT_TRUE(user) << "get_current_user waited for the pull's back-off";
  ASSERT_EQ(user->code, 0) << user->error().display();
  const auto current = user->value<std::optional<FfiCurrentUser>>();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->email, cloud_email);
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 1) << "no call has a turn during the wait";

  waits_.release();
  const Finished pulled = pull.get();
  ASSERT_EQ(pulled.code, 1);
  EXPECT_EQ(pulled.error().kind, ffi::FfiErrorKind::NetworkError);
  EXPECT_TRUE(pulled.error().message.starts_with("Failed to fetch tags from Supabase: ")) << pulled.error().message;
}

// Another cloud call tries its request in the wait (and waits in turn for
// its next), and a disconnect does not wait for the pull to give up; the
// pull then ends on the client it began with.
TEST_F(FfiCloudTurns, AnotherCallAndADisconnectGoThroughWhileAPullWaitsToTryAgain) {
  connect_in_an_outage();
  auto tags = std::async(std::launch::async, [&] { return finish_buffer(mw_core_pull_all_tags_from_cloud(core())); });
  ASSERT_TRUE(waits_.begun(1));

  auto workspaces =
      std::async(std::launch::async, [&] { return finish_buffer(mw_core_pull_all_workspaces_from_cloud(core())); });
  EXPECT_TRUE(waits_.begun(2)) << "the workspaces' pull waited for the tags' back-off";
  const auto disconnected = answered_meanwhile([&] { return finish_void(mw_core_disconnect_supabase(core())); });
  ASSERT_TRUE(disconnected) << "the disconnect waited for the pulls' back-offs";
  EXPECT_EQ(disconnected->code, 0);
  MwCallStatus status{};
  EXPECT_EQ(mw_core_is_supabase_connected(core(), &status), 0);

  waits_.release();
  EXPECT_EQ(tags.get().code, 1);
  EXPECT_EQ(workspaces.get().code, 1);
}

}  // namespace
}  // namespace mw::test
