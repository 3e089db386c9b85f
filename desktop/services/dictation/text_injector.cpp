/*
 * Puts dictated text into the focused application by trying three ways in turn: the accessibility
 * interface, simulated typing, and a clipboard paste. The paste borrows the clipboard: it saves
 * the content, sets the text, taps the paste keys and puts the content back after a delay. A paste
 * number and a count of clipboard changes tell a late restore whether it is still wanted.
 * Clipboard work belongs on the GUI thread, whose event loop must keep running for the paste and
 * the restore to happen.
 */
#include "desktop/services/dictation/text_injector.hpp"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "core/dictation/keys.hpp"
#include "core/dictation/x11_connection.hpp"
#include "core/dictation/x11_keyboard.hpp"
#include "desktop/services/dictation/atspi_bus.hpp"
#include "desktop/services/dictation/log.hpp"

namespace mw::services {
namespace {

// Password managers and clipboard histories leave out content that carries
// this format.
constexpr char secret_hint_format[] = "x-kde-passwordManagerHint";

// Window classes (WM_CLASS, compared without case) of terminals, which
// paste with Ctrl+Shift+V: Ctrl+V there is the shell's quoted insert.
constexpr std::array<std::string_view, 12> terminal_classes = {"gnome-terminal", "gnome-terminal-server",
                                                               "konsole",        "xfce4-terminal",
                                                               "mate-terminal",  "lxterminal",
                                                               "qterminal",      "tilix",
                                                               "terminator",     "alacritty",
                                                               "kitty",          "org.wezfurlong.wezterm"};

bool is_terminal_class(std::string name) {
  // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
  // which it does not accept. "Alacritty" becomes "alacritty" and matches.
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(terminal_classes, name) != terminal_classes.end();
}

// Null when there is no application object or only a QCoreApplication, as in a program without a
// GUI; the cast checks this because QGuiApplication::clipboard needs a GUI application.
QClipboard* application_clipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

// The bytes are copied out because the QMimeData a clipboard returns belongs to it and does not
// outlast a change of content.
struct X11TextInjector::ClipboardSnapshot {
  // Every format of the content and its data, in the content's order; a
  // format without data is left out. Empty: the clipboard had nothing.
  std::vector<std::pair<QString, QByteArray>> formats;
};

// context_ is the receiver of the clipboard signal and of the restore timers, so destroying it
// cancels callbacks that captured this.
X11TextInjector::X11TextInjector(std::string display_name, std::chrono::milliseconds restore_delay)
    : display_name_(std::move(display_name)), restore_delay_(restore_delay), context_(std::make_unique<QObject>()) {
  if (QClipboard* clipboard = application_clipboard()) {
    QObject::connect(clipboard, &QClipboard::changed, context_.get(), [this](QClipboard::Mode mode) {
      // Counts every change of the main clipboard, this object's own included; the separate X11
      // selection mode is left out.
      if (mode == QClipboard::Clipboard) ++clipboard_changes_;
    });
  }
}

X11TextInjector::~X11TextInjector() {
  // The timer cannot fire once context_ is gone, so an outstanding restore is done now. Passing
  // the current pastes_ makes it count as the latest paste.
  if (pending_restore_changes_) restore_clipboard(pastes_, *pending_restore_changes_);
}

// Stops at the first method that reports success, so the text is not sent again by a later one.
bool X11TextInjector::inject_text(const std::string& text) {
  auto& log = dictation_log();
  log.info("Injecting text (length {})", text.size());
  if (inject_via_accessibility(text)) return true;
  // Typing toward a window that took the focus meanwhile stops, and a
  // paste would go to that window as well.
  const auto target = dictation::note_target_window(display_name_);
  if (inject_via_keyboard(text)) return true;
  const auto now = dictation::note_target_window(display_name_);
  // If a window was known before typing, the same one must still have the focus. If none could be
  // noted, there is nothing to compare and the paste is tried.
  if (target && (!now || now->id != target->id)) {
    log.error("All injection methods failed: the focus moved while typing");
    return false;
  }
  if (inject_via_clipboard(text)) return true;
  log.error("All injection methods failed");
  return false;
}

bool X11TextInjector::delete_backwards(std::size_t count) {
  // A typist is made for this one call and connects by display name, so no keyboard state is kept
  // between commands. undo and redo work the same way.
  dictation::TextInjector typist({.display_name = display_name_});
  if (auto done = typist.delete_backwards(count); !done) {
    dictation_log().error("Could not delete {} characters: {}", count, done.error().display());
    return false;
  }
  return true;
}

bool X11TextInjector::undo() {
  dictation::TextInjector typist({.display_name = display_name_});
  if (auto done = typist.undo(); !done) {
    dictation_log().error("Could not send undo: {}", done.error().display());
    return false;
  }
  return true;
}

bool X11TextInjector::redo() {
  dictation::TextInjector typist({.display_name = display_name_});
  if (auto done = typist.redo(); !done) {
    dictation_log().error("Could not send redo: {}", done.error().display());
    return false;
  }
  return true;
}

bool X11TextInjector::inject_via_accessibility(const std::string& text) {
  // Stays empty when the display, the focused window or its process id cannot be had; the
  // insertion is attempted all the same.
  std::optional<std::int32_t> pid;
  if (auto connection = dictation::X11Connection::open(display_name_)) {
    if (const auto window = connection->focused_window()) pid = connection->window_pid(*window);
  }
  const AtspiInsertion insertion = atspi_insert_text(text, pid);
  if (!insertion.inserted) {
    dictation_log().info("Accessibility injection failed: {}", insertion.failure);
    return false;
  }
  dictation_log().info("Injected via accessibility API (length {})", text.size());
  return true;
}

bool X11TextInjector::inject_via_keyboard(const std::string& text) {
  dictation::TextInjector typist({.display_name = display_name_});
  const auto target = dictation::note_target_window(display_name_);
  // Empty text is turned into an error without any keys being sent. Otherwise the window noted
  // just before goes along, so that typing can stop when the focus leaves it.
  auto typed = text.empty() ? Result<void>(std::unexpected(Error::daemon("Nothing to type")))
                            : typist.inject_via_keyboard(text, typist.keystroke_delay_ms, target);
  if (!typed) {
    dictation_log().info("Keyboard injection failed: {}", typed.error().display());
    return false;
  }
  dictation_log().info("Injected via keyboard simulation (length {})", text.size());
  return true;
}

// True means the paste keys were sent, not that the target has taken the text. Each failure after
// the clipboard was set goes through restore_clipboard, or drops the pending state when the
// clipboard is not ours.
bool X11TextInjector::inject_via_clipboard(const std::string& text) {
  auto& log = dictation_log();
  QClipboard* clipboard = application_clipboard();
  if (!clipboard) {
    log.info("Clipboard paste failed: no clipboard");
    return false;
  }
  // A snapshot still pending holds the user's content; the clipboard now
  // holds the earlier paste's text.
  if (!pending_snapshot_) {
    auto snapshot = std::make_shared<ClipboardSnapshot>();
    if (const QMimeData* earlier = clipboard->mimeData(QClipboard::Clipboard)) {
      for (const QString& format : earlier->formats()) {
        QByteArray data = earlier->data(format);
        // A null array means the format delivered no data, while an empty but non-null one is kept
        // as real content.
        if (!data.isNull()) snapshot->formats.emplace_back(format, std::move(data));
      }
    }
    pending_snapshot_ = std::move(snapshot);
  }

  auto* data = new QMimeData();
  data->setText(QString::fromStdString(text));
  data->setData(QString::fromLatin1(secret_hint_format), QByteArrayLiteral("secret"));
  // The clipboard takes ownership of data here, so it must not be deleted or used afterwards.
  clipboard->setMimeData(data, QClipboard::Clipboard);
  const std::uint64_t paste = ++pastes_;
  // Read after setMimeData, so that a change signalled during that call counts as this paste's own
  // and not as a later copy by the user.
  const std::uint64_t changes_after_paste = clipboard_changes_;
  pending_restore_changes_ = changes_after_paste;
  if (!clipboard->ownsClipboard()) {
    // The clipboard is someone else's: nothing of ours to take back.
    pending_restore_changes_.reset();
    pending_snapshot_.reset();
    log.info("Clipboard paste failed: Failed to set clipboard content");
    return false;
  }

  auto connection = dictation::X11Connection::open(display_name_);
  // A missing display and a keyboard that cannot be attached both end as nullopt, and the check
  // below handles them together.
  auto keyboard = connection ? dictation::X11Keyboard::attach(*connection) : std::nullopt;
  if (!keyboard) {
    restore_clipboard(paste, changes_after_paste);
    log.info("Clipboard paste failed: Failed to create event source");
    return false;
  }
  // Plain Ctrl+V is the default, used also when the focused window or its class is unknown; only a
  // known terminal adds Shift.
  std::uint32_t modifiers = dictation::x11_control_mask;
  if (const auto window = connection->focused_window()) {
    if (const auto window_class = connection->window_class(*window); window_class && is_terminal_class(*window_class)) {
      modifiers |= dictation::x11_shift_mask;
    }
  }
  if (!keyboard->tap(dictation::x11_keysym_v, modifiers)) {
    restore_clipboard(paste, changes_after_paste);
    log.info("Clipboard paste failed: Failed to create key down event");
    return false;
  }
  // The target asks this process for the text once it handles the keys,
  // which this thread's event loop answers meanwhile.
  QTimer::singleShot(restore_delay_, context_.get(),
                     [this, paste, changes_after_paste] { restore_clipboard(paste, changes_after_paste); });
  log.info("Injected via clipboard paste (length {})", text.size());
  return true;
}

// Example: two pastes within the delay are numbered 1 and 2. The first timer finds pastes_ at 2
// and returns; the second restores the snapshot taken before paste 1.
void X11TextInjector::restore_clipboard(std::uint64_t paste, std::uint64_t changes_after_paste) {
  // A later paste's restore puts back the same snapshot.
  if (paste != pastes_) return;
  // Both pending members are cleared before the early returns below, so a skipped restore is not
  // tried again by the destructor and the next paste takes a new snapshot.
  pending_restore_changes_.reset();
  const std::shared_ptr<ClipboardSnapshot> snapshot = std::exchange(pending_snapshot_, nullptr);
  auto& log = dictation_log();
  QClipboard* clipboard = application_clipboard();
  if (!clipboard || !snapshot) return;
  // With the count at 7 after the paste, a copy made since then raises it to 8, and that newer
  // content is left alone. Losing ownership means the same.
  if (!clipboard->ownsClipboard() || clipboard_changes_ != changes_after_paste) {
    log.info("Clipboard was modified by user, skipping restore");
    return;
  }
  // An empty snapshot still calls for action: without the clear, the dictated text would stay on
  // the clipboard.
  if (snapshot->formats.empty()) {
    clipboard->clear(QClipboard::Clipboard);
    log.info("Clipboard cleared (no previous contents)");
    return;
  }
  auto* data = new QMimeData();
  // A fresh QMimeData is filled in the stored order, without the hint format unless the earlier
  // content had it itself.
  for (const auto& [format, bytes] : snapshot->formats) data->setData(format, bytes);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  log.info("Clipboard restored to previous contents ({} formats)", snapshot->formats.size());
}

}  // namespace mw::services
