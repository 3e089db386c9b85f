import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The settings screen: its eight sections over a SettingsController, the
// screen-wide alerts and the bug report sheet. It is the first page of a
// StackView the host gives; its rows push the device list, the about page,
// the appearance and editor pages, and the views the host hands in for the
// teams, the ping settings and the sync conflicts. The screen loads its
// account data when it is first shown; the host tells the controller when
// the application becomes active again.
SettingsScreenPage {
    id: screen
    objectName: "settingsScreen"
    title: "Settings"

    // A SettingsController.
    property var controller: null
    // The encryption provider handed to the encryption page.
    property var encryptionProvider: null
    // The views the host makes for these rows; none leaves the row inert.
    property Component teamsPage: null
    property Component pingSettingsPage: null
    property Component conflictsPage: null

    readonly property alias signOutAlert: signOutAlert
    readonly property alias errorAlert: errorAlert
    readonly property alias syncCompleteAlert: syncCompleteAlert
    readonly property alias bugReportPopup: bugReportPopup
    readonly property alias bugReportLoader: bugReportLoader

    // A link by its key, as the controller lists them; null when unknown.
    function link(key) {
        const links = screen.controller ? screen.controller.links : []
        for (let i = 0; i < links.length; ++i) {
            if (links[i].key === key) return links[i]
        }
        return null
    }

    function push(component, properties) {
        const stack = screen.StackView.view
        if (!stack || !component) return null
        return stack.push(component, properties || {})
    }

    // A row whose flag opens a view: the view pushed while the flag is
    // set; back on this page, the flags are cleared again.
    function follow(flag, component) {
        if (!screen.controller || !screen.controller[flag]) return
        if (!screen.push(component, {})) screen.controller[flag] = false
    }
    function clearFlags() {
        if (!screen.controller) return
        screen.controller.showTeams = false
        screen.controller.showPingSettings = false
        screen.controller.showEncryptionSettings = false
    }

    Component.onCompleted: if (controller) controller.appear()
    StackView.onActivated: {
        clearFlags()
        if (controller) controller.refreshSyncStatus()
    }

    Connections {
        target: screen.controller
        ignoreUnknownSignals: true
        function onShowTeamsChanged() { screen.follow("showTeams", screen.teamsPage) }
        function onShowPingSettingsChanged() { screen.follow("showPingSettings", screen.pingSettingsPage) }
        function onShowEncryptionSettingsChanged() { screen.follow("showEncryptionSettings", encryptionPageView) }
        function onShowBugReportChanged() { bugReportLoader.follow() }
    }

    // A switch whose state follows the controller even after a click.
    component BoundSwitch: Switch {
        id: toggle
        property bool value: false
        signal userToggled(bool checked)
        checked: value
        onValueChanged: checked = value
        onToggled: {
            userToggled(checked)
            checked = Qt.binding(function() { return toggle.value })
        }
    }

    component LinkRow: SettingsScreenRow {
        id: linkRow
        property string key: ""
        readonly property var entry: screen.link(key)
        symbol: entry ? entry.symbol : ""
        title: entry ? entry.title : ""
        enabled: entry !== null && entry.enabled
        onClicked: screen.controller.openLink(key)
    }

    // ---- Account
    SettingsSection {
        objectName: "accountSection"
        title: "Account"

        SettingsScreenRow {
            objectName: "emailRow"
            visible: screen.controller !== null && screen.controller.hasUserEmail
            interactive: false
            symbol: "envelope"
            title: "Email"
            value: screen.controller ? screen.controller.userEmail : ""
        }
        SettingsScreenRow {
            objectName: "devicesRow"
            symbol: "laptopcomputer.and.iphone"
            title: "Devices"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.push(deviceListPage, { settings: screen.controller })
        }
        SettingsScreenRow {
            objectName: "teamsRow"
            symbol: "person.3"
            title: "Teams"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.controller.showTeams = true
        }
        SettingsScreenRow {
            objectName: "signOutRow"
            symbol: "rectangle.portrait.and.arrow.right"
            title: "Sign Out"
            enabled: screen.controller !== null
            onClicked: screen.controller.requestSignOut()
        }
    }

    // ---- Marblewick Cloud
    SettingsSection {
        objectName: "cloudSection"
        title: "Marblewick Cloud"

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            SettingsIcon {
                systemName: "icloud"
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                text: "Cloud Sync"
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            BoundSwitch {
                objectName: "cloudSyncSwitch"
                value: screen.controller !== null && screen.controller.isSyncEnabled
                enabled: screen.controller !== null
                Accessible.name: "Cloud Sync"
                Accessible.description: screen.controller ? screen.controller.syncSwitchHint : ""
                onUserToggled: function(checked) { screen.controller.setSyncEnabled(checked) }
            }
        }

        RowLayout {
            id: statusRow
            objectName: "syncStatusRow"
            readonly property var status: screen.controller ? screen.controller.syncStatus : ({})
            visible: screen.controller !== null && screen.controller.isSyncEnabled
            Layout.fillWidth: true
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: status.accessibilityLabel || ""

            Item {
                implicitWidth: 20
                implicitHeight: statusIcon.size
                Layout.alignment: Qt.AlignVCenter
                ThemeIcon {
                    id: statusIcon
                    objectName: "syncStatusIcon"
                    anchors.centerIn: parent
                    symbol: statusRow.status.icon || ""
                    size: Math.round(Typography.body.pixelSize)
                    color: Theme.colors[statusRow.status.iconColor || "primary"]
                    Accessible.ignored: true
                }
            }
            SafeText {
                text: "Status"
                color: Theme.colors.text
                font: Typography.subheadline
                Layout.alignment: Qt.AlignVCenter
            }
            Item { Layout.fillWidth: true }
            SafeText {
                objectName: "syncStatusDetail"
                visible: statusRow.status.hasDetail === true
                text: statusRow.status.detail || ""
                color: Theme.colors[statusRow.status.detailColor || "textSecondary"]
                font: Typography.caption
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.maximumWidth: statusRow.width / 2
                Layout.alignment: Qt.AlignVCenter
            }
            BusyIndicator {
                objectName: "syncStatusProgress"
                visible: statusRow.status.trailing === "progress"
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                Layout.alignment: Qt.AlignVCenter
            }
            Rectangle {
                objectName: "syncStatusBadge"
                visible: statusRow.status.trailing === "badge"
                implicitWidth: badgeText.implicitWidth + 16
                implicitHeight: badgeText.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.2)
                Layout.alignment: Qt.AlignVCenter
                SafeText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: statusRow.status.badge !== undefined ? String(statusRow.status.badge) : ""
                    color: Theme.colors.warning
                    font: Typography.caption
                }
            }
            ThemeIcon {
                objectName: "syncStatusTrailingSymbol"
                visible: statusRow.status.trailing === "checkmark"
                symbol: visible ? (statusRow.status.trailingSymbol || "") : ""
                size: Math.round(Typography.body.pixelSize)
                color: Theme.colors[statusRow.status.trailingColor || "primary"]
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }
        }

        SettingsScreenRow {
            objectName: "syncNowRow"
            visible: screen.controller !== null && screen.controller.isSyncEnabled
            symbol: "arrow.triangle.2.circlepath"
            title: "Sync Now"
            enabled: screen.controller !== null && screen.controller.canSyncNow
            onClicked: screen.controller.syncNow()
            BusyIndicator {
                objectName: "syncNowProgress"
                visible: screen.controller !== null && screen.controller.isSyncing
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                Accessible.name: "Syncing"
            }
        }
        SettingsScreenRow {
            objectName: "syncAllRow"
            visible: screen.controller !== null && screen.controller.isSyncEnabled
            symbol: "icloud.and.arrow.up"
            title: "Sync All Notes to Cloud"
            enabled: screen.controller !== null && screen.controller.canSyncAll
            onClicked: screen.controller.syncAllNotes()
            BusyIndicator {
                objectName: "syncAllProgress"
                visible: screen.controller !== null && screen.controller.isSyncingAll
                running: visible
                implicitWidth: 18
                implicitHeight: 18
                Accessible.name: "Syncing all notes"
            }
        }
        SettingsScreenRow {
            objectName: "syncConflictsRow"
            visible: screen.controller !== null && screen.controller.isSyncEnabled
            symbol: "exclamationmark.triangle"
            title: "Sync Conflicts"
            chevron: true
            onClicked: screen.push(screen.conflictsPage, {})
        }
    }

    // ---- Ping
    SettingsSection {
        objectName: "pingSection"
        title: "Ping"
        SettingsScreenRow {
            objectName: "pingSettingsRow"
            symbol: "bell.badge"
            title: "Ping Settings"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.controller.showPingSettings = true
        }
    }

    // ---- Appearance
    SettingsSection {
        objectName: "appearanceSection"
        title: "Appearance"
        SettingsScreenRow {
            objectName: "themeRow"
            symbol: "paintbrush"
            title: "Theme"
            value: screen.controller ? screen.controller.themeName : ""
            chevron: true
            onClicked: screen.push(themePickerPage, {})
        }
        SettingsScreenRow {
            objectName: "displayRow"
            symbol: "textformat.alt"
            title: "Display"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.push(displaySettingsPage, { controller: screen.controller })
        }
    }

    // ---- Editor
    SettingsSection {
        objectName: "editorSection"
        title: "Editor"
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            SettingsIcon {
                systemName: "doc.plaintext"
                Layout.alignment: Qt.AlignVCenter
            }
            SafeText {
                text: "Default Editor View"
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            ComboBox {
                id: editorViewPicker
                objectName: "defaultEditorViewPicker"
                // Raw first: its value is true.
                model: ["Raw", "Rendered"]
                enabled: screen.controller !== null
                currentIndex: screen.controller && !screen.controller.defaultEditorView ? 1 : 0
                Accessible.name: "Default Editor View"
                onActivated: function(index) {
                    screen.controller.defaultEditorView = index === 0
                    currentIndex = Qt.binding(function() {
                        return screen.controller && !screen.controller.defaultEditorView ? 1 : 0
                    })
                }
            }
        }
        SettingsScreenRow {
            objectName: "autosaveRow"
            symbol: "square.and.pencil"
            title: "Auto-save"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.push(editorSettingsPage, { controller: screen.controller })
        }
    }

    // ---- Security
    SettingsSection {
        objectName: "securitySection"
        title: "Security"
        SettingsScreenRow {
            objectName: "encryptionRow"
            symbol: "lock.shield"
            title: "Encryption"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.controller.showEncryptionSettings = true
        }
    }

    // ---- App
    SettingsSection {
        objectName: "appSection"
        title: "App"
        SettingsScreenRow {
            objectName: "versionRow"
            interactive: false
            symbol: "number"
            title: "Version"
            value: screen.controller ? screen.controller.appVersion : ""
        }
        SettingsScreenRow {
            objectName: "aboutRow"
            symbol: "info.circle"
            title: "About"
            chevron: true
            enabled: screen.controller !== null
            onClicked: screen.push(aboutPage, { controller: screen.controller })
        }
        LinkRow {
            objectName: "docsRow"
            key: "docs"
        }
        SettingsScreenRow {
            objectName: "reportBugRow"
            symbol: "ladybug"
            title: "Report a Bug"
            enabled: screen.controller !== null
            onClicked: screen.controller.showBugReport = true
        }
    }

    // ---- Legal
    SettingsSection {
        objectName: "legalSection"
        title: "Legal"
        LinkRow {
            objectName: "termsRow"
            key: "terms"
        }
        LinkRow {
            objectName: "privacyRow"
            key: "privacy"
        }
    }

    Component {
        id: deviceListPage
        DeviceListPage {}
    }
    Component {
        id: aboutPage
        SettingsAboutPage {}
    }
    Component {
        id: themePickerPage
        ThemePickerPage {}
    }
    Component {
        id: displaySettingsPage
        DisplaySettingsPage {}
    }
    Component {
        id: editorSettingsPage
        EditorSettingsPage {}
    }
    Component {
        id: encryptionPageView
        EncryptionSettingsView {
            id: encryptionView
            provider: screen.encryptionProvider
            AbstractButton {
                objectName: "encryptionBackToSettings"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 12
                height: 32
                z: 5
                focusPolicy: Qt.NoFocus
                Accessible.name: "Back to Settings"
                onClicked: {
                    const stack = encryptionView.StackView.view
                    if (stack && stack.currentItem === encryptionView) stack.pop()
                }
                contentItem: RowLayout {
                    spacing: 4
                    ThemeIcon {
                        symbol: "chevron.left"
                        size: Math.round(Typography.body.pixelSize)
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    SafeText {
                        text: "Settings"
                        color: Theme.colors.primary
                        font: Typography.body
                    }
                }
            }
        }
    }

    MessageAlert {
        id: signOutAlert
        objectName: "signOutAlert"
        title: "Sign Out?"
        shown: screen.controller !== null && screen.controller.showSignOutAlert
        message: "You will need to sign in again to access your notes."
        buttons: [
            { name: "SignOut", text: "Sign Out", role: "destructive",
              action: function() { if (screen.controller) screen.controller.signOut() } },
            { name: "Cancel", text: "Cancel", role: "cancel" }
        ]
        onClosed: if (screen.controller) screen.controller.showSignOutAlert = false
    }

    MessageAlert {
        id: errorAlert
        objectName: "settingsErrorAlert"
        title: "Error"
        shown: screen.controller !== null && screen.controller.showLoadErrorAlert
        message: screen.controller ? screen.controller.loadErrorMessage : ""
        buttons: [{ name: "OK", text: "OK", role: "cancel" }]
        onClosed: if (screen.controller) screen.controller.showLoadErrorAlert = false
    }

    MessageAlert {
        id: syncCompleteAlert
        objectName: "syncCompleteAlert"
        title: "Sync Complete"
        shown: screen.controller !== null && screen.controller.showSyncAllResult
        message: screen.controller ? screen.controller.syncAllResultMessage : ""
        buttons: [{ name: "OK", text: "OK", role: "cancel" }]
        onClosed: if (screen.controller) screen.controller.showSyncAllResult = false
    }

    Popup {
        id: bugReportPopup
        objectName: "bugReportPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        visible: screen.controller !== null && screen.controller.bugReportSheet !== null
        contentItem: Loader {
            id: bugReportLoader
            objectName: "bugReportLoader"
            focus: true
            // Each presentation gets a sheet view of its own.
            function follow() {
                sourceComponent = undefined
                if (screen.controller && screen.controller.bugReportSheet) sourceComponent = bugReportView
            }
            Component.onCompleted: follow()
        }
    }

    Component {
        id: bugReportView
        BugReportSheet {
            focus: true
            model: screen.controller.bugReportSheet
        }
    }
}
