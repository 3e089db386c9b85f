import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Auth
import Marblewick.Kit
import Marblewick.Ping
import Marblewick.Settings

// Settings mode's detail column: all nine panes, made together as the mode
// begins, so each pane's appearance work runs once per entry whatever tab
// shows; only the chosen pane is visible, takes input and is seen by
// accessibility. Each pane's controller comes from `settingsPanes` and goes
// with its view; without the cloud, a pane that would ask for a sign-in
// says why it cannot.
Item {
    id: stack

    property var view: typeof contentView !== "undefined" ? contentView : null
    property var panes: typeof settingsPanes !== "undefined" ? settingsPanes : null
    property var signIn: typeof authViews !== "undefined" ? authViews : null
    // The ping settings object; the context's `pings.settings` unless given.
    property var pingSettings: typeof pings !== "undefined" && pings ? pings.settings : null

    readonly property int tab: view ? view.selectedSettingsTab : 0
    // Without the cloud's settings nothing can be signed in to; every pane
    // that would ask for a sign-in says this instead.
    readonly property bool cloudConfigured: signIn !== null && signIn.available
    readonly property string noCloudMessage: "Signing in needs Marblewick Cloud, which this copy of Marblewick is not set up to reach."

    component Slot: Item {
        property int slotTab: 0
        readonly property bool selected: stack.tab === slotTab
        anchors.fill: parent
        visible: selected
        enabled: selected
        Accessible.ignored: !selected
    }

    component StandIn: SettingsStandIn {
        anchors.fill: parent
    }

    // The pane's controller from the factory method of that name, and its
    // appearance work.
    function attach(pane, name) {
        if (!stack.panes) return
        pane.controller = stack.panes[name](pane)
        if (pane.controller) pane.controller.appear()
    }

    // Someone signed in or out while the settings show (the Account tab's
    // own sign-in, say): the other panes read their account's state again.
    Connections {
        target: stack.view
        function onUserEmailChanged() {
            for (const pane of [generalPane, appearancePane, securityPane, mirrorsPane, syncPane, teamsPane,
                                aboutPane]) {
                if (pane.controller) pane.controller.appear()
            }
        }
    }

    Slot {
        slotTab: 0
        objectName: "accountSlot"
        readonly property bool signedIn: stack.view ? stack.view.userEmail.length > 0 : false
        // Built anew whenever someone signs in or out: the replaced view's
        // state goes with it.
        Loader {
            objectName: "accountLoader"
            anchors.fill: parent
            sourceComponent: parent.signedIn ? accountPaneComponent
                : stack.cloudConfigured ? signInComponent : noCloudStandIn
        }
        Component {
            id: accountPaneComponent
            AccountSettingsPane {
                id: accountPane
                objectName: "accountSettingsPane"
                Component.onCompleted: stack.attach(accountPane, "account")
            }
        }
        // A new screen, with its own flow, each time nobody is signed in.
        Component {
            id: signInComponent
            AuthView {
                id: authView
                objectName: "authView"
                flow: stack.cloudConfigured ? stack.signIn.newAuthFlow(authView) : null
            }
        }
        Component {
            id: noCloudStandIn
            StandIn {
                tab: 0
                message: stack.noCloudMessage
            }
        }
    }

    Slot {
        slotTab: 1
        objectName: "generalSlot"
        // The pane and the agents' pings below it (they are this machine's
        // too), scrolled as one.
        Flickable {
            anchors.fill: parent
            contentHeight: generalColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: generalColumn
                width: parent.width
                spacing: 0
                GeneralSettingsPane {
                    id: generalPane
                    objectName: "generalSettingsPane"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    Component.onCompleted: stack.attach(generalPane, "general")
                }
                Loader {
                    objectName: "pingSettingsLoader"
                    active: stack.pingSettings !== null
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: active && item ? item.implicitHeight : 0
                    sourceComponent: PingSettingsView { settings: stack.pingSettings }
                }
            }
        }
    }

    Slot {
        slotTab: 2
        AppearanceSettingsPane {
            id: appearancePane
            objectName: "appearanceSettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(appearancePane, "appearance")
        }
    }

    Slot {
        slotTab: 3
        SecuritySettingsPane {
            id: securityPane
            objectName: "securitySettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(securityPane, "security")
        }
    }

    Slot {
        slotTab: 4
        DictationSettingsPane {
            id: dictationPane
            objectName: "dictationSettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(dictationPane, "dictation")
        }
    }

    Slot {
        slotTab: 5
        MirrorsSettingsPane {
            id: mirrorsPane
            objectName: "mirrorsSettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(mirrorsPane, "mirrors")
        }
    }

    Slot {
        slotTab: 6
        SyncSettingsPane {
            id: syncPane
            objectName: "syncSettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(syncPane, "sync")
        }
    }

    Slot {
        slotTab: 7
        TeamsSettingsPane {
            id: teamsPane
            objectName: "teamsSettingsPane"
            anchors.fill: parent
            cloudConfigured: stack.cloudConfigured
            noCloudMessage: stack.noCloudMessage
            Component.onCompleted: stack.attach(teamsPane, "teams")
        }
    }

    Slot {
        slotTab: 8
        AboutSettingsPane {
            id: aboutPane
            objectName: "aboutSettingsPane"
            anchors.fill: parent
            Component.onCompleted: stack.attach(aboutPane, "about")
        }
    }
}
