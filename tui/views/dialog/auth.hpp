#pragma once

// The sign-in dialog: log in, create an account, confirm the e-mailed code,
// accept the terms and reset a password. The text being typed is the first
// line of the context's prompt, which this dialog shows in its own lines.

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/clock.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::views::dialog::auth {

// The lines of the dialog's step; `now` (monotonic) counts down the resend
// wait.
[[nodiscard]] std::vector<Line> build_content(const AuthDialogContext& dialog, const Context& context,
                                              platform::Clock::Instant now);

// "label: " in `fg_primary`, then the typed text in `accent`.
[[nodiscard]] Line build_input_line(std::string_view label, const Context& context);
// The same with one "*" per typed character.
[[nodiscard]] Line build_password_line(std::string_view label, const Context& context);

// `prefix` and `email`, the address shortened so that the whole has at most
// 52 characters (the address at least 1).
[[nodiscard]] std::string format_email_status(std::string_view prefix, std::string_view email);

// The dialog, 55 by 14 centred in the frame, with its step's title and
// hints; `now` is the monotonic clock's reading.
void draw(Frame& frame, const AuthDialogContext& dialog, const Context& context, platform::Clock::Instant now);

}  // namespace mw::tui::views::dialog::auth
