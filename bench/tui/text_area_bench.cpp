// The text area on notes of 100 and 100,000 lines: typing a character in
// the middle of the note, and drawing a 100x30 viewport (line numbers on,
// the cursor in the middle). Neither should grow with the note: the long
// note's time should stay within twice the short one's. And a note of one
// line of 1.2 MB with the cursor at its end: a key typed there and the
// viewport drawn after it, within the few milliseconds vim takes.

#include <benchmark/benchmark.h>

#include <string>

#include "tui/toolkit/text_area.hpp"

namespace {

mw::tui::TextArea text_area_of(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog, again and again.\n";
  }
  mw::tui::TextArea area = mw::tui::TextArea::from_text(text);
  area.jump_to(lines / 2, 20);
  return area;
}

void BM_TextAreaTypeCharacter(benchmark::State& state) {
  mw::tui::TextArea area = text_area_of(static_cast<std::size_t>(state.range(0)));
  std::size_t typed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(area.insert_char(U'x'));
    // Typed characters merge into one step: undoing it now and then keeps
    // the line at its length.
    if (++typed == 64) {
      state.PauseTiming();
      area.undo();
      typed = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_TextAreaTypeCharacter)->Arg(100)->Arg(100'000)->Unit(benchmark::kNanosecond);

void BM_TextAreaDrawViewport(benchmark::State& state) {
  mw::tui::TextArea area = text_area_of(static_cast<std::size_t>(state.range(0)));
  area.set_line_number_style(mw::tui::fg(mw::tui::Color::indexed(244)));
  area.set_cursor_line_style(mw::tui::add(mw::tui::Modifier::Underlined));
  mw::tui::Buffer buffer = mw::tui::Buffer::empty({0, 0, 100, 30});
  for (auto _ : state) {
    buffer.reset();
    area.render(buffer.area(), buffer);
    benchmark::DoNotOptimize(buffer.content().data());
  }
}
BENCHMARK(BM_TextAreaDrawViewport)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_TextAreaTypeAtTheEndOfALongLine(benchmark::State& state) {
  std::string line;
  while (line.size() < 1'200'000) line += "lorem ipsum dolor sit amet **bold** and `code` [link](http://x) ";
  mw::tui::TextArea area = mw::tui::TextArea::from_text(line);
  area.jump_to(0, line.size());
  area.set_line_number_style(mw::tui::fg(mw::tui::Color::indexed(244)));
  mw::tui::Buffer buffer = mw::tui::Buffer::empty({0, 0, 100, 30});
  std::size_t typed = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(area.insert_char(U'x'));
    buffer.reset();
    area.render(buffer.area(), buffer);
    benchmark::DoNotOptimize(buffer.content().data());
    if (++typed == 64) {
      state.PauseTiming();
      area.undo();
      area.jump_to(0, line.size());
      typed = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_TextAreaTypeAtTheEndOfALongLine)->Unit(benchmark::kMillisecond);

}  // namespace
