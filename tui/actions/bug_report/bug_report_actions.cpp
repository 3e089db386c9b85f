// The bug report dialog's steps: the reply address, the subject, the
// description, the review and the submission to the hosted backend.

#include <vector>

#include "core/daemon/bug_report.hpp"
#include "core/daemon/error_log.hpp"
#include "core/security/path.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/actions/bug_report/bug_report_actions.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

namespace bug_report_step {
constexpr std::uint8_t Email = 0;
constexpr std::uint8_t Subject = 1;
constexpr std::uint8_t Description = 2;
constexpr std::uint8_t Review = 3;
constexpr std::uint8_t Sending = 4;
constexpr std::uint8_t Sent = 5;
}  // namespace bug_report_step

struct StepPrompt {
  const char* title;
  TuiActionKind submit;
  bool multiline;
};

constexpr StepPrompt kPrompts[] = {
    {"Enter your email address:", TuiActionKind::BugReportSubmitEmail, false},
    {"Brief summary of the issue:", TuiActionKind::BugReportSubmitSubject, false},
    {"Describe the issue (Ctrl+Enter when done):", TuiActionKind::BugReportSubmitDescription, true},
};

void open_prompt(ModalState& modal, std::uint8_t at, std::optional<std::string_view> initial) {
  const StepPrompt& p = kPrompts[at];
  modal.prompt = ContextPrompt::with_mask({Line(p.title)}, Action(p.submit), initial, std::nullopt, p.multiline);
}

// The newest entries of the error log below the home directory; none when
// there is no home or the log cannot be read.
std::vector<daemon::ErrorLogEntry> recent_errors(const platform::UserPaths& paths) {
  const auto path = daemon::error_log_path(paths);
  if (!path) return {};
  return daemon::FileErrorCapture(*path).get_recent(daemon::bug_report::kRecentErrors);
}

// One prompt step's answer: the trimmed text stored and the next step
// taken, or the error line set and the prompt reopened as typed. True when
// the text was taken.
bool submit_step(std::optional<BugReportDialogContext>& dialog, ModalState& modal, std::uint8_t at,
                 bool (*valid)(std::string_view), const char* refusal, std::string BugReportDialogContext::*field) {
  auto typed = modal.take_prompt_input();
  if (!typed) return false;
  std::string trimmed(security::trim_white_space(*typed));
  if (!valid(trimmed)) {
    if (dialog) dialog->error = refusal;
    open_prompt(modal, at, *typed);
    return false;
  }
  if (dialog) {
    (*dialog).*field = std::move(trimmed);
    dialog->step = static_cast<std::uint8_t>(at + 1);
    dialog->error.reset();
  }
  return true;
}

bool not_empty(std::string_view text) { return !text.empty(); }
bool email_ok(std::string_view text) { return account::is_valid_email_input(text); }

}  // namespace

BugReportActions& BugReportActions::of(App& app) { return app.bug_report(); }

void BugReportActions::open_bug_report() {
  const auto& user = auth_.user;
  BugReportDialogContext dialog;
  dialog.email = user ? user->email : std::string();
  dialog.device_info = daemon::bug_report::device_summary(daemon::bug_report::terminal_device_summary());
  dialog.recent_error_count = recent_errors(paths_).size();
  dialog.step = bug_report_step::Email;
  dialog_ = std::move(dialog);
  open_prompt(modal_, bug_report_step::Email, user ? std::optional<std::string_view>(user->email) : std::nullopt);
}

// The next step's text is typed afresh, even over one kept from an
// earlier pass.
void BugReportActions::bug_report_submit_email() {
  if (submit_step(dialog_, modal_, bug_report_step::Email, email_ok, "Please enter a valid email address",
                  &BugReportDialogContext::email)) {
    open_prompt(modal_, bug_report_step::Subject, std::nullopt);
  }
}

void BugReportActions::bug_report_submit_subject() {
  if (submit_step(dialog_, modal_, bug_report_step::Subject, not_empty, "Please enter a subject",
                  &BugReportDialogContext::subject)) {
    open_prompt(modal_, bug_report_step::Description, std::nullopt);
  }
}

void BugReportActions::bug_report_submit_description() {
  if (!submit_step(dialog_, modal_, bug_report_step::Description, not_empty, "Please describe the issue",
                   &BugReportDialogContext::description) ||
      !dialog_) {
    return;
  }
  // What the review announces is what the submission sends.
  const auto entries = recent_errors(paths_);
  dialog_->recent_error_count = entries.size();
  dialog_->error_excerpt = daemon::bug_report::error_excerpt(entries);
}

void BugReportActions::bug_report_back() {
  auto& dialog = dialog_;
  if (!dialog) return;
  dialog->error.reset();
  switch (dialog->step) {
    case bug_report_step::Subject:
      dialog->step = bug_report_step::Email;
      open_prompt(modal_, bug_report_step::Email, dialog->email);
      break;
    case bug_report_step::Description:
      dialog->step = bug_report_step::Subject;
      open_prompt(modal_, bug_report_step::Subject, dialog->subject);
      break;
    case bug_report_step::Review:
      dialog->step = bug_report_step::Description;
      open_prompt(modal_, bug_report_step::Description, dialog->description);
      break;
    default:
      break;
  }
}

void BugReportActions::bug_report_submit() {
  auto& dialog = dialog_;
  if (!dialog) return;
  if (!backend_url_ || backend_url_->empty() || !backend_key_ || backend_key_->empty()) {
    dialog->error = "Service unavailable";
    return;
  }
  dialog->step = bug_report_step::Sending;
  dialog->error.reset();
  const daemon::bug_report::BugReportRequest request{.email = dialog->email,
                                             .subject = dialog->subject,
                                             .description = dialog->description,
                                             .device_info = dialog->device_info + dialog->error_excerpt};
  auto sent = daemon::bug_report::send_bug_report(account_->request_client(), *backend_url_,
                                                  *backend_key_, request);
  // Closed meanwhile: nothing to tell.
  if (!dialog_) return;
  if (sent) {
    dialog_->step = bug_report_step::Sent;
    dialog_->error.reset();
  } else {
    dialog_->step = bug_report_step::Review;
    dialog_->error = sent.error().display();
  }
}

}  // namespace mw::tui
