/*
 * Runs real programs through the process runner and compares what comes back: captured output, an
 * exit code or a signal, and the flags that tell why a child was cut short. Tests that expect a
 * result go through a helper of the fixture that turns an error into a test failure; those that
 * expect an error call the runner themselves. Many then check that this process has no child left,
 * so a child leaked by one test can fail a later one. Signal state changed in the parent is put
 * back before the results are judged. The option check and the fake runner at the end start no
 * process.
 */
#include "core/platform/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_process_runner.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::eventually;

// True when this process has no child left, running or unreaped.
bool no_children_left() {
  // Asking for -1 covers every child: a running one gives 0 and an unreaped one gives its pid, so
  // ECHILD alone means there is none. An unreaped child found here is collected by the call, and a
  // second call would not report it.
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The unnamed stream closes at the end of its statement, before the mode is set. A script written
// here can therefore be run at once, while Linux refuses to execute a file that is still open for
// writing.
void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

class SubprocessTest : public ::testing::Test {
 protected:
  // An error fails the test here and yields a default Completed, so callers can read the fields
  // without checking first.
  Completed run_ok(const Command& command) {
    auto result = runner_.run(command);
    EXPECT_TRUE(result.has_value()) << result.error();
    return result ? std::move(*result) : Completed{};
  }

  SystemProcessRunner runner_;
  test::TempDir temp_;
  // Refers into `temp_`, so it has to be declared after it: members are initialised in the order
  // they are declared.
  const fs::path& dir_ = temp_.path();
};

TEST_F(SubprocessTest, WordsReachTheProgramExactlyAsGiven) {
  // Each of these would be split, expanded, run or dropped if a shell came between. printf repeats
  // its format for every argument, so each word comes out on a line of its own and the empty word
  // as an empty line.
  const std::vector<std::string> words = {
      "two words", "\"double\"", "'single'", "$HOME", "a;b", "*", "", "-n", "back\\slash", "$(id)", "\ttab",
  };
  Command command{.program = "/usr/bin/printf", .arguments = {"%s\\n"}};
  command.arguments.insert(command.arguments.end(), words.begin(), words.end());

  Completed completed = run_ok(command);

  std::string expected;
  for (const auto& word : words) expected += word + "\n";
  EXPECT_TRUE(completed.success());
  EXPECT_EQ(completed.standard_output, expected);
  EXPECT_EQ(completed.standard_error, "");
}

TEST_F(SubprocessTest, SeveralMebibytesOnEveryPipeAtOnceDoNotDeadlock) {
  // The child echoes its input to standard output while writing to standard
  // error, so input, output and errors all have to move together.
  std::string input(3 << 20, '\0');
  // The pattern repeats every 251 bytes (0, 31, 62 and so on), a length that does not divide the
  // power-of-two sizes of usual buffers, so a lost or swapped block changes the result.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>((i * 31) % 251);
  // The background pipeline writes 4194304 bytes, 4 MiB, to standard error while cat copies 3 MiB
  // of input. `wait` keeps the shell until the pipeline has finished, so none of the error text is
  // cut off.
  Command command{
      .program = "sh",
      .arguments = {"-c", "head -c 4194304 /dev/zero | tr '\\000' e >&2 & cat; wait"},
      .standard_input = input,
      .timeout = 60s,
  };

  Completed completed = run_ok(command);

  EXPECT_FALSE(completed.timed_out);
  EXPECT_TRUE(completed.success());
  EXPECT_EQ(completed.standard_output.size(), input.size());
  // Compared as a bool, so a mismatch does not print megabytes of binary data; the sizes were
  // compared just above.
  EXPECT_TRUE(completed.standard_output == input);
  EXPECT_EQ(completed.standard_error, std::string(4 << 20, 'e'));
}

TEST_F(SubprocessTest, StandardInputIsDevNullUnlessBytesAreGiven) {
  // cat ends by itself because /dev/null is at its end at once. Waiting on an inherited terminal,
  // it would run into the 20 seconds and set `timed_out`.
  Completed at_eof = run_ok({.program = "cat", .timeout = 20s});
  EXPECT_FALSE(at_eof.timed_out);
  EXPECT_TRUE(at_eof.success());
  EXPECT_EQ(at_eof.standard_output, "");

  Completed source = run_ok({.program = "readlink", .arguments = {"/proc/self/fd/0"}});
  EXPECT_EQ(source.standard_output, "/dev/null\n");

  Completed fed = run_ok({.program = "cat", .standard_input = "line one\nline two", .timeout = 20s});
  EXPECT_EQ(fed.standard_output, "line one\nline two");

  // Empty input still counts as given: the child has to see the end of its input though not one
  // byte was sent.
  Completed empty = run_ok({.program = "cat", .standard_input = "", .timeout = 20s});
  EXPECT_FALSE(empty.timed_out);
  EXPECT_EQ(empty.standard_output, "");
}

// A launcher's descendants (a browser, a clipboard server) would hold
// captured pipes open long after it exited.
TEST_F(SubprocessTest, DiscardedOutputGoesToDevNull) {
  const fs::path seen = dir_ / "seen";
  // Inside the pipeline `$$` is still the pid of the outer shell, so readlink reports that shell's
  // streams although its own output goes to cat. The word "sh" after the script fills `$0`, which
  // makes the path `$1`.
  Completed done = run_ok({.program = "/bin/sh",
                           .arguments = {"-c", "readlink /proc/$$/fd/1 /proc/$$/fd/2 | cat > \"$1\"; echo lost", "sh",
                                         seen.string()},
                           .discard_output = true});
  EXPECT_TRUE(done.success());
  EXPECT_EQ(done.standard_output, "");
  std::ifstream in(seen);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "/dev/null\n/dev/null\n");
}

