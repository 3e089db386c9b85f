// A tree row's drag source and drop target, offscreen, over a stand-in for
// the tree's controller that records what the rows tell it. Drops arrive
// as the window system delivers them (enter, move, leave, drop events with
// their data); one drag is a real one, started by the mouse on one row and
// let go over another, carried by the platform's own drag.

#include <gtest/gtest.h>

#include <QColor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QStyleHints>
#include <QTest>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/theme.hpp"
#include "tests/desktop/app/quick_items.hpp"

namespace mw::test::tree_drag_drop_tests {

// What the rows call on the tree, in order, e.g. "entered:a", "drop:a|b".
class RecordingDragTree final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString dropTargetId READ drop_target_id NOTIFY dropTargetIdChanged)

 public:
  QStringList calls;
  bool takes_drops = true;

  [[nodiscard]] QString drop_target_id() const { return drop_target_id_; }
  void set_drop_target_id(const QString& id) {
    drop_target_id_ = id;
    emit dropTargetIdChanged();
  }

  Q_INVOKABLE void dragStarted(const QString& node_id) {
    calls.append(QStringLiteral("started:") + node_id);
    emit started();
  }
  Q_INVOKABLE void dragEnded() { calls.append(QStringLiteral("ended")); }
  Q_INVOKABLE void dropEntered(const QString& row_id) { calls.append(QStringLiteral("entered:") + row_id); }
  Q_INVOKABLE void dropExited(const QString& row_id) { calls.append(QStringLiteral("exited:") + row_id); }
  Q_INVOKABLE bool performDrop(const QString& text, const QString& row_id) {
    calls.append(QStringLiteral("drop:") + text + QLatin1Char('|') + row_id);
    return takes_drops;
  }

 signals:
  void dropTargetIdChanged();
  void started();

 private:
  QString drop_target_id_;
};

constexpr const char* note_a = "0b5f6e1c-2d3a-4b4c-8d5e-6f7a8b9c0d1e";
constexpr const char* folder_b = "1c6a7f2d-3e4b-4c5d-9e6f-7a8b9c0d1e2f";
constexpr const char* pinned_c = "2d7b8a3e-4f5c-4d6e-8f7a-8b9c0d1e2f3a";

// Four rows, 44 high, one under the other: an unpinned note, a folder, a
// pinned note and an empty folder's placeholder.
class DragDropWindow {
 public:
  DragDropWindow() {
    kit::register_kit(engine_);
    engine_.rootContext()->setContextProperty(QStringLiteral("subject"), &tree);
    QQmlComponent component(&engine_);
    const auto row = [](const char* name, const char* id, const char* kind, bool draggable) {
      return QByteArray(
                 "  Item { width: 300; height: 44\n"
                 "   MouseArea { anchors.fill: parent; onClicked: root.clicks += \"") +
             name + " \" }\n   TreeFiles.TreeRowDragDrop { id: " + name + "; objectName: \"" + name +
             "\"; anchors.fill: parent; rowId: \"" + id + "\"; kind: \"" + kind +
             "\"; draggable: " + (draggable ? "true" : "false") + "; tree: subject }\n  }\n";
    };
    const QByteArray empty_id = QByteArray("empty-") + folder_b;
    const QByteArray rows = QByteArray("import QtQuick\nimport \"qrc:/views/tree\" as TreeFiles\n") +
                            "Window { id: root; width: 300; height: 200; visible: true\n"
                            " property string clicks: \"\"\n"
                            " readonly property int dragTypeA: rowA.Drag.dragType\n"
                            " readonly property int actionsA: rowA.Drag.supportedActions\n"
                            " readonly property var dataA: rowA.Drag.mimeData\n"
                            " Column {\n" +
                            row("rowA", note_a, "note", true) + row("rowB", folder_b, "directory", true) +
                            row("rowC", pinned_c, "note", false) +
                            row("rowEmpty", empty_id.constData(), "empty", false) + " }\n}\n";
    component.setData(rows, QUrl(QStringLiteral("qrc:/tests/tree_drag_drop.qml")));
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ != nullptr) exposed_ = QTest::qWaitForWindowExposed(window_);
    // Laid out and drawn once, so that the rows stand where they show.
    if (exposed_) (void)window_->grabWindow();
  }

  [[nodiscard]] bool ready() const { return window_ != nullptr && exposed_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] QQuickWindow* window() const { return window_; }
  [[nodiscard]] QObject* root() const { return root_.get(); }
  [[nodiscard]] QQuickItem* item(const char* name) const { return item_named(window_, name); }

  // The middle of the row of that object name, in the window.
  [[nodiscard]] QPoint middle_of(const char* row) const {
    QQuickItem* found = item(row);
    return found == nullptr ? QPoint() : found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint();
  }

  RecordingDragTree tree;

 private:
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool exposed_ = false;
  std::string error_;
};

