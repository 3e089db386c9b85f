import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Auth

// The sign-in screen as the user meets it, over real flows whose cloud the
// test answers: the subtitles, the message line's two colours, where the
// e-mail step leads, the terms step's boxes and links, the code field and
// the resend countdown, and the screen going away.
Item {
    id: root
    width: 520
    height: 720

    Component {
        id: screenMaker
        AuthView { anchors.fill: parent }
    }

    TestCase {
        name: "AuthView"
        when: windowShown

        readonly property string address: "ann@example.com"

        function init() { AuthFixture.reset() }

        function screenWith(flow) {
            const screen = createTemporaryObject(screenMaker, root, { flow: flow })
            verify(screen !== null)
            waitForRendering(screen)
            return screen
        }
        function item(screen, name) {
            const found = findChild(screen, name)
            verify(found !== null, "no " + name)
            return found
        }
        function subtitle(screen) { return item(screen, "stepSubtitle").text }
        function click(screen, name) {
            const target = item(screen, name)
            verify(target.visible && target.enabled, name + " is not there to click")
            mouseClick(target)
        }
        // Step `otp`, the code sent and the countdown started.
        function reachCode(screen, flow) {
            flow.email = address
            flow.continueFromEmailStep()
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.Otp)
            waitForRendering(screen)
        }

        function test_each_step_names_itself_under_the_product_word() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            compare(item(screen, "productWord").text, "marblewick")
            compare(subtitle(screen), "Sign in to continue", "a new screen, terms never accepted")
            compare(flow.step, AuthFlow.Email)

            click(screen, "switchToSignUpButton")
            compare(subtitle(screen), "Create your account", "sign-up mode, the same step")
            compare(flow.step, AuthFlow.Email)
            click(screen, "switchToSignInButton")

            flow.email = address
            click(screen, "continueButton")
            compare(subtitle(screen), "Review our terms")
            AuthFixture.setTermsFlag(true)
            flow.goToStep(AuthFlow.Email)
            click(screen, "continueButton")
            AuthFixture.answerSend()
            compare(subtitle(screen), "Check your email")

            const table = [
                [AuthFlow.Password, "Choose a password"],
                [AuthFlow.ConfirmPassword, "Confirm your password"],
                [AuthFlow.LoginPassword, "Enter your password"],
                [AuthFlow.ForgotPasswordEmail, "Reset your password"],
                [AuthFlow.ForgotPasswordVerify, "Check your email"],
                [AuthFlow.ForgotPasswordNewPassword, "Create new password"],
            ]
            for (const [step, expected] of table) {
                flow.goToStep(step)
                compare(subtitle(screen), expected)
            }
        }

        function test_the_account_created_notice_alone_is_shown_as_success() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            const line = item(screen, "messageLine")
            verify(!line.visible, "no message on a new screen")

            // A sign-up to its end: password, the code, the account made.
            AuthFixture.setTermsFlag(true)
            flow.switchToSignUp()
            flow.email = address
            flow.password = "a long enough passphrase"
            flow.confirmPassword = "a long enough passphrase"
            flow.sendCode()
            AuthFixture.answerSend()
            compare(AuthFixture.lastSentType(), "signup")
            flow.handleCodeChange("123456")
            AuthFixture.answerVerifySignup()
            compare(flow.step, AuthFlow.LoginPassword)
            verify(line.visible)
            compare(line.text, "Account created. Sign in with your email and password.")
            compare(line.color, Theme.colors.success)

            // Any other text, a failed request's, is an error.
            flow.goToStep(AuthFlow.Email)
            verify(!line.visible, "a step change clears the line")
            flow.sendCode()
            AuthFixture.answerSend("validation", "Invalid email address.")
            compare(line.text, "Validation error: Invalid email address.")
            compare(line.color, Theme.colors.error)
        }

        function test_the_email_step_leads_where_the_mode_and_the_terms_say() {
            // Sign-up: the password, terms or not.
            let flow = AuthFixture.newFlow()
            let screen = screenWith(flow)
            click(screen, "switchToSignUpButton")
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.Password)
            verify(item(screen, "passwordField").visible, "the password step shows")
            compare(AuthFixture.sentCount(), 0)

            // Password sign-in: the terms first, then the password.
            flow = AuthFixture.newFlow()
            screen = screenWith(flow)
            click(screen, "togglePasswordLoginButton")
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.Tos)
            AuthFixture.setTermsFlag(true)
            flow.goToStep(AuthFlow.Email)
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.LoginPassword)

            // Code sign-in with the terms accepted: the code at once, and
            // Return in the field does the same.
            flow = AuthFixture.newFlow()
            screen = screenWith(flow)
            const field = item(screen, "emailField")
            mouseClick(field)
            for (const letter of address) keyClick(letter)
            compare(flow.email, address)
            keyClick(Qt.Key_Return)
            compare(AuthFixture.sentCount(), 1)
            compare(AuthFixture.lastSentType(), "login")
            verify(!item(screen, "continueButton").enabled, "no second request while the first runs")
            compare(flow.step, AuthFlow.Email, "the code step only once the code is sent")
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.Otp)
        }

        function test_each_shown_step_takes_the_keys_in_its_field() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            tryVerify(function() { return item(screen, "emailField").activeFocus }, 1000, "a new screen")
            for (const letter of address) keyClick(letter)
            compare(flow.email, address, "typed without a click")
            keyClick(Qt.Key_Return)
            AuthFixture.answerSend()
            tryVerify(function() { return item(screen, "codeField").activeFocus }, 1000, "the code step")
            keyClick("4")
            compare(flow.otpCode, "4")
        }

        function test_a_failed_request_gives_the_keys_back_to_its_field() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.togglePasswordLogin()
            flow.email = address
            flow.continueFromEmailStep()
            const field = item(screen, "loginPasswordField")
            tryVerify(function() { return field.activeFocus }, 1000)
            for (const letter of "wrong one") keyClick(letter)
            keyClick(Qt.Key_Return)
            verify(!field.enabled, "disabled while it signs in")
            AuthFixture.answerSignIn("authentication", "Invalid email or password. Please try again.")
            tryVerify(function() { return field.activeFocus }, 1000, "focused again")
            keyClick("!")
            compare(flow.password, "wrong one!", "typing goes on where it stopped")
        }

        function test_an_address_the_rule_refuses_cannot_be_sent_on() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            const button = item(screen, "continueButton")
            for (const typed of ["", "ann@example", " ann@example.com", "ann@@example.com", "anné@example.com"]) {
                flow.email = typed
                verify(!button.enabled, "refused: '" + typed + "'")
                flow.submitEmail()
                compare(flow.step, AuthFlow.Email)
            }
            compare(AuthFixture.sentCount(), 0)
            flow.email = address
            verify(button.enabled)
        }

        function test_the_review_address_hides_the_choice_of_code_or_password() {
            const flow = AuthFixture.newFlow("", "", "review@example.com")
            const screen = screenWith(flow)
            const toggle = item(screen, "togglePasswordLoginButton")
            verify(toggle.visible)
            flow.email = "  Review@Example.com"
            verify(!toggle.visible, "any case, surrounding spaces")
            verify(!item(screen, "continueButton").enabled, "though spaces make the address itself invalid")
            flow.email = "review@example.com"
            AuthFixture.setTermsFlag(true)
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.LoginPassword, "always the password")
            compare(AuthFixture.sentCount(), 0)
        }

        function test_the_terms_step_needs_both_boxes_and_remembers_the_acceptance() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.Tos)
            const accept = item(screen, "acceptTermsButton")
            verify(!accept.enabled)
            click(screen, "termsRow")
            verify(flow.tosAccepted)
            verify(!accept.enabled, "one box is not enough")
            click(screen, "privacyRow")
            verify(accept.enabled)
            click(screen, "privacyRow")
            verify(!accept.enabled, "unticked again")
            click(screen, "privacyRow")

            mouseClick(accept)
            verify(AuthFixture.termsFlag(), "written on this computer at once")
            compare(AuthFixture.sentCount(), 1, "and the code requested")
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.Otp)
        }

        function test_switching_mode_clears_both_boxes_but_not_the_flag() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.email = address
            click(screen, "continueButton")
            click(screen, "termsRow")
            click(screen, "privacyRow")
            flow.goToStep(AuthFlow.Email)
            click(screen, "switchToSignUpButton")
            verify(!flow.tosAccepted && !flow.privacyAccepted)
            flow.tosAccepted = true
            flow.privacyAccepted = true
            click(screen, "switchToSignInButton")
            verify(!flow.tosAccepted && !flow.privacyAccepted)

            AuthFixture.setTermsFlag(true)
            click(screen, "switchToSignUpButton")
            verify(AuthFixture.termsFlag(), "a flag written earlier stays")
            verify(flow.hasAcceptedTerms)
        }

        function test_a_documents_title_opens_it_only_when_its_address_is_https() {
            const flow = AuthFixture.newFlow("http://marblewick.app/infopages/terms", "")
            const screen = screenWith(flow)
            flow.email = address
            click(screen, "continueButton")

            const terms = item(screen, "termsRow")
            const termsTitle = findChild(terms, "documentTitle")
            verify(!flow.termsOfServiceLinkEnabled)
            compare(termsTitle.color, Theme.colors.text, "no link look")
            mouseClick(termsTitle)
            compare(AuthFixture.openedLinks(), [], "nothing opened")
            verify(flow.tosAccepted, "a click on plain text ticks the box like the rest of the row")

            const privacy = item(screen, "privacyRow")
            const privacyTitle = findChild(privacy, "documentTitle")
            compare(privacyTitle.color, Theme.colors.primary)
            mouseClick(privacyTitle)
            compare(AuthFixture.openedLinks(), ["https://marblewick.app/infopages/privacy"])
            verify(!flow.privacyAccepted, "opening the page does not tick its box")
        }

        function test_the_code_field_keeps_six_digits_and_the_sixth_verifies_once() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachCode(screen, flow)
            const field = item(screen, "codeField")
            const verify_ = item(screen, "verifyButton")
            mouseClick(field)
            for (const typed of "12ab3-4") keyClick(typed)
            compare(field.text, "1234", "letters and separators vanish")
            compare(flow.otpCode, "1234")
            keyClick("5")
            verify(!verify_.enabled, "five digits")
            keyClick(Qt.Key_Return)
            compare(AuthFixture.verifyCount(), 0, "Return waits for six")

            keyClick("6")
            compare(AuthFixture.verifyCount(), 1, "the sixth digit verifies")
            compare(AuthFixture.lastVerifiedCode(), "123456")
            verify(!verify_.enabled)
            verify(findChild(verify_, "primaryButtonSpinner").visible)
            keyClick(Qt.Key_Return)
            mouseClick(verify_)
            compare(AuthFixture.verifyCount(), 1, "Verify and Return find it running")

            AuthFixture.answerVerifyLogin("validation", "Invalid verification code. Please try again.")
            compare(field.text, "", "a failed code is cleared")
            compare(item(screen, "messageLine").text, "Validation error: Invalid verification code. Please try again.")
            // A pasted code with a separator, more than six digits.
            flow.handleCodeChange("123 4567")
            compare(field.text, "123456")
            compare(AuthFixture.verifyCount(), 2, "exactly one more verification")
        }

        function test_the_resend_button_counts_down_and_asks_again() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachCode(screen, flow)
            const resend = item(screen, "resendButton")
            compare(resend.text, "Resend (60s)")
            verify(!resend.enabled)
            AuthFixture.advance(18000)
            compare(resend.text, "Resend (42s)")
            compare(resend.Accessible.name, "Resend code available in 42 seconds")
            compare(resend.textColor, Theme.colors.textTertiary)

            AuthFixture.advance(42000)
            compare(resend.text, "Resend code")
            compare(resend.Accessible.name, "Resend verification code")
            compare(resend.textColor, Theme.colors.primary)
            verify(resend.enabled)
            mouseClick(resend)
            compare(AuthFixture.sentCount(), 2)
            verify(!resend.enabled, "not while the request runs")
            AuthFixture.answerSend()
            compare(resend.text, "Resend (60s)", "the countdown starts again")
        }

        function test_use_different_email_returns_with_the_countdown_stopped() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachCode(screen, flow)
            flow.otpCode = "12"
            click(screen, "useDifferentEmailButton")
            compare(flow.step, AuthFlow.Email)
            compare(flow.email, address, "the address is kept")
            compare(flow.otpCode, "")
            compare(flow.resendCooldown, 0, "a code may be asked for at once")
            click(screen, "continueButton")
            compare(AuthFixture.sentCount(), 2)
        }

        function test_the_screen_going_away_stops_the_countdown() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachCode(screen, flow)
            verify(flow.resendCooldown > 0)
            screen.destroy()
            wait(0)
            compare(flow.resendCooldown, 0)
        }
    }
}
