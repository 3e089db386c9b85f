// A diff whose minimal answer costs time in the square of its lines (every
// line shared, in another order) on the real `marblewick server`: it
// answers within its bound, and while one client waits for it another
// client's writes and reads are answered and Ctrl+C ends the server.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/proxy/proxy_client.hpp"
#include "tests/server/server_process.hpp"

namespace mw::test {
namespace {

using DiffClock = std::chrono::steady_clock;

constexpr const char* kLongDiffToken = "long-diff-token";

std::unique_ptr<proxy::ProxyClient> connect_diffing_client(ServerProcess& server) {
  auto connected = proxy::ProxyClient::connect("http://127.0.0.1:" + std::to_string(server.port()) + "/",
                                               SecretString(kLongDiffToken));
  EXPECT_TRUE(connected.has_value()) << connected.error().display();
  return connected ? std::move(*connected) : nullptr;
}

std::string lines_of_one(std::string_view line, std::size_t n) {
  std::string text;
  text.reserve(line.size() * n);
  for (std::size_t k = 0; k < n; ++k) text += line;
  return text;
}

// 640 KB a side: its requests stay under the server's body bound once
// each line feed is escaped.
constexpr std::size_t kLongDiffHalf = 160'000;

class LongDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.serving()) << server.out() << server.err();
    differ = connect_diffing_client(server);
    other = connect_diffing_client(server);
    ASSERT_NE(differ, nullptr);
    ASSERT_NE(other, nullptr);
    auto added = other->add_note({.directory_id = other->root_id(), .name = "long"});
    ASSERT_TRUE(added) << added.error().display();
    note = added->id;
    auto written = other->add_note({.directory_id = other->root_id(), .name = "beside"});
    ASSERT_TRUE(written) << written.error().display();
    beside = written->id;
    auto from = other->create_note_version(
        {.note_id = note, .content = lines_of_one("a\n", kLongDiffHalf) + lines_of_one("b\n", kLongDiffHalf)});
    ASSERT_TRUE(from) << from.error().display();
    auto to = other->create_note_version(
        {.note_id = note, .content = lines_of_one("b\n", kLongDiffHalf) + lines_of_one("a\n", kLongDiffHalf)});
    ASSERT_TRUE(to) << to.error().display();
    from_version = from->version_number;
    to_version = to->version_number;
  }

  // The diff's request as it travels, for a raw connection.
  std::string diff_request() const {
    const std::string body = R"({"method":"DiffNoteVersions","data":{"note_id":")" + note + R"(","from_version":)" +
                             std::to_string(from_version) + R"(,"to_version":)" + std::to_string(to_version) + "}}";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
           std::string(kLongDiffToken) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  TempDir dir;
  // The rate limit far above what the diffing clients send: here the
  // server's own scheduling is what holds them.
  ServerProcess server{{.storage = {"single-file", (dir / "notes.redb").string()},
                        .env = {{"MARBLEWICK_SERVER_TOKEN", kLongDiffToken}, {"RATE_LIMIT_PER_MINUTE", "60000"}}}};
  std::unique_ptr<proxy::ProxyClient> differ;
  std::unique_ptr<proxy::ProxyClient> other;
  std::string note;
  std::string beside;  // written while the diff runs
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
};

TEST_F(LongDiff, AnotherClientsWritesAndReadsAreAnsweredMeanwhile) {
  std::atomic<bool> diffing = true;
  int diffs_answered = 0;
  std::thread diffs([&] {
    for (int round = 0; round < 3; ++round) {
      auto diff = differ->diff_note_versions({.note_id = note, .from_version = from_version, .to_version = to_version});
      EXPECT_TRUE(diff) << diff.error().display();
      if (!diff) break;
      // Still a diff: every line of both sides is there.
      EXPECT_EQ(diff->additions - diff->deletions, 0u);
      EXPECT_GE(diff->additions, kLongDiffHalf);
      ++diffs_answered;
    }
    diffing = false;
  });
  // Each write and read, beside the diffs, takes at most what one request's
  // bound allows, far under a quadratic comparison's half a minute.
  DiffClock::duration slowest{};
  int rounds = 0;
  while (diffing || rounds == 0) {
    const auto start = DiffClock::now();
    const std::string text = "beside the diff " + std::to_string(rounds) + "\n";
    auto written = other->update_note_content({.note_id = beside, .content = text});
    EXPECT_TRUE(written) << written.error().display();
    auto read = other->fetch_note_content({.note_id = beside});
    EXPECT_TRUE(read) << read.error().display();
    slowest = std::max(slowest, DiffClock::now() - start);
    ++rounds;
    if (!written || !read) break;
    EXPECT_NE(read->find(text), std::string::npos) << "a read after a write sees it";
  }
  diffs.join();
  EXPECT_EQ(diffs_answered, 3);
  EXPECT_LT(slowest, std::chrono::seconds(10)) << rounds << " rounds of a write and a read";
}

