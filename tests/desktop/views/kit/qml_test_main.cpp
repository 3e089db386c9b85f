// The kit's QML components under Qt Quick Test, with the kit registered in
// each test's engine as the application registers it.
//
// `AnimationTime` lets a test run animations on a clock it moves itself:
// take() hands every animation of the process to it, advance(ms) moves it,
// release() gives them back to the real clock.

#include <QAnimationDriver>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

#include "desktop/views/kit/kit.hpp"

namespace {

class ManualAnimationDriver final : public QAnimationDriver {
 public:
  [[nodiscard]] qint64 elapsed() const override { return elapsed_; }
  void move(qint64 ms) {
    // In frame-sized steps, as the real driver ticks.
    constexpr qint64 frame = 16;
    for (qint64 moved = 0; moved < ms;) {
      const qint64 step = std::min(frame, ms - moved);
      elapsed_ += step;
      moved += step;
      advance();
    }
  }

 private:
  qint64 elapsed_ = 0;
};

class AnimationTime final : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void take() {
    if (driver_) return;
    driver_ = std::make_unique<ManualAnimationDriver>();
    driver_->install();
  }
  Q_INVOKABLE void advance(int ms) {
    if (driver_) driver_->move(ms);
  }
  Q_INVOKABLE void release() {
    if (!driver_) return;
    driver_->uninstall();
    driver_.reset();
  }

 private:
  std::unique_ptr<ManualAnimationDriver> driver_;
};

class KitSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  KitSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("AnimationTime"), &animation_time_);
  }
  void cleanupTestCase() { animation_time_.release(); }

 private:
  AnimationTime animation_time_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(kit, KitSetup)

#include "qml_test_main.moc"
