// Tag and workspace names come from other users: drawn in a chip, a filter
// menu and the workspace pills, a name written as markup is shown as its
// own text and loads nothing.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <string>
#include <utility>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/app/quick_items.hpp"

namespace mw::test {
namespace {

// A listener on the loopback that counts who connects to it.
struct LoopbackListener {
  LoopbackListener() {
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++connections;
        socket->close();
      }
    });
  }
  [[nodiscard]] QString markup_name() const {
    return QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(server.serverPort());
  }

  QTcpServer server;
  int connections = 0;
};

// `body` in a shown window whose context knows the name as `labelName`,
// drawn, then given time for anything it would load.
class NamedWindow {
 public:
  NamedWindow(const QString& name, const QByteArray& body) {
    kit::register_kit(engine_);
    views::sheets::register_note_sheets(engine_);
    engine_.rootContext()->setContextProperty(QStringLiteral("labelName"), name);
    QQmlComponent component(&engine_);
    component.setData(
        "import QtQuick\nimport Marblewick.Sheets\n"
        "Window { width: 480; height: 400; visible: true\n" +
            body + "\n}",
        QUrl(QStringLiteral("qrc:/tests/label_text_safety.qml")));
    root_.reset(component.create());
    error_ = component.errorString().toStdString();
    window_ = qobject_cast<QQuickWindow*>(root_.get());
    if (window_ == nullptr || !QTest::qWaitForWindowExposed(window_)) return;
    (void)window_->grabWindow();
    // Not a measurement: room for a load to start and reach the listener.
    QTest::qWait(300);
    (void)window_->grabWindow();
    ready_ = true;
  }

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  // The item `name` inside the item `within`.
  [[nodiscard]] QQuickItem* item(const char* within, const char* name) const {
    QQuickItem* outer = item_named(window_, within);
    return outer == nullptr ? nullptr : item_named(outer, QLatin1String(name));
  }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QObject> root_;
  QQuickWindow* window_ = nullptr;
  bool ready_ = false;
  std::string error_;
};

TEST(LabelTextSafety, AMarkupNameInRichTextWouldReachTheListener) {
  // What the views must never do: the listener sees it, so the test below
  // can see it too.
  LoopbackListener listener;
  NamedWindow window(listener.markup_name(), "Text { textFormat: Text.RichText; text: labelName }");
  ASSERT_TRUE(window.ready()) << window.error();
  EXPECT_TRUE(QTest::qWaitFor([&] { return listener.connections > 0; }, 30000));
}

TEST(LabelTextSafety, ChipsMenusAndPillsShowAMarkupNameAsItsText) {
  LoopbackListener listener;
  const QString name = listener.markup_name();
  NamedWindow window(name,
                     "Column {\n"
                     " TagChip { objectName: \"tagChip\"; tag: ({ id: \"t1\", name: labelName, color: \"#C4B5FD\", "
                     "icon: \"\" }); selected: true"
                     " }\n"
                     " FilterDropdown { kind: \"tag\"; items: [{ id: \"t1\", name: labelName, color: \"\", icon: \"\" "
                     "}] }\n"
                     " FilterDropdown { objectName: \"workspaceMenu\"; kind: \"workspace\"\n"
                     "  items: [{ id: \"w2\", name: labelName, color: \"\", icon: labelName, isShared: false }] }\n"
                     " WorkspacePills { width: 400; selectedId: \"w1\"\n"
                     "  workspaces: [{ id: \"w1\", name: labelName, color: \"#6EE7B7\", icon: labelName }] }\n"
                     "}");
  ASSERT_TRUE(window.ready()) << window.error();
  EXPECT_EQ(listener.connections, 0);
  EXPECT_FALSE(listener.server.hasPendingConnections());
  EXPECT_EQ(text_of(window.item("tagChip", "tagChipName")), name);
  EXPECT_EQ(text_of(window.item("dropdownItem_t1", "dropdownLabel")), name);
  EXPECT_EQ(text_of(window.item("dropdownItem_w2", "dropdownLabel")), name);
  EXPECT_EQ(text_of(window.item("workspacePill_w1", "workspacePillName")), name);
  // A workspace's icon text names a symbol at most: drawn by the kit's
  // icons, never fetched from where it points.
  for (const auto& [within, icon] :
       {std::pair{"dropdownItem_w2", "dropdownEmojiSymbol"}, std::pair{"workspacePill_w1", "workspacePillIcon"}}) {
    QQuickItem* symbol = window.item(within, icon);
    ASSERT_NE(symbol, nullptr) << icon;
    EXPECT_TRUE(symbol->property("source").toUrl().toString().startsWith(QLatin1String("image://icons/"))) << icon;
  }
}

}  // namespace
}  // namespace mw::test
