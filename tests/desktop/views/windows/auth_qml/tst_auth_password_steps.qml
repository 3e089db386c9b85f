import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Auth

// The password steps as the user meets them, over real flows whose cloud
// the test answers: the ways back and what each keeps, the length hint as a
// person counts characters, the confirmation's mismatch, signing in, the
// reset's code and its new password.
Item {
    id: root
    width: 520
    height: 720

    Component {
        id: screenMaker
        AuthView { anchors.fill: parent }
    }
    Component {
        id: spyMaker
        SignalSpy {}
    }
    // Puts a text on the clipboard, so a field can be pasted into.
    TextInput { id: clipboardSource; visible: false }

    TestCase {
        name: "AuthPasswordSteps"
        when: windowShown

        readonly property string address: "ann@example.com"
        readonly property string authFailure: "Invalid email or password. Please try again."

        function init() { AuthFixture.reset() }

        function screenWith(flow) {
            const screen = createTemporaryObject(screenMaker, root, { flow: flow })
            verify(screen !== null)
            waitForRendering(screen)
            return screen
        }
        function authenticatedSpy(flow) {
            return createTemporaryObject(spyMaker, root, { target: flow, signalName: "authenticated" })
        }
        function item(screen, name) {
            const found = findChild(screen, name)
            verify(found !== null, "no " + name)
            return found
        }
        function click(screen, name) {
            const target = item(screen, name)
            verify(target.visible && target.enabled, name + " is not there to click")
            mouseClick(target)
        }
        // Typed at the end of what the field holds, key by key.
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.cursorPosition = field.length
            for (const key of text) keyClick(key)
        }
        function pasteInto(field, text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
            field.forceActiveFocus()
            field.selectAll()
            field.paste()
        }
        function message(screen) {
            const line = item(screen, "messageLine")
            return line.visible ? line.text : ""
        }
        // A sign-up's password step for `address`, reached through the e-mail step.
        function reachSignUpPassword(screen, flow) {
            click(screen, "switchToSignUpButton")
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.Password)
        }
        // The reset's code step: the code asked for and sent.
        function reachResetCode(screen, flow) {
            flow.email = address
            flow.goToStep(AuthFlow.ForgotPasswordEmail)
            click(screen, "sendResetCodeButton")
            compare(AuthFixture.lastSentType(), "password_reset")
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.ForgotPasswordVerify)
        }

        function test_each_password_step_takes_the_keys_in_its_field() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.email = address
            const table = [
                [AuthFlow.Password, "passwordField"],
                [AuthFlow.ConfirmPassword, "confirmPasswordField"],
                [AuthFlow.LoginPassword, "loginPasswordField"],
                [AuthFlow.ForgotPasswordEmail, "resetEmailField"],
                [AuthFlow.ForgotPasswordVerify, "resetCodeField"],
                [AuthFlow.ForgotPasswordNewPassword, "newPasswordField"],
            ]
            for (const [step, name] of table) {
                flow.goToStep(step)
                tryVerify(function() { return item(screen, name).activeFocus }, 1000, name)
            }
        }

        function test_the_sign_up_steps_ways_back_keep_what_they_should() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachSignUpPassword(screen, flow)
            compare(item(screen, "passwordEmail").text, address)
            typeInto(item(screen, "passwordField"), "correct horse battery")
            compare(flow.password, "correct horse battery")
            keyClick(Qt.Key_Return)
            compare(flow.step, AuthFlow.Password, "Return does not move on")

            click(screen, "passwordContinueButton")
            compare(flow.step, AuthFlow.ConfirmPassword)
            typeInto(item(screen, "confirmPasswordField"), "correct horse")
            compare(flow.confirmPassword, "correct horse")

            click(screen, "goBackButton")
            compare(flow.step, AuthFlow.Password)
            compare(item(screen, "passwordField").text, "correct horse battery", "the password is kept")
            compare(flow.confirmPassword, "", "the confirmation is cleared")
            click(screen, "passwordContinueButton")
            compare(item(screen, "confirmPasswordField").text, "")
            click(screen, "goBackButton")

            // A confirmation still held, as any way into the step may leave it.
            flow.confirmPassword = "correct horse battery"
            click(screen, "passwordUseDifferentEmailButton")
            compare(flow.step, AuthFlow.Email)
            compare(flow.email, address, "the address is kept to be changed")
            compare(flow.password, "")
            compare(flow.confirmPassword, "")
            click(screen, "continueButton")
            compare(item(screen, "passwordField").text, "", "a new address starts with no password")
        }

        function test_leaving_the_login_password_clears_it() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            click(screen, "togglePasswordLoginButton")
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.LoginPassword)
            compare(item(screen, "loginEmail").text, address)
            const forgot = item(screen, "forgotPasswordButton")
            compare(forgot.text, "Forgot password?")
            compare(forgot.Accessible.name, "Forgot password")

            const table = [
                ["loginUseDifferentEmailButton", AuthFlow.Email, "emailField"],
                ["forgotPasswordButton", AuthFlow.ForgotPasswordEmail, "resetEmailField"],
            ]
            for (const [button, target, addressField] of table) {
                flow.goToStep(AuthFlow.LoginPassword)
                typeInto(item(screen, "loginPasswordField"), "my secret")
                compare(flow.password, "my secret")
                click(screen, button)
                compare(flow.step, target, button)
                compare(flow.password, "", button + " clears the password")
                compare(item(screen, addressField).text, address, button + " keeps the address")
            }
            click(screen, "backToSignInButton")
            compare(flow.step, AuthFlow.Email)
        }

        function test_the_length_hint_counts_characters_as_a_person_does() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.email = address
            const flag = "\u{1F1E9}\u{1F1EA}"
            const cases = [
                ["", Theme.colors.textTertiary, false],
                ["a".repeat(11), Theme.colors.error, false],
                ["a".repeat(12), Theme.colors.success, true],
                [" ".repeat(12), Theme.colors.success, true],
                ["\u{1F600}".repeat(11), Theme.colors.error, false],
                ["\u{1F600}".repeat(12), Theme.colors.success, true],
                [flag.repeat(11), Theme.colors.error, false],
                [flag.repeat(11) + "a", Theme.colors.success, true],
            ]
            const steps = [
                [AuthFlow.Password, "password", "passwordField", "passwordHint", "passwordContinueButton"],
                [AuthFlow.ForgotPasswordNewPassword, "newPassword", "newPasswordField", "newPasswordHint",
                 "resetPasswordButton"],
            ]
            for (const [step, property, fieldName, hintName, buttonName] of steps) {
                flow.goToStep(step)
                const field = item(screen, fieldName)
                const hint = item(screen, hintName)
                const button = item(screen, buttonName)
                compare(hint.text, "Minimum 12 characters")
                for (const [text, colour, enough] of cases) {
                    flow[property] = text
                    const label = hintName + " of " + text.length + " UTF-16 units '" + text + "'"
                    compare(field.text, text, label)
                    compare(hint.color, colour, label)
                    compare(button.enabled, enough, label)
                }

                // Typed, the hint follows each key.
                flow[property] = ""
                typeInto(field, "a".repeat(11))
                compare(flow[property], "a".repeat(11))
                compare(hint.color, Theme.colors.error)
                verify(!button.enabled)
                keyClick("a")
                compare(hint.color, Theme.colors.success)
                verify(button.enabled)
                flow[property] = ""
            }
        }

        function test_a_differing_confirmation_is_marked_while_typed() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachSignUpPassword(screen, flow)
            flow.password = "correct horse battery"
            click(screen, "passwordContinueButton")
            compare(item(screen, "confirmEmail").text, address)
            const field = item(screen, "confirmPasswordField")
            const line = item(screen, "passwordMismatch")
            const proceed = item(screen, "confirmContinueButton")
            verify(!line.visible, "nothing typed is no mismatch")
            compare(field.background.border.color, Theme.colors.border)
            verify(!proceed.enabled)

            typeInto(field, "correct")
            verify(line.visible)
            compare(line.text, "Passwords do not match")
            compare(field.outlineColor, Theme.colors.error)
            compare(field.background.border.color, Theme.colors.error)
            verify(!proceed.enabled)
            typeInto(field, " horse battery")
            verify(!line.visible, "equal at the last key")
            compare(field.background.border.color, Theme.colors.border)
            verify(proceed.enabled)
            keyClick(Qt.Key_Return)
            compare(flow.step, AuthFlow.ConfirmPassword, "Return does not move on")
            compare(AuthFixture.sentCount(), 0)

            const table = [
                ["caf\u00e9 au lait 1234", "cafe\u0301 au lait 1234", true],
                ["cafe\u0301 au lait 1234", "caf\u00e9 au lait 1234", true],
                ["Password1234", "password1234", false],
                ["Password1234", "Password1234 ", false],
            ]
            for (const [password, confirmation, matching] of table) {
                flow.password = password
                flow.confirmPassword = confirmation
                const label = "'" + password + "' against '" + confirmation + "'"
                compare(field.text, confirmation, label)
                compare(line.visible, !matching, label)
                compare(field.background.border.color, matching ? Theme.colors.border : Theme.colors.error, label)
                compare(proceed.enabled, matching, label)
            }
        }

        function test_a_confirmed_password_goes_on_to_the_code_or_the_terms() {
            // Terms accepted on this computer: the sign-up code at once.
            AuthFixture.setTermsFlag(true)
            let flow = AuthFixture.newFlow()
            let screen = screenWith(flow)
            reachSignUpPassword(screen, flow)
            flow.password = "correct horse battery"
            click(screen, "passwordContinueButton")
            typeInto(item(screen, "confirmPasswordField"), "correct horse battery")
            const proceed = item(screen, "confirmContinueButton")
            mouseClick(proceed)
            compare(AuthFixture.sentCount(), 1)
            compare(AuthFixture.lastSentType(), "signup")
            verify(!proceed.enabled, "no second request while the first runs")
            verify(findChild(proceed, "primaryButtonSpinner").visible)
            verify(!item(screen, "confirmPasswordField").enabled)
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.Otp)

            // Never accepted: the terms first, both texts kept for after them.
            AuthFixture.reset()
            flow = AuthFixture.newFlow()
            screen = screenWith(flow)
            reachSignUpPassword(screen, flow)
            flow.password = "correct horse battery"
            click(screen, "passwordContinueButton")
            flow.confirmPassword = "correct horse battery"
            click(screen, "confirmContinueButton")
            compare(flow.step, AuthFlow.Tos)
            compare(AuthFixture.sentCount(), 0)
            compare(flow.password, "correct horse battery")
            compare(flow.confirmPassword, "correct horse battery")
            click(screen, "termsRow")
            click(screen, "privacyRow")
            click(screen, "acceptTermsButton")
            compare(AuthFixture.lastSentType(), "signup", "the terms lead on to the sign-up code")
        }

        function test_signing_in_sends_the_password_as_typed_and_keeps_it_after_a_refusal() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const spy = authenticatedSpy(flow)
            const screen = screenWith(flow)
            flow.togglePasswordLogin()
            flow.email = address
            click(screen, "continueButton")
            compare(flow.step, AuthFlow.LoginPassword)
            const field = item(screen, "loginPasswordField")
            const signIn = item(screen, "signInButton")
            compare(signIn.text, "Sign In")
            verify(!signIn.enabled, "no password")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(AuthFixture.signInPasswords(), [], "Return with no password sends nothing")

            typeInto(field, "   ")
            verify(signIn.enabled, "spaces are a password")
            mouseClick(signIn)
            compare(AuthFixture.signInPasswords(), ["   "], "sent unchanged, nothing trimmed")
            verify(!signIn.enabled)
            verify(findChild(signIn, "primaryButtonSpinner").visible)
            verify(!field.enabled)

            AuthFixture.answerSignIn("authentication", authFailure)
            compare(flow.step, AuthFlow.LoginPassword)
            compare(field.text, "   ", "the typed password stays to be corrected")
            compare(message(screen), "Authentication error: " + authFailure)
            verify(field.enabled && signIn.enabled)
            compare(spy.count, 0)

            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(AuthFixture.signInPasswords(), ["   ", "   "], "Return signs in")
            AuthFixture.answerSignIn()
            compare(spy.count, 1)
            compare(flow.password, "", "spent once signed in")
        }

        function test_the_account_created_notice_stays_until_sign_in_is_pressed() {
            AuthFixture.setTermsFlag(true)
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.switchToSignUp()
            flow.email = address
            flow.password = "a long enough passphrase"
            flow.confirmPassword = "a long enough passphrase"
            flow.sendCode()
            AuthFixture.answerSend()
            flow.handleCodeChange("123456")
            AuthFixture.answerVerifySignup()
            compare(flow.step, AuthFlow.LoginPassword)
            const notice = "Account created. Sign in with your email and password."
            compare(message(screen), notice)
            const field = item(screen, "loginPasswordField")
            compare(field.text, "", "the new account's password is typed again")

            typeInto(field, "a long enough passphrase")
            compare(message(screen), notice, "typing leaves it")
            click(screen, "signInButton")
            compare(message(screen), "", "the request clears it")
            const sent = AuthFixture.signInPasswords()
            compare(sent[sent.length - 1], "a long enough passphrase")
        }

        function test_the_reset_code_verifies_once_and_keeps_only_digits() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            flow.email = address
            flow.goToStep(AuthFlow.ForgotPasswordEmail)
            const send = item(screen, "sendResetCodeButton")
            const emailField = item(screen, "resetEmailField")
            compare(emailField.text, address)
            flow.email = "ann@example"
            verify(!send.enabled, "an address the rule refuses")
            emailField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(AuthFixture.sentCount(), 0)
            typeInto(emailField, ".com")
            compare(flow.email, address)
            keyClick(Qt.Key_Return)
            compare(AuthFixture.sentCount(), 1, "Return asks for the code")
            compare(AuthFixture.lastSentType(), "password_reset")
            verify(findChild(send, "primaryButtonSpinner").visible)
            AuthFixture.answerSend()
            compare(flow.step, AuthFlow.ForgotPasswordVerify)
            compare(item(screen, "resetCodeEmail").text, address)

            const resend = item(screen, "resetResendButton")
            compare(resend.text, "Resend (60s)")
            AuthFixture.advance(18000)
            compare(resend.text, "Resend (42s)")
            compare(resend.Accessible.name, "Resend code available in 42 seconds")
            compare(resend.textColor, Theme.colors.textTertiary)
            verify(!resend.enabled)

            const field = item(screen, "resetCodeField")
            const verify_ = item(screen, "resetVerifyButton")
            compare(field.placeholderText, "000000")
            typeInto(field, "12345")
            keyClick(Qt.Key_Return)
            verify(!verify_.enabled)
            compare(AuthFixture.verifyCount(), 0, "five digits wait")
            keyClick("6")
            compare(AuthFixture.verifyCount(), 1, "the sixth digit verifies")
            compare(AuthFixture.pendingResetVerifications(), 1)
            compare(AuthFixture.lastVerifiedCode(), "123456")
            keyClick(Qt.Key_Return)
            mouseClick(verify_)
            compare(AuthFixture.verifyCount(), 1, "Verify and Return find it running")
            AuthFixture.answerVerifyReset("validation", "Invalid verification code. Please try again.")
            compare(flow.step, AuthFlow.ForgotPasswordVerify)
            compare(field.text, "", "a failed code is cleared")

            pasteInto(field, "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16")
            compare(field.text, "123456", "full-width digits as ASCII")
            compare(AuthFixture.verifyCount(), 2)
            compare(AuthFixture.lastVerifiedCode(), "123456")
            AuthFixture.answerVerifyReset("validation", "Invalid verification code. Please try again.")
            pasteInto(field, "12\u00BD34")
            compare(field.text, "1234", "a fraction is no digit")
            compare(AuthFixture.verifyCount(), 2)

            AuthFixture.advance(42000)
            compare(resend.text, "Resend code")
            compare(resend.textColor, Theme.colors.primary)
            mouseClick(resend)
            compare(AuthFixture.sentCount(), 2)
            compare(AuthFixture.lastSentType(), "password_reset", "a new reset code")
            AuthFixture.answerSend()
            compare(resend.text, "Resend (60s)")

            click(screen, "cancelResetButton")
            compare(flow.step, AuthFlow.Email)
            compare(flow.resendCooldown, 0, "a code may be asked for at once")
            compare(flow.otpCode, "")
            compare(flow.email, address)
        }

        function test_a_new_password_of_twelve_characters_resets_and_signs_in() {
            const flow = AuthFixture.newFlow()
            const spy = authenticatedSpy(flow)
            const screen = screenWith(flow)
            reachResetCode(screen, flow)
            flow.handleCodeChange("123456")
            AuthFixture.answerVerifyReset()
            compare(flow.step, AuthFlow.ForgotPasswordNewPassword)
            verify(AuthFixture.holdsResetTokens(flow))
            compare(item(screen, "newPasswordEmail").text, address)

            const field = item(screen, "newPasswordField")
            const reset = item(screen, "resetPasswordButton")
            const cancel = item(screen, "cancelNewPasswordButton")
            typeInto(field, "twelve char")
            keyClick(Qt.Key_Return)
            compare(AuthFixture.updatedPasswords(), [], "eleven characters: Return does nothing")
            keyClick("s")
            keyClick(Qt.Key_Return)
            compare(AuthFixture.updatedPasswords(), ["twelve chars"])
            verify(!reset.enabled && !cancel.enabled && !field.enabled, "nothing to press while it runs")
            verify(findChild(reset, "primaryButtonSpinner").visible)

            // Refused: the step, the password and the tokens stay for another try.
            AuthFixture.answerUpdatePassword("validation", "New password should be different from the old password.")
            compare(flow.step, AuthFlow.ForgotPasswordNewPassword)
            compare(message(screen), "Validation error: New password should be different from the old password.")
            compare(field.text, "twelve chars")
            verify(AuthFixture.holdsResetTokens(flow))

            mouseClick(reset)
            compare(AuthFixture.updatedPasswords(), ["twelve chars", "twelve chars"])
            AuthFixture.answerUpdatePassword()
            compare(AuthFixture.sessions(), [AuthFixture.resetAccessToken() + " " + AuthFixture.resetRefreshToken()],
                    "the reset's own session")
            compare(spy.count, 0, "not before the session is installed")
            AuthFixture.answerSetSession()
            compare(spy.count, 1)
            verify(!AuthFixture.holdsResetTokens(flow), "the tokens are wiped")
            compare(flow.newPassword, "")
        }

        function test_cancelling_or_losing_the_reset_starts_over() {
            const flow = AuthFixture.newFlow()
            const screen = screenWith(flow)
            reachResetCode(screen, flow)
            flow.handleCodeChange("123456")
            AuthFixture.answerVerifyReset()
            typeInto(item(screen, "newPasswordField"), "half typed")
            click(screen, "cancelNewPasswordButton")
            compare(flow.step, AuthFlow.Email)
            verify(!AuthFixture.holdsResetTokens(flow), "the tokens are wiped")
            compare(flow.newPassword, "")
            compare(flow.email, address)

            // The step without the reset's tokens: nothing is sent.
            flow.goToStep(AuthFlow.ForgotPasswordNewPassword)
            flow.newPassword = "twelve chars"
            click(screen, "resetPasswordButton")
            compare(AuthFixture.updatedPasswords(), [])
            compare(flow.step, AuthFlow.Email)
            compare(message(screen), "Session expired. Please start over.")
        }
    }
}
