// The kit gallery's bug report page over the feedback service and the
// hosted backend's emulator: what the function receives is, byte for byte,
// the text the sheet showed; the switch keeps the error log out; the
// function's refusals reach the sheet's error line.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/bug_report_gallery.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/views/kit/kit.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/cloud/functions_bug_report.hpp"

namespace mw::shell {
namespace {

// Each test puts a FeedbackService on the fixture's manager and a BugReportGallery on that
// service, then works the gallery's sheet as a user would. What the sheet previewed is compared
// with what the emulator recorded. The service is passed to the gallery by reference, so it is
// declared first and outlives it. send_report() is a coroutine, and a test waits for it to finish
// before it reads the sheet's outcome or the emulator's reports.
class BugReportGalleryTest : public services::test_support::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    store_a_sign_in();
    start();
  }

  // A fixture machine: nothing readable beneath the root but what is given.
  services::DeviceInfoSources sources() const {
    // Fixed release and version strings and a temporary root keep the device text the same on
    // every machine and between two calls, which the comparisons with collect_device_info() need.
    return {.root = root_.path(), .kernel_release = "6.1.0-18-amd64", .app_version = "0.1.3", .build_version = "42"};
  }

  // The tests search for these strings. The first entry has two secrets in its message and a
  // context; the second has no context, so both shapes of entry are formatted.
  static std::vector<models::ErrorLogEntry> logged() {
    return {{.timestamp = "2026-01-02T03:04:05Z",
             .error_type = "HttpError",
             .message = "401 from /rest/v1/notes?apikey=sb_secret_key_1 with Bearer tok_abc",
             .context = "note Taxes 2026.md"},
            {.timestamp = "2026-01-02T03:05:00Z", .error_type = "IoError", .message = "disk full"}};
  }

  // The space after the address and the one before the description are deliberate: the report is
  // expected without them, while the line break inside the description must survive.
  static void fill(kit::BugReportSheetModel& sheet) {
    sheet.set_email("ada@example.com ");
    sheet.set_subject("Crash on open");
    sheet.set_description(" It crashes.\nEvery time.");
  }

  test::TempDir root_;
};

TEST_F(BugReportGalleryTest, TheFunctionReceivesTheTextThePreviewShowed) {
  services::FeedbackService feedback(*manager_, sources());
  BugReportGallery gallery(feedback, logged());
  kit::BugReportSheetModel& sheet = *gallery.sheet_model();
  // Copied before the form is filled, so the comparison after the send also shows that address,
  // subject and description leave this text unchanged.
  const std::string shown = sheet.preview().toStdString();
  EXPECT_TRUE(shown.starts_with(feedback.collect_device_info() + "\n\n--- Recent Errors ---\n")) << shown;
  EXPECT_NE(shown.find("    Context: note Taxes 2026.md\n"), std::string::npos) << shown;
  // No secret of the log reaches the preview, so none is sent.
  EXPECT_NE(shown.find("apikey=[redacted] with Bearer [redacted]"), std::string::npos) << shown;
  // Finding the redacted form does not rule out a second, raw copy elsewhere in the text, so each
  // secret is searched for by itself.
  for (const char* secret : {"sb_secret_key_1", "tok_abc"}) EXPECT_EQ(shown.find(secret), std::string::npos);

  fill(sheet);
  QCoro::waitFor(sheet.send_report());
  ASSERT_TRUE(sheet.show_success()) << sheet.error_message().toStdString();
  const auto reports = emulator_.bug_reports();
  // An assertion, since reports[0] below needs an element to read.
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0]["deviceInfo"].get<std::string>(), shown) << "byte for byte";
  EXPECT_EQ(reports[0]["email"], "ada@example.com");
  EXPECT_EQ(reports[0]["description"], "It crashes.\nEvery time.");
}

TEST_F(BugReportGalleryTest, WithTheSwitchOffNoEntryIsSent) {
  services::FeedbackService feedback(*manager_, sources());
  BugReportGallery gallery(feedback, logged());
  kit::BugReportSheetModel& sheet = *gallery.sheet_model();
  // The gallery still holds both log entries, so their absence below is the switch's doing and not
  // that of an empty log.
  sheet.set_include_errors(false);
  // Full equality: neither the section's heading nor the blank line before it may remain.
  EXPECT_EQ(sheet.preview().toStdString(), feedback.collect_device_info());
  fill(sheet);
  QCoro::waitFor(sheet.send_report());
  ASSERT_TRUE(sheet.show_success()) << sheet.error_message().toStdString();
  const auto reports = emulator_.bug_reports();
  ASSERT_EQ(reports.size(), 1U);
  const std::string sent = reports[0]["deviceInfo"].get<std::string>();
  EXPECT_EQ(sent, sheet.preview().toStdString());
  EXPECT_EQ(sent.find("Recent Errors"), std::string::npos);
  EXPECT_EQ(sent.find("disk full"), std::string::npos);
}

