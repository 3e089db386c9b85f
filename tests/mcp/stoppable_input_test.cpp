#include "mcp/stoppable_input.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace mw::mcp {
namespace {

// Each case runs in a child of its own (the stop signals are the process's).
// An alarm is the ceiling: a read the stop failed to end dies of SIGALRM.

// A stop that comes while the read waits on an open, silent input ends it as
// the input's end would, after what was there before it; a second stop ends
// the process at once.
[[noreturn]] void stop_a_waiting_read_then_stop_again() {
  ::alarm(20);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) ::_exit(10);
  const std::string first = "first line\n";
  if (::write(pipe_ends[1], first.data(), first.size()) != static_cast<ssize_t>(first.size())) ::_exit(11);
  StoppableInput input(pipe_ends[0]);
  std::string line;
  if (!std::getline(input.stream(), line) || line != "first line") ::_exit(12);
  ::kill(::getpid(), SIGTERM);
  // The writing end stays open: only the stop can end this read.
  if (std::getline(input.stream(), line)) ::_exit(13);
  ::kill(::getpid(), SIGTERM);
  for (;;) ::pause();
}

TEST(StoppableInputDeathTest, AStopEndsAWaitingReadAndASecondEndsTheProcess) {
  EXPECT_EXIT(stop_a_waiting_read_then_stop_again(), ::testing::KilledBySignal(SIGTERM), "");
}

// A stop that came before the first read, by either signal, is its end; the
// input then closes normally.
[[noreturn]] void stop_before_reading(int signal) {
  ::alarm(20);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) ::_exit(10);
  {
    StoppableInput input(pipe_ends[0]);
    ::kill(::getpid(), signal);
    std::string line;
    if (std::getline(input.stream(), line)) ::_exit(13);
  }
  ::_exit(0);
}

TEST(StoppableInputDeathTest, AStopBeforeTheFirstReadIsItsEnd) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(stop_before_reading(signal), ::testing::ExitedWithCode(0), "");
  }
}

// Without a stop the input reads to its end and closes, leaving the signals
// as they were.
[[noreturn]] void read_to_the_end() {
  ::alarm(20);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) ::_exit(10);
  const std::string text = "one\ntwo\n";
  if (::write(pipe_ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(11);
  ::close(pipe_ends[1]);
  {
    StoppableInput input(pipe_ends[0]);
    std::string line;
    int lines = 0;
    while (std::getline(input.stream(), line)) ++lines;
    if (lines != 2) ::_exit(12);
  }
  ::kill(::getpid(), SIGTERM);
  for (;;) ::pause();
}

TEST(StoppableInputDeathTest, ReadToItsEndItLeavesTheSignalsAsTheyWere) {
  EXPECT_EXIT(read_to_the_end(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace mw::mcp
