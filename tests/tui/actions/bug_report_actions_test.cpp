// The bug report dialog walked through its prompts, and its submission to
// the hosted-backend emulator's "send-bug-report" function.

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <fstream>

#include "tests/support/cloud/emulator.hpp"
#include "tests/support/cloud/functions_bug_report.hpp"
#include "tests/tui/actions/prompt_typing.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "core/daemon/bug_report.hpp"

namespace mw::tui::testing {
namespace {

using test::cloud::bug_report_answering;
using test::cloud::bug_report_reply;

// Drives the bug report dialog through the App's action handler and checks both the dialog's state
// and what the emulator received. The fixture points the App's environment at the emulator,
// open_dialog makes the App on first use, and reach_review types the three answers until the step
// stands at 3, from where submit can send. A sent report moves the step to 5, while a failed one
// leaves it at 3 with the reason in the error field. The expected device info takes its
// architecture from uname, so the comparison does not depend on the machine running the tests.
std::string machine() {
  struct utsname u {};
  EXPECT_EQ(::uname(&u), 0);
  return u.machine;
}

class BugReportTest : public AppFixture {
 protected:
  // These are set before any App exists; a test that wants other values has to change env before
  // its first make or open_dialog.
  BugReportTest() {
    env["SUPABASE_URL"] = cloud.base_url();
    env["SUPABASE_ANON_KEY"] = cloud.anon_key();
  }
  // The App's pooled connections go before the emulator that serves them.
  ~BugReportTest() override { app.reset(); }

  // An App the test already made is reused, so a user signed in beforehand is still there when the
  // dialog opens.
  App& open_dialog() {
    App& a = app ? *app : make();
    EXPECT_FALSE(a.handle_tui_action(TuiAction(TuiActionKind::OpenBugReport), KeyInput{}));
    return a;
  }
  // Valid only while the App exists and its dialog is open, since neither is checked here.
  BugReportDialogContext& dialog() { return *app->context.bug_report_dialog; }

  // Through the three prompts to the review.
  void reach_review() {
    App& a = open_dialog();
    // A failing ASSERT leaves only this helper and not the calling test, which then goes on from
    // whatever step was reached.
    ASSERT_TRUE(submit_prompt(a, "me@example.com"));
    ASSERT_TRUE(submit_prompt(a, "Crash on open"));
    ASSERT_TRUE(submit_prompt(a, "It crashes.\nEvery time."));
    ASSERT_EQ(dialog().step, 3);
  }
  void submit() { (void)app->handle_tui_action(TuiAction(TuiActionKind::BugReportSubmit), KeyInput{}); }
  void back() { (void)app->handle_tui_action(TuiAction(TuiActionKind::BugReportBack), KeyInput{}); }

  // Appends, so calls within one test add up: one line before and one after opening give a count
  // of 2 at the review. Each line is one JSON entry.
  void log_errors(const std::vector<std::string>& lines) {
    const auto dir = home() / ".marblewick";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "errors.log", std::ios::app);
    for (const auto& line : lines) out << line << "\n";
  }

  // The version is written out and has to follow the one the App reports. There is no newline at
  // the end, so a test can append the errors section directly.
  std::string summary() const {
    return "Platform: linux\nArchitecture: " + machine() + "\nApp Version: 0.1.3\nClient: TUI";
  }

