// The injector's last way: a paste through the application's clipboard,
// which gets its earlier content back afterwards unless someone wrote it
// meanwhile. The paste goes to a plain X11 window that reads the clipboard
// on Ctrl+V.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/dictation/log.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

// Long enough for the window to read its paste, and for a copy meanwhile,
// before the restore, however busy the machine.
constexpr std::chrono::milliseconds slow_restore{2000};
// Used below only as a difference: 2250ms less 2000ms leaves 250ms to go on watching after a
// restore has been seen.
constexpr auto past_the_restore = slow_restore + std::chrono::milliseconds(250);

class InjectorClipboardTest : public test::InjectorTest {
 protected:
  void SetUp() override {
    InjectorTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before going on. TearDown still runs then, with no children to end.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!test::program_on_path("xclip")) GTEST_SKIP() << "xclip is not installed";
    clipboard_ = QGuiApplication::clipboard();
  }
  void TearDown() override {
    for (auto& child : owners_) test::end_child(child);
  }

  // Another client owning the clipboard with `text`, until it loses it.
  void copy_in_another_client(const std::string& text) {
    // The number of children so far names the file, copy0 and then copy1, so a later copy never
    // overwrites a file an earlier client was given.
    const auto file = dir_.path() / ("copy" + std::to_string(owners_.size()));
    test::write_file(file, text);
    // Read before the child starts, because the new client takes the ownership away. It decides
    // which sign of the finished copy can be waited for.
    const bool was_ours = clipboard_->ownsClipboard();
    owners_.push_back(test::spawn_child(
        {test::program_on_path("xclip")->string(), "-selection", "clipboard", "-quiet", "-i", file.string()},
        {{"DISPLAY", display()}}));
    // If this process owned the clipboard, losing it shows that the copy has happened. Otherwise
    // ownsClipboard() is false from the start and proves nothing, so the text itself is awaited.
    if (was_ours) {
      ASSERT_TRUE(test::pump_until([&] { return !clipboard_->ownsClipboard(); }));
    } else {
      ASSERT_TRUE(test::pump_until([&] { return clipboard_->text() == QString::fromStdString(text); }));
    }
  }

  // A window that reads the clipboard on Ctrl+V, with the focus.
  std::unique_ptr<test::X11Probe> focused_probe(const std::vector<std::string>& options = {}) {
    auto probe = std::make_unique<test::X11Probe>(display(), options);
    // ASSERT_NE returns without a value and would not compile in a function that returns the
    // probe, so a missing window is only recorded here and the test runs on.
    EXPECT_NE(probe->window(), 0U);
    focus(probe->window());
    return probe;
  }

  bool wait_for_pastes(test::X11Probe& probe, std::size_t count) {
    // The probe's pastes add up over a test, so count is the total so far: the second paste is
    // awaited with 2, not 1.
    return test::pump_until([&] { return probe.pastes().size() >= count; });
  }

  // Every format of the clipboard's content and its data.
  std::map<std::string, std::string> clipboard_formats() {
    // The map sorts by format name, so two snapshots compare equal whatever order the formats are
    // listed in. No mime data gives an empty map.
    std::map<std::string, std::string> out;
    if (const QMimeData* data = clipboard_->mimeData()) {
      for (const QString& format : data->formats()) out[format.toStdString()] = data->data(format).toStdString();
    }
    return out;
  }

  // Owned by QGuiApplication, never deleted here; null until SetUp has passed its skip checks.
  QClipboard* clipboard_ = nullptr;
  test::TempDir dir_;
  std::vector<test::SpawnedChild> owners_;
};

TEST_F(InjectorClipboardTest, PastesTheTextMarkedSecretAndPutsEveryEarlierFormatBack) {
  // setMimeData() takes ownership of this object, so it is not deleted here. Text, HTML and the
  // custom type make the three formats asserted below.
  auto* earlier = new QMimeData();
  earlier->setText(QStringLiteral("earlier text"));
  earlier->setHtml(QStringLiteral("<b>earlier</b>"));
  earlier->setData(QStringLiteral("application/x-marblewick-note"), QByteArrayLiteral("note bytes"));
  clipboard_->setMimeData(earlier);
  const auto before = clipboard_formats();
  ASSERT_EQ(before.size(), 3U);
  const auto probe = focused_probe();
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display(), slow_restore);

  ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
  ASSERT_NE(clipboard_->mimeData(), nullptr);
  // Clipboard managers that honour this hint keep the content out of their history.
  EXPECT_EQ(clipboard_->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
  ASSERT_TRUE(wait_for_pastes(*probe, 1));
  EXPECT_EQ(probe->pastes(), std::vector<std::string>{"dictated words"});
  EXPECT_EQ(probe->typed(), "[Ctrl+v]");

  // Comparing whole maps also proves that the secret hint is gone: one format too many would make
  // them differ.
  EXPECT_TRUE(test::pump_until([&] { return clipboard_formats() == before; })) << log.text();
  EXPECT_TRUE(log.has("info Clipboard restored to previous contents (3 formats)")) << log.text();
}

TEST_F(InjectorClipboardTest, AnotherApplicationsTextComesBack) {
  copy_in_another_client("from another application");
  const auto probe = focused_probe();
  X11TextInjector injector(display(), slow_restore);
  ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
  ASSERT_TRUE(wait_for_pastes(*probe, 1));
  EXPECT_EQ(probe->pastes(), std::vector<std::string>{"dictated words"});
  EXPECT_TRUE(test::pump_until([&] { return clipboard_->text() == QStringLiteral("from another application"); }))
      << clipboard_->text().toStdString();
  // The other client lost the clipboard to the paste, so what came back is a copy that this
  // process now offers.
  EXPECT_TRUE(clipboard_->ownsClipboard());
}

