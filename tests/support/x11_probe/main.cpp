// marblewick-x11-probe: a window for the typing tests under Xvfb. It opens
// one top-level window, can set its WM_CLASS, _NET_WM_PID and title, can
// stand in for the window manager (the root's _NET_ACTIVE_WINDOW set to it
// and the input focus given to it), and reports on standard output, one
// line each:
//   window <id>          once it is mapped (and active, when asked)
//   key <hex>            for every key press: the UTF-8 text it types, or
//                        "[Name]" / "[Ctrl+Name]" / "[Ctrl+Shift+Name]" for
//                        keys that type no text or are pressed with Ctrl
//   paste <hex>|none     the CLIPBOARD text it read after Ctrl+V
// Options: --class NAME, --title TEXT, --pid N, --no-class, --activate,
// --hand-focus-after N --to WINDOW (makes WINDOW active after N key presses).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/text/utf8.hpp"
#include "tests/support/x11_probe/report_hex.hpp"

namespace {

void probe_report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The text a keysym types, or empty for a key that types none.
std::string probe_keysym_text(KeySym keysym) {
  std::string out;
  if (keysym == XK_Return) return "\n";
  if (keysym == XK_Tab) return "\t";
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
    mw::utf8::append(out, static_cast<char32_t>(keysym));
  } else if ((keysym & 0xff000000UL) == 0x01000000UL) {
    mw::utf8::append(out, static_cast<char32_t>(keysym & 0x00ffffffUL));
  }
  return out;
}

void make_active(Display* display, Window window) {
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&window), 1);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
}

void read_clipboard(Display* display, Window window) {
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom into = XInternAtom(display, "PROBE_PASTE", False);
  XConvertSelection(display, clipboard, utf8, into, window, CurrentTime);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  std::string wm_class = "Marblewick-probe";
  std::string title = "probe";
  long pid = static_cast<long>(getpid());
  bool set_class = true;
  bool activate = false;
  long hand_after = -1;
  unsigned long hand_to = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--class") {
      wm_class = next, ++i;
    } else if (arg == "--title") {
      title = next, ++i;
    } else if (arg == "--pid") {
      pid = std::strtol(next, nullptr, 10), ++i;
    } else if (arg == "--no-class") {
      set_class = false;
    } else if (arg == "--activate") {
      activate = true;
    } else if (arg == "--hand-focus-after") {
      hand_after = std::strtol(next, nullptr, 10), ++i;
    } else if (arg == "--to") {
      hand_to = std::strtoul(next, nullptr, 0), ++i;
    }
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("cannot open display\n", stderr);
    return 1;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0xffffff);
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  if (set_class) {
    std::string name = "probe";
    XClassHint hint{name.data(), wm_class.data()};
    XSetClassHint(display, window, &hint);
  }
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, net_name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  const Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
  XChangeProperty(display, window, net_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(display, window);

  long presses = 0;
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      if (activate) make_active(display, window);
      probe_report("window " + std::to_string(window));
    } else if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == KeyPress) {
      char buffer[32];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
      if (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) continue;  // a modifier alone types nothing
      const bool ctrl = (event.xkey.state & ControlMask) != 0;
      const bool shift = (event.xkey.state & ShiftMask) != 0;
      std::string token = probe_keysym_text(keysym);
      if (ctrl || token.empty()) {
        // Ctrl+letter: the unshifted key's name.
        const KeySym plain = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(plain);
        token = std::string("[") + (ctrl ? "Ctrl+" : "") + (ctrl && shift ? "Shift+" : "") + (name ? name : "?") + "]";
      }
      probe_report("key " + mw::test::hex_probe_report(token));
      if (ctrl && XLookupKeysym(&event.xkey, 0) == XK_v) read_clipboard(display, window);
      ++presses;
      if (presses == hand_after && hand_to != 0) make_active(display, hand_to);
    } else if (event.type == SelectionNotify) {
      if (event.xselection.property == None) {
        probe_report("paste none");
        continue;
      }
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, window, event.xselection.property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &items, &after, &data);
      probe_report("paste " + mw::test::hex_probe_report(data ? std::string(reinterpret_cast<char*>(data), items)
                                                              : std::string()));
      if (data) XFree(data);
    }
  }
}
