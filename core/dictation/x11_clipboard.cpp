/*
 * Reads text from the X11 CLIPBOARD and serves our own text to clients that paste. A read opens a
 * connection for that one call, asks the owner to store its text in a property on an unmapped
 * window, and waits for the notice until a deadline. Serving keeps one connection, shared under a
 * mutex by the event loop and the public methods. own() and give_up() change the stored text and
 * the server's owner together, then wake the loop through an eventfd; the loop answers requests
 * from whatever text is stored at that moment.
 */
#include "core/dictation/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/dictation/x11_connection.hpp"
#include "core/text/utf8.hpp"

namespace mw::dictation {
namespace {

// Texts larger than one property change would need the INCR protocol;
// dictated text never comes near it.
constexpr std::size_t clipboard_owner_max_bytes = 256 * 1024;

// Atom numbers belong to one X server, so the set is built per connection. False in the
// XInternAtom calls creates a name the server does not know yet, so a lookup does not come back
// empty just because nobody used it before.
struct ClipboardAtoms {
  Atom clipboard = 0;
  Atom targets = 0;
  Atom utf8 = 0;
  Atom incr = 0;
  Atom transfer = 0;

  explicit ClipboardAtoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        utf8(XInternAtom(display, "UTF8_STRING", False)),
        incr(XInternAtom(display, "INCR", False)),
        transfer(XInternAtom(display, "MW_CLIPBOARD_TRANSFER", False)) {}
};

// Never mapped, so nothing shows on screen. It exists because a selection's owner and its
// requestor are both identified by a window.
Window make_clipboard_window(Display* display) {
  return XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
}

// Waits for the SelectionNotify of our conversion request; false at the
// deadline.
bool await_selection_notify(Display* display, Window window, std::chrono::steady_clock::time_point until,
                            XEvent& out) {
  while (true) {
    // Xlib's queue is emptied before poll, since events it has already read from the socket would
    // not make the socket readable again. Other events are dropped, which costs nothing on a
    // connection used for this one read.
    while (XPending(display) > 0) {
      XNextEvent(display, &out);
      if (out.type == SelectionNotify && out.xselection.requestor == window) return true;
    }
    // Rounded down to whole milliseconds, so a remainder of 0.4 ms counts as 0 and ends the wait.
    // The result of poll is not needed: after a timeout, a signal or new data, the loop looks at
    // the queue and the clock again.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{ConnectionNumber(display), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(left.count()));
  }
}

std::optional<std::string> convert_clipboard_to(Display* display, Window window, const ClipboardAtoms& atoms,
                                                Atom target, std::chrono::steady_clock::time_point until) {
  XConvertSelection(display, atoms.clipboard, target, atoms.transfer, window, CurrentTime);
  XFlush(display);
  XEvent event{};
  // A notice whose property is None is the owner's refusal of this target; it gives the same empty
  // answer as a timeout.
  if (!await_selection_notify(display, window, until, event) || event.xselection.property == None) {
    return std::nullopt;
  }
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length is counted in four-byte units, so 256 * 1024 of them let up to 1 MiB through;
  // anything longer leaves `after` above zero and is rejected below. True deletes the property
  // once it has been read to its end.
  if (XGetWindowProperty(display, window, atoms.transfer, 0, static_cast<long>(clipboard_owner_max_bytes), True,
                         AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> out;
  // An INCR transfer (a very large text) is not read: it counts as no text.
  if (data && format == 8 && type != atoms.incr && after == 0) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), items);
    // STRING is Latin-1, where a byte's value is its code point, so each byte is re-encoded: 0xE9
    // (é) becomes the two bytes 0xC3 0xA9. UTF8_STRING bytes are copied as they came.
    if (target == XA_STRING) {
      std::string text;
      for (const unsigned char byte : bytes) utf8::append(text, byte);
      out = std::move(text);
    } else {
      out = std::string(bytes);
    }
  }
  if (data) XFree(data);
  return out;
}

// The text as ISO Latin-1, which STRING requires; none when it has a
// character outside it.
std::optional<std::string> clipboard_text_as_latin1(std::string_view text) {
  std::string out;
  for (const auto point : utf8::code_points(text)) {
    // é (U+00E9) fits in one byte, but € (U+20AC) is above 0xff and makes the whole text
    // unavailable as STRING, while UTF8_STRING can still serve it.
    if (!point.well_formed() || point.value > 0xff) return std::nullopt;
    out += static_cast<char>(point.value);
  }
  return out;
}

}  // namespace

std::optional<std::string> read_x11_clipboard_text(std::string_view display_name,
                                                   std::chrono::milliseconds deadline) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return std::nullopt;
  auto* display = static_cast<Display*>(connection->raw());
  const ClipboardAtoms atoms(display);
  if (XGetSelectionOwner(display, atoms.clipboard) == None) return std::nullopt;
  const Window window = make_clipboard_window(display);
  // One deadline covers both attempts: with 500 ms, an owner that takes 400 ms to refuse
  // UTF8_STRING leaves 100 ms for STRING.
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto text = convert_clipboard_to(display, window, atoms, atoms.utf8, until);
  if (!text) text = convert_clipboard_to(display, window, atoms, XA_STRING, until);
  XDestroyWindow(display, window);
  return text;
}

