#include "desktop/services/client_manager.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/supabase/client.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;
using test_support::unix_seconds;

// A wait that the caller stops on its `stop_on`-th call, as a quit would.
class StoppingSleeper final : public platform::Sleeper {
 public:
  // Keeps a reference to the stop source, which has to outlive the sleeper. Calls are counted from
  // 1.
  StoppingSleeper(std::stop_source& stop, std::size_t stop_on) : stop_(stop), stop_on_(stop_on) {}
  // Returns at once and takes no real time. The delay is recorded before the count is compared,
  // and the stop is requested before the token is read, so with stop_on 2 the second call itself
  // returns false, provided the token comes from the same source.
  bool sleep_for(std::chrono::nanoseconds delay, std::stop_token token) override {
    waits.push_back(delay);
    if (waits.size() == stop_on_) stop_.request_stop();
    return !token.stop_requested();
  }
  // Calls `woken` before returning, so the continuation runs inside this call. Both kinds of wait
  // go through sleep_for and share one count.
  bool start_wait(std::chrono::nanoseconds delay, std::stop_token token, std::function<void(bool)> woken) override {
    woken(sleep_for(delay, std::move(token)));
    return true;
  }
  // Includes the wait that was stopped, not just those that ran to their end.
  std::vector<std::chrono::nanoseconds> waits;

 private:
  std::stop_source& stop_;
  std::size_t stop_on_;
};

// Holds every request it is sent until its gate opens, then answers it
// with no rows.
class GatedHttpClient final : public net::HttpClient {
 public:
  // Blocks the calling thread, so it must run on another thread than the one that opens the gate.
  // The wait releases the mutex, which lets open() take it, and a gate already open lets the
  // request straight through.
  Result<net::HttpResponse> send(const net::HttpRequest& /*request*/) override {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return net::HttpResponse{.status = 200, .content_type = "application/json", .body = SecretString("[]")};
  }

  // A request that came earlier counts too, as the flag stays set. After 60 seconds it returns
  // false, so a request that does not come fails the test and does not hang it.
  [[nodiscard]] bool wait_for_a_request() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return arrived_; });
  }

  // Stays open for good; later requests are answered at once.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  // Serves both directions, the arrival and the opening. That is why both sides notify all and
  // each wait checks its own flag.
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

class ClientManagerTest : public test_support::ServicesTest {
 protected:
  // Sign-ins use the same path with another grant type, so the query has to be looked at as well.
  [[nodiscard]] std::size_t refreshes() {
    std::size_t count = 0;
    for (const auto& request : emulator_.journal().requests()) {
      if (request.path == "/auth/v1/token" && request.raw_query.find("refresh_token") != std::string::npos) ++count;
    }
    return count;
  }
  // Counts what arrived at the emulator, including reads that a fault answered.
  [[nodiscard]] std::size_t tag_reads() {
    std::size_t count = 0;
    for (const auto& request : emulator_.journal().requests()) {
      if (request.method == "GET" && request.path == "/rest/v1/tags") ++count;
    }
    return count;
  }

  // One read of the user's tags, as every service request is made.
  SupabaseClientManager::Operation<long> read_tags(int& runs) {
    // `runs` is captured by reference and must outlive the operation. manager_ is looked up when
    // the operation runs, so it has to be set by then.
    return [this, &runs]() -> QCoro::Task<CloudResult<long>> {
      // Counted per call of the operation, before anything is sent, so a repeat by the manager
      // shows even if no request goes out.
      ++runs;
      return manager_->on_client<long>([](supabase::SupabaseClient& client) -> CloudResult<long> {
        auto reply = reply_of(client.get_with_query("tags", {{"select", "id"}}));
        if (!reply) return std::unexpected(std::move(reply.error()));
        return reply->status;
      });
    };
  }

  // The next `count` reads not answered by an earlier fault get `status`:
  // each fault counts the reads from when it was added, and one that
  // answers a read hides it from those added after it.
  void fail_next_tag_reads(int status, std::size_t count) {
    // With a count of 2 the first read is answered by the first fault and stays unseen by the
    // second, for which the next read is then number 1. Two successive reads fail although both
    // faults say nth = 1.
    for (std::size_t added = 0; added < count; ++added) {
      emulator_.add_fault({.method = "GET", .path = "/rest/v1/tags", .nth = 1, .status = status});
    }
  }

};

