// The pill's controller with its real window, offscreen: when it shows,
// hides, moves and grows, what a click on it does, and what it logs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/view_modules.hpp"
#include "desktop/views/windows/dictation/pill_controller.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::views::dictation {
namespace {

using State = models::DictationState;

const State disabled{State::Disabled{}};
const State idle{State::Idle{}};
const State recording{State::Recording{}};
const State processing{State::Processing{}};
const State failed{State::Error{.message = "Microphone unavailable"}};

// The desktop the pill sees: one screen with a panel on top, a caret and a
// pointer the test moves.
struct FakeDesktop {
  // Top at 300 and 18 high, so the caret ends at 318; the expected positions below are counted
  // from there.
  std::optional<QRect> caret = QRect(400, 300, 2, 18);
  QPoint pointer{900, 700};
  // The panel takes the top 30 pixels. What is left for the pill runs from y 30 to 800 and from x
  // 0 to 1280.
  std::vector<PillScreen> screens{{.frame = QRect(0, 0, 1280, 800), .available = QRect(0, 30, 1280, 770)}};
  int caret_asks = 0;

  // The functions keep a pointer to this object and read its fields when called. A test can
  // therefore move the caret or take the screens away midway, but the object has to stay in place
  // and outlive the controller.
  PillSeams seams() {
    return {
        .caret_rect =
            [this] {
              ++caret_asks;
              return caret;
            },
        .pointer = [this] { return pointer; },
        .screens = [this] { return screens; },
    };
  }
};

class PillControllerTest : public ::testing::Test {
 protected:
  PillControllerTest() {
    // The controller makes its window while it is being constructed, so the QML modules have to be
    // registered with the engine before that.
    shell::register_view_modules(engine_);
    controller_ = std::make_unique<DictationPillController>(engine_, desktop_.seams());
  }

  // This and the helpers below need a window: after hide() there is none until the pill is shown
  // again.
  QPoint position() const { return controller_->window()->position(); }
  QSize size() const { return controller_->window()->size(); }
  QQuickItem* compact() const { return controller_->window()->findChild<QQuickItem*>("pillCompact"); }
  // The compact pill's own size, in whole pixels that hold it.
  QSize fitted() const {
    // Rounded up, since a window has whole pixels: a pill 61.2 wide needs 62, and with 61 its edge
    // would be cut off.
    return {static_cast<int>(std::ceil(compact()->width())), static_cast<int>(std::ceil(compact()->height()))};
  }
  QString shown_text() const {
    // A hidden text reads as empty here, whatever it still holds.
    auto* text = controller_->window()->findChild<QQuickItem*>("pillText");
    return text->property("visible").toBool() ? text->property("text").toString() : QString();
  }

  // The engine and the desktop are declared before the controller that uses them, so they are
  // destroyed after it.
  QQmlEngine engine_;
  FakeDesktop desktop_;
  std::unique_ptr<DictationPillController> controller_;
};

TEST_F(PillControllerTest, StartsDisabledAndHiddenWithItsWindowMade) {
  ASSERT_NE(controller_->window(), nullptr);
  EXPECT_FALSE(controller_->is_visible());
  EXPECT_FALSE(controller_->window()->isVisible());
  EXPECT_EQ(controller_->current_state(), disabled);
  EXPECT_EQ(controller_->model().kind(), "disabled");
}

TEST_F(PillControllerTest, TheWindowNeverTakesTheFocus) {
  const Qt::WindowFlags flags = controller_->window()->flags();
  // Qt::Tool is made of several bits, and testFlag() is true only when every one of them is set.
  for (const Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                    Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint}) {
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  }
  EXPECT_EQ(controller_->window()->color(), QColor(Qt::transparent));
}

TEST_F(PillControllerTest, IdleOnAHiddenPillOnlyLogsAndEmptiesTheText) {
  // Left in place so that the check below can show that idle clears it.
  controller_->set_current_transcription("left over");
  // Capturing starts just before the one call under test, so what is found in the log comes from
  // it.
  test::LoggerCapture log(pill_log());
  controller_->update_state(idle);
  EXPECT_TRUE(log.has("info 📍 Pill updateState called: Ready"));
  // Nothing is to be shown and nothing is visible, so the pill neither shows nor hides; just the
  // state and the text change.
  EXPECT_TRUE(log.has("info show=false, visible=false, pill=false"));
  EXPECT_FALSE(log.has("info 📍 Showing pill"));
  EXPECT_FALSE(log.has("info 📍 Hiding pill"));
  EXPECT_FALSE(controller_->window()->isVisible());
  EXPECT_EQ(controller_->model().transcription(), "");
  EXPECT_EQ(controller_->model().kind(), "idle");
}

