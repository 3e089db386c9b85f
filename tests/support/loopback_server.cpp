/*
 * Runs an httplib server on its own thread and answers its requests from queues the test fills.
 * Each request passes through one handler, which records it, picks its answer and may wait for
 * others to arrive, all under the mutex in State, and then builds the response with the mutex
 * released. The test's thread takes the same mutex to script answers or read what came in. The
 * constructor binds the port before it starts the thread, and the destructor stops the loop and
 * joins the thread before State goes.
 */
#include "tests/support/loopback_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tests/support/self_signed_certificate.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

// Folds only A to Z, whatever the locale, so "Content-Type" equals "content-type" while bytes
// outside ASCII must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// An absent header and one sent with an empty value both give an empty string; header_count tells
// them apart.
std::string ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return {};
}

std::size_t ReceivedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [key, value] : headers) count += same_name(key, name) ? 1 : 0;
  return count;
}

// Lives on the heap because the handler and the server thread hold a reference to it. The mutex
// guards the queues, the record and the meeting counters; the remaining members are set up by the
// constructor.
struct LoopbackServer::State {
  Scheme scheme = Scheme::Http;
  std::string host_name;
  TempDir dir;
  std::string cert_path;
  std::unique_ptr<httplib::Server> server;
  int port = -1;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, std::deque<ServerAnswer>, std::less<>> answers;
  std::vector<ReceivedRequest> received;
  std::size_t together = 1;
  std::size_t held = 0;
  std::size_t released = 0;  // groups let go so far
  std::condition_variable meeting;

  // Holds the caller until `together` requests are here (or 10 s pass).
  void meet(std::unique_lock<std::mutex>& lock) {
    if (together <= 1) return;
    // Remembers which group this request belongs to. With `together` at 2, the first request sees
    // released at 0 and waits; the second raises it to 1 and wakes the first, whose predicate 1 !=
    // 0 now holds. Comparing `held` instead would fail, as it is back at 0 by then.
    const std::size_t group = released;
    if (++held >= together) {
      held = 0;
      ++released;
      meeting.notify_all();
      return;
    }
    // Waiting gives up the mutex, which lets the other requests of the group reach this point.
    meeting.wait_for(lock, std::chrono::seconds(10), [&] { return released != group; });
  }

  // The caller holds the mutex. A queue of 500 then 200 answers 500, 200, 200 and so on, since the
  // last entry is never popped. An empty queue counts as none and falls back to the "" path.
  ServerAnswer next_answer(const std::string& path) {
    auto it = answers.find(path);
    if (it == answers.end() || it->second.empty()) it = answers.find("");
    if (it == answers.end() || it->second.empty()) return ServerAnswer{.status = 404, .body = "no answer"};
    ServerAnswer answer = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return answer;
  }
};

LoopbackServer::LoopbackServer(Scheme scheme, std::string host_name) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.scheme = scheme;
  s.host_name = std::move(host_name);
  if (scheme == Scheme::Https) {
    s.cert_path = (s.dir / "cert.pem").string();
    const std::string key_path = (s.dir / "key.pem").string();
    const SelfSignedCertificate made = make_self_signed_certificate(s.host_name);
    // Both PEM files must be on disk before SSLServer is constructed, as it loads them by path.
    write_pem(s.cert_path, made.certificate_pem);
    write_pem(key_path, made.private_key_pem);
    s.server = std::make_unique<httplib::SSLServer>(s.cert_path.c_str(), key_path.c_str());
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  auto handle = [&s](const httplib::Request& req, httplib::Response& res) {
    ServerAnswer answer;
    {
      std::unique_lock lock(s.mutex);
      ReceivedRequest received{.method = req.method,
                               .target = req.target,
                               .path = req.path,
                               .body = req.body,
                               .connection = req.remote_addr + ":" + std::to_string(req.remote_port)};
      for (const auto& [key, value] : req.headers) received.headers.emplace_back(key, value);
      s.received.push_back(std::move(received));
      // Chosen before the wait, so answers follow the order in which requests were recorded, not
      // the order in which a group wakes.
      answer = s.next_answer(req.path);
      s.meet(lock);
    }
    res.status = answer.status;
    for (const auto& [key, value] : answer.headers) res.set_header(key, value);
    if (!answer.close_after) {
      res.set_content(answer.body, answer.content_type);
      return;
    }
    // With a 10-byte body and close_after 4, the response announces 10 bytes, sends 4, and the
    // next call at offset 4 is refused. A limit past the end leaves the body whole. The provider
    // keeps its own copy because it runs after this handler has returned.
    const std::string body = answer.body.substr(0, *answer.close_after);
    res.set_content_provider(answer.body.size(), answer.content_type,
                             [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               // Refusing the rest makes the server drop the connection.
                               if (offset >= body.size()) return false;
                               return sink.write(body.data() + offset, body.size() - offset);
                             });
  };
  // The head and body go out in two writes; without this the body waits
  // for the client's delayed acknowledgement of the head on every
  // exchange over a kept-alive connection.
  s.server->set_tcp_nodelay(true);
  s.server->Get(".*", handle);
  s.server->Post(".*", handle);
  s.server->Put(".*", handle);
  s.server->Patch(".*", handle);
  s.server->Delete(".*", handle);
  // Bound and listening from here on; connections wait in the backlog until
  // the thread accepts them.
  s.port = s.server->bind_to_any_port("127.0.0.1");
  EXPECT_GT(s.port, 0);
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
}

LoopbackServer::~LoopbackServer() {
  // stop() only ends a loop that has started; one that starts after it
  // would never end.
  while (!state_->server->is_running()) std::this_thread::yield();
  state_->server->stop();
  // Must finish before state_ is destroyed, because the thread still uses the server inside it.
  state_->thread.join();
}

void LoopbackServer::answer(std::string path, std::deque<ServerAnswer> answers) {
  std::lock_guard lock(state_->mutex);
  state_->answers.insert_or_assign(std::move(path), std::move(answers));
}

std::vector<ReceivedRequest> LoopbackServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::size_t LoopbackServer::connection_count() const {
  std::lock_guard lock(state_->mutex);
  std::set<std::string> connections;
  // Kept-alive requests share one address and port, so three requests over one connection count
  // once.
  for (const auto& request : state_->received) connections.insert(request.connection);
  return connections.size();
}

void LoopbackServer::answer_together(std::size_t count) {
  std::lock_guard lock(state_->mutex);
  state_->together = count;
}

int LoopbackServer::port() const noexcept { return state_->port; }

std::string LoopbackServer::url(std::string_view path) const {
  return std::string(state_->scheme == Scheme::Https ? "https" : "http") + "://" + state_->host_name + ":" +
         std::to_string(state_->port) + std::string(path);
}

std::string LoopbackServer::loopback_url(std::string_view path) const {
  return std::string(state_->scheme == Scheme::Https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(state_->port) + std::string(path);
}

net::HttpTransport LoopbackServer::transport() const {
  return net::HttpTransport{.resolve = {state_->host_name + ":" + std::to_string(state_->port) + ":127.0.0.1"},
                            .ca_file = state_->cert_path};
}

const std::string& LoopbackServer::certificate_file() const noexcept { return state_->cert_path; }

}  // namespace mw::test