TEST_F(SubprocessTest, ChildThatNeverReadsItsInputIsNoError) {
  // Without care the write into the abandoned pipe raises SIGPIPE and ends
  // the test process itself.
  const std::string input(8 << 20, 'x');
  // 8 MiB is far more than a pipe holds by default, so input is still unwritten when the child
  // exits.
  Completed ignored = run_ok({.program = "true", .standard_input = input});
  EXPECT_TRUE(ignored.success());
  Completed partly = run_ok({.program = "head", .arguments = {"-c", "3"}, .standard_input = input});
  EXPECT_TRUE(partly.success());
  EXPECT_EQ(partly.standard_output, "xxx");
}

TEST_F(SubprocessTest, TimeLimitKillsTheWholeGroupAndReaps) {
  auto started = std::chrono::steady_clock::now();
  // The shell prints the pid of the background sleep and then waits for it. Both would last 30
  // seconds, so ending within 15 shows that the limit was what ended them, with ample room for a
  // slow machine.
  Completed completed = run_ok({
      .program = "sh",
      .arguments = {"-c", "sleep 30 & echo $!; echo waiting >&2; wait"},
      .timeout = 500ms,
  });
  auto took = std::chrono::steady_clock::now() - started;

  EXPECT_TRUE(completed.timed_out);
  EXPECT_FALSE(completed.success());
  EXPECT_EQ(completed.signal, SIGTERM);
  EXPECT_EQ(completed.exit_code, std::nullopt);
  EXPECT_LT(took, 15s);
  EXPECT_EQ(completed.standard_error, "waiting\n");
  EXPECT_TRUE(no_children_left());

  // The background sleep was in the child's group, so it is gone too (or
  // left only as a zombie for its new parent to collect).
  pid_t sleeper = std::stoi(completed.standard_output);
  // The sleep is not this process's child and cannot be waited for, so its state is read from
  // /proc. The name in parentheses may itself hold a parenthesis, hence the search for the last
  // one: in "123 (sleep) Z 1" the state stands two characters after it.
  EXPECT_TRUE(eventually([&] {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close_paren = text.rfind(')');
    return !stat || close_paren == std::string::npos || text.substr(close_paren + 2, 1) == "Z";
  }));
}

TEST_F(SubprocessTest, ZeroTimeLimitKillsAtOnce) {
  // Zero is a limit that has already passed, not the absence of one: the child gets SIGTERM
  // instead of sleeping for 30 seconds.
  Completed completed = run_ok({.program = "sleep", .arguments = {"30"}, .timeout = 0ms});
  EXPECT_TRUE(completed.timed_out);
  EXPECT_EQ(completed.signal, SIGTERM);
}

