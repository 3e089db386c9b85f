#pragma once

// The auxiliary windows: each opens at most once, by its id; opening an
// open one brings it forward. Their places on screen outlive the process: a
// window opens where it was last while that place is on a screen, else
// centred on the main window, and always whole on the screen.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;
class QQuickWindow;
class QSettings;
class QWindow;

namespace mw::shell {

// Which note a window shows: none, the selected note, or the note whose
// tags or workspaces are being edited.
enum class WindowNote : std::uint8_t { none, selected, editingTags, editingWorkspaces };

struct AuxiliaryWindow {
  std::string_view id;
  std::string_view title;
  int width = 0;
  int height = 0;
  // Resizable windows may grow past width x height; the others keep it.
  bool resizable = false;
  WindowNote note = WindowNote::none;
  // Shown while the window has no note.
  std::string_view placeholder_symbol;
  std::string_view placeholder_message;
};

[[nodiscard]] const AuxiliaryWindow* find_auxiliary_window(std::string_view id);

// Closes the popups still open in `window`, for a window about to be
// deleted: Qt 6.4 otherwise finishes closing them as the window's overlay is
// destroyed, laying out their items over parts of the window already freed.
void close_open_popups(QQuickWindow& window);

class WindowRegistry final : public QObject {
  Q_OBJECT

 public:
  // `geometry`: where the windows' places are kept, under
  // "com.marblewick.<id>"; none keeps them for this run only.
  WindowRegistry(QQmlEngine& engine, QSettings* geometry, QObject* parent = nullptr);
  ~WindowRegistry() override;

  // False for an id that names no window.
  Q_INVOKABLE bool open(const QString& id);
  Q_INVOKABLE void close(const QString& id);
  // Closes window `id` when called, for a view's Done or Cancel; nothing
  // once the registry is gone.
  [[nodiscard]] std::function<void()> closer(const QString& id);
  [[nodiscard]] QQuickWindow* window(const QString& id) const;
  [[nodiscard]] int open_count() const;
  // The window the others open over; without one they open centred on the
  // primary screen.
  void set_main_window(std::function<QWindow*()> main_window) { main_window_ = std::move(main_window); }

 signals:
  void windowOpened(const QString& id);
  void windowClosed(const QString& id);

 private:
  void place(QQuickWindow& window, const std::optional<QRect>& kept) const;
  void remember_geometry(const QString& id, const QQuickWindow& window);
  void forget(const QString& id);

  QQmlEngine& engine_;
  QSettings* geometry_;
  std::function<QWindow*()> main_window_;
  std::map<QString, QPointer<QQuickWindow>> windows_;
  // Closed, and deleted once their close has been handled.
  std::vector<QPointer<QQuickWindow>> closing_;
};

}  // namespace mw::shell
