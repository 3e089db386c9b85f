// The App's pollers of local agent pings and of the terminal panel, run
// by its passes.

#include <gtest/gtest.h>

#include "core/data/json/json.hpp"
#include "tests/support/fake_pty_shell.hpp"
#include "tui/actions/account/pings.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using std::chrono::seconds;

class AppPollers : public AppFixture {};

TEST_F(AppPollers, APassReadsThePingFilesAtMostOnceASecond) {
  App& a = make(AppSettings{.ping_enabled = true});
  ASSERT_NE(a.pings().adapter(), nullptr);
  EXPECT_EQ(a.pings().adapter()->base_dir(), home() / "Library" / "Application Support" / "marblewick-ping");
  a.context.auth_state.user = SignedInUser{"user-1", "me@example.com"};
  const auto now = std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count();
  const auto put = [&](std::vector<std::string> ids) {
    std::vector<ping::LocalNotification> all;
    for (auto& id : ids) all.push_back({.id = std::move(id), .message = "Deploy?", .created_at = now});
    test::write_file(a.pings().adapter()->notifications_path(), json::to_json(all).dump(2));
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
  EXPECT_EQ(a.pings().adapter(), nullptr);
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

// Output that would keep the grid busy for long is applied a bounded part a
// pass: the pass after it takes the key typed meanwhile, and in the end the
// grid holds all of the output, in order, as one feed of it would.
TEST_F(AppPollers, APassAppliesABoundedPartOfTheShellsOutputAndTheNextTakesAKey) {
  App& a = make(AppSettings{.terminal_enabled = true});
  test::FakePtyShell::Log log;
  a.context.terminal.shell.emplace(terminal::TerminalShell{.pty = std::make_unique<test::FakePtyShell>(log)});
  a.context.screen = Screen::Notebook;
  a.context.terminal.focused = true;
  a.context.notebook.mode = NotebookModeKind::Terminal;
  // A wide window and the largest panel below the notes, so that every
  // scroll moves many cells.
  a.context.terminal.position = TerminalPosition::Bottom;
  a.context.terminal.size = 75;
  auto* wide_screen = new MemoryBackend(Size{400, 120});
  Terminal wide{std::unique_ptr<Backend>(wide_screen), ColorMode::TrueColor};
  const auto wide_pass = [&](std::optional<KeyInput> key = std::nullopt) {
    auto ended = a.run_pass(wide, key);
    ASSERT_TRUE(ended) << ended.error().display();
  };
  wide_pass();  // lays the panel out before any output
  const terminal::TerminalGrid& grid = a.context.terminal.grid;
  const std::uint64_t screen_cells = std::uint64_t{grid.width} * grid.height;
  ASSERT_GE(screen_cells, 20'000u);

  std::string output;
  for (int i = 0; output.size() < 3 * terminal::TerminalShell::kReadBufferSize; ++i) {
    output += "line " + std::to_string(i) + "\r\n";
    for (int j = 0; j < 40; ++j) output += "\x1b[S";
  }
  output += "\x1b[Hend of output";
  log.answers = {output};
  const auto not_read = [&] { return log.answers.empty() ? 0 : std::get<std::string>(log.answers.front()).size(); };

  const std::uint64_t before = grid.cells_written;
  wide_pass();
  EXPECT_LE(output.size() - not_read(), terminal::TerminalShell::kReadBufferSize);
  EXPECT_LE(grid.cells_written - before, terminal::TerminalShell::kCellsPerPass + 2 * screen_cells);

  wide_pass(KeyInput::ch(U'x'));
  EXPECT_EQ(log.written, "x");
  EXPECT_GT(not_read(), 0u) << "the key waited for all of the output";

  terminal::TerminalGrid fed(grid.width, grid.height);
  terminal::VtParser parser;
  terminal::feed(parser, fed, output);
  const auto unapplied = [&] {
    const terminal::TerminalShell& shell = *a.context.terminal.shell;
    return !log.answers.empty() || shell.unapplied_from < shell.unapplied_to;
  };
  for (int pass = 0; pass < 1'000 && unapplied(); ++pass) wide_pass();
  EXPECT_FALSE(unapplied());
  EXPECT_EQ(grid.cells, fed.cells);
  EXPECT_EQ(grid.scrollback, fed.scrollback);
  EXPECT_EQ(std::pair(grid.cursor_x, grid.cursor_y), std::pair(fed.cursor_x, fed.cursor_y));
  EXPECT_TRUE(a.context.terminal.shell);
  EXPECT_FALSE(status());
  pass();  // the App keeps the terminal of its last pass: the fixture's outlives it
}

}  // namespace
}  // namespace mw::tui::testing