TEST_F(ClientManagerTest, TheStoredSessionIsTakenUpAndRefreshedWithLessThanFiveMinutesLeft) {
  const AuthTokens signed_in = store_a_sign_in();
  auto& manager = start();
  ASSERT_TRUE(manager.session());
  EXPECT_EQ(manager.session()->user_id, signed_in.user_id);
  // Set up before the refresh, since a spy records just the signals emitted after its creation.
  QSignalSpy refreshed(&manager, &SupabaseClientManager::authSessionRefreshed);

  // Moves to exactly 300 seconds before the expiry. With 3600 seconds left, for example, the clock
  // advances by 3300.
  advance(std::chrono::seconds(signed_in.expires_at - unix_seconds(clock_)) - 300s);
  auto kept = QCoro::waitFor(manager.ensure_valid_session());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->expires_at, signed_in.expires_at) << "300 s left is enough";
  EXPECT_EQ(refreshes(), 0U);

  // Now 299 seconds are left, the first whole second below the limit.
  advance(1s);
  auto renewed = QCoro::waitFor(manager.ensure_valid_session());
  ASSERT_TRUE(renewed);
  EXPECT_GT(renewed->expires_at, signed_in.expires_at);
  EXPECT_EQ(refreshes(), 1U);
  // The count is looked at first because wait() waits for a further signal: if the only one had
  // already arrived, it would time out after a second and return false.
  EXPECT_TRUE(refreshed.count() == 1 || refreshed.wait(1000));

  // Every program of this user reads the new pair: the old one is spent.
  auto stored = store().get_tokens();
  ASSERT_TRUE(stored && *stored);
  EXPECT_NE((*stored)->refresh_token, signed_in.refresh_token);
  EXPECT_EQ((*stored)->expires_at, renewed->expires_at);
}

TEST_F(ClientManagerTest, AFresherPairAnotherProgramStoredIsTakenUpInsteadOfRefreshing) {
  const AuthTokens first = store_a_sign_in();
  auto& manager = start();
  // Ten seconds left would call for a refresh, so its absence below is due to the newer pair in
  // the store.
  advance(std::chrono::seconds(first.expires_at - unix_seconds(clock_)) - 10s);
  // The daemon refreshed meanwhile and stored its pair.
  const AuthTokens theirs = store_a_sign_in();
  auto session = QCoro::waitFor(manager.ensure_valid_session());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->expires_at, theirs.expires_at);
  EXPECT_EQ(refreshes(), 0U);
}

TEST_F(ClientManagerTest, ClearingTheSessionEmptiesTheSharedStore) {
  store_a_sign_in();
  auto& manager = start();
  ASSERT_TRUE(QCoro::waitFor(manager.clear_session()));
  EXPECT_FALSE(manager.session());
  auto stored = store().get_tokens();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(*stored);
  // The session is gone from memory as well as from the store, so there is nothing to take up
  // again, and the answer is an error and not an attempt to refresh.
  auto none = QCoro::waitFor(manager.ensure_valid_session());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_error(), (models::MarblewickError{Kind::authentication, "No active session"}));
}

TEST_F(ClientManagerTest, TheSessionsTokensAreHandedOutUntilSignOut) {
  const AuthTokens signed_in = store_a_sign_in();
  auto& manager = start();
  auto tokens = QCoro::waitFor(manager.session_tokens());
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token, signed_in.access_token);
  EXPECT_EQ(tokens->refresh_token, signed_in.refresh_token);
  EXPECT_EQ(tokens->user_id, signed_in.user_id);
  EXPECT_EQ(tokens->expires_at, signed_in.expires_at);

  ASSERT_TRUE(QCoro::waitFor(manager.clear_session()));
  EXPECT_FALSE(QCoro::waitFor(manager.session_tokens()));
}

