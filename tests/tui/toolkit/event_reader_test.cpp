/*
 * Runs an EventReader on two pipes, one in place of the terminal and one for signal notices, and
 * checks which events come out. Tests write raw bytes or notice letters into the write ends, then
 * take events one at a time through next(). The reader borrows the fixture's descriptors and a
 * callback into it, so it has to be gone before TearDown.
 */
#include "tui/toolkit/event_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tui/support/event_printing.hpp"

#include <chrono>
#include <string_view>

namespace mw::tui {

namespace {

using namespace std::chrono_literals;

// A pipe standing in for the terminal's input and one for the notices.
class EventReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(input_, O_CLOEXEC), 0);
    // Non-blocking, because the drain loop reads until the pipe is empty; with the write end open,
    // a blocking read would hang there.
    ASSERT_EQ(::pipe2(notices_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    // A negative number marks an end that was never opened or that a test has closed itself.
    for (int fd : {input_[0], input_[1], notices_[0], notices_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  EventSources sources() {
    return {.input_fd = input_[0], .notice_fd = notices_[0], .drain_notices = [this] {
              std::vector<SignalNotice> out;
              char c = 0;
              while (::read(notices_[0], &c, 1) == 1)
                out.push_back(c == 'r' ? SignalNotice::Resize : SignalNotice::Terminate);
              return out;
            }};
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(input_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void notice(char c) { ASSERT_EQ(::write(notices_[1], &c, 1), 1); }

  // The next event, waiting as long as a loaded machine may need.
  static Event next(EventReader& reader) {
    // The outer result tells failure from success, the inner optional tells an event from a wait
    // that ran out. Failing either check still returns a default key, so the test goes on to its
    // comparison.
    auto e = reader.poll_event(10s);
    EXPECT_TRUE(e.has_value());
    EXPECT_TRUE(e && e->has_value());
    return e && *e ? **e : Event{KeyEvent{}};
  }

  int input_[2] = {-1, -1};
  int notices_[2] = {-1, -1};
};

TEST_F(EventReaderTest, KeysComeOneEventAtATime) {
  EventReader reader(sources());
  auto none = reader.poll_event(0ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // All three keys arrive in one write, so the reader has to keep the later ones for the following
  // calls.
  type("ab\x1b[1;5A");
  EXPECT_EQ(next(reader), Event{KeyEvent::ch(U'a')});
  EXPECT_EQ(next(reader), Event{KeyEvent::ch(U'b')});
  EXPECT_EQ(next(reader), Event{KeyEvent::key(KeyCode::Up, {.ctrl = true})});
  none = reader.poll_event(1ms);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(EventReaderTest, ALoneEscIsEscOnceTheWaitRunsOut) {
  EventReader reader(sources());
  type("\x1b");
  EXPECT_EQ(next(reader), Event{KeyEvent::key(KeyCode::Esc)});
}

TEST_F(EventReaderTest, AKeyAfterEscWithinTheWaitIsAltKey) {
  EventReader reader(sources());
  type("\x1b");
  ASSERT_TRUE(reader.poll_event(0ms));  // read, still pending
  type("j");
  EXPECT_EQ(next(reader), Event{KeyEvent::ch(U'j', {.alt = true})});
}

TEST_F(EventReaderTest, NoticesBecomeResizeAndTerminate) {
  EventReader reader(sources());
  notice('r');
  EXPECT_EQ(next(reader), (Event{ResizeEvent{{0, 0}}}));  // a pipe has no window
  notice('t');
  EXPECT_EQ(next(reader), Event{TerminateEvent{}});
}

// Keys read before the end come first, including the pending ESC. Later polls give no event, not a
// second Terminate and not an error.
TEST_F(EventReaderTest, TheEndOfInputIsOneTerminate) {
  EventReader reader(sources());
  type("x\x1b");
  ::close(input_[1]);
  input_[1] = -1;
  EXPECT_EQ(next(reader), Event{KeyEvent::ch(U'x')});
  EXPECT_EQ(next(reader), Event{KeyEvent::key(KeyCode::Esc)});
  EXPECT_EQ(next(reader), Event{TerminateEvent{}});
  const auto after = reader.poll_event(1ms);
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST_F(EventReaderTest, ABadInputIsAnError) {
  // Closing the duplicate leaves a number that refers to nothing, while the notice side stays
  // valid, so the error can only concern the input.
  const int closed = ::dup(input_[0]);
  ::close(closed);
  EventReader reader(
      {.input_fd = closed, .notice_fd = notices_[0], .drain_notices = [] { return std::vector<SignalNotice>{}; }});
  const auto e = reader.poll_event(1s);
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().display().find("terminal input"), std::string::npos) << e.error().display();
}

}  // namespace
}  // namespace mw::tui