TEST_F(PillControllerTest, ARecordingRoundShowsUnderTheCaretKeepsItsPlaceAndHides) {
  controller_->update_state(idle);
  test::LoggerCapture log(pill_log());
  controller_->update_state(recording);
  EXPECT_TRUE(controller_->is_visible());
  EXPECT_TRUE(controller_->window()->isVisible());
  EXPECT_TRUE(log.has("info 📍 Showing pill"));
  EXPECT_TRUE(log.has("info 📍 caret at: 400.000000, 300.000000"));
  // Left edge at the caret's, and below it by a gap of 24: 300 + 18 + 24 = 342.
  EXPECT_EQ(position(), QPoint(400, 300 + 18 + 24));
  EXPECT_EQ(shown_text(), "REC");
  const QSize recording_size = size();
  EXPECT_EQ(recording_size, fitted());

  // The caret moves on; the pill, between shown states, does not.
  desktop_.caret = QRect(100, 100, 2, 18);
  controller_->update_state(processing);
  EXPECT_EQ(position(), QPoint(400, 342));
  EXPECT_EQ(shown_text(), "...");
  EXPECT_EQ(size(), fitted());
  // "..." and "REC" take different room, so the window has been fitted again and did not keep its
  // first size.
  EXPECT_NE(size(), recording_size);

  controller_->update_state(failed);
  EXPECT_EQ(position(), QPoint(400, 342));
  // An error hides the text item; its message is read from the model instead.
  EXPECT_EQ(shown_text(), "");
  EXPECT_EQ(controller_->model().message(), "Microphone unavailable");

  controller_->update_state(idle);
  EXPECT_FALSE(controller_->is_visible());
  EXPECT_FALSE(controller_->window()->isVisible());
  // Recording, processing and error followed each other without hiding the pill in between.
  EXPECT_EQ(log.count("info 📍 Hiding pill"), 1U);

  // Shown again after idle: placed afresh at the new caret.
  controller_->update_state(recording);
  // The same sum for the new caret: 100 + 18 + 24 = 142.
  EXPECT_EQ(position(), QPoint(100, 142));
}

TEST_F(PillControllerTest, WithoutACaretThePillGoesToThePointer) {
  desktop_.caret = std::nullopt;
  test::LoggerCapture log(pill_log());
  controller_->update_state(recording);
  EXPECT_TRUE(log.has("info 📍 fallback to mouse: 900.000000, 700.000000"));
  // The pointer's own position is used, without the gap that is kept under a caret.
  EXPECT_EQ(position(), QPoint(900, 700));
}

TEST_F(PillControllerTest, AGrowingTranscriptionShiftsThePillLeftAtTheRightEdge) {
  // Only 80 pixels are left between this caret and the screen's right edge at 1280.
  desktop_.caret = QRect(1200, 300, 2, 18);
  controller_->update_state(recording);
  const QSize before = size();
  EXPECT_LE(position().x() + before.width(), 1280);

  controller_->set_current_transcription("so this is what I wanted to say about the plan");
  // Called after the text is set, so that it fits the window to the new text.
  controller_->resize_to_fit();
  EXPECT_GT(size().width(), before.width());
  EXPECT_LE(size().width(), 280);
  // The pill grows to the left: its right side stays on the edge while x gets smaller. At the full
  // 280 pixels allowed, x would be 1000. The height on the screen doesn't change.
  EXPECT_EQ(position().x() + size().width(), 1280);
  EXPECT_EQ(position().y(), 342);
  EXPECT_EQ(controller_->model().transcription(), "so this is what I wanted to say about the plan");
}

TEST_F(PillControllerTest, ACaretNearTheBottomPutsThePillOnTheBottomEdge) {
  desktop_.caret = QRect(400, 780, 2, 18);
  controller_->update_state(recording);
  // Under the caret the pill would start at 780 + 18 + 24 = 822, past the end of the screen at
  // 800, so it is moved up until its lower side touches that edge.
  EXPECT_EQ(position().y() + size().height(), 800);
}

TEST_F(PillControllerTest, ACaretOnASecondScreenPlacesThePillThere) {
  desktop_.screens.push_back({.frame = QRect(1280, 0, 1024, 768), .available = QRect(1280, 0, 1024, 768)});
  desktop_.caret = QRect(2300, 760, 2, 8);
  controller_->update_state(recording);
  // The second screen ends at x 1280 + 1024 = 2304 and y 768. The wanted place, x 2300 and y 760 +
  // 8 + 24 = 792, runs over both edges, so the pill ends up in the corner.
  EXPECT_EQ(position(), QPoint(2304 - size().width(), 768 - size().height()));
}

