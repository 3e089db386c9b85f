// The settings views under Qt Quick Test, with the kit and the settings
// views registered in each test file's engine as the application registers
// them.
//
// `Vault` is a scripted encryption provider (FakeEncryptionProvider): a
// test sets its state, makes an operation fail or hold, and reads the calls
// it received with their arguments. `ClipboardProbe` reads the
// application's clipboard: its text and the formats it holds, or puts rich
// text there first.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QtQuickTest>

#include <memory>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/settings/qml_types.hpp"
#include "tests/desktop/views/settings/encryption/fake_encryption_provider.hpp"

namespace {

class ClipboardProbe final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE QString text() const { return QGuiApplication::clipboard()->text(); }
  Q_INVOKABLE QStringList formats() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data == nullptr ? QStringList() : data->formats();
  }
  Q_INVOKABLE void putRichText(const QString& html) {
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(html);
    QGuiApplication::clipboard()->setMimeData(data);
  }
};

class SettingsSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::settings::register_settings_views(*engine);
    // A vault of its own for each test file.
    vault_ = std::make_unique<mw::test::FakeEncryptionProvider>();
    engine->rootContext()->setContextProperty(QStringLiteral("Vault"), vault_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("ClipboardProbe"), &clipboard_);
  }

 private:
  std::unique_ptr<mw::test::FakeEncryptionProvider> vault_;
  ClipboardProbe clipboard_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(settings_views, SettingsSetup)

#include "qml_test_main.moc"