TEST_F(InjectorClipboardTest, AnEmptyClipboardIsEmptyAgain) {
  clipboard_->clear();
  ASSERT_TRUE(clipboard_->text().isEmpty());
  const auto probe = focused_probe();
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
  ASSERT_TRUE(wait_for_pastes(*probe, 1));
  EXPECT_TRUE(test::pump_until([&] { return log.has("info Clipboard cleared (no previous contents)"); })) << log.text();
  // Empty again means that this process no longer owns the clipboard, not that it offers an empty
  // text.
  EXPECT_FALSE(clipboard_->ownsClipboard());
  EXPECT_TRUE(clipboard_->text().isEmpty()) << clipboard_->text().toStdString();
}

TEST_F(InjectorClipboardTest, ACopyMeanwhileIsKept) {
  enum class Copier { another_client, this_process };
  // The two copiers differ in ownership: another client takes it away, while a copy in this
  // process leaves it here, so ownership alone cannot show that the content changed.
  for (const Copier copier : {Copier::another_client, Copier::this_process}) {
    SCOPED_TRACE(copier == Copier::another_client ? "another client" : "this process");
    clipboard_->setText(QStringLiteral("earlier text"));
    const auto probe = focused_probe();
    test::LoggerCapture log(dictation_log());
    X11TextInjector injector(display(), slow_restore);
    ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
    ASSERT_TRUE(wait_for_pastes(*probe, 1));
    if (copier == Copier::another_client) {
      copy_in_another_client("copied meanwhile");
    } else {
      clipboard_->setText(QStringLiteral("copied meanwhile"));
    }
    // The log line is awaited, not the text, which already reads "copied meanwhile" before the
    // restore falls due and would pass too early.
    EXPECT_TRUE(test::pump_until([&] { return log.has("info Clipboard was modified by user, skipping restore"); }))
        << log.text();
    EXPECT_EQ(clipboard_->text().toStdString(), "copied meanwhile");
  }
}

TEST_F(InjectorClipboardTest, TwoPastesInARowPutBackTheContentFromBeforeTheFirst) {
  clipboard_->setText(QStringLiteral("earlier text"));
  const auto probe = focused_probe();
  test::LoggerCapture log(dictation_log());
  X11TextInjector injector(display(), slow_restore);
  ASSERT_TRUE(injector.inject_via_clipboard("first words"));
  ASSERT_TRUE(wait_for_pastes(*probe, 1));
  // The first restore is still pending and the clipboard holds "first words". Content saved afresh
  // at this point would bring those back instead of "earlier text".
  ASSERT_TRUE(injector.inject_via_clipboard("second words"));
  ASSERT_TRUE(wait_for_pastes(*probe, 2));
  EXPECT_EQ(probe->pastes(), (std::vector<std::string>{"first words", "second words"}));
  ASSERT_TRUE(test::pump_until([&] { return !log.lines_starting("info Clipboard restored").empty(); }));
  test::pump_for(past_the_restore - slow_restore);
  EXPECT_EQ(clipboard_->text().toStdString(), "earlier text");
  // The prefix matches restored, cleared and skipped lines alike, so one line means that the two
  // pastes ended in a single restore, with nothing more in the extra 250ms.
  EXPECT_EQ(log.lines_starting("info Clipboard").size(), 1U) << log.text();
}

TEST_F(InjectorClipboardTest, TheEarlierContentComesBackAQuarterSecondAfterThePaste) {
  clipboard_->setText(QStringLiteral("earlier text"));
  const auto probe = focused_probe();
  X11TextInjector injector(display());
  // Taken before the call, so the measured time includes the injection itself. Only the lower
  // bound is checked, and a slow machine cannot break it.
  const auto pasted_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
  std::optional<std::chrono::steady_clock::time_point> restored_at;
  QObject context;
  // Connected after the injection, so that changes signalled during that call are not taken for
  // the restore; later ones do not move the first time. The context is declared after restored_at
  // and destroyed before it, which ends the connection while the captured variable still exists.
  QObject::connect(clipboard_, &QClipboard::changed, &context, [&] {
    if (!restored_at) restored_at = std::chrono::steady_clock::now();
  });
  ASSERT_TRUE(test::pump_until([&] { return restored_at.has_value(); }));
  EXPECT_GE(*restored_at - pasted_at, X11TextInjector::clipboard_restore_delay);
  EXPECT_EQ(clipboard_->text().toStdString(), "earlier text");
}

TEST_F(InjectorClipboardTest, ATerminalGetsCtrlShiftV) {
  clipboard_->setText(QStringLiteral("earlier text"));
  const auto probe = focused_probe({"--class", "Gnome-terminal"});
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
  ASSERT_TRUE(wait_for_pastes(*probe, 1));
  // The window class is all that sets this probe apart from the plain one, which gets "[Ctrl+v]"
  // for the same call.
  EXPECT_EQ(probe->typed(), "[Ctrl+Shift+v]");
  EXPECT_EQ(probe->pastes(), std::vector<std::string>{"dictated words"});
}

TEST_F(InjectorClipboardTest, AClipboardStillBorrowedIsGivenBackWhenTheInjectorGoes) {
  clipboard_->setText(QStringLiteral("earlier text"));
  const auto probe = focused_probe();
  {
    // With the 2000ms delay the restore is still pending when this scope ends, so the injector's
    // destruction has to bring it about.
    X11TextInjector injector(display(), slow_restore);
    ASSERT_TRUE(injector.inject_via_clipboard("dictated words"));
    ASSERT_TRUE(wait_for_pastes(*probe, 1));
  }
  // Read without pumping events first: the earlier text must be back by the time the destructor
  // returns.
  EXPECT_EQ(clipboard_->text().toStdString(), "earlier text");
}

}  // namespace
}  // namespace mw::services