  // As a member of the derived class this would be destroyed before the inherited app, which is
  // why the destructor resets app by hand.
  test::cloud::CloudEmulator cloud;
};

TEST_F(BugReportTest, OpeningSignedInFillsTheAddressAndItsPrompt) {
  App& a = make();
  // The user has to be set before the dialog opens, because opening is what fills in the address.
  // The step is still 0 afterwards: a prefilled address must be submitted like a typed one.
  a.context.auth_state.user = SignedInUser{"u1", "me@example.com"};
  open_dialog();
  EXPECT_EQ(dialog().email, "me@example.com");
  EXPECT_EQ(dialog().step, 0);
  EXPECT_EQ(prompt_text(a), "me@example.com");
  EXPECT_EQ(prompt_title(a), "Enter your email address:");
  EXPECT_EQ(dialog().device_info, summary());
}

TEST_F(BugReportTest, EachPromptTrimsOrRefusesAndReopensAsTyped) {
  struct Case {
    const char* typed;
    std::uint8_t step_before;
    std::uint8_t step_after;
    std::optional<std::string> error;
    // Without a value no prompt is open, as at the review; an empty text means a prompt is open
    // with nothing in it.
    std::optional<std::string> prompt_after;  // the reopened or next prompt's text
  };
  // The rows run in order on one dialog, so each starts where the one above ended: the bad address
  // leaves the step at 0, the good one moves it to 1, and the blank subject is then tried at 1.
  // Moving a row breaks the check of step_before.
  const Case cases[] = {
      {"  nodomain@ ", 0, 0, "Please enter a valid email address", "  nodomain@ "},
      {"  me@example.com  ", 0, 1, std::nullopt, ""},
      {"   ", 1, 1, "Please enter a subject", "   "},
      {" Crash ", 1, 2, std::nullopt, ""},
      {"\n\n", 2, 2, "Please describe the issue", "\n\n"},
      {"\n It crashes \n", 2, 3, std::nullopt, std::nullopt},
  };
  App& a = open_dialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(dialog().step, c.step_before);
    ASSERT_TRUE(submit_prompt(a, c.typed));
    EXPECT_EQ(dialog().step, c.step_after);
    EXPECT_EQ(dialog().error, c.error);
    EXPECT_EQ(prompt_text(a), c.prompt_after);
  }
  // The stored texts are trimmed, whereas a refused text came back in its prompt with its blanks.
  EXPECT_EQ(dialog().email, "me@example.com");
  EXPECT_EQ(dialog().subject, "Crash");
  EXPECT_EQ(dialog().description, "It crashes");
}

TEST_F(BugReportTest, BackReopensTheStoredTextsAndAFreshPassStartsEmpty) {
  reach_review();
  back();
  EXPECT_EQ(dialog().step, 2);
  EXPECT_EQ(prompt_text(*app), "It crashes.\nEvery time.");
  back();
  EXPECT_EQ(prompt_text(*app), "Crash on open");
  back();
  EXPECT_EQ(dialog().step, 0);
  EXPECT_EQ(prompt_text(*app), "me@example.com");
  back();  // nothing before the address
  EXPECT_EQ(dialog().step, 0);
  // Resubmitting the address asks for the subject afresh, though one is kept.
  ASSERT_TRUE(submit_prompt(*app, "me@example.com"));
  // Going back fills the prompt from the stored text, but going forward does not: the subject is
  // still kept here while its prompt opens empty.
  EXPECT_EQ(dialog().subject, "Crash on open");
  EXPECT_EQ(prompt_text(*app), "");
  ASSERT_TRUE(submit_prompt(*app, "Other"));
  EXPECT_EQ(prompt_text(*app), "");
}

TEST_F(BugReportTest, WithAnEmptyLogTheDeviceInfoIsTheSummaryAlone) {
  reach_review();
  EXPECT_EQ(dialog().recent_error_count, 0u);
  submit();
  EXPECT_EQ(dialog().step, 5);
  EXPECT_EQ(dialog().error, std::nullopt);
  const auto reports = cloud.bug_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["email"], "me@example.com");
  EXPECT_EQ(reports[0]["subject"], "Crash on open");
  EXPECT_EQ(reports[0]["description"], "It crashes.\nEvery time.");
  EXPECT_EQ(reports[0]["deviceInfo"], summary());
}

TEST_F(BugReportTest, TheReviewsEntriesAreExactlyTheOnesSent) {
  // The log grows at three moments: before opening (count 1), while the prompts are open (count 2
  // at the review) and after the review. The log is thus read again on reaching the review, and
  // submit sends that reading.
  log_errors(
      {R"({"timestamp":"2026-01-02T03:04:05Z","error_type":"SyncError","message":"push failed","context":"note n1"})"});
  open_dialog();
  EXPECT_EQ(dialog().recent_error_count, 1u);
  log_errors({R"({"timestamp":"2026-01-02T03:05:00Z","error_type":"IoError","message":"disk full"})"});
  ASSERT_TRUE(submit_prompt(*app, "me@example.com"));
  ASSERT_TRUE(submit_prompt(*app, "Crash"));
  ASSERT_TRUE(submit_prompt(*app, "It crashes"));
  // The review announces what it read on arrival...
  EXPECT_EQ(dialog().recent_error_count, 2u);
  // ...and an entry written after it is not sent.
  log_errors({R"({"timestamp":"2026-01-02T03:06:00Z","error_type":"Late","message":"after review"})"});
  submit();
  const auto reports = cloud.bug_reports();
  ASSERT_EQ(reports.size(), 1u);
  // Entries are numbered from 1 in log order. The second has no context, so its Context line is
  // left out.
  EXPECT_EQ(reports[0]["deviceInfo"], summary() +
                                          "\n\n--- Recent Errors ---\n"
                                          "\n[1] SyncError - 2026-01-02T03:04:05Z\n"
                                          "    Message: push failed\n"
                                          "    Context: note n1\n"
                                          "\n[2] IoError - 2026-01-02T03:05:00Z\n"
                                          "    Message: disk full\n");
}

