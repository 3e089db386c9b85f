/*
 * Runs two interactive probe screens on one shared loop. Each mode keeps its state in locals and
 * gives run_screen a draw callback and an event callback that capture them by reference. The loop
 * draws before it waits, so what an event changed shows on the next pass, and a quit is caught
 * before the event callback sees it. The draw functions need only a frame and the state.
 */
#include "tests/support/tui_probe/input_modes.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <variant>

#include "tui/toolkit/event_reader.hpp"
#include "tui/toolkit/terminal.hpp"
#include "tui/toolkit/tty_backend.hpp"

namespace mw::tui::probe {
namespace {

constexpr Style kTitle = {.add_modifier = Modifier::Bold};

// Other modifiers held along with Ctrl do not matter, only presses count, and the character must
// be a lower-case c.
bool is_quit(const Event& event) {
  if (std::holds_alternative<TerminateEvent>(event)) return true;
  const auto* key = std::get_if<KeyEvent>(&event);
  return key != nullptr && key->kind == KeyEventKind::Press && key->code == KeyCode::Char && key->character == U'c' &&
         key->modifiers.ctrl;
}

int fail(const Error& error) {
  std::fprintf(stderr, "marblewick-tui-probe: %s\n", error.display().c_str());
  return 1;
}

// Draws, then hands each event to `on_event`, until a quit.
int run_screen(const std::function<void(Frame&)>& draw, const std::function<void(const Event&)>& on_event) {
  auto backend = TtyBackend::open();
  if (!backend) return fail(backend.error());
  Terminal terminal(std::move(*backend), color_mode_from_environment());
  EventReader reader;
  for (;;) {
    if (auto drawn = terminal.draw(draw); !drawn) return fail(drawn.error());
    auto event = reader.poll_event(std::chrono::seconds(1));
    if (!event) return fail(event.error());
    // Success without an event: nothing came within the second, so the loop goes round and draws
    // again.
    if (!*event) continue;
    if (is_quit(**event)) return 0;
    on_event(**event);
  }
}

// The yank buffer on one row: line breaks shown as "\n".
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void draw_keys_screen(Frame& frame, const std::deque<std::string>& names) {
  Buffer& buffer = frame.buffer();
  const Rect area = frame.area();
  buffer.set_string(area.x, area.y, "Marblewick probe: keys (Ctrl+C quits)", kTitle);
  std::uint16_t y = area.y + 1;
  for (const auto& name : names) {
    // Names past the bottom are left out, and those are the newest, so run_keys trims from the
    // front to keep them in view.
    if (y >= area.bottom()) break;
    buffer.set_string(area.x, y++, name, {});
  }
}

void draw_text_area_screen(Frame& frame, const TextArea& area, bool mask) {
  const Rect all = frame.area();
  if (all.height < 2) return;
  // The last row is kept for the status: of 24 rows the text area gets 23. Below two rows the two
  // would overlap, hence the return above.
  area.render({all.x, all.y, all.width, static_cast<std::uint16_t>(all.height - 1)}, frame.buffer());
  const TextPosition cursor = area.cursor();
  std::string status = "cursor " + std::to_string(cursor.row) + ":" + std::to_string(cursor.column);
  if (area.is_selecting()) status += " selecting";
  status += " yank \"" + shown(area.yank_text()) + "\"";
  if (mask) status += " masked";
  frame.buffer().set_string(all.x, all.bottom() - 1, status, {});
}

int run_keys() {
  std::deque<std::string> names;
  std::size_t rows = 0;
  return run_screen(
      [&](Frame& frame) {
        // The title takes one row, so 24 rows hold 23 names; the check keeps a height of 0 from
        // wrapping round. The event callback trims to this count, which is set by then because
        // run_screen draws first.
        rows = frame.area().height > 1 ? frame.area().height - 1u : 0u;
        while (names.size() > rows) names.pop_front();
        draw_keys_screen(frame, names);
      },
      [&](const Event& event) {
        names.push_back(describe(event));
        while (names.size() > rows) names.pop_front();
      });
}

int run_text_area(bool mask) {
  TextArea area;
  area.set_block(Block().borders(Borders::All).title_top(Line(" Marblewick probe: text area ")));
  if (mask) area.set_mask_char(U'*');
  return run_screen([&](Frame& frame) { draw_text_area_screen(frame, area, mask); },
                    [&](const Event& event) {
                      // Pastes are not taken, as in the terminal UI (they come as keys anyway).
                      const auto* key = std::get_if<KeyEvent>(&event);
                      if (key != nullptr && key->kind == KeyEventKind::Press) area.input(to_text_area_input(*key));
                    });
}

}  // namespace mw::tui::probe
