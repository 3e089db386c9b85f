// The sign-in dialog, the account menu and the devices dialog as the App
// draws them while the handlers drive them: the text and looks of the
// whole screen against goldens.

#include <gtest/gtest.h>

#include "tests/tui/actions/account/account_fixture.hpp"
#include "tests/tui/support/golden.hpp"

namespace mw::tui::testing {
namespace {

namespace step = auth_step;
using K = TuiActionKind;
using namespace std::chrono_literals;

class AccountScreensTest : public AccountFixture {
 protected:
  void type(std::string_view text) { (void)app->context.prompt->text_area().insert_str(text); }
};

TEST_F(AccountScreensTest, SignInSteps) {
  act(K::ShowAuthDialog);
  type("ada@");
  expect_screen("account_login_email_password_mode");
  act(K::AuthToggleMagicLink);
  expect_screen("account_login_email_code_mode");
  submit("not an address");
  expect_screen("account_login_email_error");
  act(K::AuthToggleMagicLink);
  submit(kEmail);
  expect_screen("account_terms_before_login");
  act(K::AuthAcceptTerms);
  type("secret password");
  expect_screen("account_login_password_masked");
}

TEST_F(AccountScreensTest, CodeCountdown) {
  emulator.auth().add_user(kEmail, kPassword);
  open_dialog();
  act(K::AuthForgotPassword);
  submit(kEmail);
  ASSERT_EQ(step(), step::ResetCode);
  clock.advance(12500ms);
  type("12");
  expect_screen("account_reset_code_countdown");
}

TEST_F(AccountScreensTest, AccountMenu) {
  app->context.auth_state.user = SignedInUser{.id = "u", .email = kEmail};
  act(K::ShowAccountMenu);
  expect_screen("account_menu_signed_in");
}

}  // namespace
}  // namespace mw::tui::testing