// The application is torn down (a quit, a sign-out) while a request is on
// the network: the request still ends, and the manager it uses outlives it.
TEST_F(ClientManagerTest, TheManagersEndWaitsForTheRequestOnTheNetwork) {
  auto http = std::make_shared<GatedHttpClient>();
  // Takes the place of the fixture's manager. The HTTP client is shared because the test still
  // needs the gate while the manager is being destroyed.
  manager_ = std::make_unique<SupabaseClientManager>(
      std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
      ManagerSeams{.http = http, .clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  ASSERT_TRUE(QCoro::waitFor(
      manager_->configure(CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())})));
  // Atomic because the request's thread sets it and the test's thread reads it.
  std::atomic<bool> answered = false;
  auto read = manager_->on_client<long>([&answered](supabase::SupabaseClient& client) -> CloudResult<long> {
    auto reply = reply_of(client.get_with_query("tags", {{"select", "id"}}));
    answered = true;
    if (!reply) return std::unexpected(std::move(reply.error()));
    return reply->status;
  });
  // Kept for later and not asserted here: returning from the test with the gate still shut would
  // leave the manager's destructor waiting for a request that cannot end.
  const bool arrived = http->wait_for_a_request();
  // The gate is opened from a second thread because reset() on the next line blocks this one until
  // the request has its answer.
  std::thread opener([&http] { http->open(); });
  manager_.reset();
  EXPECT_TRUE(answered) << "the manager was gone before the request it ran had its answer";
  // Has to come before the next ASSERT: leaving the function with a joinable std::thread ends the
  // whole process.
  opener.join();
  ASSERT_TRUE(arrived);
  // The task stays usable after its manager is gone and still delivers the gate's 200.
  auto status = QCoro::waitFor(std::move(read));
  ASSERT_TRUE(status) << status.error().full_description;
  EXPECT_EQ(*status, 200);
}

TEST_F(ClientManagerTest, WithoutAClientEverythingIsNotInitialized) {
  SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  EXPECT_FALSE(manager.is_configured());
  auto session = QCoro::waitFor(manager.ensure_valid_session());
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().to_error().kind, Kind::notInitialized);
  EXPECT_FALSE(QCoro::waitFor(manager.session_tokens()));
}

TEST_F(ClientManagerTest, AnEndpointATokenMayNotGoToIsRefused) {
  SupabaseClientManager manager(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  // One address for each reason to refuse: plain HTTP to a remote host, text that is no URL, and a
  // scheme other than HTTP even on the loopback address.
  for (const char* url : {"http://cloud.example.com", "not a url", "ftp://127.0.0.1"}) {
    EXPECT_FALSE(QCoro::waitFor(manager.configure(CloudEndpoint{.url = url, .anon_key = SecretString("k")}))) << url;
  }
  EXPECT_FALSE(manager.is_configured());
}

TEST_F(ClientManagerTest, ARefusedSessionIsRepairedOnceAndTheRequestRunsAgain) {
  store_a_sign_in();
  auto& manager = start();
  // The first read gets 401 and the rerun is answered normally, hence two runs and two reads.
  fail_next_tag_reads(401, 1);
  int runs = 0;
  auto read = QCoro::waitFor(manager.with_valid_session(read_tags(runs)));
  ASSERT_TRUE(read) << read.error().full_description << " / " << read.error().code;
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(tag_reads(), 2U);
}

TEST_F(ClientManagerTest, TwoRequestsRefusedAtOnceShareOneRefresh) {
  const AuthTokens signed_in = store_a_sign_in();
  auto& manager = start();
  // With 60 seconds left the session is below the five-minute limit, where a refresh is due.
  advance(std::chrono::seconds(signed_in.expires_at - unix_seconds(clock_)) - 60s);
  fail_next_tag_reads(401, 2);
  int runs = 0;
  // Both are started before either is waited for, so that their refusals overlap. Each operation
  // runs twice, which makes four runs for one refresh.
  auto first = manager.with_valid_session(read_tags(runs));
  auto second = manager.with_valid_session(read_tags(runs));
  EXPECT_TRUE(QCoro::waitFor(std::move(first)));
  EXPECT_TRUE(QCoro::waitFor(std::move(second)));
  EXPECT_EQ(refreshes(), 1U);
  EXPECT_EQ(runs, 4);
}

TEST_F(ClientManagerTest, ASessionRefusedTwiceIsLostAndSaysSo) {
  store_a_sign_in();
  auto& manager = start();
  QSignalSpy expired(&manager, &SupabaseClientManager::authSessionExpired);
  // One refusal for the first run and one for the rerun. There is no third run, and the caller
  // gets the fixed message in place of the server's.
  fail_next_tag_reads(401, 2);
  int runs = 0;
  auto read = QCoro::waitFor(manager.with_valid_session(read_tags(runs)));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().to_error(), (models::MarblewickError{Kind::authentication, std::string(session_lost_message)}));
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(expired.count() == 1 || expired.wait(1000));
}

