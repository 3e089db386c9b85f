#pragma once

// The bug report: its steps (address, subject, description), then the
// report prepared and sent, the submission waiting for the function's
// answer. Used by the main loop's thread only.

#include <optional>
#include <string>

#include "tui/app/services.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/context/slices.hpp"

namespace mw::platform {
struct UserPaths;
}  // namespace mw::platform

namespace mw::tui {

class AccountActions;
class App;

class BugReportActions {
 public:
  // `dialog` is this concern's own part of the Context; the user's address
  // is proposed from `auth`, the error log read under `paths`, and the
  // report sent to the backend at `backend_url` with `backend_key` (the
  // App's, set once it has read them) through the account's client.
  BugReportActions(std::optional<BugReportDialogContext>& dialog, ModalState& modal, const AuthState& auth,
                   const platform::UserPaths& paths, const std::optional<std::string>& backend_url,
                   const std::optional<std::string>& backend_key, Peer<AccountActions> account)
      : dialog_(dialog),
        modal_(modal),
        auth_(auth),
        paths_(paths),
        backend_url_(backend_url),
        backend_key_(backend_key),
        account_(std::move(account)) {}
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
  std::optional<BugReportDialogContext>& dialog_;
  ModalState& modal_;
  const AuthState& auth_;
  const platform::UserPaths& paths_;
  const std::optional<std::string>& backend_url_;
  const std::optional<std::string>& backend_key_;
  Peer<AccountActions> account_;
};

}  // namespace mw::tui