std::unique_ptr<QMimeData> text_data(const QString& text) {
  auto data = std::make_unique<QMimeData>();
  data->setText(text);
  return data;
}

// A drag from elsewhere, as the window system hands it to the window.
struct OutsideDrag {
  QQuickWindow* window;
  const QMimeData* data;

  // The action the window answered, or none when it refused.
  // As the platform does: an enter, then a move to the same point, whose
  // answer is the window's.
  std::optional<Qt::DropAction> enter(QPoint at) const {
    QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QGuiApplication::sendEvent(window, &event);
    return move(at);
  }
  std::optional<Qt::DropAction> move(QPoint at) const {
    QDragMoveEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QGuiApplication::sendEvent(window, &event);
    if (!event.isAccepted()) return std::nullopt;
    return event.dropAction();
  }
  void leave() const {
    QDragLeaveEvent event;
    QGuiApplication::sendEvent(window, &event);
  }
  std::optional<Qt::DropAction> drop(QPoint at) const {
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QGuiApplication::sendEvent(window, &event);
    if (!event.isAccepted()) return std::nullopt;
    return event.dropAction();
  }
};

TEST(TreeRowDropTest, EnteringMovingAcrossAndDroppingTellTheTreeAndAlwaysAskForAMove) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  const auto data = text_data(QString::fromLatin1(note_a));
  const OutsideDrag drag{window.window(), data.get()};

  EXPECT_EQ(drag.enter(window.middle_of("rowA")), Qt::MoveAction);
  EXPECT_EQ(drag.move(window.middle_of("rowA") + QPoint(20, 5)), Qt::MoveAction);
  // From the note's row onto the folder's: the note's row is left first.
  // (The move that crosses over is answered before the folder's row is
  // asked; every move over it after that is a move.)
  EXPECT_TRUE(drag.move(window.middle_of("rowB")));
  EXPECT_EQ(drag.move(window.middle_of("rowB") + QPoint(-30, 3)), Qt::MoveAction);
  EXPECT_EQ(drag.drop(window.middle_of("rowB")), Qt::MoveAction);

  const QString a = QString::fromLatin1(note_a);
  const QString b = QString::fromLatin1(folder_b);
  EXPECT_EQ(window.tree.calls, (QStringList{"entered:" + a, "exited:" + a, "entered:" + b, "drop:" + a + "|" + b}));
}

TEST(TreeRowDropTest, ADropTheTreeDoesNotTakeIsRefused) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  window.tree.takes_drops = false;
  const auto data = text_data(QStringLiteral("  some text from elsewhere\n"));
  const OutsideDrag drag{window.window(), data.get()};

  ASSERT_EQ(drag.enter(window.middle_of("rowC")), Qt::MoveAction);
  EXPECT_EQ(drag.drop(window.middle_of("rowC")), std::nullopt);
  // The text goes to the tree as it came: the tree trims and checks it.
  EXPECT_EQ(window.tree.calls, (QStringList{"entered:" + QString::fromLatin1(pinned_c),
                                            "drop:  some text from elsewhere\n|" + QString::fromLatin1(pinned_c)}));
}

TEST(TreeRowDropTest, LeavingTheWindowTellsTheRowItWasOver) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  const auto data = text_data(QString::fromLatin1(note_a));
  const OutsideDrag drag{window.window(), data.get()};
  ASSERT_TRUE(drag.enter(window.middle_of("rowB")));
  drag.leave();
  const QString b = QString::fromLatin1(folder_b);
  EXPECT_EQ(window.tree.calls, (QStringList{"entered:" + b, "exited:" + b}));
}

TEST(TreeRowDropTest, DataWithoutTextAndPlaceholderRowsTakeNoPart) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();

  // A file from a file manager: a list of addresses, no text.
  QMimeData files;
  files.setData(QStringLiteral("text/uri-list"), "file:///tmp/other.md\r\n");
  const OutsideDrag file_drag{window.window(), &files};
  EXPECT_EQ(file_drag.enter(window.middle_of("rowB")), std::nullopt);
  EXPECT_EQ(file_drag.drop(window.middle_of("rowB")), std::nullopt);

  const auto data = text_data(QString::fromLatin1(note_a));
  const OutsideDrag text_drag{window.window(), data.get()};
  EXPECT_EQ(text_drag.enter(window.middle_of("rowEmpty")), std::nullopt);
  EXPECT_EQ(text_drag.drop(window.middle_of("rowEmpty")), std::nullopt);

  EXPECT_TRUE(window.tree.calls.isEmpty()) << window.tree.calls.join(QLatin1Char(' ')).toStdString();
}

