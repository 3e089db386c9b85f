// The bug report sheet's state over a caller of its own: the form's
// validity, the note and the preview the switch decides, the texts that
// reach the send action (the preview's, exactly), and the send's answers.
// The sheet's view is loaded offscreen over the same state.

#include "desktop/views/kit/bug_report_sheet.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/views/kit/kit.hpp"

namespace mw::kit {
namespace {

// Lets a send hang until the test answers it. The answer is announced by
// an action's `triggered`, a plain signal with no private tag for Qt to
// hand the awaiting functor as a null reference.
class SendGate {
 public:
  // The answer is stored before the trigger, because the trigger may resume the waiting send at
  // once and that reads it. Call this only while a send waits: a signal nobody awaits is lost.
  void answer(std::optional<QString> failure) {
    answer_ = std::move(failure);
    notifier_.trigger();
  }
  // Empty means both "succeeded" and "not answered yet", so it tells something only after the
  // notifier has fired.
  [[nodiscard]] std::optional<QString> given() const { return answer_; }
  [[nodiscard]] QAction* notifier() { return &notifier_; }

 private:
  QAction notifier_;
  std::optional<QString> answer_;
};

// The gate is borrowed and has to outlive the task, which is why the tests declare it before the
// sheet.
QCoro::Task<std::optional<QString>> wait_for_gate(SendGate* gate) {
  co_await qCoro(gate->notifier(), &QAction::triggered);
  co_return gate->given();
}

// Ends without waiting. The failure is taken by value, so the coroutine holds its own copy.
QCoro::Task<std::optional<QString>> answer_now(std::optional<QString> failure) { co_return failure; }

// The number goes into the seconds and the message: entry(1) is stamped at second 11 and reads
// "push 1 failed". Above 49 the seconds would pass 59.
models::ErrorLogEntry entry(int n) {
  return {.timestamp = "2026-01-02T03:04:" + std::to_string(10 + n) + "Z",
          .error_type = "SyncError",
          .message = "push " + std::to_string(n) + " failed"};
}

std::vector<models::ErrorLogEntry> entries(int count) {
  std::vector<models::ErrorLogEntry> made;
  for (int n = 1; n <= count; ++n) made.push_back(entry(n));
  return made;
}

// A caller that words the device information plainly and keeps what the
// sheet hands it.
struct Caller {
  std::vector<BugReportTexts> sent;
  // The entries each wording was asked for, by count.
  std::vector<std::size_t> worded;
  int dismissed = 0;
  std::optional<QString> failure;
  // When set, the gate's answer decides the send and failure is ignored.
  SendGate* gate = nullptr;

