#pragma once

// The dictation pill: a small borderless window that floats by the text
// caret of whatever application has the focus and shows recording,
// processing or an error, with the running transcription. It never takes
// the focus, so typing the result goes to the window it was meant for.
//
// The shell's dictation coordinator drives it: every state change goes to
// update_state(), each partial transcription to set_current_transcription()
// followed by resize_to_fit(), and hide() at the end. GUI thread only; the
// engine must outlive the controller.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/dictation.hpp"
#include "desktop/views/windows/dictation/pill_model.hpp"
#include "desktop/views/windows/dictation/pill_placement.hpp"

class QQmlEngine;

namespace spdlog {
class logger;
}

namespace mw::views::dictation {

// What the pill asks of the desktop around it.
struct PillSeams {
  // The focused application's text caret on screen; none when it cannot be
  // told (no accessibility bus, no focused field, no caret).
  std::function<std::optional<QRect>()> caret_rect;
  std::function<QPoint()> pointer;
  // Every screen, the primary one first.
  std::function<std::vector<PillScreen>()> screens;
};

// The pill's log ("pill"): states and where it went, never the text.
[[nodiscard]] spdlog::logger& pill_log();

// The pointer from QCursor and the screens from the application, with the
// caret lookup given.
[[nodiscard]] PillSeams desktop_pill_seams(std::function<std::optional<QRect>()> caret_rect);

class DictationPillController final : public QObject {
  Q_OBJECT

 public:
  DictationPillController(QQmlEngine& engine, PillSeams seams, QObject* parent = nullptr);
  ~DictationPillController() override;
  DictationPillController(const DictationPillController&) = delete;
  DictationPillController& operator=(const DictationPillController&) = delete;

  // Shown for recording, processing and an error, hidden with its text
  // cleared for idle and disabled. Placed when it appears after idle or
  // disabled; between the shown states it stays where it is.
  void update_state(const models::DictationState& state);
  // Taken by the next resize_to_fit(); none clears it.
  void set_current_transcription(std::optional<std::string> text);
  // Shows the current state and text and fits the window to them, kept on
  // its screen while shown.
  void resize_to_fit();
  // Removes the window for good; the next update_state() makes a new one.
  // Both handlers are cleared.
  void hide();

  void show();
  // Below the caret, else at the pointer, inside its screen's free area.
  void update_position();

  // The pill has no cancel control of its own; kept for the full view.
  std::function<void()> on_cancel;
  std::function<void()> on_tap;

  [[nodiscard]] QQuickWindow* window() const { return window_.data(); }
  [[nodiscard]] bool is_visible() const noexcept { return visible_; }
  [[nodiscard]] DictationPillModel& model() noexcept { return model_; }
  [[nodiscard]] const models::DictationState& current_state() const noexcept { return current_state_; }

 private:
  void create_window();
  void keep_on_screen();

  QQmlEngine& engine_;
  PillSeams seams_;
  DictationPillModel model_;
  QPointer<QQuickWindow> window_;
  models::DictationState current_state_{models::DictationState::Disabled{}};
  std::string current_transcription_;
  bool visible_ = false;
};

}  // namespace mw::views::dictation
