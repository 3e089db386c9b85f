// Load on the built `marblewick server` (memory store, 50 tags, a token),
// from a driver of its own: Beast clients on 16 keep-alive connections, one
// from each of 16 loopback addresses, and other addresses for each turn of
// the first three phases, so that no address runs out of its 60,000 a
// minute.
//
//   1. 5 s of GET /health as fast as the connections go: the ceiling.
//   2. 5 s of POST RootId (the request's path without the store) and 5 s
//      of POST FetchTags, the same way. The three take turns, a second
//      each, so that a change in the machine's load weighs on all three.
//   3. A soak at a fixed 2,000 requests per second of mixed work for
//      MW_SOAK_SECONDS (180): reads, versioned writes of existing notes, tag
//      add and remove, refused bodies, a new connection every 100 requests,
//      and HTTP/2 streams; the server's VmRSS and open descriptors are
//      sampled every 10 s.
//
// MW_SERVER_STORE=single-file serves a single-file notebook in the
// temporary home instead of the memory store.
//
// Usage: server_bench [marblewick]

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/support/temp_home.hpp"
#include "tests/support/free_port.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using mw::test::free_port;

constexpr int connection_count = 16;
constexpr const char* token = "bench-token-5b1d";
constexpr int tag_count = 50;
constexpr int soak_rate = 2000;
constexpr auto sample_every = 10s;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "server_bench: %s\n", what.c_str());
  std::exit(1);
}

class Server {
 public:
  Server(const std::string& binary, const fs::path& home, std::uint16_t port, bool single_file) {
    const std::string log = (home / "server.log").string();
    std::vector<std::string> env_words = {"PATH=/usr/bin:/bin", "HOME=" + home.string(),
                                          "MARBLEWICK_CONFIG_DIR=" + (home / "config").string(),
                                          "RATE_LIMIT_PER_MINUTE=60000", std::string("MARBLEWICK_SERVER_TOKEN=") + token};
    std::vector<char*> envp;
    for (auto& word : env_words) envp.push_back(word.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {binary, "server", "--listen", "127.0.0.1:" + std::to_string(port)};
    if (single_file) {
      words.insert(words.end(), {"single-file", (home / "notebook" / "data.redb").string()});
    } else {
      words.push_back("memory");
    }
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) fail("fork failed");
    if (pid_ == 0) {
      // A driver stopped halfway takes its server with it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0) stop();
  }

  int stop() {
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  long rss_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    while (status >> word) {
      if (word == "VmRSS:") {
        long kib = 0;
        status >> kib;
        return kib;
      }
    }
    return -1;
  }

  long descriptors() const {
    long count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
      ++count;
    }
    return count;
  }

 private:
  pid_t pid_ = -1;
};

// One keep-alive connection from a source address of its own.
class Client {
 public:
  Client(std::string source, std::uint16_t port) : source_(std::move(source)), port_(port) {}

  // The status of one exchange; the answer's body in `body`. A closed
  // connection is opened again first.
  unsigned exchange(const http::request<http::string_body>& request, std::string* body = nullptr) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!socket_) connect();
      beast::error_code error;
      http::write(*socket_, request, error);
      http::response<http::string_body> response;
      if (!error) http::read(*socket_, buffer_, response, error);
      if (error) {
        reconnect();
        continue;
      }
      if (body) *body = std::move(response.body());
      if (!response.keep_alive()) reconnect();
      return response.result_int();
    }
    return 0;
  }

  void reconnect() {
    if (socket_) {
      beast::error_code ignored;
      socket_->shutdown(tcp::socket::shutdown_both, ignored);
      socket_->close(ignored);
    }
    socket_.reset();
    buffer_.clear();
  }

 private:
  void connect() {
    socket_.emplace(io_);
    socket_->open(tcp::v4());
    socket_->bind(tcp::endpoint(asio::ip::make_address(source_), 0));
    socket_->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    socket_->set_option(tcp::no_delay(true));
  }

  asio::io_context io_;
  std::string source_;
  std::uint16_t port_;
  std::optional<tcp::socket> socket_;
  beast::flat_buffer buffer_;
};

