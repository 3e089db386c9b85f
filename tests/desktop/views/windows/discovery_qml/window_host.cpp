// The Discover Files window as the application opens it, for its Quick
// Tests: the shell's registry and discovery views (RegistryWindowFixture).

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

#include "desktop/app/discovery_views.hpp"
#include "tests/desktop/views/windows/registry_window_fixture.hpp"

namespace mw::test::discovery_qml {

class DiscoveryWindowHost : public QObject {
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
  RegistryWindowFixture fixture_{QStringLiteral("discovery"), QStringLiteral("discoveryViews"),
                                 [](state::AppState& state, shell::WindowRegistry& windows) {
                                   return std::make_unique<shell::DiscoveryViews>(state, windows);
                                 }};
};

void register_discovery_window_host() {
  qmlRegisterType<DiscoveryWindowHost>("Marblewick.DiscoveryTest", 1, 0, "DiscoveryWindowHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_discovery_window_host)

}  // namespace mw::test::discovery_qml

#include "window_host.moc"
