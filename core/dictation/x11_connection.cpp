/*
 * Opens X server connections and answers questions about windows by reading their properties, the
 * input focus and the window tree. open() runs the process-wide Xlib set-up first, then wraps the
 * Display in an Impl that closes it when the connection is destroyed. The property queries share
 * read_x11_property(), which turns a failed or empty read into no value. A window may vanish at
 * any moment, so the queries report a missing answer rather than treat it as an error.
 */
#include "core/dictation/x11_connection.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace mw::dictation {
namespace {

// Xlib's default error handler ends the process; a window that closes
// between two of our requests (BadWindow) is an everyday event here, and
// the request's reply already says it failed.
int ignore_x11_protocol_error(Display*, XErrorEvent*) { return 0; }

struct XFreeDeleter {
  void operator()(unsigned char* data) const noexcept {
    if (data) XFree(data);
  }
};

// The items of a 32-bit (or 8-bit) property, as Xlib hands them over.
struct X11Property {
  std::unique_ptr<unsigned char, XFreeDeleter> data;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
};

// Missing properties and those of another type both end as no value, so callers need to check only
// the format.
std::optional<X11Property> read_x11_property(Display* display, Window window, Atom name, Atom wanted_type) {
  X11Property property;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The limit is in four-byte units, so up to 4 MiB is read. False leaves the property in place,
  // since it belongs to another client.
  if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, wanted_type, &property.type, &property.format,
                         &property.items, &after, &data) != Success) {
    return std::nullopt;
  }
  // Owned before the checks, so the early return frees it too.
  property.data.reset(data);
  // Xlib reports Success for a missing property (type 0) and for one whose type differs from
  // `wanted_type` (no items), so both are caught here. Callers may therefore read the first item
  // without a further check.
  if (!property.data || property.items == 0 || property.type == 0) return std::nullopt;
  return property;
}

}  // namespace

// XInitThreads has to come before other Xlib calls, so code that opens a display by itself must
// call this first. call_once makes concurrent callers wait until the set-up is done.
void prepare_xlib_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The clipboard owner and the hotkey listener run connections of their
    // own on threads of their own.
    XInitThreads();
    XSetErrorHandler(ignore_x11_protocol_error);
  });
}

struct X11Connection::Impl {
  Display* display = nullptr;
  ~Impl() {
    if (display) XCloseDisplay(display);
  }
};

X11Connection::X11Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header, because destroying the unique_ptr needs the complete
// Impl. A moved-from connection holds no Impl, and its methods must not be called.
X11Connection::X11Connection(X11Connection&&) noexcept = default;
X11Connection& X11Connection::operator=(X11Connection&&) noexcept = default;
X11Connection::~X11Connection() = default;

std::optional<X11Connection> X11Connection::open(std::string_view display_name) {
  prepare_xlib_once();
  // A string_view need not end in a null byte, which XOpenDisplay requires; hence the copy.
  const std::string name(display_name);
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->display = display;
  return X11Connection(std::move(impl));
}

// Borrowed: the connection still closes it, so the pointer must not be used beyond the
// connection's life.
void* X11Connection::raw() const noexcept { return impl_->display; }

std::optional<X11WindowId> X11Connection::active_window() {
  Display* display = impl_->display;
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  const auto property = read_x11_property(display, DefaultRootWindow(display), active, XA_WINDOW);
  if (!property || property->format != 32) return std::nullopt;
  // Xlib hands over format 32 items as longs, eight bytes each on 64-bit Linux; reading them as
  // 32-bit integers would go wrong from the second item on.
  const auto window = reinterpret_cast<const unsigned long*>(property->data.get())[0];
  if (window == 0) return std::nullopt;
  return window;
}

std::optional<X11WindowId> X11Connection::focused_window() {
  if (auto active = active_window()) return active;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(impl_->display, &focus, &revert);
  // PointerRoot means the focus follows the pointer; like None, it is no real window id.
  if (focus == None || focus == PointerRoot) return std::nullopt;
  return focus;
}

// Xlib allocates both strings of the hint, so both are freed though only the class is returned.
std::optional<std::string> X11Connection::window_class(X11WindowId window) {
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(impl_->display, window, &hint) == 0) return std::nullopt;
  std::optional<std::string> out;
  if (hint.res_class) out = std::string(hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

std::optional<std::int32_t> X11Connection::window_pid(X11WindowId window) {
  Display* display = impl_->display;
  const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
  const auto property = read_x11_property(display, window, pid, XA_CARDINAL);
  if (!property || property->format != 32) return std::nullopt;
  return static_cast<std::int32_t>(reinterpret_cast<const unsigned long*>(property->data.get())[0]);
}

std::string X11Connection::window_name(X11WindowId window) {
  Display* display = impl_->display;
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (const auto property = read_x11_property(display, window, net_name, utf8); property && property->format == 8) {
    return {reinterpret_cast<const char*>(property->data.get()), property->items};
  }
  XTextProperty text{};
  if (XGetWMName(display, window, &text) == 0 || !text.value) return {};
  std::string out;
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that could not be converted; the text is still usable, so
  // only negative results, which are errors, are turned down.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list && count > 0 && list[0]) {
    out = list[0];
  }
  if (list) XFreeStringList(list);
  XFree(text.value);
  return out;
}

// Climbs from `window` through its parents. With a button 30 in a panel 20 in a top-level 10,
// asking about ancestor 10 visits 30, 20 and 10 and answers true. The climb stops at the root
// before comparing it, so the root as `ancestor` gives false.
bool X11Connection::window_within(X11WindowId window, X11WindowId ancestor) {
  Display* display = impl_->display;
  const Window root = DefaultRootWindow(display);
  Window current = window;
  while (current != 0 && current != root) {
    if (current == ancestor) return true;
    Window parent_root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    // Fails when the window has closed in the meantime, which counts as not inside. The list of
    // children is not used, but Xlib allocates it and it must be freed.
    if (XQueryTree(display, current, &parent_root, &parent, &children, &child_count) == 0) return false;
    if (children) XFree(children);
    current = parent;
  }
  return false;
}

}  // namespace mw::dictation