http::request<http::string_body> get(const std::string& path) {
  http::request<http::string_body> request(http::verb::get, path, 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::authorization, std::string("Bearer ") + token);
  return request;
}

http::request<http::string_body> post(std::string body, const char* content_type = "application/json") {
  http::request<http::string_body> request(http::verb::post, "/", 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::authorization, std::string("Bearer ") + token);
  request.set(http::field::content_type, content_type);
  request.body() = std::move(body);
  request.prepare_payload();
  return request;
}

// The text after `"key":"` (or `"key":` for a number) in a compact answer.
std::string field(const std::string& body, const std::string& key) {
  const std::string quoted = "\"" + key + "\":";
  const auto at = body.find(quoted);
  if (at == std::string::npos) return {};
  std::size_t from = at + quoted.size();
  if (body[from] == '"') {
    ++from;
    return body.substr(from, body.find('"', from) - from);
  }
  const auto end = body.find_first_of(",}", from);
  return body.substr(from, end - from);
}

struct Tally {
  std::vector<double> micros;
  std::uint64_t unexpected = 0;  // answers other than the one the request should get
};

struct Figures {
  double per_second = 0;
  double p50 = 0;
  double p99 = 0;
  std::uint64_t count = 0;
  std::uint64_t unexpected = 0;
};

Figures summarise(std::vector<Tally>& tallies, std::chrono::duration<double> elapsed) {
  std::vector<double> all;
  Figures figures;
  for (auto& tally : tallies) {
    all.insert(all.end(), tally.micros.begin(), tally.micros.end());
    figures.unexpected += tally.unexpected;
  }
  std::sort(all.begin(), all.end());
  figures.count = all.size();
  figures.per_second = static_cast<double>(all.size()) / elapsed.count();
  if (!all.empty()) {
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return figures;
}

// Connection `i` of phase `phase` in its turn `turn`: each turn of each
// phase has addresses of its own, so that no address spends its allowance
// of a minute on more than one second of the fastest phase.
std::string source_of(int i, int phase = 0, int turn = 0) {
  return "127.0." + std::to_string(turn) + "." + std::to_string(2 + phase * connection_count + i);
}

// Every connection sends `request` back to back for `length`, adding to
// `tallies`; gives the time it took.
Clock::duration closed_loop(std::uint16_t port, const http::request<http::string_body>& request,
                            Clock::duration length, int phase, int turn, std::vector<Tally>& tallies) {
  const auto start = Clock::now();
  const auto end = start + length;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < connection_count; ++i) {
      threads.emplace_back([&, i] {
        Client client(source_of(i, phase, turn), port);
        Tally& tally = tallies[i];
        while (Clock::now() < end) {
          const auto before = Clock::now();
          const unsigned status = client.exchange(request);
          tally.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
          if (status < 200 || status >= 300) ++tally.unexpected;
        }
      });
    }
  }
  return Clock::now() - start;
}

// The phases take turns, a slice each, until each has had `length`: a
// machine whose load changes while the bench runs then weighs on every
// phase alike, and the ratios between them hold.
std::vector<Figures> taking_turns(std::uint16_t port, const std::vector<http::request<http::string_body>>& requests,
                                  std::chrono::seconds length, Clock::duration slice) {
  std::vector<std::vector<Tally>> tallies(requests.size(), std::vector<Tally>(connection_count));
  std::vector<Clock::duration> elapsed(requests.size(), Clock::duration::zero());
  int turn = 1;
  for (auto given = Clock::duration::zero(); given < length; given += slice, ++turn) {
    for (std::size_t p = 0; p < requests.size(); ++p) {
      elapsed[p] += closed_loop(port, requests[p], slice, static_cast<int>(p), turn, tallies[p]);
    }
  }
  std::vector<Figures> figures;
  for (std::size_t p = 0; p < requests.size(); ++p) figures.push_back(summarise(tallies[p], elapsed[p]));
  return figures;
}

std::size_t count_h2(void*, std::size_t size, std::size_t n, void*) { return size * n; }