TEST_F(BugReportTest, TheFunctionsAnswersOnTheErrorLine) {
  struct Case {
    const char* name;
    int status;
    std::optional<nlohmann::ordered_json> body;
    std::string error;
  };
  // The rows show which reason wins. A 429 has a fixed text even when the body gives a reason, a
  // 500 shows the body's reason if there is one and its status line otherwise, and a 502 fails
  // although its body claims success.
  const Case cases[] = {
      {"refused without a reason", 200, bug_report_reply(false), "email sending failed: Unknown error"},
      {"refused with a reason", 200, bug_report_reply(false, "Mailbox full"), "email sending failed: Mailbox full"},
      {"too many", 429, bug_report_reply(false, "ignored"),
       "email sending failed: Too many reports. Please try again later."},
      {"server error with a reason", 500, bug_report_reply(false, "SMTP down"), "email sending failed: SMTP down"},
      {"server error without one", 500, std::nullopt, "email sending failed: Server error: 500 Internal Server Error"},
      {"bad gateway, success true", 502, bug_report_reply(true), "email sending failed: Server error: 502 Bad Gateway"},
  };
  reach_review();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failure leaves the dialog at the review, so the next row can submit again without retyping
    // anything.
    cloud.set_function("send-bug-report", bug_report_answering(c.status, c.body));
    submit();
    EXPECT_EQ(dialog().step, 3);
    EXPECT_EQ(dialog().error, c.error);
  }
  // Each was received; the next success clears the line.
  cloud.set_function("send-bug-report", bug_report_answering(200, bug_report_reply(true)));
  submit();
  EXPECT_EQ(dialog().step, 5);
  EXPECT_EQ(dialog().error, std::nullopt);
  // The emulator keeps the refused reports too: six rows and the final success make 7.
  EXPECT_EQ(cloud.bug_reports().size(), std::size(cases) + 1);
}

TEST_F(BugReportTest, AnUnreadableSuccessIsAnInvalidResponse) {
  reach_review();
  // The status is a success but the body is not JSON, so the status alone must not count as sent.
  cloud.add_fault({.path = "/functions/v1/send-bug-report", .status = 200, .body = "sent"});
  submit();
  EXPECT_EQ(dialog().step, 3);
  ASSERT_TRUE(dialog().error);
  EXPECT_TRUE(dialog().error->starts_with("email sending failed: Invalid response: ")) << *dialog().error;
}

TEST_F(BugReportTest, OnlyThePublicKeyTravelsEvenSignedIn) {
  make().context.auth_state.user = SignedInUser{"u1", "me@example.com"};
  reach_review();
  // Cleared after the review so that the journal holds only what submit sends; the size of 1 then
  // also rules out a second request.
  cloud.journal().clear();
  submit();
  ASSERT_EQ(dialog().step, 5);
  const auto requests = cloud.journal().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/functions/v1/send-bug-report");
  std::map<std::string, std::string> headers;
  for (const auto& h : requests[0].headers) headers[h.name] = h.value;
  EXPECT_EQ(headers["apikey"], cloud.anon_key());
  // The bearer token is the public key as well, not anything belonging to the signed-in user.
  EXPECT_EQ(headers["Authorization"], "Bearer " + cloud.anon_key());
  EXPECT_EQ(headers["Content-Type"], "application/json");
}

TEST_F(BugReportTest, WithoutTheServiceNothingIsSent) {
  // This comes before reach_review, which makes the App. The emulator keeps running, so its empty
  // journal shows that no request was tried.
  env.erase("SUPABASE_URL");
  env["SUPABASE_URL"] = "";
  reach_review();
  cloud.journal().clear();
  submit();
  EXPECT_EQ(dialog().step, 3);
  EXPECT_EQ(dialog().error, "Service unavailable");
  EXPECT_TRUE(cloud.journal().requests().empty());
}

TEST_F(BugReportTest, AClosedDialogTakesNoAnswer) {
  reach_review();
  (void)app->handle_tui_action(TuiAction(TuiActionKind::CloseBugReport), KeyInput{});
  // Submitting must neither send nor bring the dialog back, so the optional itself is checked and
  // dialog() is not used.
  submit();
  EXPECT_FALSE(app->context.bug_report_dialog);
  EXPECT_TRUE(cloud.bug_reports().empty());
}

}  // namespace
}  // namespace mw::tui::testing