TEST_F(PillControllerTest, WithoutAScreenThePillStaysWhereItWas) {
  controller_->update_state(recording);
  const QPoint before = position();
  controller_->update_state(idle);
  // With a screen, the new caret would put the pill at (10, 52). Without one no place can be
  // worked out, so the last position stays.
  desktop_.screens.clear();
  desktop_.caret = QRect(10, 10, 2, 18);
  test::LoggerCapture log(pill_log());
  controller_->update_state(recording);
  EXPECT_TRUE(log.has("error 📍 No screen found for pill positioning"));
  EXPECT_EQ(position(), before);
}

TEST_F(PillControllerTest, AClickCallsTheTapHandler) {
  int taps = 0;
  controller_->on_tap = [&] { ++taps; };
  controller_->update_state(recording);
  // Five pixels in from the left and at half height, a point inside the pill whatever size its
  // text gives it.
  QTest::mouseClick(controller_->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, size().height() / 2));
  EXPECT_EQ(taps, 1);
}

TEST_F(PillControllerTest, AfterHideANewWindowComesButClicksDoNothingUntilTheHandlerIsSetAgain) {
  int taps = 0;
  int cancels = 0;
  controller_->on_tap = [&] { ++taps; };
  controller_->on_cancel = [&] { ++cancels; };
  controller_->update_state(recording);
  // A QPointer turns null when its object is destroyed, which lets the test see that the old
  // window is really gone.
  QPointer<QQuickWindow> first = controller_->window();
  controller_->hide();
  // The controller lets go of the window at once, while the object itself lives on until its
  // deferred deletion.
  EXPECT_EQ(controller_->window(), nullptr);
  EXPECT_FALSE(controller_->is_visible());
  EXPECT_FALSE(controller_->on_tap);
  EXPECT_FALSE(controller_->on_cancel);
  // Carries out the deferred deletions now, instead of leaving them to an event loop that this
  // test doesn't run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());

  controller_->update_state(recording);
  ASSERT_NE(controller_->window(), nullptr);
  EXPECT_TRUE(controller_->window()->isVisible());
  QTest::mouseClick(controller_->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, size().height() / 2));
  // hide() emptied the handlers, and the new window doesn't bring them back. The owner has to set
  // them again, as is done next.
  EXPECT_EQ(taps, 0);

  controller_->on_tap = [&] { ++taps; };
  QTest::mouseClick(controller_->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, size().height() / 2));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(cancels, 0);
}

TEST_F(PillControllerTest, ATapThatRemovesThePillFinishesSafely) {
  int taps = 0;
  controller_->on_tap = [&] {
    // Gives up the window while it is still handling the click, and empties on_tap while that
    // handler runs. The window's deletion has to wait until the event is over; the count raised
    // afterwards shows that the handler ran to its end.
    controller_->hide();
    ++taps;
  };
  controller_->update_state(recording);
  QTest::mouseClick(controller_->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, size().height() / 2));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(controller_->window(), nullptr);
  // Lets the window's deletion happen inside the test, while the controller still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PillControllerTest, TheTranscriptionIsNeverLogged) {
  test::LoggerCapture log(pill_log());
  controller_->update_state(recording);
  controller_->set_current_transcription("my secret words");
  controller_->resize_to_fit();
  // The text has to stay out of the log in the later states too, and when idle clears it.
  controller_->update_state(processing);
  controller_->update_state(idle);
  EXPECT_EQ(log.text().find("secret"), std::string::npos);
}

TEST(PillModel, EqualValuesAreStoredWithoutASignal) {
  DictationPillModel model;
  QSignalSpy states(&model, &DictationPillModel::stateChanged);
  QSignalSpy texts(&model, &DictationPillModel::transcriptionChanged);
  // A new model already is disabled and has an empty text, so these two calls change nothing.
  model.set_state(State{State::Disabled{}});
  model.set_transcription("");
  EXPECT_EQ(states.count(), 0);
  EXPECT_EQ(texts.count(), 0);

  model.set_state(State{State::Processing{.queue_length = 2}});
  // States are compared with their values: 2 after 2 is silent, while 3 after 2 is the same kind
  // of state but a change.
  model.set_state(State{State::Processing{.queue_length = 2}});
  EXPECT_EQ(states.count(), 1);
  model.set_state(State{State::Processing{.queue_length = 3}});
  EXPECT_EQ(states.count(), 2);
  EXPECT_EQ(model.queue_length(), 3);

  model.set_transcription("hello");
  model.set_transcription("hello");
  EXPECT_EQ(texts.count(), 1);
}

TEST(PillModel, ATapWithoutAHandlerDoesNothing) {
  DictationPillModel model;
  // No handler is set yet, so this tap has to pass without effect. The later one shows that the
  // same model calls a handler once it has one.
  model.tap();
  int taps = 0;
  model.on_tap = [&] { ++taps; };
  model.tap();
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace mw::views::dictation
