// The desktop application.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/views/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  return QApplication::exec();
}