// A child waiting on a peer that never answers says nothing: it is ended
// once the silence lasts, however long its time limit, and what it said
// before stays. Each byte it writes starts the silence again.
TEST_F(SubprocessTest, SilenceLimitEndsAChildThatStopsSaying) {
  struct Case {
    const char* name;
    std::string script;
    std::string said;
  };
  for (const Case& c : {Case{"never a word", "exec sleep 30", ""},
                        Case{"silent after a word", "echo started; echo on >&2; exec sleep 30", "started\n"}}) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    // The time limit lies far beyond the silence limit, so only the silence can end these children
    // within the 15 seconds. `exec` puts sleep in the shell's place, leaving a single process to
    // signal.
    Completed completed = run_ok({.program = "sh", .arguments = {"-c", c.script}, .timeout = 60s, .silence_limit = 300ms});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_TRUE(completed.went_silent);
    EXPECT_FALSE(completed.timed_out);
    EXPECT_FALSE(completed.success());
    EXPECT_EQ(completed.signal, SIGTERM);
    EXPECT_EQ(completed.standard_output, c.said);
    EXPECT_TRUE(no_children_left());
  }

  // Speaking more often than the limit, on either stream, it runs to its end.
  Completed talking = run_ok({.program = "sh",
                              .arguments = {"-c", "for i in 1 2 3 4 5 6; do echo $i; sleep 0.1; echo $i >&2; sleep 0.1; done"},
                              .silence_limit = 3s});
  EXPECT_TRUE(talking.success());
  EXPECT_FALSE(talking.went_silent);
  EXPECT_EQ(talking.standard_output, "1\n2\n3\n4\n5\n6\n");
}