TEST_F(ClientManagerTest, ARerunsOtherFailureAndAPermissionRefusalPassThrough) {
  store_a_sign_in();
  auto& manager = start();
  fail_next_tag_reads(401, 1);
  // Meets the rerun: the first read is taken by the 401 above. The 503 is handed on as it is, not
  // turned into a lost session.
  fail_next_tag_reads(503, 1);
  int runs = 0;
  auto read = QCoro::waitFor(manager.with_valid_session(read_tags(runs)));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, 503);

  fail_next_tag_reads(403, 1);
  runs = 0;
  auto forbidden = QCoro::waitFor(manager.with_valid_session(read_tags(runs)));
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(runs, 1) << "a new session does not change a permission";
  EXPECT_EQ(forbidden.error().to_error().kind, Kind::permissionDenied);
}

TEST_F(ClientManagerTest, NetworkFailuresAreRetriedAfterOneTwoAndFourSeconds) {
  store_a_sign_in();
  auto& manager = start();
  // A limit of 3 counts the retries, not the runs: one first run and three more make four, so four
  // faults are needed to fail them all. The waits of 1, 2 and 4 seconds lie between them.
  fail_next_tag_reads(503, 4);
  int runs = 0;
  auto read = QCoro::waitFor(manager.with_retry(3, read_tags(runs)));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, 503);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(sleeper_.waits(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s}));

  // Fewer failures than retries: the first run gets 503, the second succeeds, and the remaining
  // retries are not used.
  fail_next_tag_reads(503, 1);
  runs = 0;
  auto recovered = QCoro::waitFor(manager.with_retry(3, read_tags(runs)));
  ASSERT_TRUE(recovered);
  EXPECT_EQ(runs, 2);
}

TEST_F(ClientManagerTest, RetriesStopAtOnceForOtherFailuresNegativeCountsAndAStop) {
  store_a_sign_in();
  std::stop_source stop;
  StoppingSleeper stopping(stop, 2);
  auto& manager = start(&stopping);
  int runs = 0;
  // A negative count means not even a first run, so there is no failure to report and a fixed
  // internal error takes its place.
  auto refused = QCoro::waitFor(manager.with_retry(-1, read_tags(runs)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_error(), (models::MarblewickError{Kind::internal, "Retry failed"}));
  EXPECT_EQ(runs, 0);

  fail_next_tag_reads(404, 1);
  auto missing = QCoro::waitFor(manager.with_retry(3, read_tags(runs)));
  ASSERT_FALSE(missing);
  EXPECT_EQ(runs, 1);
  // No wait was used up so far, so the stop set for the second wait falls in the second wait of
  // the next call.
  EXPECT_TRUE(stopping.waits.empty());

  // Run, wait 1, run, wait 2, stop: the third fault is not reached. The result says cancelled and
  // not 503, so a caller can tell a quit from a failing server.
  fail_next_tag_reads(503, 3);
  runs = 0;
  auto stopped = QCoro::waitFor(manager.with_retry(3, read_tags(runs), stop.get_token()));
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().cancelled);
  EXPECT_EQ(runs, 2) << "stopped during the second wait";
}

// An insert without an id of its own may have landed when the connection
// broke: it runs once, and the row is there once.
TEST_F(ClientManagerTest, AnInsertCutOffAfterItsCommitIsNotSentAgain) {
  store_a_sign_in();
  auto& manager = start();
  // The row is stored first and the connection cut afterwards, so the client sees a network
  // failure for a write that took effect.
  emulator_.add_fault(
      {.method = "POST", .path = "/rest/v1/tags", .nth = 1, .kind = test::cloud::Fault::Kind::cut_after_commit});
  int runs = 0;
  SupabaseClientManager::Operation<long> insert = [&]() -> QCoro::Task<CloudResult<long>> {
    ++runs;
    return manager.on_client<long>([](supabase::SupabaseClient& client) -> CloudResult<long> {
      auto reply = reply_of(client.post("tags", R"({"name":"once"})"));
      if (!reply) return std::unexpected(std::move(reply.error()));
      return reply->status;
    });
  };
  // A count of 0 allows one run and no retry at this level, so a second row could come just from a
  // resend further down, in the client.
  auto inserted = QCoro::waitFor(manager.with_retry(0, insert));
  ASSERT_FALSE(inserted);
  EXPECT_TRUE(is_network_error(inserted.error())) << inserted.error().full_description;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(emulator_.rows("tags").size(), 1U);
}

}  // namespace
}  // namespace mw::services
