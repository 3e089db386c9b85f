import QtQuick
import QtTest
import Marblewick.Kit
import Marblewick.Auth

// The account controls of the window's bar: which button the account menu
// shows for a session and for none, where each click leads, the avatar
// button's round hit area, and that no avatar is fetched before the user
// allows it.
Item {
    id: root
    width: 400
    height: 200

    Component {
        id: menuMaker
        AccountMenu {}
    }
    Component {
        id: accountButtonMaker
        AccountButton {}
    }
    Component {
        id: settingsButtonMaker
        SettingsButton {}
    }
    Component {
        id: spyMaker
        SignalSpy {}
    }

    TestCase {
        name: "AccountControls"
        when: windowShown

        readonly property string address: "ann@example.com"

        function init() { AvatarFixture.reset() }

        function made(maker, properties) {
            const control = createTemporaryObject(maker, root, properties)
            verify(control !== null)
            waitForRendering(control)
            return control
        }
        function item(control, name) {
            const found = findChild(control, name)
            verify(found !== null, "no " + name)
            return found
        }
        function spyOn(target, signalName) {
            const spy = createTemporaryObject(spyMaker, root, { target: target, signalName: signalName })
            verify(spy.valid, signalName)
            return spy
        }
        // Which of the menu's two buttons is showing, by objectName.
        function shownButton(menu) {
            const avatar = item(menu, "accountAvatarButton").visible
            const signIn = item(menu, "accountSignInButton").visible
            verify(avatar !== signIn, "exactly one of the buttons shows")
            return avatar ? "accountAvatarButton" : "accountSignInButton"
        }

        function test_the_menu_shows_the_button_for_the_session_and_its_click_leads_there_alone_data() {
            return [
                { tag: "an address", email: "ann@example.com", button: "accountAvatarButton",
                  name: "Account settings", emitted: "settingsRequested" },
                { tag: "an empty address", email: "", button: "accountAvatarButton",
                  name: "Account settings", emitted: "settingsRequested" },
                { tag: "nobody signed in", email: undefined, button: "accountSignInButton",
                  name: "Sign in to your account", emitted: "signInRequested" },
                { tag: "null", email: null, button: "accountSignInButton",
                  name: "Sign in to your account", emitted: "signInRequested" },
            ]
        }
        function test_the_menu_shows_the_button_for_the_session_and_its_click_leads_there_alone(data) {
            const menu = made(menuMaker, { email: data.email })
            compare(shownButton(menu), data.button)
            const button = item(menu, data.button)
            compare(button.Accessible.name, data.name)
            verify(button.width > 0 && button.height > 0, "the button has room to be clicked")

            const settings = spyOn(menu, "settingsRequested")
            const signIn = spyOn(menu, "signInRequested")
            mouseClick(button)
            compare(settings.count, data.emitted === "settingsRequested" ? 1 : 0)
            compare(signIn.count, data.emitted === "signInRequested" ? 1 : 0)
        }

        function test_the_avatar_button_shows_the_accounts_avatar_at_28() {
            const menu = made(menuMaker, { email: address })
            const button = item(menu, "accountAvatarButton")
            const avatar = button.contentItem
            compare(avatar.email, address)
            compare(avatar.initials, "A")
            compare(avatar.width, 28)
            compare(avatar.height, 28)
            verify(avatar.Accessible.ignored, "the button alone is announced")
            compare(button.leftPadding, 8)
            verify(button.height >= 28)
            compare(button.flat, true)
        }

        function test_the_sign_in_button_reads_sign_in_in_the_accent_colour() {
            const menu = made(menuMaker, {})
            const label = item(menu, "accountSignInLabel")
            compare(label.text, "Sign In")
            compare(label.textFormat, Text.PlainText)
            compare(label.color, Theme.colors.primary)
            compare(label.font.pixelSize, Typography.subheadline.pixelSize)
        }

        function test_signing_in_and_out_swaps_the_buttons() {
            const menu = made(menuMaker, {})
            compare(shownButton(menu), "accountSignInButton")
            menu.email = address
            compare(shownButton(menu), "accountAvatarButton")
            compare(item(menu, "accountAvatarButton").contentItem.email, address)
            menu.email = undefined
            compare(shownButton(menu), "accountSignInButton")
            compare(item(menu, "accountAvatarButton").contentItem.email, "",
                    "the signed-out account's address stays nowhere on screen")

            // And the click follows the button showing.
            const settings = spyOn(menu, "settingsRequested")
            const signIn = spyOn(menu, "signInRequested")
            mouseClick(item(menu, "accountSignInButton"))
            compare(signIn.count, 1)
            compare(settings.count, 0)
        }

        function test_the_account_button_takes_a_click_inside_its_circle_only_data() {
            return [
                { tag: "with an address", email: "ann@example.com" },
                { tag: "without an address", email: undefined },
            ]
        }
        function test_the_account_button_takes_a_click_inside_its_circle_only(data) {
            const button = made(accountButtonMaker, { email: data.email })
            compare(button.Accessible.name, "Account")
            compare(button.Accessible.description, "Opens account menu")
            verify(button.enabled)
            compare(button.leftPadding, 8)
            compare(button.contentItem.width, 28)
            compare(button.contentItem.height, 28)

            const tapped = spyOn(button, "tapped")
            // The box's four corners lie outside the circle.
            const corners = [[1, 1], [button.width - 1, 1], [1, button.height - 1],
                             [button.width - 1, button.height - 1]]
            for (const [x, y] of corners) {
                mouseClick(button, x, y)
                compare(tapped.count, 0, "a click at " + x + "," + y + " is outside the circle")
            }
            const avatar = button.contentItem
            mouseClick(button, avatar.x + avatar.width / 2, avatar.y + avatar.height / 2)
            compare(tapped.count, 1, "the circle's centre takes the click")
        }

        function test_the_settings_button_names_itself_and_takes_a_click() {
            const button = made(settingsButtonMaker, {})
            compare(button.Accessible.name, "Settings")
            compare(button.Accessible.description, "Opens settings")
            compare(item(button, "settingsButtonLabel").text, "Settings")
            verify(button.height >= 28)
            const tapped = spyOn(button, "tapped")
            mouseClick(button)
            compare(tapped.count, 1)
        }

        function test_an_avatar_is_fetched_only_once_the_user_allows_it_data() {
            return [
                { tag: "menu, avatars off", maker: menuMaker, shown: false, requests: 0 },
                { tag: "menu, avatars on", maker: menuMaker, shown: true, requests: 1 },
                { tag: "account button, avatars off", maker: accountButtonMaker, shown: false, requests: 0 },
                { tag: "account button, avatars on", maker: accountButtonMaker, shown: true, requests: 1 },
            ]
        }
        function test_an_avatar_is_fetched_only_once_the_user_allows_it(data) {
            AvatarFixture.setShowAvatar(data.shown)
            const control = made(data.maker, { email: address, avatarLoader: AvatarFixture.loader() })
            verify(control.avatarLoader !== null)
            // Whatever download started ends here, so what the server holds is all there will be.
            AvatarFixture.finishDownloads()
            const paths = AvatarFixture.requestedPaths()
            compare(paths.length, data.requests)
            if (data.requests > 0) compare(paths[0], "/avatar/" + Qt.md5(address))
        }
    }
}
