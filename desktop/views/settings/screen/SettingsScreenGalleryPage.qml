import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Settings
import Marblewick.Teams
import Marblewick.Ping
import Marblewick.Conflicts

// The kit gallery's settings screen: the real screen in its StackView over
// the notebook's state and this user's account, with the teams, the ping
// settings and the sync conflicts pushed as their own views.
Item {
    id: galleryPage
    // Makes the screen's controller (the application's settingsScreenGallery).
    property var host: null
    // The views' own makers; a missing one leaves its row inert.
    property var teamViews: null
    property var pingSettings: null
    property var historyViews: null
    property var encryptionProvider: null

    readonly property alias stack: stack

    StackView {
        id: stack
        objectName: "settingsGalleryStack"
        anchors.fill: parent
    }

    Component {
        id: teamsView
        EncryptionPushedPage {
            backTitle: "Settings"
            TeamsView {
                objectName: "settingsTeamsView"
                anchors.fill: parent
                stackView: stack
                state: galleryPage.teamViews.newTeams(this)
            }
        }
    }
    Component {
        id: pingSettingsView
        EncryptionPushedPage {
            backTitle: "Settings"
            PingSettingsView {
                objectName: "settingsPingView"
                anchors.fill: parent
                settings: galleryPage.pingSettings
            }
        }
    }
    Component {
        id: conflictsView
        EncryptionPushedPage {
            backTitle: "Settings"
            ConflictsView {
                objectName: "settingsConflictsView"
                anchors.fill: parent
                conflicts: galleryPage.historyViews.newConflicts(this)
            }
        }
    }
    Component {
        id: screenPage
        SettingsScreen {
            teamsPage: galleryPage.teamViews ? teamsView : null
            pingSettingsPage: galleryPage.pingSettings ? pingSettingsView : null
            conflictsPage: galleryPage.historyViews ? conflictsView : null
            encryptionProvider: galleryPage.encryptionProvider
        }
    }

    Component.onCompleted: {
        if (host) stack.push(screenPage, { controller: host.newScreen(galleryPage) }, StackView.Immediate)
    }
}