TEST_F(BugReportGalleryTest, TheFunctionsRefusalsReachTheErrorLine) {
  struct Case {
    const char* name;
    int status;
    std::optional<nlohmann::ordered_json> body;
    QString shown;
  };
  // In the first case the server's own "slow down" gives way to a fixed text for 429. In the
  // second the status is 200, yet the error in the body still makes the send fail, and its words
  // are shown.
  const Case cases[] = {
      {"too many reports", 429, test::cloud::bug_report_reply(false, "slow down"),
       "Network error: Too many reports. Please try again later."},
      {"an error in the answer", 200, test::cloud::bug_report_reply(true, "Mailbox full"),
       "Network error: Mailbox full"},
  };
  services::FeedbackService feedback(*manager_, sources());
  BugReportGallery gallery(feedback, {});
  kit::BugReportSheetModel& sheet = *gallery.sheet_model();
  // Filled once for both cases: the second send uses the form as the first refusal left it, which
  // is why can_send() must be true again.
  fill(sheet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous case's answer, so it has to come before the send.
    emulator_.set_function("send-bug-report", test::cloud::bug_report_answering(c.status, c.body));
    QCoro::waitFor(sheet.send_report());
    EXPECT_EQ(sheet.error_message(), c.shown);
    EXPECT_FALSE(sheet.show_success());
    EXPECT_TRUE(sheet.can_send());
  }
  // A refused report still reached the function and is recorded: two cases, two reports.
  EXPECT_EQ(emulator_.bug_reports().size(), std::size(cases));
}

TEST_F(BugReportGalleryTest, DoneGivesTheGalleryAFreshSheet) {
  services::FeedbackService feedback(*manager_, sources());
  // The address given here fills the first sheet and must also fill the one that follows it.
  BugReportGallery gallery(feedback, logged(), QStringLiteral("ada@example.com"));
  QSignalSpy changed(&gallery, &BugReportGallery::sheetChanged);
  // After dismiss() this pointer is only compared, never followed, because the gallery has let go
  // of that sheet.
  kit::BugReportSheetModel* first = gallery.sheet_model();
  EXPECT_EQ(first->email(), "ada@example.com");
  first->set_subject("Crash");
  first->set_description("It crashes");
  QCoro::waitFor(first->send_report());
  ASSERT_TRUE(first->show_success()) << first->error_message().toStdString();
  first->dismiss();
  EXPECT_EQ(changed.count(), 1);
  ASSERT_NE(gallery.sheet_model(), first);
  EXPECT_FALSE(gallery.sheet_model()->show_success());
  EXPECT_TRUE(gallery.sheet_model()->subject().isEmpty());
  EXPECT_EQ(gallery.sheet_model()->email(), "ada@example.com");
}

// The gallery page as the lead's gallery loads it: the sheet's view shows the
// preview the function then receives, and Done brings an empty form.
TEST_F(BugReportGalleryTest, ThePageShowsWhatIsSent) {
  services::FeedbackService feedback(*manager_, sources());
  BugReportGallery gallery(feedback, logged());
  // Declared after the gallery, so page, component and engine are destroyed before the object
  // their bindings read.
  QQmlEngine engine;
  kit::register_kit(engine);
  // Set before the page is created, so its bindings find the name at once. The engine does not
  // take ownership of the gallery.
  engine.rootContext()->setContextProperty(QStringLiteral("bugReportGallery"), &gallery);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/views/kit/BugReportGalleryPage.qml")));
  std::unique_ptr<QObject> page(component.create());
  ASSERT_NE(page, nullptr) << component.errorString().toStdString();
  // Looks the item up on each call and gives an empty string when it is missing, so the check that
  // the preview is not empty covers both failures.
  auto shown = [&page] {
    auto* preview = page->findChild<QObject*>(QStringLiteral("bugReportPreview"));
    return preview != nullptr ? preview->property("text").toString() : QString();
  };
  EXPECT_FALSE(page->findChild<QObject*>(QStringLiteral("galleryNoFeedback"))->property("visible").toBool());
  const QString preview = shown();
  ASSERT_FALSE(preview.isEmpty());

  kit::BugReportSheetModel& sheet = *gallery.sheet_model();
  fill(sheet);
  QCoro::waitFor(sheet.send_report());
  ASSERT_TRUE(sheet.show_success()) << sheet.error_message().toStdString();
  const auto reports = emulator_.bug_reports();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(QString::fromStdString(reports[0]["deviceInfo"].get<std::string>()), preview);

  auto* done = page->findChild<QObject*>(QStringLiteral("bugReportDone"));
  ASSERT_NE(done, nullptr);
  // Emits the button's signal directly, so no window or mouse is needed; the call returns false if
  // there is no such signal.
  ASSERT_TRUE(QMetaObject::invokeMethod(done, "clicked"));
  // The old sheet and its view go once deferred deletions run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Looked up only after the deletions have run, or the search could find the old sheet's field.
  auto* subject = page->findChild<QObject*>(QStringLiteral("bugReportSubject"));
  ASSERT_NE(subject, nullptr);
  EXPECT_TRUE(subject->property("text").toString().isEmpty());
  EXPECT_FALSE(gallery.sheet_model()->show_success());
}

}  // namespace
}  // namespace mw::shell