// A stop asked while the child runs ends it at once, whatever it waits on;
// one asked before the run ends it as soon as it starts.
TEST_F(SubprocessTest, AStopEndsTheChildAtOnce) {
  std::stop_source source;
  const fs::path began = dir_ / "began";
  // Waits for the file the child creates, so the stop arrives while the child is running and not
  // before it has started.
  std::jthread stopper([&] {
    if (eventually([&] { return fs::exists(began); })) source.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  Completed completed = run_ok({.program = "sh",
                                .arguments = {"-c", ": > '" + began.string() + "'; exec sleep 30"},
                                .timeout = 60s,
                                .stop = source.get_token()});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_TRUE(completed.stopped);
  EXPECT_FALSE(completed.timed_out);
  EXPECT_FALSE(completed.success());
  EXPECT_EQ(completed.signal, SIGTERM);
  EXPECT_TRUE(no_children_left());

  // The source was stopped in the first half, so this run begins with its stop already asked.
  Completed after = run_ok({.program = "sleep", .arguments = {"30"}, .stop = source.get_token()});
  EXPECT_TRUE(after.stopped);
  EXPECT_EQ(after.signal, SIGTERM);

  // A stop never asked changes nothing.
  std::stop_source unused;
  EXPECT_TRUE(run_ok({.program = "true", .stop = unused.get_token()}).success());
}

// Ended for any reason, a child is asked first: one that takes its lock
// file away on SIGTERM (as git does) leaves none, and one that will not end
// is killed once its grace has passed.
TEST_F(SubprocessTest, AnEndedChildMayCleanUpBeforeItIsKilled) {
  const fs::path lock = dir_ / "held.lock";
  const fs::path began = dir_ / "began";
  // The trap is set before `began` appears, so a stop that waits for that file cannot come too
  // early. The shell runs a trap between commands, and the short sleeps let it do so well within
  // the 300 ms of grace.
  const std::string holds = "trap 'rm -f \"" + lock.string() + "\"; exit 1' TERM; : > '" + lock.string() + "'; : > '" +
                            began.string() + "'; while :; do sleep 0.05; done";
  // A signal ignored by the shell stays ignored in the programs it starts, so the sleeps outlast
  // SIGTERM as well and SIGKILL is needed to end the group.
  const std::string stubborn = "trap '' TERM; : > '" + began.string() + "'; while :; do sleep 0.05; done";
  struct Case {
    const char* name;
    std::string script;
    std::optional<int> exit_code;
    std::optional<int> signal;
  };
  // The exit code 1 comes from the trap's own `exit 1`: a child that ends itself during the grace
  // reports a code and no signal, even though it was cut short.
  for (const Case& c : {Case{"cleans up", holds, 1, std::nullopt}, Case{"ignores it", stubborn, std::nullopt, SIGKILL}}) {
    for (const char* end : {"time limit", "silence", "stop"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + end);
      // Left over from the round before, this file would set off the stop before the new child had
      // its trap in place.
      fs::remove(began);
      std::stop_source source;
      std::jthread stopper([&] {
        // Compared as a string_view, since comparing two `const char*` would compare addresses. In
        // the other rounds the thread ends without asking for a stop.
        if (std::string_view(end) == "stop" && eventually([&] { return fs::exists(began); })) source.request_stop();
      });
      Command command{.program = "sh", .arguments = {"-c", c.script}, .timeout = 60s, .stop = source.get_token(),
                      .end_grace = 300ms};
      if (std::string_view(end) == "time limit") command.timeout = 1s;
      if (std::string_view(end) == "silence") command.silence_limit = 1s;
      const auto started = std::chrono::steady_clock::now();
      Completed completed = run_ok(command);
      EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
      EXPECT_TRUE(completed.cut_short());
      EXPECT_EQ(completed.exit_code, c.exit_code);
      EXPECT_EQ(completed.signal, c.signal);
      EXPECT_FALSE(fs::exists(lock));
      EXPECT_TRUE(no_children_left());
    }
  }
}

TEST_F(SubprocessTest, ExitCodesAndSignalsAreReported) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> exit_code;
    std::optional<int> signal;
    bool success;
  };
  // Exactly one of exit code and signal is set in each row, so a death by signal is not folded
  // into a number above 128 as a shell would report it.
  const Case cases[] = {
      {{"-c", "exit 0"}, 0, std::nullopt, true},
      {{"-c", "exit 3"}, 3, std::nullopt, false},
      {{"-c", "exit 255"}, 255, std::nullopt, false},
      {{"-c", "kill -TERM $$"}, std::nullopt, SIGTERM, false},
      {{"-c", "kill -KILL $$"}, std::nullopt, SIGKILL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Completed completed = run_ok({.program = "sh", .arguments = c.arguments});
    EXPECT_EQ(completed.exit_code, c.exit_code);
    EXPECT_EQ(completed.signal, c.signal);
    EXPECT_EQ(completed.success(), c.success);
    EXPECT_FALSE(completed.timed_out);
    EXPECT_TRUE(no_children_left());
  }
}

TEST_F(SubprocessTest, MissingOrUnrunnableProgramIsAnErrorNamingIt) {
  write_file(dir_ / "plain.txt", "not a program\n", fs::perms::owner_read | fs::perms::owner_write);
  // Marked executable but in no format the kernel can run, so exec itself fails. Falling back to a
  // shell, as execvp does, would run it as a script instead of giving this error.
  write_file(dir_ / "garbage", std::string("\x01\x02\x03\x04", 4), fs::perms::owner_all);
  fs::create_directory(dir_ / "folder");

  struct Case {
    std::string program;
    std::string display;
  };
  const Case cases[] = {
      {"marblewick-no-such-program", "io error: program not found: marblewick-no-such-program"},
      {"/nonexistent/dir/tool", "io error: program not found: /nonexistent/dir/tool"},
      {(dir_ / "plain.txt").string(), "io error: program not executable: " + (dir_ / "plain.txt").string()},
      {(dir_ / "folder").string(), "io error: program not executable: " + (dir_ / "folder").string()},
      {(dir_ / "garbage").string(), "io error: program not executable: " + (dir_ / "garbage").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // The expected messages name the program but not this argument, so a runner that put the whole
    // command line into its error would fail here.
    auto result = runner_.run({.program = c.program, .arguments = {"secret-word"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    EXPECT_EQ(result.error().display(), c.display);
  }

  // A program that runs and fails is a result, not an error.
  Completed failed = run_ok({.program = "false"});
  EXPECT_EQ(failed.exit_code, 1);
}

TEST_F(SubprocessTest, NamesAreLookedUpOnThePathTheChildGets) {
  fs::create_directory(dir_ / "bin");
  fs::create_directory(dir_ / "empty");
  write_file(dir_ / "bin" / "mw-greet", "#!/bin/sh\necho \"greeted $1\"\n", fs::perms::owner_all);

  // PATH reads "<dir>/empty::<dir>/bin": the search has to pass a directory without the program
  // and then an empty entry before it finds the script. The lookup follows the command's own PATH,
  // not that of the test process.
  Command command{
      .program = "mw-greet",
      .arguments = {"you"},
      .environment = {{"PATH", (dir_ / "empty").string() + "::" + (dir_ / "bin").string()}},
  };
  Completed completed = run_ok(command);
  EXPECT_EQ(completed.standard_output, "greeted you\n");

  // Relative entries are never searched, wherever the child runs.
  for (const char* path : {".", "", "bin", "./bin"}) {
    SCOPED_TRACE(path);
    // The child would run in `dir_`, from where "bin" and "./bin" do lead to the script, so
    // finding nothing shows that such entries were skipped.
    auto result = runner_.run({.program = "mw-greet", .working_directory = dir_, .environment = {{"PATH", path}}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "io error: program not found: mw-greet");
  }
}

TEST_F(SubprocessTest, WorkingDirectoryIsWhereTheChildRuns) {
  // `-P` prints the path with its symbolic links resolved, so it is compared with the canonical
  // form: the temporary directory may itself lie behind a link.
  Completed completed = run_ok({.program = "pwd", .arguments = {"-P"}, .working_directory = dir_});
  EXPECT_EQ(completed.standard_output, fs::canonical(dir_).string() + "\n");

  auto missing = runner_.run({.program = "pwd", .working_directory = dir_ / "gone"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "io error: cannot use working directory " + (dir_ / "gone").string() +
                                           ": No such file or directory (os error 2)");
}

TEST_F(SubprocessTest, EnvironmentAdditionsAndOverridesReachTheChild) {
  // `${PATH:+inherited}` prints its word only if PATH is set and not empty, which shows that
  // additions leave the rest of the environment in place. The quotes and `$x` in the value must
  // arrive unexpanded.
  Completed completed = run_ok({
      .program = "sh",
      .arguments = {"-c", "printf '%s|%s|%s' \"$MW_ADDED\" \"$HOME\" \"${PATH:+inherited}\""},
      .environment = {{"MW_ADDED", "a b;$x 'q'"}, {"HOME", dir_.string()}, {"MW_EMPTY", ""}},
  });
  EXPECT_EQ(completed.standard_output, "a b;$x 'q'|" + dir_.string() + "|inherited");

  Completed listed = run_ok({.program = "env", .environment = {{"HOME", "/first"}}});
  std::istringstream lines(listed.standard_output);
  int homes = 0;
  // env lists every entry it was given, so an override added beside the inherited HOME instead of
  // replacing it would count as two.
  for (std::string line; std::getline(lines, line);) homes += line.starts_with("HOME=") ? 1 : 0;
  EXPECT_EQ(homes, 1);
  EXPECT_NE(listed.standard_output.find("\nHOME=/first\n"), std::string::npos);
}

TEST_F(SubprocessTest, MalformedCommandsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    Command command;
  };
  // The strings with a NUL are built with an explicit length, because a plain literal would be cut
  // at the NUL and the case would test an ordinary word.
  const Case cases[] = {
      {"empty program", {.program = ""}},
      {"NUL in program", {.program = std::string("tr\0ue", 5)}},
      {"NUL in a word", {.program = "true", .arguments = {std::string("a\0b", 3)}}},
      {"= in a name", {.program = "true", .environment = {{"A=B", "x"}}}},
      {"empty name", {.program = "true", .environment = {{"", "x"}}}},
      {"NUL in a value", {.program = "true", .environment = {{"A", std::string("x\0y", 3)}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = runner_.run(c.command);
    ASSERT_FALSE(result.has_value());
    // A validation error, unlike the Io error a missing program gives, tells the caller that the
    // command itself was malformed.
    EXPECT_EQ(result.error().kind(), ErrorKind::Validation);
  }
}

TEST_F(SubprocessTest, OnlyTheStandardDescriptorsReachTheChild) {
  // A descriptor opened without close-on-exec, as a careless library might.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);

  // ls holds one descriptor of its own, the listed directory, on the lowest
  // free number: 3 when nothing else came along.
  Completed completed = run_ok({.program = "ls", .arguments = {"/proc/self/fd"}});
  ::close(stray);

  EXPECT_EQ(completed.standard_output, "0\n1\n2\n3\n");
}

TEST_F(SubprocessTest, ChildStartsInItsOwnGroupWithDefaultSignals) {
  // Ignored signals and the blocked mask pass through exec, so the child would start with both
  // unless they were reset for it.
  struct sigaction ignore {};
  struct sigaction previous_action {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_action), 0);
  sigset_t blocked;
  sigset_t previous_mask;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

  // cat reads its own entries, as it is the child itself with no shell between. The order matters:
  // the parsing below takes the last line of the output as the stat line.
  Completed completed = run_ok({.program = "cat", .arguments = {"/proc/self/status", "/proc/self/stat"}});

  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGPIPE, &previous_action, nullptr);

  const std::string& text = completed.standard_output;
  auto mask_of = [&](const std::string& field) {
    // The match is the field's length plus 3 characters long (newline, colon, tab): for SigBlk the
    // 16 hex digits start 9 after it. A missing field gives all ones, so the comparison with 0
    // fails instead of passing by accident.
    auto at = text.find("\n" + field + ":\t");
    return at == std::string::npos ? ~0ULL : std::stoull(text.substr(at + field.size() + 3, 16), nullptr, 16);
  };
  EXPECT_EQ(mask_of("SigBlk"), 0U) << text;
  // glibc keeps its two internal real-time signals (32 and 33, bits 31 and
  // 32) from a program's hands; every other signal is at its default.
  constexpr unsigned long long glibc_internal = (1ULL << 31) | (1ULL << 32);
  EXPECT_EQ(mask_of("SigIgn") & ~glibc_internal, 0U) << text;

  // The last line is /proc/self/stat: "pid (comm) state ppid pgrp ...".
  std::string stat = text.substr(text.rfind('\n', text.size() - 2) + 1);
  std::istringstream before(stat.substr(0, stat.find(' ')));
  // Reading resumes behind the last ')', since the program's name may hold spaces that would shift
  // the fields.
  std::istringstream after(stat.substr(stat.rfind(')') + 2));
  long pid = 0;
  long parent = 0;
  long group = 0;
  char state = 0;
  before >> pid;
  after >> state >> parent >> group;
  EXPECT_EQ(parent, ::getpid());
  // A group whose number equals the child's pid is led by that child, so signalling the group
  // reaches its descendants without touching the test process.
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, ::getpgrp());
}

// A caller killed outright (SIGKILL: nothing of it runs again) leaves no
// child of its running: a git left behind would hold the clone's locks.
TEST_F(SubprocessTest, AChildEndsWithItsKilledCaller) {
  // The pid is written under another name and then moved into place. A rename within one directory
  // is atomic, so once `pid` exists it already holds the whole number.
  const fs::path written = dir_ / "pid.part";
  const fs::path pid_file = dir_ / "pid";
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    // This copy of the test process blocks in `run` until it is killed. Should `run` return,
    // `_exit` ends the copy without running the rest of the tests or the exit handlers a second
    // time.
    SystemProcessRunner runner;
    (void)runner.run({.program = "sh",
                      .arguments = {"-c", "echo $$ > '" + written.string() + "'; mv '" + written.string() + "' '" +
                                              pid_file.string() + "'; exec sleep 60"},
                      .timeout = 120s});
    ::_exit(0);
  }
  ASSERT_TRUE(eventually([&] { return fs::exists(pid_file); }));
  std::ifstream in(pid_file);
  pid_t child = 0;
  in >> child;
  ASSERT_GT(child, 0);
  // Held before the caller ends, so that the number stays this child's.
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_EQ(::kill(caller, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFSIGNALED(status));
  // A pidfd becomes readable when its process ends, which works for a process that is not a child
  // of this one. The wait of 30 seconds is shorter than the sleep of 60, so a result of 1 cannot
  // come from the sleep running out.
  pollfd ended{.fd = watch, .events = POLLIN, .revents = 0};
  EXPECT_EQ(::poll(&ended, 1, 30'000), 1) << "the child outlived its caller";
  ::close(watch);
}

TEST(SubprocessOptionTest, WordsBeginningWithADashLookLikeOptions) {
  struct Case {
    const char* word;
    bool option;
  };
  // Only the first character counts: "-" and "--" are options too, while a dash further in or
  // behind a space is not, and neither is the empty word.
  const Case cases[] = {
      {"-", true},    {"-f", true},      {"--upload-pack=touch /tmp/x", true},
      {"--", true},   {"origin", false}, {"", false},
      {"a-b", false}, {" -x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(looks_like_option(c.word), c.option);
    EXPECT_EQ(refuse_option_like("git remote name", c.word).has_value(), !c.option);
  }
  auto refused = refuse_option_like("branch name", "--force");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "validation error: branch name must not begin with '-': --force");
}

TEST(SubprocessFakeTest, RecordsCommandsAndAnswersInOrder) {
  // Answers are used up in the order they were queued, a failure among them. The third run finds
  // none left and succeeds, and all three commands are recorded, including the one that failed.
  test::FakeProcessRunner runner;
  runner.answer({.exit_code = 1, .standard_error = "fatal: no remote"});
  runner.fail(Error::io("program not found: git"));

  Command push{.program = "git", .arguments = {"push", "--end-of-options", "origin"}, .timeout = 120s};
  Command status{.program = "git", .arguments = {"status"}};
  auto first = runner.run(push);
  auto second = runner.run(status);
  auto third = runner.run(status);

  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->exit_code, 1);
  EXPECT_EQ(first->standard_error, "fatal: no remote");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), "io error: program not found: git");
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->success());
  EXPECT_EQ(runner.commands(), (std::vector<Command>{push, status, status}));
}

}  // namespace
}  // namespace mw::platform
