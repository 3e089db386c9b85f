#pragma once

// Putting finished dictation into the focused field of an X11 session. Three
// ways, tried in order until one works: the field's accessible text through
// the accessibility bus, synthetic typing through XTest, and a paste
// through the clipboard, which is given back a moment later. Each way's
// outcome is logged with the text's length only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/services/dictation/parts.hpp"

class QObject;

namespace mw::services {

class X11TextInjector final : public TextInjector {
 public:
  // How long a paste's target has to read the clipboard before the earlier
  // content is put back.
  static constexpr std::chrono::milliseconds clipboard_restore_delay{250};

  // `display_name` empty: the one DISPLAY names. `restore_delay`: how long
  // after a paste the clipboard is given back. Needs the application's
  // QGuiApplication (for the clipboard); used on its thread.
  explicit X11TextInjector(std::string display_name = {},
                           std::chrono::milliseconds restore_delay = clipboard_restore_delay);
  // A clipboard still borrowed is given back now.
  ~X11TextInjector() override;
  X11TextInjector(const X11TextInjector&) = delete;
  X11TextInjector& operator=(const X11TextInjector&) = delete;

  [[nodiscard]] bool inject_text(const std::string& text) override;
  // As key presses through XTest, to the window focused now.
  [[nodiscard]] bool delete_backwards(std::size_t count) override;
  [[nodiscard]] bool undo() override;
  [[nodiscard]] bool redo() override;

  // The three ways alone, as inject_text tries them.
  [[nodiscard]] bool inject_via_accessibility(const std::string& text);
  // Typed into the window that has the focus now; stops when the focus
  // leaves it.
  [[nodiscard]] bool inject_via_keyboard(const std::string& text);
  // The clipboard's earlier content, every format of it, comes back after
  // the restore delay unless someone wrote the clipboard meanwhile.
  [[nodiscard]] bool inject_via_clipboard(const std::string& text);

 private:
  struct ClipboardSnapshot;

  void restore_clipboard(std::uint64_t paste, std::uint64_t changes_after_paste);

  std::string display_name_;
  std::chrono::milliseconds restore_delay_;
  // Receives the clipboard's change signal and owns the restore timers.
  std::unique_ptr<QObject> context_;
  // The content before the first paste whose restore has not run yet; a
  // paste meanwhile keeps it rather than saving its predecessor's text.
  std::shared_ptr<ClipboardSnapshot> pending_snapshot_;
  // The clipboard's changes seen, ours included.
  std::uint64_t clipboard_changes_ = 0;
  // The latest paste and the change count right after it.
  std::uint64_t pastes_ = 0;
  std::optional<std::uint64_t> pending_restore_changes_;
};

}  // namespace mw::services
