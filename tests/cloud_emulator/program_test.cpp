// The emulator as a program: it prints where it listens and its key, seeds
// the accounts it is given and lists what it received.

#include "tests/cloud_emulator/raw_http.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace mw::test::cloud {
namespace {

// Runs the emulator binary as a child process and owns both the process and the read ends of its
// pipes. pid_ is above zero only while there is a child still to be waited for; stop() and ended()
// reset it, so the destructor never signals a process id that has already been reaped. Call one of
// the two at most once.
class Program {
 public:
  // `read_errors`: its standard error comes to `ended` (else it is the test's).
  explicit Program(std::vector<std::string> args, bool read_errors = false) {
    int out[2];
    int err[2] = {-1, -1};
    if (pipe(out) != 0) return;
    if (read_errors && pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // In the child: standard output becomes the pipe, then the original descriptors are closed
      // so that no spare copy keeps the pipe open.
      dup2(out[1], STDOUT_FILENO);
      if (read_errors) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
      }
      close(out[0]);
      close(out[1]);
      // execv wants writable strings and a null pointer at the end. args is the constructor's own
      // copy, so the pointers into it stay valid until the call.
      std::vector<char*> argv{const_cast<char*>(MW_CLOUD_EMULATOR_BINARY)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test process.
      _exit(127);
    }
    // The parent must give up the write ends, or a read would never see the end of output once the
    // child has gone.
    close(out[1]);
    if (read_errors) close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  // A copy would signal the same process and close the same descriptors a second time.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    // Covers a test that left early through a failed ASSERT: the child is still stopped and waited
    // for, so it doesn't linger.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // The next line of its output, or nothing by the deadline.
  std::optional<std::string> line() {
    // One deadline for the whole line, not a fresh 20 seconds for each chunk that arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      // The buffer is searched before reading, since one read can bring several lines. After
      // "A=1\nB=2\n" the first call returns "A=1" and the next returns "B=2" without touching the
      // pipe.
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string text = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      // Zero means the program closed its output, so a child that exits early is noticed at once
      // and not at the deadline. Text without a final newline is not returned.
      if (n <= 0) return std::nullopt;
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Waits for it to end by itself (at most 20 s, then it is killed);
  // answers its exit status and what it wrote on standard error (with
  // `read_errors`).
  std::pair<int, std::string> ended() {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Without `read_errors` err_ is -1, which poll ignores; the wait would then last the full 20
      // seconds and end in the kill.
      pollfd ready{.fd = err_, .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
      char chunk[512];
      const ssize_t n = read(err_, chunk, sizeof chunk);
      if (n <= 0) break;  // its end closed the pipe
      text.append(chunk, static_cast<std::size_t>(n));
    }
    kill(pid_, SIGKILL);  // nothing when it has ended
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // Death by a signal is reported as a negative number, such as -9 for the kill above or -6 for
    // an abort, so it can't be mistaken for an exit status.
    if (WIFSIGNALED(status)) return {-WTERMSIG(status), text};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }

  // Ends it with SIGTERM; answers its exit status.
  int stop() {
    // A child that has already exited keeps its status until waitpid, so the signal changes
    // nothing and its own status is answered. Death by the signal itself gives -1, so a result of
    // 0 shows that the program handled SIGTERM and exited cleanly.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  // Bytes read from the pipe but not yet returned by line().
  std::string buffered_;
};

// Returns the text after "name=", or an empty string if the line is missing or has another name.
// As line() consumes what it reads, callers must ask for the names in the order they are printed.
std::string value_of(const std::optional<std::string>& line, const std::string& name) {
  if (!line || !line->starts_with(name + "=")) return {};
  return line->substr(name.size() + 1);
}

TEST(EmulatorProgram, SeedsAUserWhoseRowsOnlyThatUserSees) {
  Program program({"--user", "a@example.com:passphrase123"});
  const std::string url = value_of(program.line(), "SUPABASE_URL");
  const std::string key = value_of(program.line(), "SUPABASE_ANON_KEY");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  ASSERT_FALSE(key.empty());
  // The last colon is the one before the port; the first belongs to the scheme.
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  using Headers = std::vector<std::pair<std::string, std::string>>;

  const auto signed_in = raw_request(port, "POST", "/auth/v1/token?grant_type=password",
                                     {{"apikey", key}, {"Content-Type", "application/json"}},
                                     R"({"email":"a@example.com","password":"passphrase123"})");
  ASSERT_EQ(signed_in.status, 200) << signed_in.body;
  const Headers as_user{{"apikey", key},
                        {"Authorization", "Bearer " + signed_in.json()["access_token"].get<std::string>()},
                        {"Content-Type", "application/json"}};
  const auto posted = raw_request(port, "POST", "/rest/v1/notes", as_user,
                                  R"({"directory_id":"11111111-2222-4333-8444-555555555555","name":"hello"})");
  ASSERT_EQ(posted.status, 201) << posted.body;
  const auto mine = raw_request(port, "GET", "/rest/v1/notes?select=name", as_user);
  EXPECT_EQ(mine.body, R"([{"name":"hello"}])");
  // The key alone, without a user's token, gets an empty list and not an error: the row is hidden,
  // not refused.
  const auto anon = raw_request(port, "GET", "/rest/v1/notes?select=name", {{"apikey", key}});
  EXPECT_EQ(anon.body, "[]");

  const auto listing = raw_request(port, "GET", "/__emulator/requests");
  ASSERT_EQ(listing.status, 200);
  std::vector<std::string> seen;
  for (const auto& entry : listing.json()) seen.push_back(entry["method"].get<std::string>() + " " + entry["path"].get<std::string>());
  // The sign-in is listed too, because here it went over HTTP. Paths come without their query, and
  // the listing request itself is absent.
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /auth/v1/token", "POST /rest/v1/notes", "GET /rest/v1/notes",
                                            "GET /rest/v1/notes"}));
  EXPECT_EQ(program.stop(), 0);
}

TEST(EmulatorProgram, ServesHttpsWithTheCertificateItNames) {
  Program program({"--tls", "--user", "a@example.com:passphrase123"});
  const std::string url = value_of(program.line(), "SUPABASE_URL");
  const std::string key = value_of(program.line(), "SUPABASE_ANON_KEY");
  // With --tls a third line names the certificate file, so it can only be read after the other
  // two.
  const TlsTrust trust{.ca_file = value_of(program.line(), "SUPABASE_CA_FILE")};
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << url;
  ASSERT_FALSE(trust.ca_file.empty());
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  const auto signed_in = raw_request(port, "POST", "/auth/v1/token?grant_type=password",
                                     {{"apikey", key}, {"Content-Type", "application/json"}},
                                     R"({"email":"a@example.com","password":"passphrase123"})", &trust);
  EXPECT_EQ(signed_in.status, 200) << signed_in.body;
  EXPECT_EQ(program.stop(), 0);
}

// A port already taken is said, and the exit is a failure, not an abort.
TEST(EmulatorProgram, APortAlreadyTakenEndsItWithAMessage) {
  // The first program finds a port by itself and keeps it while the second is told to use the same
  // one.
  Program first({});
  const std::string url = value_of(first.line(), "SUPABASE_URL");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  const std::string port = url.substr(url.rfind(':') + 1);

  Program second({"--port", port}, true);
  const auto [status, err] = second.ended();
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << err;
  EXPECT_NE(err.find("in use"), std::string::npos) << err;
  // "terminate called" is what the C++ runtime prints for an uncaught exception, so its absence
  // shows that the error was handled.
  EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
  EXPECT_EQ(first.stop(), 0);
}

TEST(EmulatorProgram, RefusesAMalformedUser) {
  Program program({"--user", "no-password"});
  // The program ends without printing a line, so line() returns at the end of output.
  EXPECT_EQ(program.line(), std::nullopt);
  // Status 2 marks bad arguments, apart from the 1 for a port in use.
  EXPECT_EQ(program.stop(), 2);
}

}  // namespace
}  // namespace mw::test::cloud
