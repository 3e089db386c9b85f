// The bodies still arriving over all connections of the real `marblewick
// server` are bounded together: many connections, each within its own
// bound, cannot make the server hold more, over cleartext HTTP/2
// (REFUSED_STREAM) and HTTP/1.1 (503). Bodies held are answered once they
// are whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/server/h2_client.hpp"
#include "tests/server/server_process.hpp"

namespace mw::test {
namespace {

constexpr std::size_t mebibyte = 1'048'576;
constexpr std::size_t budget = 64 * mebibyte;

const H2Fields json_header = {{"content-type", "application/json"}};
const std::string empty_tags = R"({"status":"Ok","data":{"type":"Tags","value":[]}})";

#if defined(__SANITIZE_THREAD__)
#if !defined(__x86_64__)
#error "the sanitizer's addresses below are x86-64 Linux's"
#endif

// ThreadSanitizer's own memory, at fixed addresses: the shadow of every
// byte the program touches (several times its size), the heap blocks'
// metadata and the threads' traces. It grows with what the server holds
// but is none of it.
struct AddressRange {
  std::uintptr_t begin;
  std::uintptr_t end;
};
constexpr AddressRange sanitizer_memory[] = {
    {0x010000000000, 0x200000000000}, {0x300000000000, 0x400000000000}, {0x600000000000, 0x620000000000}};

bool in_sanitizer_memory(std::uintptr_t address) {
  return std::ranges::any_of(sanitizer_memory,
                             [&](const AddressRange& range) { return address >= range.begin && address < range.end; });
}

// The server's resident set outside the sanitizer's memory, from /proc.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
  std::size_t resident = 0;
  bool counted = false;
  for (std::string line; std::getline(maps, line);) {
    const std::string first = line.substr(0, line.find(' '));
    if (first.find('-') != std::string::npos && first.find(':') == std::string::npos) {
      counted = !in_sanitizer_memory(std::stoul(first, nullptr, 16));
    } else if (counted && line.starts_with("Rss:")) {
      resident += std::stoul(line.substr(4)) * 1024;
    }
  }
  return resident;
}
#else
// The server's resident set, from /proc.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}
#endif

// 40 connections (ten from each of four addresses, under every limit of
// theirs) each hold eight streams of nearly a mebibyte, 300 MiB in all:
// what the server holds for them stays within the bound, the streams past
// it are refused, and every stream held is answered once it ends.
TEST(BodyBudget, Http2BodiesHeldOverManyConnectionsStayWithinTheBound) {
  ServerOptions options;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory aside (256 MB of it) to catch late
  // uses; what is bounded is what the server holds alive.
  options.env["ASAN_OPTIONS"] = "quarantine_size_mb=1";
#endif
  ServerProcess server(std::move(options));
  ASSERT_TRUE(server.serving());
  const char* sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  std::vector<std::unique_ptr<H2Client>> clients;
  for (int c = 0; c < 40; ++c) {
    auto& client = *clients.emplace_back(std::make_unique<H2Client>(server.port(), sources[c % 4]));
    ASSERT_TRUE(client.connected()) << c;
    ASSERT_TRUE(client.settle()) << c;
  }
  // The connections themselves are not what is measured.
  const std::size_t before = resident_bytes(server.pid());
  ASSERT_GT(before, 0U);

  // A size a growing string holds without spare room.
  const std::string body = padded_request(15 << 16);
  std::vector<std::vector<std::int32_t>> streams(clients.size());
  std::vector<char> sent(clients.size(), 0);
  {
    // Every connection sends on a thread of its own, so that the bodies
    // arrive side by side and none nears its body bound before the last.
    std::vector<std::jthread> senders;
    for (std::size_t c = 0; c < clients.size(); ++c) {
      senders.emplace_back([&, c] {
        H2Client& client = *clients[c];
        for (int s = 0; s < 8; ++s) {
          streams[c].push_back(
              client.open({.method = "POST", .path = "/", .headers = json_header, .body = body}, true));
        }
        sent[c] = client.exchange_until(
            [&] {
              return std::ranges::all_of(streams[c],
                                         [&](std::int32_t id) { return client.body_sent(id) || client.is_closed(id); });
            },
            60s);
      });
    }
  }
  // Until the server has read all, and each client has heard what became
  // of its streams.
  for (std::size_t c = 0; c < clients.size(); ++c) {
    ASSERT_TRUE(sent[c]) << c;
    ASSERT_TRUE(clients[c]->settle()) << c;
  }

  std::size_t held = 0;
  std::size_t refused = 0;
  std::vector<std::pair<std::size_t, std::int32_t>> open;
  for (std::size_t c = 0; c < clients.size(); ++c) {
    for (const std::int32_t id : streams[c]) {
      if (clients[c]->is_closed(id)) {
        // On a slow machine the body bound may cut off a stream held long.
        const auto code = clients[c]->reset_code(id);
        EXPECT_TRUE(code == NGHTTP2_REFUSED_STREAM || code == NGHTTP2_CANCEL) << c << " " << id;
        refused += code == NGHTTP2_REFUSED_STREAM ? 1 : 0;
      } else {
        held += body.size();
        open.emplace_back(c, id);
      }
    }
  }
  EXPECT_LE(held, budget);
  EXPECT_GT(refused, 0U);
  const std::size_t during = resident_bytes(server.pid());
  EXPECT_LT(during, before + 2 * budget) << "grew by " << (during - before) / mebibyte << " MiB";

  for (const auto& [c, id] : open) clients[c]->send(id, "", true);
  for (const auto& [c, id] : open) {
    ASSERT_TRUE(clients[c]->exchange_until([&, c = c, id = id] { return clients[c]->is_closed(id); })) << c;
    EXPECT_EQ(clients[c]->reply(id).body, empty_tags) << c << " " << id;
  }
  // With the bodies gone there is room again.
  H2Client after(server.port(), "127.0.0.6");
  const std::int32_t id = after.open({.method = "POST", .path = "/", .headers = json_header, .body = body});
  ASSERT_TRUE(after.exchange_until([&] { return after.is_closed(id); }));
  EXPECT_EQ(after.reply(id).body, empty_tags);
}

const std::string held_head =
    "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n"
    "Expect: 100-continue\r\n\r\n";

// 64 HTTP/1.1 bodies of a mebibyte announced, each room taken before the
// server reads it (it says so with 100 Continue): the next is refused with
// 503, and once one of them is whole there is room again.
TEST(BodyBudget, Http1BodyPastTheBoundIsRefusedWith503) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (std::size_t i = 0; i < budget / mebibyte; ++i) {
    auto& connection = *held.emplace_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(connection.send(held_head)) << i;
    const std::string said =
        connection.read_until([](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; }, 30s);
    ASSERT_TRUE(said.starts_with("HTTP/1.1 100 Continue\r\n")) << i << ": " << said;
  }

  RawConnection refused(server.port(), "127.0.0.3");
  ASSERT_TRUE(refused.send(held_head));
  const std::string answer = refused.read_until(holds_answer, 30s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << answer;
  EXPECT_NE(answer.find("too many request bodies are arriving; send it again shortly"), std::string::npos) << answer;

  RawConnection& first = *held.front();
  ASSERT_TRUE(first.send(padded_request(mebibyte)));
  const std::string whole = first.read_until(
      [](const std::string& text) {
        return count_of(text, "HTTP/1.1 ") == 2 && holds_answer(text.substr(text.rfind("HTTP/1.1 ")));
      },
      30s);
  EXPECT_NE(whole.find(empty_tags), std::string::npos) << whole;

  RawConnection later(server.port(), "127.0.0.3");
  ASSERT_TRUE(later.send(held_head));
  EXPECT_TRUE(later.read_until([](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; }, 30s)
                  .starts_with("HTTP/1.1 100 Continue\r\n"));
}

}  // namespace
}  // namespace mw::test