// HTTP/2 streams at `rate` a second, each on a fresh connection (libcurl 7.88
// fails a second stream on a reused HTTP/2 connection).
void h2_load(std::uint16_t port, int rate, Clock::time_point end, Tally& tally) {
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string body = R"({"method":"FetchTags"})";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, (std::string("Authorization: Bearer ") + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count_h2);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  auto next = Clock::now();
  while (next < end) {
    std::this_thread::sleep_until(next);  // pacing, not synchronisation
    next += interval;
    const auto before = Clock::now();
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    tally.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    if (status != 200) ++tally.unexpected;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

void print(const char* name, const Figures& figures) {
  std::printf("%-28s %10.0f req/s   p50 %8.3f ms   p99 %8.3f ms   %9llu requests   non-2xx %llu\n", name,
              figures.per_second, figures.p50 / 1000, figures.p99 / 1000,
              static_cast<unsigned long long>(figures.count), static_cast<unsigned long long>(figures.unexpected));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : MW_BINARY;
  int soak_seconds = 180;
  if (const char* given = std::getenv("MW_SOAK_SECONDS")) soak_seconds = std::max(20, std::atoi(given));
  curl_global_init(CURL_GLOBAL_DEFAULT);
  mw::bench::TempHome home;
  const char* store = std::getenv("MW_SERVER_STORE");
  const bool single_file = store != nullptr && std::string_view(store) == "single-file";
  if (store != nullptr && !single_file && std::string_view(store) != "memory") fail("MW_SERVER_STORE: memory or single-file");
  const std::uint16_t port = free_port();
  Server server(binary, home.path(), port, single_file);

  // Up once /health answers.
  Client probe("127.0.0.1", port);
  const auto up_by = Clock::now() + 10s;
  while (true) {
    try {
      if (probe.exchange(get("/health")) == 200) break;
    } catch (const std::exception&) {
      probe.reconnect();
    }
    if (Clock::now() > up_by) fail("the server did not start");
    std::this_thread::sleep_for(20ms);
  }
  std::string body;
  for (int i = 0; i < tag_count; ++i) {
    if (probe.exchange(post(R"({"method":"AddTag","data":{"name":"tag-)" + std::to_string(i) + R"("}})")) != 200) {
      fail("could not add the tags");
    }
  }
  probe.exchange(post(R"({"method":"RootId"})"), &body);
  const std::string root = field(body, "value");
  probe.reconnect();

  std::printf("marblewick server, %s store, %d tags, token; %d keep-alive connections from 16 addresses a turn\n",
              single_file ? "single-file" : "memory", tag_count, connection_count);
  // RootId: the request's path (body, decoding, executor, encoding) without
  // the store.
  const auto phases =
      taking_turns(port, {get("/health"), post(R"({"method":"RootId"})"), post(R"({"method":"FetchTags"})")}, 5s, 1s);
  const Figures& health = phases[0];
  const Figures& root_id = phases[1];
  const Figures& tags = phases[2];
  print("GET /health", health);
  print("POST RootId", root_id);
  print("POST FetchTags", tags);
  std::printf("POST / health rate: RootId %.2f (target at least 0.8), FetchTags %.2f (target at least 0.33); "
              "p99 under 5 times p50; non-2xx target 0\n",
              root_id.per_second / health.per_second, tags.per_second / health.per_second);

  // The soak: each connection paced at its share of the rate.
  const long idle_descriptors = server.descriptors();
  const int h2_rate = soak_rate / 20;
  const int per_connection = (soak_rate - h2_rate) / connection_count;
  std::printf("\nsoak: %d s at %d requests/s (%d per connection, %d HTTP/2 streams/s); idle descriptors %ld\n",
              soak_seconds, soak_rate, per_connection, h2_rate, idle_descriptors);
  std::vector<Tally> tallies(connection_count + 1);
  std::atomic<bool> failed_setup{false};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(soak_seconds);
  std::vector<std::pair<long, long>> samples;  // RSS KiB, descriptors
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < connection_count; ++i) {
      threads.emplace_back([&, i] {
        Client client(source_of(i), port);
        Tally& tally = tallies[i];
        std::string answer;
        // Each connection writes its own note, so its versions never clash.
        client.exchange(post(R"({"method":"AddNote","data":{"directory_id":")" + root + R"(","name":"soak-)" +
                             std::to_string(i) + R"("}})"),
                        &answer);
        const std::string note = field(answer, "id");
        std::string version = field(answer, "version_number");
        if (note.empty() || version.empty()) {
          failed_setup = true;
          return;
        }
        std::string added_tags[2];  // added by kinds 10 and 11, removed by 12 and 13
        const auto interval =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / per_connection));
        auto next = Clock::now();
        for (std::uint64_t n = 0; next < end; ++n) {
          std::this_thread::sleep_until(next);  // pacing, not synchronisation
          next += interval;
          if (n % 100 == 99) client.reconnect();
          unsigned expected = 200;
          http::request<http::string_body> request;
          switch (n % 20) {
            case 0: case 1: case 2: case 3:
              request = post(R"({"method":"FetchTags"})");
              break;
            case 4: case 5:
              request = post(R"({"method":"FetchNoteContent","data":{"note_id":")" + note + R"("}})");
              break;
            case 6: case 7: case 8: case 9:
              request = post(R"({"method":"UpdateNoteContentVersioned","data":{"note_id":")" + note +
                             R"(","content":"# soak )" + std::to_string(n) + R"(\n","expected_version":)" + version +
                             "}}");
              break;
            case 10: case 11:
              request = post(R"({"method":"AddTag","data":{"name":"soak-)" + std::to_string(i) + "-" +
                             std::to_string(n) + R"("}})");
              break;
            case 12: case 13:
              request = post(R"({"method":"RemoveTag","data":{"tag_id":")" + added_tags[n % 2] + R"("}})");
              break;
            case 14:
              request = post(R"({"method":"FetchTags"})", "text/plain");
              expected = 415;
              break;
            case 15:
              request = post(R"({"method":)");
              expected = 400;
              break;
            default:
              request = get("/health");
          }
          const auto before = Clock::now();
          const unsigned status = client.exchange(request, &answer);
          tally.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
          const bool err = answer.find(R"("status":"Err")") != std::string::npos;
          if (status != expected || (expected == 200 && err)) ++tally.unexpected;
          const unsigned kind = n % 20;
          if (kind >= 6 && kind <= 9) {
            const std::string next_version = field(answer, "new_version");
            if (!next_version.empty()) version = next_version;
          } else if (kind == 10 || kind == 11) {
            added_tags[n % 2] = field(answer, "id");
          }
        }
      });
    }
    threads.emplace_back([&] { h2_load(port, h2_rate, end, tallies[connection_count]); });
    for (auto at = start + sample_every; at <= end; at += sample_every) {
      std::this_thread::sleep_until(at);
      samples.emplace_back(server.rss_kib(), server.descriptors());
      std::printf("  %4lld s   VmRSS %7ld KiB   descriptors %4ld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(at - start).count()),
                  samples.back().first, samples.back().second);
      std::fflush(stdout);
    }
  }
  if (failed_setup) fail("could not create the soak notes");
  const Figures soak = summarise(tallies, Clock::now() - start);
  print("soak, all requests", soak);
  long settled = server.descriptors();
  for (const auto until = Clock::now() + 5s; settled > idle_descriptors && Clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    settled = server.descriptors();
  }
  if (!samples.empty()) {
    const long first = samples.front().first;
    long highest = 0;
    for (const auto& [rss, fds] : samples) highest = std::max(highest, rss);
    std::printf("VmRSS first %ld KiB, highest %ld KiB (%+.1f%%; target within 10%%); descriptors after %ld, idle %ld\n",
                first, highest, 100.0 * static_cast<double>(highest - first) / static_cast<double>(first), settled,
                idle_descriptors);
  }
  const int status = server.stop();
  std::printf("server stopped on SIGINT with status %d\n", status);
  curl_global_cleanup();
  return 0;
}
