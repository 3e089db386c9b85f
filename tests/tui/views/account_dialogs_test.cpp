/*
 * Draws the sign-in, bug report and GitHub link dialogs and compares them with stored goldens,
 * then checks single lines and cells where a rule needs exact values. A golden test builds a table
 * of dialog states, turns each row into a ScreenCase whose lambda draws that row, and hands the
 * list to expect_goldens. The lambdas refer back into the table, so it has to outlive that call.
 * Deadlines and countdowns are computed from a manual clock, which makes a drawing with "59s" or
 * "13:55" in it repeatable.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/support/golden.hpp"
#include "tests/tui/support/snapshot.hpp"
#include "tui/views/dialog/auth.hpp"
#include "tui/views/dialog/bug_report.hpp"
#include "tui/views/dialog/github_auth.hpp"

namespace mw::tui::views::dialog {
namespace {

using namespace std::chrono_literals;
namespace step = auth_step;

// A context whose prompt holds `lines` (none: no prompt).
Context typing(std::optional<std::vector<std::string>> lines, bool masked = false) {
  // The result has distinct states that the dialogs treat separately: std::nullopt leaves c.prompt
  // unset, while {""} gives a prompt whose text is empty.
  Context c;
  if (lines) {
    // The mask character is passed just for masked input, and the last argument is true just when
    // there is more than one line.
    c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AuthSubmitEmail, "", masked ? std::optional(U'*') : std::nullopt,
                                        lines->size() > 1);
    // The prompt is built with empty text and its text area is then replaced as a whole, so the
    // typed lines arrive without any key handling.
    c.prompt->text_area() = TextArea(*lines);
  }
  return c;
}

std::string text_of(const Line& line) {
  std::string out;
  // Styles are dropped here, so comparisons through this helper see a change of wording but not a
  // change of colour.
  for (const Span& span : line.spans) out += span.content;
  return out;
}

std::vector<std::string> texts_of(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& line : lines) out.push_back(text_of(line));
  return out;
}

// ---- sign-in -------------------------------------------------------------

struct SignInCase {
  // One row of the sign-in table. The size comes last with defaults, so a row names it just when
  // it differs from 100 x 30. The name is a view and relies on the string literals in the table.
  std::string_view name;
  AuthDialogContext dialog;
  std::optional<std::vector<std::string>> typed;
  std::uint16_t width = 100;
  std::uint16_t height = 30;
};

// Sets the step and the magic link flag and leaves each other field at its default: no address,
// error or resend time is given unless a test adds it.
AuthDialogContext at(std::uint8_t s, bool magic_link = false) { return {.step = s, .magic_link = magic_link}; }

TEST(SignInDialog, Goldens) {
  tui::testing::GoldenScene scene;
  // The draw lambdas read the same clock again later. Nothing in this test advances it, so the
  // offsets from `now` below are exactly the time left when the dialog is drawn.
  const auto now = scene.clock().monotonic_now();
  const std::string email40 = "forty.characters.long.address@example.io";
  ASSERT_EQ(email40.size(), 40U);
  AuthDialogContext terms_login = at(step::AcceptTerms);
  terms_login.terms_for_login = true;
  AuthDialogContext password40 = at(step::LoginPassword);
  password40.email = email40;
  AuthDialogContext signup = at(step::SignupPassword);
  signup.email = "new@example.com";
  AuthDialogContext verify = at(step::VerifyCode);
  verify.email = "me@example.com";
  // 59.9 seconds left count as 59, because the part second is dropped.
  verify.resend_available_at = now + 59900ms;
  AuthDialogContext verify_soon = verify;
  // With 0.4 seconds left the countdown still shows, as 0 seconds; the resend key is not offered
  // until the time is reached.
  verify_soon.resend_available_at = now + 400ms;
  AuthDialogContext reset_code = at(step::ResetCode);
  reset_code.email = "me@example.com";
  // A resend time equal to the present moment already counts as reached.
  reset_code.resend_available_at = now;
  AuthDialogContext reset_password = at(step::ResetPassword);
  reset_password.email = "me@example.com";
  AuthDialogContext erring = verify;
  // The last word has 68 characters and no space, more than the 52 that the status line keeps, so
  // wrapping at spaces alone cannot fit it into such a width.
  erring.error = "The verification code has expired or is invalid. Ask for a new code and try once more, "
                 "supercalifragilisticexpialidocious-and-then-some-more-letters-to-cut";
  AuthDialogContext processing = at(step::Processing);
  processing.error = "Network unreachable";
  const std::vector<SignInCase> cases{
      {"signin_login_email_password_mode", at(step::LoginEmail), {{"me@exa"}}},
      {"signin_login_email_magic_link_mode", at(step::LoginEmail, true), {{"me@exa"}}},
      {"signin_login_password_email_40", password40, {{"pässw"}}},
      {"signin_signup_email", at(step::SignupEmail), {{"new@example.com"}}},
      {"signin_signup_password", signup, {{""}}},
      {"signin_signup_confirm", at(step::SignupConfirm), {{"abc"}}},
      {"signin_terms_for_signup", at(step::AcceptTerms), std::nullopt},
      {"signin_terms_for_login", terms_login, std::nullopt},
      {"signin_verify_resend_in_59", verify, {{"12"}}},
      {"signin_verify_resend_in_0", verify_soon, {{"12"}}},
      {"signin_processing_after_error", processing, std::nullopt},
      {"signin_reset_email", at(step::ResetEmail), {{"me@example.com"}}},
      {"signin_reset_code_resend_reached", reset_code, {{""}}},
      {"signin_reset_password", reset_password, {{"secret"}}},
      {"signin_error_over_verify_cut", erring, {{"123456"}}},
      {"signin_40x10", password40, {{"pw"}}, 40, 10},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (const SignInCase& c : cases) {
    // `c` is a reference to an element of `cases`, not a copy made by the loop, so capturing it by
    // reference stays valid after the iteration ends. Changing the loop to copy its elements would
    // leave the lambdas with dangling references by the time expect_goldens draws.
    screens.push_back({c.name, c.width, c.height, [&](Frame& f) {
                         const Context context = typing(c.typed);
                         auth::draw(f, c.dialog, context, scene.clock().monotonic_now());
                       }});
  }
  tui::testing::expect_goldens(screens);
}

// Works on the lines before they are drawn, so dialog width, clipping and colours play no part in
// these results.
TEST(SignInDialog, LinesOfTheSteps) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().monotonic_now();
  AuthDialogContext verify = at(step::VerifyCode);
  const Context context = typing({{"pässw"}}, true);
  // Masking counts characters, not bytes: "pässw" takes six bytes in UTF-8 but gives five stars.
  EXPECT_EQ(text_of(auth::build_password_line("Password", context)), "Password: *****");
  EXPECT_EQ(text_of(auth::build_password_line("Password", typing({{""}}))), "Password: ");
  EXPECT_EQ(text_of(auth::build_input_line("Email", typing(std::nullopt))), "Email: ");

  // Each call overwrites the resend time in the shared `verify` and builds the content anew. It
  // reads the last line because the resend text stands there on this step. The parameter hides the
  // helper named `at` inside the lambda.
  const auto resend_line = [&](std::optional<platform::Clock::Instant> at) {
    verify.resend_available_at = at;
    return texts_of(auth::build_content(verify, context, now)).back();
  };
  EXPECT_EQ(resend_line(now + 59900ms), "Resend available in 59s");
  EXPECT_EQ(resend_line(now + 400ms), "Resend available in 0s");
  // The key hint shows from the exact moment on, after it, and also when no resend time was ever
  // set.
  EXPECT_EQ(resend_line(now), "Press Ctrl+R to resend if code didn't arrive.");
  EXPECT_EQ(resend_line(now - 1s), "Press Ctrl+R to resend if code didn't arrive.");
  EXPECT_EQ(resend_line(std::nullopt), "Press Ctrl+R to resend if code didn't arrive.");

  // The status line keeps 52 characters whatever the prefix.
  const std::string email40(40, 'e');
  // "Logging in as: " takes 15 characters, so 36 of the address and the ellipsis make 52. An
  // address of 37 fits exactly and stays whole. The next prefix takes 19, which leaves 32 and the
  // ellipsis.
  EXPECT_EQ(auth::format_email_status("Logging in as: ", email40), "Logging in as: " + std::string(36, 'e') + "…");
  EXPECT_EQ(auth::format_email_status("Logging in as: ", std::string(37, 'e')), "Logging in as: " + std::string(37, 'e'));
  EXPECT_EQ(auth::format_email_status("We sent a code to: ", email40), "We sent a code to: " + std::string(32, 'e') + "…");
  // The prefix itself is not cut: one that is already past the limit stays whole and the address
  // shrinks to the ellipsis alone.
  EXPECT_EQ(auth::format_email_status(std::string(60, 'p'), "abc"), std::string(60, 'p') + "…");

  // A missing address leaves out the status line but keeps its blank.
  const auto lines = texts_of(auth::build_content(at(step::LoginPassword), context, now));
  EXPECT_EQ(lines, (std::vector<std::string>{"", "", "Enter your password:", "", "Password: *****"}));

  // Letters typed where no field is are said not to be typed, on that step
  // alone: a step with a field shows its field instead.
  const auto refused = [&](std::uint8_t s) {
    // The flag is set on every step tried here, including one with a field, to show that the step
    // decides whether the notice appears.
    AuthDialogContext dialog = at(s);
    dialog.letters_refused = true;
    return texts_of(auth::build_content(dialog, context, now)).back();
  };
  EXPECT_EQ(refused(step::AcceptTerms), "Not typed here: press Enter, then type.");
  EXPECT_EQ(refused(step::Processing), "Not typed here: wait for the next step.");
  EXPECT_EQ(refused(step::LoginPassword), "Password: *****");
  // With the flag left unset the same step ends in its key hint instead of the notice.
  EXPECT_EQ(texts_of(auth::build_content(at(step::AcceptTerms), context, now)).back(),
            "Press Ctrl+T to view Terms, Ctrl+P for Privacy.");
}

// ---- bug report ----------------------------------------------------------

BugReportDialogContext report(std::uint8_t s) {
  // A completely filled report, so that a case changes just the field it is about. The two-line
  // description and the non-zero error count are part of that common state.
  return {.step = s,
          .email = "me@example.com",
          .subject = "Crash when opening a large note",
          .description = "It crashes.\nEvery time.",
          .error = std::nullopt,
          .recent_error_count = 3};
}

TEST(BugReportDialog, Goldens) {
  tui::testing::GoldenScene scene;
  BugReportDialogContext review_45 = report(3);
  review_45.subject = std::string(45, 's');
  BugReportDialogContext review_50 = report(3);
  review_50.subject = std::string(50, 's');
  // This case changes two things at once, the subject length and the error count, so a difference
  // in its golden can come from either.
  review_50.recent_error_count = 0;
  BugReportDialogContext review_error = report(3);
  review_error.error = "Failed to send the report: the server answered 503 Service Unavailable, try again later " +
                       std::string(70, 'x');
  BugReportDialogContext description_zero = report(2);
  description_zero.recent_error_count = 0;
  struct Case {
    std::string_view name;
    BugReportDialogContext dialog;
    std::optional<std::vector<std::string>> typed;
  };
  // The typed descriptions lie around the limit of four shown lines: six lines exceed it, four
  // meet it with one of them 60 characters long, and std::nullopt draws the step without a prompt
  // at all.
  const std::vector<Case> cases{
      {"bug_report_email", report(0), {{"me@example.com"}}},
      {"bug_report_subject", report(1), {{"Crash"}}},
      {"bug_report_description_empty", description_zero, {{""}}},
      {"bug_report_description_six_lines", report(2), {{"one", "two", "", "four", "five", "six"}}},
      {"bug_report_description_four_lines", report(2), {{"one", std::string(60, 'l'), "three", "four"}}},
      {"bug_report_description_no_prompt", report(2), std::nullopt},
      {"bug_report_review_subject_45", review_45, std::nullopt},
      {"bug_report_review_subject_50_count_0", review_50, std::nullopt},
      {"bug_report_review_long_error", review_error, std::nullopt},
      {"bug_report_submitting", report(4), std::nullopt},
      {"bug_report_sent", report(5), std::nullopt},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (const Case& c : cases) {
    screens.push_back({c.name, 100, 30, [&](Frame& f) { bug_report::draw(f, c.dialog, typing(c.typed)); }});
  }
  tui::testing::expect_goldens(screens);
}

TEST(BugReportDialog, TypedDescriptionLines) {
  // Cuts the typed part out of the step's content: three fixed lines stand before it and four
  // after it. If the layout of that step gains or loses a line, these offsets have to change with
  // it, and content of fewer than seven lines would give an invalid range.
  const auto description = [](std::vector<std::string> typed) {
    auto lines = texts_of(bug_report::build_content(report(2), typing(std::move(typed))));
    return std::vector<std::string>(lines.begin() + 3, lines.end() - 4);
  };
  // The placeholder stands for any input made of empty lines alone, not just for a single empty
  // one.
  EXPECT_EQ(description({""}), std::vector<std::string>{"(type your description here)"});
  EXPECT_EQ(description({"", ""}), std::vector<std::string>{"(type your description here)"});
  // An empty line between others becomes one space, so it keeps its row.
  EXPECT_EQ(description({"a", "", "c", "d"}), (std::vector<std::string>{"a", " ", "c", "d"}));
  // From six lines, four are kept and one ellipsis line stands for the rest.
  EXPECT_EQ(description({"a", "b", "c", "d", "e", "f"}), (std::vector<std::string>{"a", "b", "c", "d", "…"}));
  // A long line is cut to 51 characters and the ellipsis, 52 in all.
  EXPECT_EQ(description({std::string(60, 'x')}), std::vector<std::string>{std::string(51, 'x') + "…"});
}

// ---- GitHub link -----------------------------------------------------------

TEST(GitHubLinkDialog, Goldens) {
  tui::testing::GoldenScene scene;
  test::ManualClock& clock = scene.clock();
  // The code lives 900 seconds from the present clock time, which is 15:00 on the countdown. The
  // cases below are copies of this state with single fields changed.
  const GitHubAuthDialog base{.polling = false,
                              .user_code = "WDJB-MJHT",
                              .verification_uri = "https://github.com/login/device",
                              .error = std::nullopt,
                              .started_at = clock.monotonic_now(),
                              .expires_in = 900};
  GitHubAuthDialog long_uri = base;
  // The part before the repeated letter has 32 characters, so 28 more make the 60 that the case is
  // named for. The assertion keeps name and data in step.
  long_uri.verification_uri = "https://github.com/login/device/" + std::string(28, 'u');
  ASSERT_EQ(long_uri.verification_uri.size(), 60U);
  GitHubAuthDialog failed = base;
  failed.error = "Authorization expired. Please try again.";
  GitHubAuthDialog waiting = base;
  waiting.polling = true;
  GitHubAuthDialog waiting_error = waiting;
  waiting_error.error = "Error: connection reset by peer while checking the token at GitHub";
  struct Case {
    std::string_view name;
    GitHubAuthDialog dialog;
    // Nanoseconds take the milliseconds, seconds and hours in the table without loss, so each row
    // can use the unit that reads best.
    std::chrono::nanoseconds elapsed;
  };
  const std::vector<Case> cases{
      {"github_connect_after_65_7s", base, 65700ms},
      {"github_connect_after_895s", base, 895s},
      {"github_connect_expired", base, 2h},
      {"github_connect_uri_60", long_uri, 0s},
      {"github_connect_after_failed_check", failed, 1000s},
      {"github_waiting", waiting, 10s},
      {"github_waiting_error", waiting_error, 10s},
  };
  std::vector<tui::testing::ScreenCase> screens;
  for (const Case& c : cases) {
    screens.push_back({c.name, 100, 30, [&](Frame& f) {
                         // The time is passed in as start plus elapsed, so the clock itself stays
                         // put and the cases do not depend on their order.
                         github_auth::draw(f, c.dialog, c.dialog.started_at + c.elapsed);
                       }});
  }
  tui::testing::expect_goldens(screens);
}

// A check that failed sends the user back to the connect view: its error
// shows there, in the danger colour, two rows under the countdown.
TEST(GitHubLinkDialog, FailedCheckShownInTheConnectView) {
  tui::testing::GoldenScene scene;
  const auto now = scene.clock().monotonic_now();
  const GitHubAuthDialog dialog{.polling = false,
                                .user_code = "ABCD-1234",
                                .verification_uri = "https://github.com/login/device",
                                .error = "Access denied. Please try again.",
                                .started_at = now,
                                .expires_in = 900};
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  github_auth::draw(frame, dialog, now);
  std::vector<std::string> rows;
  for (const std::string& row : tui::testing::characters(buffer)) rows.push_back(row);
  // Gives the first row that holds the text, or rows.size() when none does, a value that is no
  // valid row index.
  const auto row_of = [&](std::string_view text) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].find(text) != std::string::npos) return i;
    }
    return rows.size();
  };
  // The dialog is drawn at its start time, so the whole 900 seconds are left.
  const std::size_t countdown = row_of("Code expires in 15:00");
  const std::size_t error = row_of("Access denied. Please try again.");
  // These are assertions rather than expectations because the row found is used as a cell
  // coordinate below.
  ASSERT_LT(countdown, rows.size());
  ASSERT_EQ(error, countdown + 2);
  // The 60-column dialog starts at column 20; its text 3 columns in.
  const Cell& first = buffer.cell({23, static_cast<std::uint16_t>(error)});
  EXPECT_EQ(first.symbol, "A");
  // The probe palette gives each slot a colour of its own, so an equal colour shows that the
  // danger slot was used and not another that happens to look the same.
  EXPECT_EQ(first.fg, tui::testing::probe_palette()[theme::Slot::danger]);
}

TEST(GitHubLinkDialog, CountdownReadsTheClock) {
  tui::testing::GoldenScene scene;
  // A clock apart from the scene's, moved freely below without changing the scene.
  test::ManualClock clock;
  const GitHubAuthDialog dialog{.user_code = "C", .verification_uri = "u", .started_at = clock.monotonic_now(), .expires_in = 900};
  // Draws into a new buffer at the clock's present time, so no text of an earlier countdown can be
  // found by mistake.
  const auto countdown = [&] {
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    github_auth::draw(frame, dialog, clock.monotonic_now());
    const std::string screen = tui::testing::text_layer(frame);
    const auto at = screen.find("Code expires in ");
    // The label is 16 characters long; the value runs from there to the next space. A missing
    // label gives an empty string, which matches none of the expected times.
    return at == std::string::npos ? std::string() : screen.substr(at + 16, screen.find(' ', at + 16) - at - 16);
  };
  EXPECT_EQ(countdown(), "15:00");
  clock.advance(65700ms);
  // 65.7 seconds count as 65 whole ones: 900 - 65 = 835 seconds, or 13:55.
  EXPECT_EQ(countdown(), "13:55");
  clock.advance(829300ms);
  // The advances add up: 65.7 + 829.3 = 895 seconds, which leaves 5.
  EXPECT_EQ(countdown(), "0:05");
  clock.advance(1h);
  // Past the end the countdown stays at zero and does not go negative.
  EXPECT_EQ(countdown(), "0:00");
  clock.set(dialog.started_at - 5s);
  EXPECT_EQ(countdown(), "15:00") << "a clock before the start counts the whole lifetime";
}

}  // namespace
}  // namespace mw::tui::views::dialog
