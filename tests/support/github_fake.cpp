/*
 * Runs an httplib server on its own thread and answers two POST routes with JSON built from state
 * that tests can change while it serves. Each handler takes the mutex, records the request and
 * only then picks a reply, so a post is already in posts() when its answer reaches the client. The
 * setters and the list and count getters take the same mutex. The port is settled before the
 * thread starts, which lets base_url() and port() read it without locking.
 */
#include "tests/support/github_fake.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace mw::test {

GitHubFake::Reply GitHubFake::Reply::token(std::string_view token) {
  return {200, nlohmann::json{{"access_token", token}, {"token_type", "bearer"}, {"scope", "repo"}}.dump()};
}

GitHubFake::Reply GitHubFake::Reply::token_with_error(std::string_view token) {
  return {200, nlohmann::json{{"access_token", token}, {"error", "slow_down"}}.dump()};
}

GitHubFake::Reply GitHubFake::Reply::unknown(std::string_view code, std::optional<std::string_view> description) {
  nlohmann::json body{{"error", code}};
  // With no description the key is left out altogether, not sent as null.
  if (description) body["error_description"] = *description;
  return {200, body.dump()};
}

// Held through a unique_ptr, so the reference the route handlers capture keeps its address. The
// member functions do not lock; the handlers hold the mutex around record() and the reply
// functions.
struct GitHubFake::State {
  Options options;
  httplib::Server server;
  int port = -1;
  std::thread thread;
  mutable std::mutex mutex;
  std::optional<Reply> device_reply;
  std::deque<Reply> scripted;
  std::vector<FormPost> posts;
  std::vector<std::string> device_codes;
  std::size_t polls = 0;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }

  void record(const httplib::Request& request) {
    posts.push_back({.path = request.path,
                     .body = request.body,
                     .accept = request.get_header_value("Accept"),
                     .content_type = request.get_header_value("Content-Type")});
  }

  // A reply set by the test hands out no code, so device_codes stays as it was. Otherwise the
  // number comes from the list's size: the first code is device-code-1, the next device-code-2.
  Reply device_code_reply() {
    if (device_reply) return *device_reply;
    std::string code = "device-code-" + std::to_string(device_codes.size() + 1);
    device_codes.push_back(code);
    return {200, nlohmann::json{{"device_code", code},
                                {"user_code", options.user_code},
                                {"verification_uri", base_url() + "/login/device"},
                                {"expires_in", options.expires_in},
                                {"interval", 5}}
                     .dump()};
  }

  // Scripted replies count as polls too. With approve_after 3 and two scripted replies, polls 1
  // and 2 take the script and poll 3 gets the token.
  Reply poll_reply() {
    ++polls;
    if (!scripted.empty()) {
      Reply reply = std::move(scripted.front());
      scripted.pop_front();
      return reply;
    }
    if (options.approve_after != 0 && polls >= options.approve_after) return Reply::token(options.token);
    return Reply::pending();
  }
};

GitHubFake::GitHubFake(Options options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  // The handlers copy this lambda because they outlive the constructor.
  const auto answer = [](httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, "application/json; charset=utf-8");
  };
  s.server.Post("/login/device/code", [&s, answer](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(s.mutex);
    s.record(request);
    answer(response, s.device_code_reply());
  });
  s.server.Post("/login/oauth/access_token",
                [&s, answer](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard lock(s.mutex);
                  s.record(request);
                  answer(response, s.poll_reply());
                });
  s.server.set_tcp_nodelay(true);
  // Binding here, before the thread starts, makes the port known once the constructor returns. A
  // failed bind leaves -1 on either path.
  s.port = s.options.port == 0 ? s.server.bind_to_any_port("127.0.0.1")
                               : (s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1);
  if (s.port <= 0) throw std::runtime_error("the GitHub fake could not listen on 127.0.0.1");
  s.thread = std::thread([&s] { s.server.listen_after_bind(); });
}

GitHubFake::~GitHubFake() {
  // stop() only ends a loop that has started.
  while (!state_->server.is_running()) std::this_thread::yield();
  state_->server.stop();
  // Joined before the state is destroyed, since the thread uses the server inside it.
  state_->thread.join();
}

std::string GitHubFake::base_url() const { return state_->base_url(); }

std::uint16_t GitHubFake::port() const noexcept { return static_cast<std::uint16_t>(state_->port); }

void GitHubFake::set_device_reply(Reply reply) {
  std::lock_guard lock(state_->mutex);
  state_->device_reply = std::move(reply);
}

void GitHubFake::script_polls(std::deque<Reply> replies) {
  std::lock_guard lock(state_->mutex);
  for (auto& reply : replies) state_->scripted.push_back(std::move(reply));
}

// Polls already made still count: setting 2 after five polls gives the token to the sixth, unless
// a scripted reply is waiting.
void GitHubFake::set_approve_after(std::size_t polls) {
  std::lock_guard lock(state_->mutex);
  state_->options.approve_after = polls;
}

std::vector<GitHubFake::FormPost> GitHubFake::posts() const {
  std::lock_guard lock(state_->mutex);
  return state_->posts;
}

std::size_t GitHubFake::poll_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->polls;
}

std::vector<std::string> GitHubFake::device_codes() const {
  std::lock_guard lock(state_->mutex);
  return state_->device_codes;
}

}  // namespace mw::test
