#pragma once

// The built `marblewick server` as a child process on 127.0.0.1 and a port
// of its own choosing (it binds port 0 and names the port it got), with HOME and MARBLEWICK_CONFIG_DIR in a temporary directory, and
// the ways tests talk to it: libcurl (HTTP/1.1, or HTTP/2 with prior
// knowledge) and raw sockets for what clients never send.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

using namespace std::chrono_literals;

struct Reply {
  long status = 0;  // 0: no answer
  std::map<std::string, std::string> headers;  // lower-case names, the last value of each
  std::string body;

  bool has(const std::string& name) const { return headers.contains(name); }
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

struct Call {
  std::string method = "GET";
  std::string path = "/";
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;
  bool http2 = false;
  bool chunked = false;  // send the body in chunks
};

// The body of an API request any server answers: the tags.
inline const std::string fetch_tags = R"({"method":"FetchTags"})";

// A body of exactly `size` bytes that is one valid request: the request,
// then blanks.
inline std::string padded_request(std::size_t size) {
  std::string body = fetch_tags;
  body.resize(size, ' ');
  return body;
}

namespace detail {

inline std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

inline std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* sink) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(sink);
  std::string line(data, size * count);
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    headers[name] = value;
  } else if (line.starts_with("HTTP/")) {
    headers.clear();  // a 100 Continue comes before the answer
  }
  return size * count;
}

struct Upload {
  const std::string* body;
  std::size_t at = 0;
};

inline std::size_t feed(char* out, std::size_t size, std::size_t count, void* source) {
  auto& upload = *static_cast<Upload*>(source);
  const std::size_t n = std::min(size * count, upload.body->size() - upload.at);
  std::memcpy(out, upload.body->data() + upload.at, n);
  upload.at += n;
  return n;
}

struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* list = nullptr;
  Upload upload;
  Reply reply;
  ~Easy() {
    curl_slist_free_all(list);
    curl_easy_cleanup(handle);
  }
};

inline void prepare(Easy& easy, std::uint16_t port, const Call& call) {
  CURL* h = easy.handle;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + call.path;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, call.http2 ? CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE : CURL_HTTP_VERSION_1_1);
  if (call.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  }
  std::vector<std::string> headers = call.headers;
  if (call.body) {
    easy.upload.body = &*call.body;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, feed);
    curl_easy_setopt(h, CURLOPT_READDATA, &easy.upload);
    if (call.chunked) {
      headers.push_back("Transfer-Encoding: chunked");
    } else {
      curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(call.body->size()));
    }
    headers.push_back("Expect:");
  }
  for (const auto& line : headers) easy.list = curl_slist_append(easy.list, line.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &easy.reply.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &easy.reply.headers);
}

}  // namespace detail

// One exchange through libcurl; status 0 when no answer came.
inline Reply request(std::uint16_t port, const Call& call) {
  detail::Easy easy;
  detail::prepare(easy, port, call);
  if (curl_easy_perform(easy.handle) == CURLE_OK) {
    curl_easy_getinfo(easy.handle, CURLINFO_RESPONSE_CODE, &easy.reply.status);
  }
  return std::move(easy.reply);
}

// A raw TCP connection for bytes no client would send, to 127.0.0.1; from
// `source` (another address of 127.0.0.0/8) when given, so that one test
// can play clients on several addresses.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port, const char* source = nullptr)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (source) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      if (::inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
          ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        return;
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // False when the server no longer takes what is sent.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until `enough` holds for what arrived, the server closes, or the
  // deadline passes; answers everything read so far.
  template <class Enough>
  std::string read_until(Enough enough, std::chrono::milliseconds deadline = 10s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!enough(received_) && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
      } else {
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return received_;
  }

  // Everything until the server closes the connection.
  std::string read_to_close(std::chrono::milliseconds deadline = 10s) {
    return read_until([](const std::string&) { return false; }, deadline);
  }
  bool closed() const { return closed_; }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// Whether `text` holds a whole HTTP/1.1 answer (head and, by its
// content-length, body).
inline bool holds_answer(const std::string& text) {
  const auto end = text.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const auto at = text.find("content-length: ");
  if (at == std::string::npos || at > end) return true;
  const std::size_t length = std::stoul(text.substr(at + 16));
  return text.size() >= end + 4 + length;
}

