#pragma once

// The shell's QML items as its tests find them: by object name, through
// the visual tree of a window.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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

// A shown item of `window` by its object name.
inline QQuickItem* shown_item(QQuickWindow* window, const char* name) {
  QQuickItem* found = item_named(window, name);
  return found != nullptr && found->isVisible() ? found : nullptr;
}

// A left click in the middle of the named item once it shows, after a
// moment for its layout to place it.
inline void click_shown(QQuickWindow* window, const char* name) {
  QQuickItem* item = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (item = shown_item(window, name)) != nullptr; }, 30000))
      << name << " is not shown";
  QTest::qWait(50);
  const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, middle.toPoint());
}

}  // namespace mw::test
