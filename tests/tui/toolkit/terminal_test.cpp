// The exact bytes the terminal handle writes for a pass: only changed
// cells, moves only where cells do not follow each other, SGR relative to
// the cell before, the cursor placed or hidden, all in one write.

#include "tui/toolkit/terminal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/tui/support/pty.hpp"
#include "tui/toolkit/memory_backend.hpp"

namespace mw::tui {
namespace {

const Style kBold = add(Modifier::Bold);
const Style kRedForeground = fg(Color::named(NamedColor::Red));

class TerminalBytes : public ::testing::Test {
 protected:
  explicit TerminalBytes(ColorMode mode = ColorMode::TrueColor) {
    auto backend = std::make_unique<MemoryBackend>(Size{4, 2});
    memory_ = backend.get();
    terminal_ = std::make_unique<Terminal>(std::move(backend), mode);
  }

  // Draws a pass with `render` and answers what it wrote ("" for nothing);
  // every pass writes at most once.
  template <class Render>
  std::string pass(Render render) {
    memory_->clear_writes();
    EXPECT_TRUE(terminal_->draw(render));
    EXPECT_LE(memory_->writes().size(), 1u);
    return memory_->writes().empty() ? "" : memory_->writes().front();
  }

  MemoryBackend* memory_;
  std::unique_ptr<Terminal> terminal_;
};

auto text_at(std::uint16_t x, std::uint16_t y, std::string text, Style style = {}) {
  return [=](Frame& f) { f.buffer().set_string(x, y, text, style); };
}

TEST_F(TerminalBytes, TheFirstPassWritesEveryCellAndHidesTheCursor) {
  EXPECT_EQ(pass(text_at(0, 0, "ab")), "\x1b[1;1H\x1b[0mab  \x1b[2;1H    \x1b[?25l");
}

TEST_F(TerminalBytes, AnUnchangedFrameWritesNothing) {
  pass(text_at(1, 1, "xy", kRedForeground));
  EXPECT_EQ(pass(text_at(1, 1, "xy", kRedForeground)), "");
  EXPECT_TRUE(memory_->writes().empty());
}

TEST_F(TerminalBytes, OneChangedCellIsAMoveAnSgrAndItsSymbol) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass(text_at(2, 1, "x", kBold)), "\x1b[2;3H\x1b[1mx");
  // Back to blank: the look returns to the default.
  EXPECT_EQ(pass(text_at(0, 0, "")), "\x1b[2;3H\x1b[0m ");
}

TEST_F(TerminalBytes, MovesOnlyBetweenCellsThatDoNotFollowEachOther) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass(text_at(0, 0, "ab")), "\x1b[1;1Hab");
  EXPECT_EQ(pass([](Frame& f) {
              f.buffer().set_string(0, 0, "c", {});
              f.buffer().set_string(3, 0, "d", {});
              f.buffer().set_string(0, 1, "e", {});
            }),
            // The end of a row is no reason to trust the wrap.
            "\x1b[1;1Hc \x1b[1;4Hd\x1b[2;1He");
}

TEST_F(TerminalBytes, EachSgrIsRelativeToTheCellWrittenBefore) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass([](Frame& f) {
              f.buffer().set_string(0, 0, "a", kRedForeground);
              f.buffer().set_string(1, 0, "b", kRedForeground.patch(kBold));
              f.buffer().set_string(2, 0, "c", kBold);
              f.buffer().set_string(3, 0, "d", {});
            }),
            "\x1b[1;1H\x1b[31ma\x1b[1mb\x1b[39mc\x1b[0md");
}

TEST_F(TerminalBytes, AWideSymbolTakesTwoColumnsAndItsContinuationWritesNothing) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass(text_at(0, 0, "漢b")), "\x1b[1;1H漢b");
  // Narrow symbols over it write both halves again.
  EXPECT_EQ(pass(text_at(0, 0, "xyb")), "\x1b[1;1Hxy");
}

