#pragma once

// The bug report: its steps (address, subject, description), then the
// report prepared and sent, the submission waiting for the function's
// answer. Used by the main loop's thread only.

namespace mw::tui {

class App;

class BugReportActions {
 public:
  explicit BugReportActions(App& app) : app_(app) {}
  // The App's own, for the handler table.
  [[nodiscard]] static BugReportActions& of(App& app);

  // The bug report's steps; the submission waits for the function's answer.
  void open_bug_report();
  void bug_report_submit_email();
  void bug_report_submit_subject();
  void bug_report_submit_description();
  void bug_report_back();
  void bug_report_submit();

 private:
  App& app_;
};

}  // namespace mw::tui
