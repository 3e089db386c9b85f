/*
 * Checks how text reaches the clipboard: through `wl-copy` or `xclip` as a background process, or
 * as an OSC 52 terminal sequence when there is no display. A fake runner records the commands and
 * supplies their outcomes, so no real tool is started. Because tools run in the background, the
 * tests either destroy the clipboard before reading the commands or poll for a result.
 */
#include "core/platform/clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_process_runner.hpp"

namespace mw::platform {
namespace {

using namespace std::chrono_literals;

using test::eventually;

TEST(Clipboard, TheEnvironmentPicksTheTool) {
  EXPECT_EQ(choose_clipboard_route("wayland-0", ":0"), ClipboardRoute::WlCopy);
  EXPECT_EQ(choose_clipboard_route(nullptr, ":0"), ClipboardRoute::Xclip);
  // An empty variable counts as unset. When both are set, Wayland wins.
  EXPECT_EQ(choose_clipboard_route("", ":0"), ClipboardRoute::Xclip);
  EXPECT_EQ(choose_clipboard_route(nullptr, nullptr), ClipboardRoute::Osc52);
  EXPECT_EQ(choose_clipboard_route("", ""), ClipboardRoute::Osc52);
}

TEST(Clipboard, ToolsTakeTheTextOnStandardInput) {
  for (const auto& [route, program, arguments] :
       {std::tuple{ClipboardRoute::WlCopy, "wl-copy", std::vector<std::string>{"--type", "text/plain;charset=utf-8"}},
        std::tuple{ClipboardRoute::Xclip, "xclip", std::vector<std::string>{"-selection", "clipboard", "-in"}}}) {
    test::FakeProcessRunner runner;
    {
      SystemClipboard clipboard(runner, route);
      // Starts with dashes and contains backticks, so it would be misread as an option or by a
      // shell if it were passed as an argument.
      ASSERT_TRUE(clipboard.copy_text("--not an option\n`id`"));
    }
    // Read only after the clipboard's scope has ended, by which time the pending copy has been
    // run.
    const std::vector<Command> commands = runner.commands();
    ASSERT_EQ(commands.size(), 1u) << program;
    const Command& command = commands[0];
    EXPECT_EQ(command.program, program);
    EXPECT_EQ(command.arguments, arguments);
    EXPECT_EQ(command.standard_input, "--not an option\n`id`");
    EXPECT_TRUE(command.discard_output);
  }
}

// Copying never waits for a tool, and while one runs only the newest text
// waits for the next.
TEST(Clipboard, WhileAToolRunsOnlyTheNewestTextWaits) {
  std::mutex mutex;
  std::condition_variable released_signal;
  bool started = false;
  bool released = false;
  test::FakeProcessRunner runner;
  runner.respond_with([&](const Command&) -> Result<Completed> {
    std::unique_lock lock(mutex);
    // Only the first run blocks until it is released; the later one finds `started` set and
    // returns at once.
    if (!started) {
      started = true;
      released_signal.notify_all();
      released_signal.wait(lock, [&] { return released; });
    }
    return Completed{.exit_code = 0};
  });
  {
    SystemClipboard clipboard(runner, ClipboardRoute::Xclip);
    ASSERT_TRUE(clipboard.copy_text("first"));
    {
      std::unique_lock lock(mutex);
      // Waits until the tool has really started with "first"; before that, a newer text could take
      // its place.
      released_signal.wait(lock, [&] { return started; });
    }
    ASSERT_TRUE(clipboard.copy_text("second"));
    // Replaces "second", which was still waiting, so the tool runs twice in all: for "first" and
    // for "third".
    ASSERT_TRUE(clipboard.copy_text("third"));
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    released_signal.notify_all();
  }
  std::vector<std::string> inputs;
  for (const Command& command : runner.commands()) inputs.push_back(command.standard_input.value_or(""));
  EXPECT_EQ(inputs, (std::vector<std::string>{"first", "third"}));
}

TEST(Clipboard, AToolFailureIsKeptForTheCaller) {
  test::FakeProcessRunner runner;
  // The outcomes are used in order: the copy of "a" cannot start its tool, and the copy of "b"
  // gets exit status 1.
  runner.fail(Error::io("program not found: xclip"));
  runner.answer({.exit_code = 1, .standard_error = "Error: Can't open display"});
  SystemClipboard clipboard(runner, ClipboardRoute::Xclip);
  ASSERT_TRUE(clipboard.copy_text("a"));
  std::optional<std::string> failure;
  ASSERT_TRUE(eventually([&] { return (failure = clipboard.take_failure()).has_value(); }));
  EXPECT_EQ(failure, "program not found: xclip");
  ASSERT_TRUE(clipboard.copy_text("b"));
  ASSERT_TRUE(eventually([&] { return (failure = clipboard.take_failure()).has_value(); }));
  EXPECT_EQ(failure, "xclip failed with exit status 1");
  // Taking a failure clears it, so it is reported once.
  EXPECT_EQ(clipboard.take_failure(), std::nullopt);
}

TEST(Clipboard, WithoutAToolTheTerminalGetsAnOsc52Sequence) {
  test::FakeProcessRunner runner;
  std::vector<std::string> written;
  SystemClipboard clipboard(runner, ClipboardRoute::Osc52, [&](std::string sequence) { written.push_back(sequence); });
  ASSERT_TRUE(clipboard.copy_text("hello"));
  ASSERT_TRUE(clipboard.copy_text(""));
  // The text travels as base64 between `52;c;` and the closing BEL; an empty text gives an empty
  // payload.
  EXPECT_EQ(written, (std::vector<std::string>{"\x1b]52;c;aGVsbG8=\x07", "\x1b]52;c;\x07"}));
  EXPECT_TRUE(runner.commands().empty());

  // Built without a function to write the sequence, so there is nowhere to send the text and the
  // copy is refused.
  SystemClipboard nowhere(runner, ClipboardRoute::Osc52);
  const auto refused = nowhere.copy_text("x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Io);
  EXPECT_EQ(*refused.error().text(), "no clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set");
}

}  // namespace
}  // namespace mw::platform
