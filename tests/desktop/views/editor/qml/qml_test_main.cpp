// The raw editor's highlighter on a real TextArea under Qt Quick Test, with
// the kit and the editor's types registered in each test's engine as the
// application registers them.
//
// The note sheets are registered too (the toolbar's More Options holds the
// note menu), the view timers are moved by hand (`ViewClock.advance(ms)`),
// and `EditorShots.folder` is where pictures of the views are saved.
//
// `EditorKeys.clicks(item, text)` types `text` (ASCII) into `item`'s window
// key by key, as a user would (`typeText` any text as one key); `EditorFormats.at(textDocument, position)` reads
// back what the highlighter laid over one character;
// `EditorItems.observesViewport(item)` whether an item draws only what is in
// view, `blockCount(textDocument)` how many blocks its document holds.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariantMap>
#include <QtQuickTest>

#include "desktop/views/editor/markdown/qml_types.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/views/editor/qml/editor_screens.hpp"
#include "tests/desktop/views/kit/qml_view_clock.hpp"

namespace {

class EditorKeys final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void clicks(QQuickItem* item, const QString& text) {
    if (item == nullptr || item->window() == nullptr) return;
    item->forceActiveFocus();
    // QTest::keyClicks for a window: one key press and release per character.
    for (const QChar character : text) QTest::keyClick(item->window(), character.toLatin1());
  }
  // One key that types `text`, whatever it holds (a character no key
  // names, as an on-screen keyboard sends it).
  Q_INVOKABLE void typeText(QQuickItem* item, const QString& text) {
    if (item == nullptr || item->window() == nullptr) return;
    item->forceActiveFocus();
    QTest::sendKeyEvent(QTest::Click, item->window(), Qt::Key_unknown, text, Qt::NoModifier);
  }
};

class EditorFormats final : public QObject {
  Q_OBJECT

 public:
  // {bold, italic, foreground, background (when set), families}; empty when
  // nothing is laid over the character.
  Q_INVOKABLE QVariantMap at(QQuickTextDocument* quick, int position) const {
    QVariantMap shown;
    if (quick == nullptr || quick->textDocument() == nullptr) return shown;
    const QTextBlock block = quick->textDocument()->findBlock(position);
    if (!block.isValid()) return shown;
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (offset < range.start || offset >= range.start + range.length) continue;
      shown[QStringLiteral("bold")] = range.format.fontWeight() >= QFont::Bold;
      shown[QStringLiteral("italic")] = range.format.fontItalic();
      shown[QStringLiteral("foreground")] = range.format.foreground().color();
      if (range.format.hasProperty(QTextFormat::BackgroundBrush)) {
        shown[QStringLiteral("background")] = range.format.background().color();
      }
      shown[QStringLiteral("families")] = range.format.font().families();
      return shown;
    }
    return shown;
  }
};

// What an item tells the scene graph about itself.
class EditorItems final : public QObject {
  Q_OBJECT

 public:
  // Whether it draws only the part of it in view.
  Q_INVOKABLE bool observesViewport(QQuickItem* item) const {
    return item != nullptr && item->flags().testFlag(QQuickItem::ItemObservesViewport);
  }
  Q_INVOKABLE int blockCount(QQuickTextDocument* quick) const {
    return quick != nullptr && quick->textDocument() != nullptr ? quick->textDocument()->blockCount() : 0;
  }
};

// The build tree's screenshots/ folder, made on first use.
class EditorShots final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString folder READ folder CONSTANT)

 public:
  [[nodiscard]] static QString folder() {
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(path);
    return path;
  }
};

class EditorSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  EditorSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::sheets::register_note_sheets(*engine);
    mw::views::editor::register_editor_views(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("EditorKeys"), &keys_);
    engine->rootContext()->setContextProperty(QStringLiteral("EditorFormats"), &formats_);
    engine->rootContext()->setContextProperty(QStringLiteral("EditorItems"), &items_);
    engine->rootContext()->setContextProperty(QStringLiteral("EditorScreens"), &screens_);
    engine->rootContext()->setContextProperty(QStringLiteral("ViewClock"), &clock_);
    engine->rootContext()->setContextProperty(QStringLiteral("EditorShots"), &shots_);
  }

 private:
  EditorKeys keys_;
  EditorFormats formats_;
  EditorItems items_;
  mw::test::EditorScreens screens_;
  mw::test::QmlViewClock clock_;
  EditorShots shots_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(editor_views, EditorSetup)

#include "qml_test_main.moc"