TEST(TreeRowDropTest, TheHighlightShowsOnTheTreesDropTargetRowAlone) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  struct Case {
    QString target;
    const char* highlighted;  // the row, or "" for none
  };
  const std::vector<Case> cases{{QString::fromLatin1(folder_b), "rowB"},
                                {QString::fromLatin1(pinned_c), "rowC"},
                                {QStringLiteral("empty-") + QString::fromLatin1(folder_b), ""},
                                {QString(), ""}};
  const QColor primary = kit::ThemeManager::shared().colors().primary;
  for (const Case& shown : cases) {
    SCOPED_TRACE(shown.target.toStdString());
    window.tree.set_drop_target_id(shown.target);
    for (const char* row : {"rowA", "rowB", "rowC", "rowEmpty"}) {
      QQuickItem* highlight = item_named(window.item(row), QStringLiteral("treeRowDropHighlight"));
      ASSERT_NE(highlight, nullptr);
      EXPECT_EQ(highlight->isVisible(), std::string(row) == shown.highlighted) << row;
      // A 2 px border in the theme's primary, corners of 6, nothing filled.
      EXPECT_EQ(highlight->property("radius").toDouble(), 6.0);
      QObject* border = highlight->property("border").value<QObject*>();
      ASSERT_NE(border, nullptr);
      EXPECT_EQ(border->property("width").toDouble(), 2.0);
      EXPECT_EQ(border->property("color").value<QColor>(), primary);
      EXPECT_EQ(highlight->property("color").value<QColor>().alpha(), 0);
      EXPECT_EQ(highlight->width(), window.item(row)->width());
      EXPECT_EQ(highlight->height(), window.item(row)->height());
    }
  }
}

// Presses on `row`, moves past the drag distance and lets go.
void drag_with_mouse(const DragDropWindow& window, const char* row) {
  QQuickWindow* shown = window.window();
  const QPoint start = window.middle_of(row);
  const int distance = QGuiApplication::styleHints()->startDragDistance();
  QTest::mousePress(shown, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 3; ++step) QTest::mouseMove(shown, start + QPoint(step * distance, 0));
  QTest::mouseRelease(shown, Qt::LeftButton, {}, start + QPoint(3 * distance, 0));
}

// The offscreen platform ends a drag as soon as it starts, so what the
// mouse starts is seen through what the row tells the tree, and what the
// drag carries through the row's drag settings; what it delivers is the
// drop tests' above.
TEST(TreeRowDragTest, AMouseDragOnARowStartsTheRowsDragAndEndsIt) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  for (const char* row : {"rowA", "rowB"}) {
    SCOPED_TRACE(row);
    window.tree.calls.clear();
    drag_with_mouse(window, row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tree.calls.contains(QStringLiteral("ended")); }, 30000))
        << window.tree.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(window.tree.calls,
              (QStringList{"started:" + window.item(row)->property("rowId").toString(), QStringLiteral("ended")}));
  }
  // The platform's own drag, offering the row id as plain text, for a move.
  QObject* root = window.root();
  EXPECT_EQ(root->property("dragTypeA").toInt(), 1);  // Drag.Automatic
  EXPECT_EQ(root->property("actionsA").toInt(), static_cast<int>(Qt::MoveAction));
  const QVariantMap data = root->property("dataA").toMap();
  EXPECT_EQ(data, (QVariantMap{{QStringLiteral("text/plain"), QString::fromLatin1(note_a)}}));
}

TEST(TreeRowDragTest, AClickStillReachesTheRowAndStartsNoDrag) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  QTest::mouseClick(window.window(), Qt::LeftButton, {}, window.middle_of("rowA"));
  EXPECT_EQ(window.root()->property("clicks").toString(), QStringLiteral("rowA "));
  EXPECT_TRUE(window.tree.calls.isEmpty()) << window.tree.calls.join(QLatin1Char(' ')).toStdString();
}

TEST(TreeRowDragTest, APinnedNoteAndAPlaceholderCannotBeDragged) {
  DragDropWindow window;
  ASSERT_TRUE(window.ready()) << window.error();
  for (const char* row : {"rowC", "rowEmpty"}) {
    SCOPED_TRACE(row);
    drag_with_mouse(window, row);
    // A drag would have started inside the moves.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.tree.calls.isEmpty()) << window.tree.calls.join(QLatin1Char(' ')).toStdString();
  }
}

}  // namespace mw::test::tree_drag_drop_tests

#include "tree_drag_drop_test.moc"
