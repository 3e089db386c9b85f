// marblewick-tui-probe: a fixed screen on the real terminal, for the tests
// that drive it under tmux. Every key but q draws the next screen; q, a
// terminating signal or the end of input quits.
//
//   --crash=segv|abort|throw  the first key after the screen is up crashes
//                             that way instead
//   --stderr                  writes lines to standard error while the
//                             screen is up
//   --keys, --textarea [--mask]  the input modes of input_modes.hpp instead

#include <signal.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "tests/support/tui_probe/input_modes.hpp"
#include "tests/support/tui_probe/probe_screen.hpp"
#include "tui/toolkit/event_reader.hpp"
#include "tui/toolkit/terminal.hpp"
#include "tui/toolkit/tty_backend.hpp"

namespace {

using namespace mw::tui;

enum class Crash { None, Segv, Abort, Throw };

// A real invalid access: a write to a page that allows none (not through a
// null pointer, which a sanitizer build stops before it faults).
void write_to_forbidden_page() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) ::raise(SIGSEGV);
  *static_cast<volatile int*>(page) = 1;
}

[[noreturn]] void crash(Crash how) {
  switch (how) {
    case Crash::Segv:
      write_to_forbidden_page();
      break;
    case Crash::Abort:
      std::abort();
    case Crash::Throw:
    case Crash::None:
      break;
  }
  throw std::runtime_error("the probe was asked to throw");
}

int usage() {
  std::fputs("usage: marblewick-tui-probe [--crash=segv|abort|throw] [--stderr] | --keys | --textarea [--mask]\n",
             stderr);
  return 2;
}

// Draws and reads keys until q, a terminating signal or the end of input;
// the exit status: 0, or 1 when the terminal failed.
int run(Crash crash_on_key, bool write_stderr) {
  auto backend = TtyBackend::open();
  if (!backend) {
    std::fprintf(stderr, "marblewick-tui-probe: %s\n", backend.error().display().c_str());
    return 1;
  }
  Terminal terminal(std::move(*backend), color_mode_from_environment());
  probe::ProbeState state;
  auto draw = [&] { return terminal.draw([&](Frame& f) { probe::draw_probe_screen(f, state); }); };
  if (auto drawn = draw(); !drawn) {
    std::fprintf(stderr, "marblewick-tui-probe: %s\n", drawn.error().display().c_str());
    return 1;
  }
  if (write_stderr) {
    std::fputs("probe: first line on standard error\n", stderr);
    std::fputs("probe: second line on standard error\n", stderr);
  }

  EventReader reader;
  for (;;) {
    auto event = reader.poll_event(std::chrono::hours(1));
    if (!event) {
      std::fprintf(stderr, "marblewick-tui-probe: %s\n", event.error().display().c_str());
      return 1;
    }
    if (!*event) continue;
    if (std::holds_alternative<TerminateEvent>(**event)) return 0;
    if (const auto* key = std::get_if<KeyEvent>(&**event)) {
      if (key->kind != KeyEventKind::Press) continue;
      if (key->code == KeyCode::Char && key->character == U'q' && key->modifiers.none()) return 0;
      if (crash_on_key != Crash::None) crash(crash_on_key);
      ++state.screen;
      state.last_key = key_name(*key);
    } else if (!std::holds_alternative<ResizeEvent>(**event)) {
      continue;
    }
    // A key, a new size: the next screen.
    if (auto drawn = draw(); !drawn) {
      std::fprintf(stderr, "marblewick-tui-probe: %s\n", drawn.error().display().c_str());
      return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Crash crash_on_key = Crash::None;
  bool write_stderr = false;
  bool keys = false, text_area = false, mask = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--keys") {
      keys = true;
    } else if (arg == "--textarea") {
      text_area = true;
    } else if (arg == "--mask") {
      mask = true;
    } else if (arg == "--stderr") {
      write_stderr = true;
    } else if (arg == "--crash=segv") {
      crash_on_key = Crash::Segv;
    } else if (arg == "--crash=abort") {
      crash_on_key = Crash::Abort;
    } else if (arg == "--crash=throw") {
      crash_on_key = Crash::Throw;
    } else {
      return usage();
    }
  }
  const bool input_mode = keys || text_area || mask;
  if (input_mode && (write_stderr || crash_on_key != Crash::None || keys == text_area)) return usage();
  if (keys) return mw::tui::probe::run_keys();
  if (text_area) return mw::tui::probe::run_text_area(mask);
  return run(crash_on_key, write_stderr);
}
