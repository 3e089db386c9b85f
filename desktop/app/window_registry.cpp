/*
 * Keeps at most one live window for each known id and carries its geometry over between openings.
 * Opening looks the id up in a fixed table, then either raises the window already there or builds
 * one from QML, restores its kept geometry, places it and shows it. Whatever hides a window, the
 * same visibility handler runs: it saves the geometry, moves the window from `windows_` to
 * `closing_` and schedules its deletion. Both containers hold guarded pointers, so an entry can
 * turn null and is tested before use.
 */
#include "desktop/app/window_registry.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QVariantMap>

#include <array>
#include <memory>
#include <utility>

#include "desktop/app/log.hpp"
#include "desktop/app/window_placement.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::shell {
namespace {

using kit::qt_text;

// The array size is written out, so it changes with the rows: a count left too high adds a row
// with an empty id, which a lookup of "" would then find. An id is also part of the settings key,
// so renaming one loses that window's kept place.
constexpr std::array<AuxiliaryWindow, 9> known_windows{{
    {"discovery", "Discover Files", 800, 500, true, WindowNote::none, "", ""},
    {"obsidian-import", "Import from Obsidian", 520, 440, false, WindowNote::none, "", ""},
    {"mirrors", "File Mirrors", 800, 500, true, WindowNote::none, "", ""},
    {"teams", "Teams", 500, 400, false, WindowNote::none, "", ""},
    {"version-history", "Version History", 420, 500, false, WindowNote::selected, "clock.arrow.circlepath",
     "Select a note to view its version history."},
    {"tags", "Tags", 400, 450, false, WindowNote::editingTags, "tag", "Select a note to manage its tags."},
    {"workspaces", "Workspaces", 400, 450, false, WindowNote::editingWorkspaces, "rectangle.stack",
     "Select a note to manage its workspaces."},
    {"note-info", "Note Info", 400, 500, false, WindowNote::selected, "info.circle",
     "Select a note to view its information."},
    {"ping-notifications", "Ping Notifications", 400, 350, false, WindowNote::none, "", ""},
}};

QString note_source_name(WindowNote note) {
  switch (note) {
    case WindowNote::none:
      return {};
    case WindowNote::selected:
      return QStringLiteral("selected");
    case WindowNote::editingTags:
      return QStringLiteral("editingTags");
    case WindowNote::editingWorkspaces:
      return QStringLiteral("editingWorkspaces");
  }
  return {};
}

// The slash makes a settings group: "teams" is kept under group "com.marblewick.teams", key
// "geometry".
QString geometry_key(const QString& id) { return QStringLiteral("com.marblewick.%1/geometry").arg(id); }

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid for the whole run.
const AuxiliaryWindow* find_auxiliary_window(std::string_view id) {
  for (const auto& kind : known_windows) {
    if (kind.id == id) return &kind;
  }
  return nullptr;
}

void close_open_popups(QQuickWindow& window) {
  std::vector<QPointer<QObject>> popups;
  for (QObject* object : window.findChildren<QObject*>()) {
    // Popups are recognised by class name through the meta-object, which also matches types
    // derived from QQuickPopup, and are closed by method name below, so no private Qt Quick header
    // is needed.
    if (object->inherits("QQuickPopup") && object->property("visible").toBool()) popups.emplace_back(object);
  }
  // A popup's closing may take others with it.
  for (const QPointer<QObject>& popup : popups) {
    if (popup) QMetaObject::invokeMethod(popup.data(), "close");
  }
}

WindowRegistry::WindowRegistry(QQmlEngine& engine, QSettings* geometry, QObject* parent)
    : QObject(parent), engine_(engine), geometry_(geometry) {}

WindowRegistry::~WindowRegistry() {
  // A window hides as it is deleted, and its hiding would forget it from
  // the map being emptied here.
  auto open = std::exchange(windows_, {});
  for (auto& [id, window] : open) {
    if (!window) continue;
    // Without its visibility handler, a window deleted here neither saves its geometry nor emits
    // `windowClosed`.
    disconnect(window.data(), nullptr, this, nullptr);
    close_open_popups(*window);
    delete window.data();
  }
  // These are already hidden but their deferred deletion has not run yet; deleting them now also
  // drops that pending event.
  for (auto& window : std::exchange(closing_, {})) {
    if (!window) continue;
    disconnect(window.data(), nullptr, this, nullptr);
    close_open_popups(*window);
    delete window.data();
  }
}

bool WindowRegistry::open(const QString& id) {
  const AuxiliaryWindow* kind = find_auxiliary_window(id.toStdString());
  if (kind == nullptr) {
    shell_log().warn("No window named {}", id.toStdString());
    return false;
  }
  // An entry whose window was deleted elsewhere counts as not open: a new window is built and
  // replaces it in the map.
  if (auto found = windows_.find(id); found != windows_.end() && found->second) {
    found->second->show();
    found->second->raise();
    found->second->requestActivate();
    return true;
  }

  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/views/AuxiliaryWindow.qml")));
  // A component that did not load is not asked to create: Qt 6.4 may crash.
  if (component.isError()) {
    shell_log().error("Could not open the {} window: {}", id.toStdString(), component.errorString().toStdString());
    return false;
  }
  const QVariantMap properties{
      {QStringLiteral("windowId"), id},
      {QStringLiteral("title"), qt_text(kind->title)},
      {QStringLiteral("width"), kind->width},
      {QStringLiteral("height"), kind->height},
      {QStringLiteral("resizable"), kind->resizable},
      {QStringLiteral("noteSource"), note_source_name(kind->note)},
      {QStringLiteral("placeholderSymbol"), qt_text(kind->placeholder_symbol)},
      {QStringLiteral("placeholderMessage"), qt_text(kind->placeholder_message)},
  };
  // Owned here until the cast succeeds, so a root object that is not a window is deleted on the
  // early return.
  std::unique_ptr<QObject> made(component.createWithInitialProperties(properties, engine_.rootContext()));
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  if (window == nullptr) {
    shell_log().error("Could not open the {} window: {}", id.toStdString(), component.errorString().toStdString());
    return false;
  }
  made.release();
  std::optional<QRect> kept;
  if (geometry_ != nullptr) {
    // A missing key reads as a null rectangle, which is not valid, so a first opening leaves
    // `kept` empty.
    if (const QRect last = geometry_->value(geometry_key(id)).toRect(); last.isValid()) {
      kept = last;
      // The table's size is the minimum: for 800 x 500, a kept 900 x 450 becomes 900 x 500. This
      // comes before placing, which reads the window's size. Windows of fixed size take only the
      // position from `kept`.
      if (kind->resizable) window->resize(last.size().expandedTo(QSize(kind->width, kind->height)));
    }
  }
  place(*window, kept);
  // Connected before the first show, whose own signal is ignored as visible. The raw window
  // pointer is good here because the window is the sender. Geometry is saved before forgetting,
  // which gives the window up for deletion.
  connect(window, &QQuickWindow::visibleChanged, this, [this, id, window](bool visible) {
    if (visible) return;
    remember_geometry(id, *window);
    forget(id);
  });
  windows_[id] = window;
  window->show();
  window->raise();
  window->requestActivate();
  emit windowOpened(id);
  return true;
}

// Only asks the window to close; the map entry goes when the window hides.
void WindowRegistry::close(const QString& id) {
  if (auto found = windows_.find(id); found != windows_.end() && found->second) found->second->close();
}

std::function<void()> WindowRegistry::closer(const QString& id) {
  return [registry = QPointer<WindowRegistry>(this), id] {
    if (registry) registry->close(id);
  };
}

QQuickWindow* WindowRegistry::window(const QString& id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.data();
}

// Counts live windows rather than map entries, since an entry can outlast its window.
int WindowRegistry::open_count() const {
  int open = 0;
  for (const auto& [id, window] : windows_) open += window ? 1 : 0;
  return open;
}

void WindowRegistry::place(QQuickWindow& window, const std::optional<QRect>& kept) const {
  WindowPlaceInputs inputs{.size = window.size(), .kept = kept, .main_window = {}, .frame = {}, .screens = {}};
  // Without a visible main window the frame margins stay zero, so the position is worked out for
  // the bare window area.
  if (QWindow* main = main_window_ ? main_window_() : nullptr; main != nullptr && main->isVisible()) {
    inputs.main_window = main->geometry();
    // This window's own frame is known only once it is shown.
    inputs.frame = main->frameMargins();
  }
  // The primary screen goes first because placement falls back to the front of the list; the loop
  // then skips it so that it is not listed twice.
  if (QScreen* primary = QGuiApplication::primaryScreen()) inputs.screens.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) inputs.screens.push_back(screen->availableGeometry());
  }
  window.setPosition(auxiliary_window_position(inputs));
}

void WindowRegistry::remember_geometry(const QString& id, const QQuickWindow& window) {
  if (geometry_ == nullptr) return;
  geometry_->setValue(geometry_key(id), window.geometry());
  // Written out at once, so the place survives even if the process later ends abruptly.
  geometry_->sync();
}

void WindowRegistry::forget(const QString& id) {
  const auto found = windows_.find(id);
  if (found == windows_.end()) return;
  QPointer<QQuickWindow> window = found->second;
  // Erased before popups close and `windowClosed` is emitted, so code run by either can open the
  // same id again and get a new window.
  windows_.erase(found);
  // A closed window is built afresh next time, from the current state.
  if (window) {
    // Drops entries whose deletion has since happened, which keeps the list from growing with
    // every close.
    std::erase_if(closing_, [](const QPointer<QQuickWindow>& gone) { return gone.isNull(); });
    closing_.push_back(window);
    close_open_popups(*window);
    // Deferred because this runs inside the window's own `visibleChanged` signal; deleting the
    // sender there would pull it from under the emission.
    window->deleteLater();
  }
  emit windowClosed(id);
}

}  // namespace mw::shell