  // The callbacks capture this, so a Caller must stay in place and outlive the sheet made from its
  // setup.
  BugReportSheetSetup setup(std::optional<std::vector<models::ErrorLogEntry>> errors,
                            std::optional<QString> user_email = std::nullopt) {
    return BugReportSheetSetup{
        .user_email = std::move(user_email),
        .recent_errors = std::move(errors),
        .title = "Report a Bug",
        .subtitle = "Tell us what went wrong",
        .send_button_label = "Send Report",
        .success_title = "Report Sent",
        .device_information =
            [this](std::span<const models::ErrorLogEntry> given) {
              // Each entry adds one line to the text, so the preview's line breaks can be counted
              // as its entries.
              worded.push_back(given.size());
              QString text = QStringLiteral("Platform: Linux");
              for (const auto& error : given) text += QStringLiteral("\n") + QString::fromStdString(error.message);
              return text;
            },
        .on_send =
            [this](BugReportTexts texts) {
              sent.push_back(std::move(texts));
              // Looked up at each send, so a test can let one send end at once and make the next
              // one hang.
              return gate != nullptr ? wait_for_gate(gate) : answer_now(failure);
            },
        .on_dismiss = [this] { ++dismissed; },
    };
  }
};

// Blanks and line breaks at the ends, plus an indented second line, show what trimming removes and
// what it leaves.
void fill(BugReportSheetModel& sheet) {
  sheet.set_email(" me@example.com\n");
  sheet.set_subject("  Crash on open ");
  sheet.set_description("\nIt crashes.\n  Every time. \n");
}

// The address needs an @ and nothing more, so " @ " passes; subject and description each need a
// character that is not blank.
TEST(BugReportSheet, SendIsOnlyPossibleForAValidForm) {
  struct Case {
    const char* name;
    QString email;
    QString subject;
    QString description;
    bool valid;
  };
  const Case cases[] = {
      {"all three filled", "me@example.com", "Crash", "It crashes", true},
      {"an address without @", "me.example.com", "Crash", "It crashes", false},
      {"a blank address", " \n ", "Crash", "It crashes", false},
      {"an address that is only @ and spaces", " @ ", "Crash", "It crashes", true},
      {"a subject of spaces and line breaks", "me@example.com", " \n\t", "It crashes", false},
      {"a description of spaces and line breaks", "me@example.com", "Crash", "\n \n", false},
      {"nothing typed", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caller caller;
    BugReportSheetModel sheet(caller.setup(std::nullopt));
    sheet.set_email(c.email);
    sheet.set_subject(c.subject);
    sheet.set_description(c.description);
    // The two agree here because nothing has been sent yet. can_send is also false while a send
    // runs and after one has succeeded, as later tests check.
    EXPECT_EQ(sheet.is_valid(), c.valid);
    EXPECT_EQ(sheet.can_send(), c.valid);
    QCoro::waitFor(sheet.send_report());
    // An invalid form is never sent, and nothing changes.
    EXPECT_EQ(caller.sent.size(), c.valid ? 1U : 0U);
    EXPECT_EQ(sheet.show_success(), c.valid);
    EXPECT_TRUE(sheet.error_message().isEmpty());
  }
}

TEST(BugReportSheet, TheNoteAndThePreviewFollowTheEntriesAndTheSwitch) {
  struct Case {
    const char* name;
    std::optional<std::vector<models::ErrorLogEntry>> errors;
    bool include;
    QString note;
    std::size_t attached;
  };
  const QString plain = "Device info will be included automatically.";
  const Case cases[] = {
      {"no entries given", std::nullopt, true, plain, 0},
      {"an empty list", std::vector<models::ErrorLogEntry>{}, true, plain, 0},
      {"one entry", entries(1), true, "Device info and 1 recent error(s) will be included.", 1},
      {"25 entries, all counted", entries(25), true, "Device info and 25 recent error(s) will be included.", 25},
      {"25 entries, switched off", entries(25), false, plain, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caller caller;
    BugReportSheetModel sheet(caller.setup(c.errors));
    sheet.set_include_errors(c.include);
    EXPECT_EQ(sheet.attachment_note(), c.note);
    // This tells whether entries were given, not whether they go along: with the switch off it
    // stays true.
    EXPECT_EQ(sheet.has_recent_errors(), c.errors && !c.errors->empty());
    // Guards the back() below, which is undefined on an empty vector. The text may be worded more
    // than once, so the last wording is the one that counts.
    ASSERT_FALSE(caller.worded.empty());
    EXPECT_EQ(caller.worded.back(), c.attached);
    EXPECT_EQ(sheet.preview().count(QStringLiteral("\n")), static_cast<qsizetype>(c.attached));
  }
}

TEST(BugReportSheet, WhatIsSentIsTheTrimmedTextsAndThePreviewAsShown) {
  Caller caller;
  BugReportSheetModel sheet(caller.setup(entries(2)));
  fill(sheet);
  // Taken before the send and compared with what arrives, so the user has seen exactly the text
  // that goes out.
  const QString shown = sheet.preview();
  EXPECT_EQ(shown, "Platform: Linux\npush 1 failed\npush 2 failed");
  QCoro::waitFor(sheet.send_report());
  ASSERT_EQ(caller.sent.size(), 1U);
  // Only the ends are trimmed: the line break and the two spaces before "Every" stay.
  EXPECT_EQ(caller.sent[0], (BugReportTexts{.email = "me@example.com",
                                            .subject = "Crash on open",
                                            .description = "It crashes.\n  Every time.",
                                            .device_information = shown}));
  EXPECT_TRUE(sheet.show_success());
  EXPECT_FALSE(sheet.is_sending());
  // The form is still filled, yet a report that went out cannot be sent a second time.
  EXPECT_FALSE(sheet.can_send());
}

TEST(BugReportSheet, WithTheSwitchOffNoEntryIsSent) {
  Caller caller;
  BugReportSheetModel sheet(caller.setup(entries(3)));
  fill(sheet);
  sheet.set_include_errors(false);
  EXPECT_EQ(sheet.preview(), "Platform: Linux");
  QCoro::waitFor(sheet.send_report());
  ASSERT_EQ(caller.sent.size(), 1U);
  EXPECT_EQ(caller.sent[0].device_information, "Platform: Linux");
  // Switched on again, the entries are back in what would go.
  Caller second;
  BugReportSheetModel again(second.setup(entries(3)));
  // Switching off must only leave the entries out of the text; they stay with the sheet, or the
  // second call could not bring them back.
  again.set_include_errors(false);
  again.set_include_errors(true);
  EXPECT_EQ(again.preview(), "Platform: Linux\npush 1 failed\npush 2 failed\npush 3 failed");
}

TEST(BugReportSheet, AFailureIsShownAsItIsAndTheNextSendClearsIt) {
  SendGate gate;
  Caller caller;
  caller.failure = QStringLiteral("Network error: Mailbox full");
  BugReportSheetModel sheet(caller.setup(std::nullopt));
  fill(sheet);
  QCoro::waitFor(sheet.send_report());
  EXPECT_EQ(sheet.error_message(), "Network error: Mailbox full");
  EXPECT_FALSE(sheet.show_success());
  EXPECT_FALSE(sheet.is_sending());
  EXPECT_TRUE(sheet.can_send());
  // The text is kept as typed, blanks included, since trimming applies to what is sent and not to
  // the form.
  EXPECT_EQ(sheet.subject(), "  Crash on open ");

  // Sent again: the line is cleared as the send starts.
  caller.gate = &gate;
  // The task runs up to its first wait within this call, so the state can be checked before any
  // event is handled.
  QCoro::Task<void> running = sheet.send_report();
  EXPECT_TRUE(sheet.is_sending());
  EXPECT_TRUE(sheet.error_message().isEmpty());
  EXPECT_EQ(sheet.send_label(), "Sending...");
  // An empty answer is a success, even though the caller's failure text is still set.
  gate.answer(std::nullopt);
  QCoro::waitFor(std::move(running));
  EXPECT_TRUE(sheet.show_success());
  EXPECT_EQ(caller.sent.size(), 2U);
}

TEST(BugReportSheet, WhileASendRunsNothingMoreIsSentAndCancelWaits) {
  SendGate gate;
  Caller caller;
  caller.gate = &gate;
  BugReportSheetModel sheet(caller.setup(std::nullopt));
  fill(sheet);
  EXPECT_EQ(sheet.send_label(), "Send Report");
  QCoro::Task<void> running = sheet.send_report();
  // The rest makes sense only while the first send hangs, so the test stops here if it does not.
  ASSERT_TRUE(sheet.is_sending());
  EXPECT_FALSE(sheet.can_send());
  // The button and Return again, and Cancel: none of them does anything.
  sheet.send();
  // This second send has to end by itself. Were it to wait for the gate, which is answered only
  // further down, the test would hang here.
  QCoro::waitFor(sheet.send_report());
  sheet.dismiss();
  EXPECT_EQ(caller.sent.size(), 1U);
  EXPECT_EQ(caller.dismissed, 0);
  gate.answer(std::nullopt);
  QCoro::waitFor(std::move(running));
  ASSERT_TRUE(sheet.show_success());
  // Done closes the sheet.
  sheet.dismiss();
  // One and not two: the dismissal during the send was dropped, not put off until the send had
  // ended.
  EXPECT_EQ(caller.dismissed, 1);
}

// A given address is shown untrimmed and set_email leaves it alone; its leading blank is removed
// only in what is sent.
TEST(BugReportSheet, TheSignedInAddressIsTakenAsItIsAndKept) {
  Caller caller;
  BugReportSheetModel sheet(caller.setup(std::nullopt, QStringLiteral(" ada@example.com")));
  EXPECT_EQ(sheet.email(), " ada@example.com");
  EXPECT_FALSE(sheet.email_editable());
  sheet.set_email("other@example.com");
  EXPECT_EQ(sheet.email(), " ada@example.com");
  sheet.set_subject("Crash");
  sheet.set_description("It crashes");
  QCoro::waitFor(sheet.send_report());
  ASSERT_EQ(caller.sent.size(), 1U);
  EXPECT_EQ(caller.sent[0].email, "ada@example.com");
}

// The view over the same state: what it shows is the state's preview, and
// its switch changes what goes.
TEST(BugReportSheet, TheViewShowsThePreviewTheSwitchDecides) {
  Caller caller;
  // Declared before the engine and the view, so it is destroyed after them; the view is given a
  // plain pointer to it.
  auto sheet = std::make_unique<BugReportSheetModel>(caller.setup(entries(2)));
  QQmlEngine engine;
  register_kit(engine);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/views/kit/BugReportSheet.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> view(
      component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(sheet.get())}}));
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  // The items are found by object name, so renaming one in the QML gives a null pointer and stops
  // the test at the checks below.
  auto* preview = view->findChild<QObject*>(QStringLiteral("bugReportPreview"));
  auto* note = view->findChild<QObject*>(QStringLiteral("bugReportAttachmentNote"));
  auto* toggle = view->findChild<QObject*>(QStringLiteral("bugReportIncludeErrors"));
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(preview->property("text").toString(), sheet->preview());
  EXPECT_EQ(note->property("text").toString(), "Device info and 2 recent error(s) will be included.");
  EXPECT_TRUE(toggle->property("visible").toBool());
  // Typed into the field, the text reaches the state; set on the state, the
  // field shows it.
  auto* subject = view->findChild<QObject*>(QStringLiteral("bugReportSubject"));
  ASSERT_NE(subject, nullptr);
  subject->setProperty("text", QStringLiteral("Crash"));
  // Setting the property from code does not count as typing, so the signal that follows a user's
  // edit is raised by hand.
  ASSERT_TRUE(QMetaObject::invokeMethod(subject, "textEdited"));
  EXPECT_EQ(sheet->subject(), "Crash");
  // Tried after the edit, so writing into the field must not have cut it off from the state.
  sheet->set_subject(QStringLiteral("Crash on open"));
  EXPECT_EQ(subject->property("text").toString(), "Crash on open");

  // Again in two steps: the switch is flipped, then toggled is raised as it would be for a user.
  // The state has to change before the preview and the note can follow.
  ASSERT_TRUE(QMetaObject::invokeMethod(toggle, "toggle"));
  ASSERT_TRUE(QMetaObject::invokeMethod(toggle, "toggled"));
  EXPECT_FALSE(sheet->include_errors());
  EXPECT_EQ(preview->property("text").toString(), "Platform: Linux");
  EXPECT_EQ(note->property("text").toString(), "Device info will be included automatically.");
}

}  // namespace
}  // namespace mw::kit