TEST_F(TerminalBytes, TheCursorIsShownOnlyWhereTheFrameSetIt) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass([](Frame& f) { f.set_cursor_position({3, 1}); }), "\x1b[2;4H\x1b[?25h");
  // Unchanged: the cursor is still there.
  EXPECT_EQ(pass([](Frame& f) { f.set_cursor_position({3, 1}); }), "");
  // Writing a cell moves the terminal's cursor: it is put back.
  EXPECT_EQ(pass([](Frame& f) {
              f.buffer().set_string(0, 0, "a", {});
              f.set_cursor_position({3, 1});
            }),
            "\x1b[1;1Ha\x1b[2;4H");
  EXPECT_EQ(pass(text_at(0, 0, "a")), "\x1b[?25l");
  EXPECT_EQ(pass(text_at(0, 0, "a")), "");
}

TEST_F(TerminalBytes, ANewSizeRedrawsEveryCell) {
  pass(text_at(0, 0, "ab"));
  memory_->set_size({3, 1});
  EXPECT_EQ(pass(text_at(0, 0, "ab")), "\x1b[1;1Hab ");
  EXPECT_EQ(terminal_->area(), (Rect{0, 0, 3, 1}));
}

class TerminalBytes256 : public TerminalBytes {
 protected:
  TerminalBytes256() : TerminalBytes(ColorMode::Indexed256) {}
};

TEST_F(TerminalBytes, RgbGoesOutAs24Bit) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass(text_at(0, 0, "x", fg(Color::rgb(0xEB, 0xD2, 0x55)))), "\x1b[1;1H\x1b[38;2;235;210;85mx");
}

TEST_F(TerminalBytes256, RgbGoesOutAsTheNearestIndexedColour) {
  pass(text_at(0, 0, ""));
  EXPECT_EQ(pass(text_at(0, 0, "x", bg(Color::rgb(0xEB, 0xD2, 0x55)))), "\x1b[1;1H\x1b[48;5;221mx");
}

// A back end whose writes can be made to fail.
class FlakyBackend final : public Backend {
 public:
  Result<Size> size() override { return Size{2, 1}; }
  Result<void> write(std::string_view bytes) override {
    if (failing) return std::unexpected(Error::io("write: Input/output error"));
    written += bytes;
    return {};
  }
  bool failing = false;
  std::string written;
};

TEST(Terminal, AfterAFailedWriteTheNextPassRedrawsEverything) {
  auto owned = std::make_unique<FlakyBackend>();
  auto* backend = owned.get();
  Terminal terminal(std::move(owned), ColorMode::TrueColor);
  ASSERT_TRUE(terminal.draw(text_at(0, 0, "ab")));
  backend->failing = true;
  EXPECT_FALSE(terminal.draw(text_at(0, 0, "cd", kBold)));
  backend->failing = false;
  backend->written.clear();
  ASSERT_TRUE(terminal.draw(text_at(0, 0, "cd", kBold)));
  EXPECT_EQ(backend->written, "\x1b[1;1H\x1b[0m\x1b[1mcd\x1b[?25l");
}

TEST(Terminal, GoingAwayShowsTheCursorAndReportsWhenItCannot) {
  test::TempDir dir;
  const auto log_path = dir.path() / "stderr";
  std::FILE* log = std::fopen(log_path.c_str(), "w+");
  ASSERT_NE(log, nullptr);
  {
    test::StderrRedirect to_the_log(::fileno(log));
    auto owned = std::make_unique<FlakyBackend>();
    auto* backend = owned.get();
    {
      Terminal terminal(std::move(owned), ColorMode::TrueColor);
      ASSERT_TRUE(terminal.draw(text_at(0, 0, "")));
      backend->written.clear();
    }
    auto failing = std::make_unique<FlakyBackend>();
    failing->failing = true;
    Terminal terminal(std::move(failing), ColorMode::TrueColor);
  }
  std::rewind(log);
  char text[256] = {};
  std::fgets(text, sizeof text, log);
  std::fclose(log);
  EXPECT_STREQ(text, "Failed to show the cursor: io error: write: Input/output error\n");
}

}  // namespace
}  // namespace mw::tui
