#pragma once

// The X11 CLIPBOARD selection: reading its text from whoever owns it, and
// owning it ourselves. X11 keeps no clipboard contents of its own; the
// owner answers every paste, so `X11ClipboardOwner` answers from a thread
// of its own, on a connection of its own, for as long as it lives.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mw::dictation {

// The CLIPBOARD's text (UTF8_STRING, else STRING), asked of its owner on
// the display named (empty: DISPLAY); none when nobody owns it, the owner
// offers no text or does not answer within `deadline`.
[[nodiscard]] std::optional<std::string> read_x11_clipboard_text(std::string_view display_name,
                                                                 std::chrono::milliseconds deadline);

class X11ClipboardOwner {
 public:
  // None when the display cannot be opened.
  [[nodiscard]] static std::unique_ptr<X11ClipboardOwner> start(std::string_view display_name);
  // Stops answering; the selection then has no owner.
  ~X11ClipboardOwner();
  X11ClipboardOwner(const X11ClipboardOwner&) = delete;
  X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

  // Takes the CLIPBOARD and answers TARGETS, UTF8_STRING and STRING with
  // `text` until another client takes it. False when the server did not
  // make us the owner.
  [[nodiscard]] bool own(std::string text);
  // Leaves the CLIPBOARD without an owner, if it is still ours.
  void give_up();

  struct Impl;

 private:
  explicit X11ClipboardOwner(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mw::dictation
