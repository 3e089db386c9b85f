#pragma once

// The shell's QML items as its tests find them: by object name, through
// the visual tree of a window.

#include <gtest/gtest.h>

#include <chrono>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QtQuickTest/quicktest.h>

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

// Whether `item` stands where it stood a frame ago: laid out (no polish
// pending) and not moved by the animations of the frame drawn meanwhile.
inline bool placed(QQuickWindow* window, QQuickItem* item) {
  if (!QQuickTest::qWaitForPolish(window, 30000)) return false;
  const QRectF before = item->mapRectToScene(item->boundingRect());
  QSignalSpy drawn(window, &QQuickWindow::afterAnimating);
  window->update();
  if (!drawn.wait(30000)) return false;
  return !QQuickTest::qIsPolishScheduled(window) && item->mapRectToScene(item->boundingRect()) == before;
}

// True once `item` stands still in its place; false after 30 s of it
// moving.
[[nodiscard]] inline bool stands_still(QQuickWindow* window, QQuickItem* item) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!placed(window, item)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
  return true;
}

// A left click in the middle of the named item once it shows and stands
// still in its place.
inline void click_shown(QQuickWindow* window, const char* name) {
  QQuickItem* item = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (item = shown_item(window, name)) != nullptr; }, 30000))
      << name << " is not shown";
  ASSERT_TRUE(stands_still(window, item)) << name << " never stands still";
  const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(window, Qt::LeftButton, {}, middle.toPoint());
}

}  // namespace mw::test
