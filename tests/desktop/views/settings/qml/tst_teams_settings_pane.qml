import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// The Teams pane's view over a stand-in controller: the notice while Cloud
// Sync is missing, the teams' badge or "None", the pending invitations'
// row only while there are some, and the way to the teams window.
Item {
    id: root
    width: 480
    height: 600

    function childNamed(item, name) {
        if (item.objectName === name) return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = childNamed(item.children[i], name)
            if (found) return found
        }
        if (item.contentItem && item.contentItem !== item) return childNamed(item.contentItem, name)
        return null
    }

    Component {
        id: standInComponent
        QtObject {
            property bool isMarblewickCloudConnected: true
            property bool teamsAvailable: true
            property int teamCount: 0
            property int invitationCount: 0
            property int managed: 0
            function manageTeams() { managed += 1 }
        }
    }
    Component {
        id: paneComponent
        TeamsSettingsPane { anchors.fill: parent }
    }

    TestCase {
        name: "TeamsSettingsPane"
        when: windowShown

        property var controller: null
        property var pane: null

        function init() {
            controller = createTemporaryObject(standInComponent, root)
            pane = createTemporaryObject(paneComponent, root, { controller: controller })
            verify(pane !== null)
            waitForRendering(pane)
        }

        function item(name) {
            var found = childNamed(pane, name)
            verify(found !== null, name)
            return found
        }

        function test_theNoticeWhileEitherFlagIsOff_data() {
            return [
                { tag: "not connected", connected: false, available: true },
                { tag: "teams unavailable", connected: true, available: false },
                { tag: "neither", connected: false, available: false }
            ]
        }
        function test_theNoticeWhileEitherFlagIsOff(data) {
            controller.isMarblewickCloudConnected = data.connected
            controller.teamsAvailable = data.available
            controller.teamCount = 3
            verify(item("teamsCloudSyncNotice").visible)
            // Signed out, the way on is signing in, not a switch the Sync pane
            // does not show then.
            compare(item("teamsCloudSyncTitle").text, data.connected ? "Cloud Sync Required" : "Sign In Required")
            compare(item("teamsCloudSyncMessage").text, data.connected
                    ? "Teams require Cloud Sync to be enabled. Go to Sync settings and enable Cloud Sync to use Teams."
                    : "Teams need a Marblewick Cloud account. Sign in with Sign In in the main window's toolbar to use Teams.")
            verify(!item("teamsSection").visible)
            verify(!item("teamsAboutSection").visible)
        }

        // A run without the cloud has nothing to sign in to: the notice says
        // that, as the Account pane does.
        function test_withoutTheCloudTheNoticeSaysItIsNotConfigured() {
            controller.isMarblewickCloudConnected = false
            pane.noCloudMessage = "Signing in needs Marblewick Cloud."
            pane.cloudConfigured = false
            verify(item("teamsCloudSyncNotice").visible)
            compare(item("teamsCloudSyncTitle").text, "Marblewick Cloud Not Configured")
            compare(item("teamsCloudSyncMessage").text, "Signing in needs Marblewick Cloud.")
            pane.cloudConfigured = true
            compare(item("teamsCloudSyncTitle").text, "Sign In Required")
        }

        function test_twoTeamsAndNoInvitations() {
            controller.teamCount = 2
            verify(item("teamsSection").visible)
            verify(!item("teamsCloudSyncNotice").visible)
            tryVerify(function() { return item("yourTeamsBadge").visible && !item("yourTeamsNone").visible })
            compare(item("yourTeamsBadge").count, 2)
            compare(childNamed(item("yourTeamsBadge"), "countBadgeText").text, "2")
            compare(item("yourTeamsBadge").fill, Theme.colors.primary)
            verify(!item("pendingInvitationsRow").visible)
            compare(item("teamsManageButton").text, "Manage Teams")
            verify(item("teamsAboutSection").visible)
            compare(item("teamsAboutText").text,
                    "Teams allow you to collaborate with others by sharing workspaces and notes. Create or join teams to work together.")
            compare(item("teamsTipText").text,
                    "Tip: Share workspaces with team members to collaborate on notes in real-time.")
        }

        function test_noTeamsReadsNoneAndInvitationsShowOnWarning() {
            controller.teamCount = 0
            tryVerify(function() { return item("yourTeamsNone").visible && !item("yourTeamsBadge").visible })
            compare(item("yourTeamsNone").text, "None")
            controller.invitationCount = 3
            tryVerify(function() { return item("pendingInvitationsRow").visible })
            // It fades in rather than appearing at once.
            tryCompare(item("pendingInvitationsRow"), "opacity", 1)
            compare(item("pendingInvitationsBadge").count, 3)
            compare(item("pendingInvitationsBadge").fill, Theme.colors.warning)
            controller.invitationCount = 0
            tryVerify(function() { return !item("pendingInvitationsRow").visible })
        }

        function test_manageTeams() {
            mouseClick(item("teamsManageButton"))
            compare(controller.managed, 1)
        }
    }
}
