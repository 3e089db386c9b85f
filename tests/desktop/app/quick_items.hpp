#pragma once

// The shell's QML items as its tests find them: by object name, through
// the visual tree of a window.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace mw::test {

inline QQuickItem* item_named(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = item_named(child, name)) return found;
  }
  return nullptr;
}
inline QQuickItem* item_named(QQuickWindow* window, const char* name) {
  return window == nullptr ? nullptr : item_named(window->contentItem(), QLatin1String(name));
}

inline QString text_of(QObject* item) { return item == nullptr ? QString() : item->property("text").toString(); }
inline bool visible(QObject* item) { return item != nullptr && item->property("visible").toBool(); }

}  // namespace mw::test
