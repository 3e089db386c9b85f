// The App's pollers of local agent pings and of the terminal panel, run
// by its passes.

#include <gtest/gtest.h>

#include "core/data/json/json.hpp"
#include "tests/support/fake_pty_shell.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using std::chrono::seconds;

class AppPollers : public AppFixture {};

TEST_F(AppPollers, APassReadsThePingFilesAtMostOnceASecond) {
  App& a = make(AppSettings{.ping_enabled = true});
  ASSERT_TRUE(a.local_ping_adapter);
  EXPECT_EQ(a.local_ping_adapter->base_dir(), home() / "Library" / "Application Support" / "marblewick-ping");
  a.context.auth_state.user = SignedInUser{"user-1", "me@example.com"};
  const auto now = std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count();
  const auto put = [&](std::vector<std::string> ids) {
    std::vector<ping::LocalNotification> all;
    for (auto& id : ids) all.push_back({.id = std::move(id), .message = "Deploy?", .created_at = now});
    test::write_file(a.local_ping_adapter->notifications_path(), json::to_json(all).dump(2));
  };
  put({"a"});
  pass();
  ASSERT_EQ(a.context.pending_pings.size(), 1u);
  put({"a", "b"});
  pass();
  EXPECT_EQ(a.context.pending_pings.size(), 1u);
  clock.advance(seconds(1));
  pass();
  EXPECT_EQ(a.context.pending_pings.size(), 2u);
}

TEST_F(AppPollers, WithoutAHomeThereIsNoAdapterAndNothingIsSaid) {
  AppServices s = services();
  s.paths.home.reset();
  App& a = make(AppSettings{.ping_enabled = true}, std::move(s));
  EXPECT_FALSE(a.local_ping_adapter);
  a.context.auth_state.user = SignedInUser{"user-1", "me@example.com"};
  pass();
  EXPECT_FALSE(status());
}

TEST_F(AppPollers, APassAppliesTheShellsOutputAndDropsAShellThatEnded) {
  App& a = make(AppSettings{.terminal_enabled = true});
  test::FakePtyShell::Log log;
  log.answers = {std::string("\x1b[31mhi")};
  a.context.terminal.shell.emplace(terminal::TerminalShell{.pty = std::make_unique<test::FakePtyShell>(log)});
  pass();
  EXPECT_EQ(a.context.terminal.grid.cell(1, 0)->ch, U'i');
  EXPECT_TRUE(a.context.terminal.shell);
  log.answers.emplace_back(test::FakePtyShell::Ended{});
  pass();
  EXPECT_FALSE(a.context.terminal.shell);
  EXPECT_TRUE(log.dropped);
  EXPECT_FALSE(status());
}

}  // namespace
}  // namespace mw::tui::testing
