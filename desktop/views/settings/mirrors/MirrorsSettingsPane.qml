import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Mirrors pane: how many file mirrors there are and how many are on,
// the way to the mirrors window, and what a mirror is. Everything it shows
// and does is its controller's; the pane stack calls the controller's
// appear().
SettingsFormPane {
    id: pane
    objectName: "mirrorsSettingsPane"

    // A MirrorsPaneController, or a test's stand-in with the same members.
    property var controller: null
    readonly property int mirrorCount: pane.controller ? pane.controller.mirrorCount : 0

    SettingsSection {
        title: "File Mirrors"

        SettingsValueRow {
            objectName: "activeMirrorsRow"
            label: "Active Mirrors"
            SafeText {
                objectName: "activeMirrorsNone"
                visible: pane.mirrorCount < 1
                text: "None"
                color: Theme.colors.textSecondary
                font: Typography.body
            }
            ColumnLayout {
                objectName: "activeMirrorsCounts"
                visible: pane.mirrorCount >= 1
                spacing: 2
                CountBadge {
                    objectName: "activeMirrorsBadge"
                    count: pane.mirrorCount
                    fill: Theme.colors.primary
                    Layout.alignment: Qt.AlignRight
                }
                SafeText {
                    objectName: "enabledMirrorsText"
                    text: pane.controller ? pane.controller.enabledText : ""
                    color: Theme.colors.textTertiary
                    font: Typography.caption
                    Layout.alignment: Qt.AlignRight
                }
            }
        }

        DialogButton {
            objectName: "mirrorsManageButton"
            text: "Manage Mirrors"
            font: Typography.body
            enabled: pane.controller !== null
            Layout.alignment: Qt.AlignLeft
            onClicked: pane.controller.manageMirrors()
        }
    }

    SettingsSection {
        title: "About"

        SafeText {
            objectName: "mirrorsAboutText"
            text: "File mirrors provide one-way sync from a source file to one or more targets. Changes to the source are automatically copied to targets on sync."
            color: Theme.colors.textSecondary
            font: Typography.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ThemeIcon {
                symbol: "lightbulb.fill"
                size: Math.round(Typography.body.pixelSize)
                color: Theme.colors.warning
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            SafeText {
                objectName: "mirrorsUseCaseText"
                text: "Use case: Keep a master CONTEXT.md in sync across multiple folders with different names like AGENTS.md and CLAUDE.md."
                color: Theme.colors.textSecondary
                font: Typography.body
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
}