TEST_F(LongDiff, CtrlCEndsTheServerDuringADiff) {
  // Two diffs on one connection: once the first is answered the second,
  // already sent, is the one the server runs when Ctrl+C comes.
  RawConnection raw(server.port());
  ASSERT_TRUE(raw.connected());
  ASSERT_TRUE(raw.send(diff_request() + diff_request()));
  const std::string first = raw.read_until(holds_answer, std::chrono::seconds(60));
  ASSERT_TRUE(first.starts_with("HTTP/1.1 200")) << first.substr(0, 200);
  const auto start = DiffClock::now();
  ASSERT_EQ(::kill(server.pid(), SIGINT), 0);
  // The client takes what it is sent, so that only the diff can hold the
  // server's drain.
  raw.read_to_close(std::chrono::seconds(60));
  EXPECT_EQ(server.wait_exit(std::chrono::seconds(60)), 0) << server.err();
  EXPECT_LT(DiffClock::now() - start, std::chrono::seconds(10));
}

// Where the whole HTTP/1.1 answer starting at `from` ends, if it has come.
std::optional<std::size_t> answer_end(const std::string& text, std::size_t from) {
  const auto head_end = text.find("\r\n\r\n", from);
  if (head_end == std::string::npos) return std::nullopt;
  std::string head = text.substr(from, head_end - from);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto at = head.find("content-length: ");
  const std::size_t end = head_end + 4 + (at == std::string::npos ? 0 : std::stoul(head.substr(at + 16)));
  if (text.size() < end) return std::nullopt;
  return end;
}

// K connections of one address diff back to back; another address writes
// and reads beside them, then Ctrl+C: neither waits for the queue of diffs,
// only for what one diff costs.
class ManyDiffs : public LongDiff, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Connections, ManyDiffs, ::testing::Values(8, 64));

TEST_P(ManyDiffs, AnotherAddressAndTheStopWaitForOneDiffAtMost) {
  const int connections = GetParam();
  // What one diff costs here, alone: the bound below is a few of them.
  const auto alone_start = DiffClock::now();
  auto alone = differ->diff_note_versions({.note_id = note, .from_version = from_version, .to_version = to_version});
  ASSERT_TRUE(alone) << alone.error().display();
  const auto one_diff = DiffClock::now() - alone_start;
  const auto bound = std::max<DiffClock::duration>(std::chrono::seconds(2), 4 * one_diff);

  std::atomic<int> answered = 0;
  std::atomic<int> refused = 0;  // answered that the server is stopping
  std::atomic<int> broken = 0;   // neither a diff nor that refusal
  std::vector<std::thread> clients;
  std::vector<std::unique_ptr<RawConnection>> raws;
  for (int i = 0; i < connections; ++i) {
    raws.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(raws.back()->connected());
  }
  for (int i = 0; i < connections; ++i) {
    // Each closes once the server has: the server lingers for a client that
    // keeps its end open.
    clients.emplace_back([&, raw = std::move(raws[i])]() mutable {
      std::size_t at = 0;
      while (raw->send(diff_request())) {
        std::optional<std::size_t> end;
        raw->read_until([&](const std::string& text) { return (end = answer_end(text, at)).has_value(); },
                        std::chrono::seconds(120));
        if (!end) break;
        const std::string answer = raw->received().substr(at, *end - at);
        at = *end;
        if (answer.find("\"additions\":") != std::string::npos) {
          ++answered;
        } else if (answer.find("shutting down") != std::string::npos) {
          ++refused;
        } else {
          if (broken++ == 0) ADD_FAILURE() << answer.substr(0, 600);
        }
      }
      raw.reset();
    });
  }
  // Beside them, until a few have been answered: every kind of request
  // another client sends.
  DiffClock::duration slowest{};
  const auto beside_start = DiffClock::now();
  for (int round = 0; round < 20 || (answered < 3 && DiffClock::now() - beside_start < std::chrono::seconds(60));
       ++round) {
    const auto start = DiffClock::now();
    auto added = other->add_note({.directory_id = other->root_id(), .name = "beside " + std::to_string(round)});
    EXPECT_TRUE(added) << added.error().display();
    if (!added) break;
    const std::string text = "beside the diffs " + std::to_string(round) + "\n";
    auto written = other->update_note_content({.note_id = beside, .content = text});
    EXPECT_TRUE(written) << written.error().display();
    if (!written) break;
    auto read = other->fetch_note_content({.note_id = beside});
    EXPECT_TRUE(read) << read.error().display();
    if (!read) break;
    EXPECT_NE(read->find(text), std::string::npos) << "a read after a write sees it";
    auto listed = other->fetch_notes({.directory_id = other->root_id()});
    EXPECT_TRUE(listed) << listed.error().display();
    if (!listed) break;
    EXPECT_EQ(listed->size(), static_cast<std::size_t>(round) + 3);
    slowest = std::max(slowest, DiffClock::now() - start);
  }
  const int answered_meanwhile = answered;
  // Done with: closed, as a client closes when its user is.
  differ.reset();
  other.reset();

  const auto stop_start = DiffClock::now();
  EXPECT_EQ(::kill(server.pid(), SIGINT), 0);
  EXPECT_EQ(server.wait_exit(std::chrono::seconds(120)), 0) << server.err();
  const auto stopping = DiffClock::now() - stop_start;
  for (std::thread& client : clients) client.join();

  using std::chrono::milliseconds;
  const auto ms = [](DiffClock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
  EXPECT_LT(slowest, bound) << "one diff alone " << ms(one_diff) << " ms; " << answered_meanwhile
                            << " diffs answered meanwhile";
  EXPECT_LT(stopping, bound) << "one diff alone " << ms(one_diff) << " ms";
  EXPECT_GT(answered_meanwhile, 0);
  EXPECT_EQ(broken, 0);
}

}  // namespace
}  // namespace mw::test
