/*
 * Drives XdgUrlOpener against a fake process runner that records commands and hands back queued
 * outcomes, so no real program is started. The first test pins the exact command, the second the
 * text of each kind of failure, and the third that a URL with another scheme or with a line break
 * is refused before a command is run. failure_text turns a result into one comparable string for
 * the last two.
 */
#include "core/platform/url_opener.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_process_runner.hpp"

namespace mw::platform {
namespace {

TEST(XdgUrlOpener, RunsXdgOpenWithTheUrlAsItsOneWord) {
  test::FakeProcessRunner runner;
  XdgUrlOpener opener(runner);
  // The query holds shell syntax on purpose: $(id) and ;rm must arrive as plain characters of a
  // single argument, neither expanded nor split.
  const std::string url = "https://github.com/login/device?user_code=AB-CD&x=$(id);rm";
  ASSERT_TRUE(opener.open_url(url));
  ASSERT_EQ(runner.commands().size(), 1u);
  // The whole Command is compared, so a change to the discard or timeout setting fails here too.
  EXPECT_EQ(runner.commands()[0], (Command{.program = "xdg-open",
                                           .arguments = {url},
                                           .discard_output = true,
                                           .timeout = std::chrono::milliseconds::max()}));
}

// What a failed open says: an Io error's text, or the whole error.
std::string failure_text(const Result<void>& opened) {
  if (opened) return "opened";
  const Error& error = opened.error();
  // An Io error may come without a text, so text() is tested before it is dereferenced; such an
  // error falls back to debug().
  return error.kind() == ErrorKind::Io && error.text() ? *error.text() : error.debug();
}

TEST(XdgUrlOpener, FailureTexts) {
  test::FakeProcessRunner runner;
  XdgUrlOpener opener(runner);
  // Outcomes are queued in the order the three calls below use them up: no such program, exit
  // status 4, then SIGKILL, which is signal 9.
  runner.fail(Error::io("program not found: xdg-open"));
  runner.answer({.exit_code = 4});
  runner.answer({.signal = SIGKILL});
  EXPECT_EQ(failure_text(opener.open_url("http://example.com/")), "program not found: xdg-open");
  EXPECT_EQ(failure_text(opener.open_url("http://example.com/")),
            "Launcher xdg-open http://example.com/ failed with exit status 4");
  EXPECT_EQ(failure_text(opener.open_url("http://example.com/")),
            "Launcher xdg-open http://example.com/ failed with signal 9");
}

// Links come from the network: a file, a command line or a script is never
// handed to the opener.
TEST(XdgUrlOpener, OnlyHttpAndHttpsUrlsAreOpened) {
  test::FakeProcessRunner runner;
  XdgUrlOpener opener(runner);
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "ssh://host", "",
                                "https://a.example/\nsecond"}) {
    auto refused = opener.open_url(url);
    ASSERT_FALSE(refused) << url;
    EXPECT_FALSE(failure_text(refused).empty()) << url;
  }
  EXPECT_EQ(failure_text(opener.open_url("file:///etc/passwd")), "URL must use http:// or https:// protocol");
  // Covers the six refusals of the loop and the one after it.
  EXPECT_TRUE(runner.commands().empty());
}

}  // namespace
}  // namespace mw::platform
