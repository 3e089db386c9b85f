/*
 * Turns the current sign-in step into a title, key hints and body lines, and draws them in a
 * fixed-size frame. draw asks look_of for the title and hints and build_content for the body, and
 * both switch on the same dialog.step, so a new step needs a case in each or it is shown as the
 * log-in e-mail step. Typed text is not held here: the input lines read it from the context's
 * prompt on every draw. The caller passes in the time, which keeps the resend countdown a plain
 * function of its arguments.
 */
#include "tui/views/dialog/auth.hpp"

#include <algorithm>

#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/typed_text.hpp"

namespace mw::tui::views::dialog::auth {
namespace {

using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;
namespace step = auth_step;

// The title is a view and must point at text that outlives the struct; look_of returns string
// literals, which do.
struct StepLook {
  std::string_view title;
  std::vector<KeyHint> hints;  // empty: the "Processing..." line
};

StepLook look_of(const AuthDialogContext& dialog) {
  switch (dialog.step) {
    case step::LoginPassword:
      return {"Log In", {{"Enter", "Submit"}, {"^F", "Forgot?"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    case step::SignupEmail:
      return {"Create Account", {{"Enter", "Next"}, {"Tab", "Log In"}, {"Esc", "Cancel"}}};
    case step::SignupPassword:
    case step::SignupConfirm:
      return {"Create Account", {{"Enter", "Submit"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    case step::AcceptTerms:
      // Log-in and sign-up share the terms step, and terms_for_login picks the wording both here
      // and in build_content.
      return {dialog.terms_for_login ? "Log In" : "Create Account",
              {{"Enter", "Accept"}, {"^T", "TOS"}, {"^P", "Privacy"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    case step::VerifyCode:
      return {"Verify Email", {{"Enter", "Verify"}, {"^R", "Resend"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    // The empty hint list is a signal: draw replaces it with a centred "Processing..." instead of
    // keys.
    case step::Processing:
      return {"Please Wait", {}};
    case step::ResetEmail:
      return {"Reset Password", {{"Enter", "Send Code"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    case step::ResetCode:
      return {"Reset Password", {{"Enter", "Verify"}, {"^R", "Resend"}, {"⌫", "Back"}, {"Esc", "Cancel"}}};
    case step::ResetPassword:
      return {"Reset Password", {{"Enter", "Submit"}, {"Esc", "Cancel"}}};
    // Being the default, this also catches any step value without a case above, as the default in
    // build_content does. magic_link decides what Enter promises and which mode ^L offers to
    // switch to.
    default:  // the log-in e-mail, and the choice before it
      if (dialog.magic_link) {
        return {"Log In", {{"Enter", "Send Code"}, {"^L", "Password"}, {"Tab", "Register"}, {"Esc", "Cancel"}}};
      }
      return {"Log In", {{"Enter", "Next"}, {"^L", "Magic Link"}, {"Tab", "Register"}, {"Esc", "Cancel"}}};
  }
}

Line plain(std::string text, Slot slot) { return Line(std::move(text), fg(slot)); }

// Without a resend time, or once it is reached, the hint offers the key; before that it counts
// down. The cast drops fractions, so 2.9 seconds left reads "2s" and the last partial second reads
// "0s". Both instants must come from the same clock.
std::string resend_text(const AuthDialogContext& dialog, platform::Clock::Instant now) {
  if (!dialog.resend_available_at || now >= *dialog.resend_available_at) {
    return "Press Ctrl+R to resend if code didn't arrive.";
  }
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(*dialog.resend_available_at - now);
  return "Resend available in " + std::to_string(left.count()) + "s";
}

}  // namespace

Line build_input_line(std::string_view label, const Context& context) {
  return Line({Span(std::string(label) + ": ", fg(Slot::fg_primary)),
               Span(std::string(typed_first_line(context.prompt)), fg(Slot::accent))});
}

// The mask has one star per character, so the length of the password is visible but its text never
// enters the line.
Line build_password_line(std::string_view label, const Context& context) {
  return Line({Span(std::string(label) + ": ", fg(Slot::fg_primary)),
               Span(chrome::masked(typed_first_line(context.prompt)), fg(Slot::accent))});
}

std::string format_email_status(std::string_view prefix, std::string_view email) {
  const std::size_t used = text::char_count(prefix);
  // The check comes before the subtraction because the sizes are unsigned: a 60-character prefix
  // would otherwise wrap round to a huge room. "Logging in as: " has 15 characters and leaves 37
  // for the address; from 51 characters on, the address gets 1.
  const std::size_t room = used < 51 ? 52 - used : 1;
  return std::string(prefix) + text::truncate_with_ellipsis(email, room);
}

std::vector<Line> build_content(const AuthDialogContext& dialog, const Context& context,
                                platform::Clock::Instant now) {
  std::vector<Line> lines{Line()};
  if (dialog.error) {
    // The error is broken into lines here because draw gives its Paragraph no wrapping. 48
    // characters fit the 49 columns left of a 55-wide frame after 2 for the borders and 4 for the
    // padding.
    for (std::string& piece : text::wrap_text_words(*dialog.error, 48)) lines.push_back(plain(std::move(piece), Slot::danger));
    lines.emplace_back();
  }
  // Without an e-mail the status text is left out, but the blank line is still added, so the
  // prompt below keeps its distance from the top.
  const auto status = [&](std::string_view prefix) {
    if (dialog.email) lines.push_back(plain(format_email_status(prefix, *dialog.email), Slot::fg_secondary));
    lines.emplace_back();
  };
  const auto add = [&](std::initializer_list<Line> more) { lines.insert(lines.end(), more); };
  switch (dialog.step) {
    case step::LoginPassword:
      status("Logging in as: ");
      add({plain("Enter your password:", Slot::fg_primary), Line(), build_password_line("Password", context)});
      break;
    case step::SignupEmail:
      add({plain("Enter your email address:", Slot::fg_primary), Line(), build_input_line("Email", context), Line(),
           plain("Already have an account? Press Tab to log in.", Slot::fg_secondary)});
      break;
    case step::SignupPassword:
      status("Creating account for: ");
      add({plain("Create a password:", Slot::fg_primary), Line(), build_password_line("Password", context), Line(),
           plain("(minimum 12 characters)", Slot::text_tertiary)});
      break;
    case step::SignupConfirm:
      add({plain("Confirm your password:", Slot::fg_primary), Line(), build_password_line("Confirm", context)});
      break;
    case step::AcceptTerms:
      add({plain(dialog.terms_for_login ? "Before logging in:" : "Before creating your account:", Slot::fg_primary),
           Line(), plain("By pressing Enter, you agree to our Terms", Slot::fg_secondary),
           plain("of Service and Privacy Policy.", Slot::fg_secondary), Line(),
           plain("Press Ctrl+T to view Terms, Ctrl+P for Privacy.", Slot::text_tertiary)});
      break;
    // Both code steps show the same body; look_of is where they differ, in the title.
    case step::VerifyCode:
    case step::ResetCode:
      status("We sent a code to: ");
      add({plain("Enter the 6-digit verification code:", Slot::fg_primary), Line(), build_input_line("Code", context),
           Line(), plain(resend_text(dialog, now), Slot::text_tertiary)});
      break;
    case step::Processing:
      add({plain("Please wait...", Slot::fg_secondary)});
      break;
    case step::ResetEmail:
      add({plain("Enter your email to reset password:", Slot::fg_primary), Line(), build_input_line("Email", context),
           Line(), plain("We'll send a verification code to your email.", Slot::fg_secondary)});
      break;
    case step::ResetPassword:
      status("Resetting password for: ");
      add({plain("Enter your new password:", Slot::fg_primary), Line(), build_password_line("Password", context), Line(),
           plain("(minimum 12 characters)", Slot::text_tertiary)});
      break;
    default:
      add({plain("Enter your email address:", Slot::fg_primary), Line(), build_input_line("Email", context), Line(),
           plain(dialog.magic_link ? "Mode: Magic link. We'll email you a code."
                                   : "Mode: Password login. Ctrl+L for magic link.",
                 Slot::fg_secondary)});
      break;
  }
  // This comes after the switch so that it ends the body at any step that takes no text. At the
  // terms step the user can move on with Enter; at the others the advice is to wait.
  if (dialog.letters_refused && !dialog.takes_text()) {
    add({Line(), plain(dialog.step == step::AcceptTerms ? "Not typed here: press Enter, then type."
                                                        : "Not typed here: wait for the next step.",
                       Slot::warning)});
  }
  return lines;
}

void draw(Frame& frame, const AuthDialogContext& dialog, const Context& context, platform::Clock::Instant now) {
  const StepLook look = look_of(dialog);
  // The hints are built before the frame, since draw_frame places them on the border and may
  // shrink the returned area to make room for them.
  Line hints = look.hints.empty() ? Line("Processing...", fg(Slot::text_tertiary)).aligned(Alignment::Center)
                                  : chrome::key_hints(look.hints);
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = look.title, .width = 55, .height = 14, .hints = std::move(hints)});
  frame.render_widget(Paragraph(Text(build_content(dialog, context, now))), inner);
}

}  // namespace mw::tui::views::dialog::auth