inline int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ServerOptions {
  std::vector<std::string> options;                    // after "server", before the storage
  std::vector<std::string> storage = {"memory"};
  std::map<std::string, std::string> env;              // besides HOME, MARBLEWICK_CONFIG_DIR, PATH
  std::string path = "/usr/bin:/bin";
  std::optional<std::string> listen;                   // default: 127.0.0.1, any port
  // Sends SIGINT the moment its "listening on" line arrives, as a user
  // pressing Ctrl+C on reading it would.
  bool interrupt_when_listening = false;
};

class ServerProcess {
 public:
  explicit ServerProcess(ServerOptions options) : options_(std::move(options)) {
    // Port 0 by default: a port picked ahead and bound later can be taken
    // in between by another test.
    const std::string listen = options_.listen.value_or("127.0.0.1:0");
    port_ = static_cast<std::uint16_t>(std::atoi(listen.c_str() + listen.rfind(':') + 1));
    std::vector<std::string> words = {MW_BINARY, "server", "--listen", listen};
    words.insert(words.end(), options_.options.begin(), options_.options.end());
    words.insert(words.end(), options_.storage.begin(), options_.storage.end());
    std::map<std::string, std::string> env = {{"HOME", (home_.path() / "home").string()},
                                              {"MARBLEWICK_CONFIG_DIR", (home_.path() / "config").string()},
                                              {"PATH", options_.path},
                                              {"RATE_LIMIT_PER_MINUTE", "60000"}};
    for (const auto& [name, value] : options_.env) env[name] = value;
    spawn(words, env);
  }

  ~ServerProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      wait_exit(10s);
    }
    if (reader_.joinable()) reader_.join();
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The port it listens on: for port 0, read from its "listening on" line
  // (waiting up to 10 s for it; 0 when it never comes).
  std::uint16_t port() {
    if (port_ == 0) port_ = logged_port(10s);
    return port_;
  }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_.path(); }

  // Polls GET /health for up to 30 s; any answer means it serves.
  bool serving() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (has_exited()) return false;
      RawConnection probe(port());
      if (probe.connected() && probe.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n") &&
          probe.read_to_close(1s).starts_with("HTTP/1.1 ")) {
        return true;
      }
      std::this_thread::sleep_for(20ms);  // the probe's interval
    }
    return false;
  }

  // Sends SIGINT and waits for the exit; the exit status, -1 when it did
  // not exit normally in time.
  int interrupt() {
    ::kill(pid_, SIGINT);
    return wait_exit(20s);
  }

  // Waits for the process to end; its exit status or -1.
  int wait_exit(std::chrono::milliseconds deadline) {
    if (!exited_) {
      const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
      pollfd ready{pidfd, POLLIN, 0};
      if (pidfd >= 0 && ::poll(&ready, 1, static_cast<int>(deadline.count())) == 1) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (pidfd >= 0) ::close(pidfd);
      if (!exited_) return -1;
    }
    if (reader_.joinable()) reader_.join();
    return status_;
  }

  // What the process wrote so far.
  std::string out() {
    const std::scoped_lock lock(mutex_);
    return out_;
  }
  std::string err() {
    const std::scoped_lock lock(mutex_);
    return err_;
  }

  // Waits until standard output holds `text`, for up to `deadline`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds deadline = 10s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return out().find(text) != std::string::npos;
  }

 private:
  std::uint16_t logged_port(std::chrono::milliseconds deadline) {
    const std::string prefix = "listening on ";
    const auto end = std::chrono::steady_clock::now() + deadline;
    do {
      const std::string text = out();
      const auto at = text.find(prefix);
      const auto line_end = at == std::string::npos ? at : text.find('\n', at);
      if (line_end != std::string::npos) {
        const auto colon = text.rfind(':', line_end);
        return static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
      }
      if (has_exited()) return 0;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
  }

  bool has_exited() {
    if (exited_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
  }

  void spawn(std::vector<std::string> words, const std::map<std::string, std::string>& env) {
    const SpawnedChild child = spawn_child(std::move(words), env);
    pid_ = child.pid;
    if (pid_ < 0) return;
    reader_ = std::thread([this, child] {
      read_pipes(child, [this, interrupted = false](bool is_err, std::string_view piece) mutable {
        const std::scoped_lock lock(mutex_);
        (is_err ? err_ : out_) += piece;
        if (options_.interrupt_when_listening && !interrupted && out_.find("listening on ") != std::string::npos) {
          ::kill(pid_, SIGINT);
          interrupted = true;
        }
      });
    });
  }

  ServerOptions options_;
  TempDir home_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::mutex mutex_;
  std::string out_;  // guarded by mutex_
  std::string err_;  // guarded by mutex_
  std::thread reader_;
};

}  // namespace mw::test
