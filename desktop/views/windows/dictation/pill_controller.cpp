/*
 * Keeps a QML-made window in step with the dictation state: it sizes it, places it, shows it and
 * takes it away. update_state() is the main path: it stores the state, hands it to the model
 * through resize_to_fit(), then shows or hides the window. Placement asks the seams for caret,
 * pointer and screens, and leaves the geometry to the placement functions. window_ can be null
 * after a failed load or after hide(), so each use of it is guarded.
 */
#include "desktop/views/windows/dictation/pill_controller.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <utility>
#include <variant>

namespace mw::views::dictation {
namespace {

bool shows_pill(const models::DictationState& state) {
  using S = models::DictationState;
  return std::holds_alternative<S::Recording>(state.value) || std::holds_alternative<S::Processing>(state.value) ||
         std::holds_alternative<S::Error>(state.value);
}

bool is_resting(const models::DictationState& state) {
  using S = models::DictationState;
  return std::holds_alternative<S::Disabled>(state.value) || std::holds_alternative<S::Idle>(state.value);
}

std::string frame_text(const QQuickWindow* window) {
  if (window == nullptr) return "none";
  const QRect frame = window->geometry();
  // A doubled brace prints as one, so a 300 by 40 window at 10, 20 reads "{{10, 20}, {300, 40}}".
  return fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", frame.x(), frame.y(), frame.width(), frame.height());
}

}  // namespace

spdlog::logger& pill_log() {
  // Cloned at the first call, with the default logger's sinks and level of that moment; a default
  // logger installed later is not picked up.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("pill");
  return *logger;
}

PillSeams desktop_pill_seams(std::function<std::optional<QRect>()> caret_rect) {
  return {
      .caret_rect = std::move(caret_rect),
      .pointer = [] { return QCursor::pos(); },
      .screens =
          [] {
            std::vector<PillScreen> out;
            // QGuiApplication lists the primary screen first.
            for (const QScreen* screen : QGuiApplication::screens()) {
              out.push_back({.frame = screen->geometry(), .available = screen->availableGeometry()});
            }
            return out;
          },
  };
}

DictationPillController::DictationPillController(QQmlEngine& engine, PillSeams seams, QObject* parent)
    : QObject(parent), engine_(engine), seams_(std::move(seams)) {
  create_window();
}

// Runs before the members are destroyed, so the window and its bindings go while model_ still
// exists. Deleting a null pointer does nothing.
DictationPillController::~DictationPillController() { delete window_.data(); }

// On failure it logs and leaves window_ as it was; when that is null, the next update_state()
// tries again.
void DictationPillController::create_window() {
  QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/views/windows/dictation/DictationPillWindow.qml")));
  // A component that did not load is not asked to create: Qt 6.4 may crash.
  if (component.isError()) {
    pill_log().error("Could not make the dictation pill: {}", component.errorString().toStdString());
    return;
  }
  // Given as an initial property so that the bindings find the model when they are first
  // evaluated.
  const QVariantMap properties{{QStringLiteral("pillModel"), QVariant::fromValue<QObject*>(&model_)}};
  std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  if (window == nullptr) {
    pill_log().error("Could not make the dictation pill: {}", component.errorString().toStdString());
    return;
  }
  // Released only once the cast has succeeded; a root object that is no window is deleted by the
  // unique_ptr.
  made.release();
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  delete window_.data();
  window_ = window;
  // Through a guard: a click that arrives as the controller goes does nothing.
  model_.on_tap = [self = QPointer<DictationPillController>(this)] {
    if (self == nullptr || !self->on_tap) return;
    // A copy: the handler may clear on_tap (hide()) while it runs.
    const auto tap = self->on_tap;
    tap();
  };
}

void DictationPillController::update_state(const models::DictationState& state) {
  pill_log().info("📍 Pill updateState called: {}", state.label());
  if (window_ == nullptr) create_window();
  // Stored before resize_to_fit(), which reads current_state_. The old state decides the placement
  // below: Idle to Recording places the pill even if show() had already made it visible, while
  // Recording to Processing does not move it.
  const models::DictationState previous = std::exchange(current_state_, state);
  const bool show_it = shows_pill(state);
  if (!show_it) current_transcription_.clear();
  // Fitted before it is shown, since update_position() clamps with the window's current size.
  resize_to_fit();
  pill_log().info("show={}, visible={}, pill={}", show_it, visible_, show_it);
  if (show_it) {
    if (!visible_) {
      pill_log().info("📍 Showing pill");
      show();
    }
    // Between recording, processing and an error the pill stays put.
    if (is_resting(previous)) update_position();
    return;
  }
  if (visible_) {
    pill_log().info("📍 Hiding pill");
    visible_ = false;
    // Only hidden, so the next recording reuses the same window; hide() is what discards it.
    if (window_ != nullptr) window_->hide();
  }
}

void DictationPillController::set_current_transcription(std::optional<std::string> text) {
  current_transcription_ = std::move(text).value_or(std::string());
}

void DictationPillController::resize_to_fit() {
  // State and text go in before the fitting size is read, or the window would be sized for the
  // previous content. Fractions round up: a width of 180.2 becomes 181, so nothing is cut off.
  model_.set_state(current_state_);
  model_.set_transcription(QString::fromStdString(current_transcription_));
  if (window_ == nullptr) return;
  // The pill's size follows its content through bindings, already current.
  const QSize fitting(static_cast<int>(std::ceil(window_->property("fittingWidth").toReal())),
                      static_cast<int>(std::ceil(window_->property("fittingHeight").toReal())));
  // A property that is missing reads as 0, which makes the size empty, and the window then keeps
  // the size it has.
  if (fitting.isValid() && !fitting.isEmpty()) window_->resize(fitting);
  if (visible_) keep_on_screen();
}

void DictationPillController::show() {
  if (visible_) return;
  visible_ = true;
  pill_log().info("📍 show() called, pillWindow exists: {}", window_ != nullptr);
  // Placed before it is shown, so the pill does not flash up at its former position.
  update_position();
  // The window cannot take the focus (its flags), so showing it leaves the
  // focused application as it was.
  if (window_ != nullptr) window_->show();
  pill_log().info("📍 orderFront called, window frame: {}", frame_text(window_.data()));
}

void DictationPillController::update_position() {
  if (window_ == nullptr) {
    pill_log().error("📍 updatePosition() early return - no pill window");
    return;
  }
  const QSize size = window_->size();
  // A seam may be left unset; an unset caret lookup counts as no caret, and the pointer is asked
  // for only then.
  const std::optional<QRect> caret = seams_.caret_rect ? seams_.caret_rect() : std::nullopt;
  QPoint pointer;
  if (caret) {
    pill_log().info("📍 caret at: {:f}, {:f}", static_cast<double>(caret->x()), static_cast<double>(caret->y()));
  } else {
    pointer = seams_.pointer ? seams_.pointer() : QPoint();
    pill_log().info("📍 fallback to mouse: {:f}, {:f}", static_cast<double>(pointer.x()),
                    static_cast<double>(pointer.y()));
  }
  // A caret at 100, 200 that is 18 high puts the pill at 100, 242, with the gap of 24. With a
  // caret at y 1050 the top would be 1092; a pill 40 high on a free area ending at 1080 is moved
  // up to 1040.
  const auto position =
      pill_position(size, caret, pointer, seams_.screens ? seams_.screens() : std::vector<PillScreen>{});
  if (!position) {
    pill_log().error("📍 No screen found for pill positioning");
    return;
  }
  window_->setPosition(*position);
}

void DictationPillController::keep_on_screen() {
  if (window_ == nullptr) return;
  // Starts from where the pill is, not from the caret, so growing text shifts it no further than
  // needed. At x 1700 a pill grown to 300 wide would pass an edge at 1920 and moves to 1620.
  const QRect frame = window_->geometry();
  const auto screens = seams_.screens ? seams_.screens() : std::vector<PillScreen>{};
  // The result points into the local list, which therefore has to live until the last line.
  const PillScreen* screen = screen_holding(frame.topLeft(), screens);
  if (screen == nullptr) return;
  window_->setPosition(clamped_into(frame.topLeft(), frame.size(), screen->available));
}

void DictationPillController::hide() {
  if (visible_) {
    visible_ = false;
    if (window_ != nullptr) window_->hide();
  }
  if (window_ != nullptr) {
    window_->close();
    // Later: the call may come from the window's own click.
    window_->deleteLater();
    // Cleared at once, although the old window lives until the event loop deletes it, so an
    // update_state() in between makes a new one.
    window_ = nullptr;
  }
  on_cancel = nullptr;
  on_tap = nullptr;
}

}  // namespace mw::views::dictation
