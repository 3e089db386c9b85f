#pragma once

// GitHub's OAuth device flow as a server on 127.0.0.1, over plain http,
// for the device-flow client and the terminal UI's GitHub link:
//
//   test::GitHubFake github({.approve_after = 3});
//   ... point the client's host at github.base_url() ...
//   EXPECT_EQ(github.posts()[0].body, "client_id=...&scope=repo");
//
// POST /login/device/code answers `device_reply` (a fresh device code, the
// user code and this server's device page by default). POST
// /login/oauth/access_token answers the scripted replies first, in order;
// after them, "authorization_pending" until the poll numbered
// `approve_after` (1-based, counted over every poll), which gets the token,
// as do the polls after it. With `approve_after` 0 every poll stays pending.
//
// Every form post is kept with its body exactly as sent. Any thread may use
// it; it stops when destroyed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::test {

class GitHubFake {
 public:
  struct Reply {
    int status = 200;
    std::string body;

    // The token endpoint's answers, one per kind GitHub gives.
    static Reply pending() { return {200, R"({"error":"authorization_pending"})"}; }
    static Reply slow_down() { return {200, R"({"error":"slow_down","interval":10})"}; }
    static Reply expired() { return {200, R"({"error":"expired_token"})"}; }
    static Reply denied() { return {200, R"({"error":"access_denied","error_description":"The user said no."})"}; }
    static Reply token(std::string_view token);
    // A token beside an error code: still a token.
    static Reply token_with_error(std::string_view token);
    // Neither a token nor an error code.
    static Reply empty() { return {200, "{}"}; }
    static Reply unknown(std::string_view code, std::optional<std::string_view> description = std::nullopt);
    static Reply refused(int status, std::string body) { return {status, std::move(body)}; }
  };

  struct Options {
    std::uint16_t port = 0;  // 0: a free one
    std::size_t approve_after = 3;
    std::string token = "gho_fake0token0for0tests";
    std::string user_code = "WDJB-MJHT";
    std::uint64_t expires_in = 900;
  };

  struct FormPost {
    std::string path;
    std::string body;          // exactly as received
    std::string accept;        // the Accept header
    std::string content_type;  // the Content-Type header
  };

  explicit GitHubFake(Options options);
  GitHubFake() : GitHubFake(Options{}) {}
  GitHubFake(const GitHubFake&) = delete;
  GitHubFake& operator=(const GitHubFake&) = delete;
  ~GitHubFake();

  // "http://127.0.0.1:<port>": the host the client is given.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::uint16_t port() const noexcept;

  // Replaces the device-code endpoint's answer from now on.
  void set_device_reply(Reply reply);
  // Appends replies that the next polls get, before the approval rule.
  void script_polls(std::deque<Reply> replies);
  void set_approve_after(std::size_t polls);

  // Every form post so far, in order (a copy).
  [[nodiscard]] std::vector<FormPost> posts() const;
  // The token endpoint's posts so far.
  [[nodiscard]] std::size_t poll_count() const;
  // The device codes handed out, in order.
  [[nodiscard]] std::vector<std::string> device_codes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mw::test
