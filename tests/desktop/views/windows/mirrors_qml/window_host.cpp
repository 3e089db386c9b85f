// The File Mirrors window as the application opens it, for its Quick
// Tests: the shell's registry and mirror views (RegistryWindowFixture).

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

#include "desktop/app/mirror_views.hpp"
#include "tests/desktop/views/windows/registry_window_fixture.hpp"

namespace mw::test::mirrors_qml {

class MirrorsWindowHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* window READ window NOTIFY windowChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] QObject* window() const { return fixture_.window(); }
  // Opens the window as the menu does; false when it could not be built.
  Q_INVOKABLE bool open() {
    return fixture_.open(*this, [this] { emit windowChanged(); });
  }

 signals:
  void windowChanged();

 private:
  RegistryWindowFixture fixture_{QStringLiteral("mirrors"), QStringLiteral("mirrorViews"),
                                 [](state::AppState& state, shell::WindowRegistry& windows) {
                                   return std::make_unique<shell::MirrorViews>(state, windows);
                                 }};
};

void register_mirrors_window_host() {
  qmlRegisterType<MirrorsWindowHost>("Marblewick.MirrorsTest", 1, 0, "MirrorsWindowHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_mirrors_window_host)

}  // namespace mw::test::mirrors_qml

#include "window_host.moc"
