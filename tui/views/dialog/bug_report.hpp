#pragma once

// The bug report dialog: e-mail for follow-up, subject, description and
// review, then the sending and its result. The text being typed is the
// context's prompt, shown in the dialog's own lines.

#include <vector>

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"
#include "tui/views/dialog/auth.hpp"

namespace mw::tui::views::dialog::bug_report {

// "label: " and the prompt's first line, as in the sign-in dialog.
using auth::build_input_line;

// The lines of the dialog's step.
[[nodiscard]] std::vector<Line> build_content(const BugReportDialogContext& dialog, const Context& context);

// The dialog, 65 by 18 centred in the frame; its lines wrap at words.
void draw(Frame& frame, const BugReportDialogContext& dialog, const Context& context);

}  // namespace mw::tui::views::dialog::bug_report