// Shared by the loop thread and the owner's methods. `connection` is declared first and so
// destroyed last, after the other members that depend on its display.
struct X11ClipboardOwner::Impl {
  X11Connection connection;
  Display* display = nullptr;
  Window window = 0;
  ClipboardAtoms atoms;
  int wake = -1;
  std::mutex mutex;  // guards the connection's use and `text`
  // Empty means there is nothing to serve: answer() then refuses every request.
  std::optional<std::string> text;
  // Written and read under `mutex` as well; the loop looks at it after each wake-up, before it
  // touches the connection.
  bool stopping = false;
  std::thread thread;

  // Events that arrived during another thread's round trip wait in Xlib's
  // queue, where poll cannot see them: a kick makes the loop look.
  void kick() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
  }

  // `raw` is taken from the connection before the move and stays valid, because moving an
  // X11Connection hands over a pointer and leaves the Display where it is.
  Impl(X11Connection opened, Display* raw)
      : connection(std::move(opened)), display(raw), window(make_clipboard_window(raw)), atoms(raw) {}

  // Called by run() with `mutex` held. A reply goes out in every case, so a client whose request
  // cannot be met learns that instead of waiting.
  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Clients from before ICCCM 2 name no property: the target stands in.
    const Atom property = request.property == None ? request.target : request.property;
    // None tells the requestor it was refused; it is replaced only after the data has been written
    // to the property.
    reply.xselection.property = None;
    if (text && request.selection == atoms.clipboard) {
      if (request.target == atoms.targets) {
        // Xlib takes format 32 data as an array of longs, which Atom's own type matches, so the
        // array is passed as it stands.
        const std::array<Atom, 3> offered{atoms.targets, atoms.utf8, XA_STRING};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
        reply.xselection.property = property;
      } else if (request.target == atoms.utf8 || request.target == XA_STRING) {
        const auto bytes = request.target == atoms.utf8 ? std::optional<std::string>(*text)
                                                        : clipboard_text_as_latin1(*text);
        if (bytes) {
          XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
          reply.xselection.property = property;
        }
      }
    }
    // The requestor's window may be gone by now; the resulting protocol error is swallowed by the
    // handler prepare_xlib_once() installs.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  }

  void run() {
    while (true) {
      std::array<pollfd, 2> ready{{{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}}};
      // The wait is done without the mutex, so own() and give_up() are not held up while the loop
      // is idle.
      if (::poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) return;
      // Reading resets the eventfd's counter, so several kicks collapse into one pass; left
      // unread, it would make every later poll return at once.
      if (ready[1].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake, &count, sizeof count);
      }
      std::lock_guard lock(mutex);
      if (stopping) return;
      while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
          answer(event.xselectionrequest);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms.clipboard) {
          text.reset();
        }
      }
      XFlush(display);
    }
  }
};

X11ClipboardOwner::X11ClipboardOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::start(std::string_view display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return nullptr;
  auto* display = static_cast<Display*>(connection->raw());
  auto impl = std::make_unique<Impl>(std::move(*connection), display);
  // Made before the thread starts, because the loop polls it from its first pass. On failure no
  // thread exists yet, and dropping `impl` closes the connection.
  impl->wake = ::eventfd(0, EFD_CLOEXEC);
  if (impl->wake < 0) return nullptr;
  XFlush(display);
  // The thread keeps a plain pointer: moving the unique_ptr does not move the Impl, and the
  // destructor joins the thread before the Impl goes.
  Impl* running = impl.get();
  impl->thread = std::thread([running] { running->run(); });
  return std::unique_ptr<X11ClipboardOwner>(new X11ClipboardOwner(std::move(impl)));
}

X11ClipboardOwner::~X11ClipboardOwner() {
  {
    // The flag is set before the kick, so the loop wakes to find it. Only after the join may the
    // eventfd be closed and the connection be used without the lock.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->kick();
  impl_->thread.join();
  ::close(impl_->wake);
  // The server leaves a selection without an owner when the owning window is destroyed.
  XDestroyWindow(impl_->display, impl_->window);
  XFlush(impl_->display);
}

bool X11ClipboardOwner::own(std::string text) {
  // Refused before anything changes, so an earlier text and its ownership stay as they were.
  if (text.size() > clipboard_owner_max_bytes) return false;
  std::lock_guard lock(impl_->mutex);
  impl_->text = std::move(text);
  XSetSelectionOwner(impl_->display, impl_->atoms.clipboard, impl_->window, CurrentTime);
  // XSetSelectionOwner reports no result, so the server is asked who owns the selection now. The
  // lock is held throughout, so the loop cannot answer a request halfway through the change.
  const bool owned = XGetSelectionOwner(impl_->display, impl_->atoms.clipboard) == impl_->window;
  if (!owned) impl_->text.reset();
  impl_->kick();
  return owned;
}

void X11ClipboardOwner::give_up() {
  std::lock_guard lock(impl_->mutex);
  // A stored text stands for the selection being ours. Once the loop has dropped it on a
  // SelectionClear, the server's owner is left alone here.
  if (impl_->text) XSetSelectionOwner(impl_->display, impl_->atoms.clipboard, None, CurrentTime);
  impl_->text.reset();
  XFlush(impl_->display);
  impl_->kick();
}

}  // namespace mw::dictation
