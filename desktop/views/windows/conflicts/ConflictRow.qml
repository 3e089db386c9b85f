import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Conflicts

// One unresolved conflict: its note, the two versions, and a button for
// each way out: keep the local version, keep the remote one, or look at
// both and merge (as does a click anywhere else on the row). While it
// resolves the whole row is off and dimmed. The row only signals; its
// owner decides.
AbstractButton {
    id: row

    required property string conflictId
    required property string noteId
    required property string noteName
    required property var localVersion
    required property var remoteVersion
    required property bool resolving

    signal keepLocalRequested()
    signal keepRemoteRequested()
    signal detailsRequested()

    readonly property string title: ConflictTexts.title(noteName, noteId)
    readonly property string versionsText: ConflictTexts.versions(localVersion, remoteVersion)

    objectName: "conflictRow_" + conflictId
    enabled: !resolving
    opacity: resolving ? 0.6 : 1.0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    implicitHeight: Math.max(44, content.implicitHeight + 16)
    Accessible.role: Accessible.Button
    Accessible.name: ConflictTexts.accessibleName(noteName, noteId, localVersion, remoteVersion)

    onClicked: detailsRequested()

    background: Rectangle {
        objectName: "conflictRowBackground"
        radius: 6
        color: row.hovered && row.enabled
               ? Qt.rgba(Theme.colors.warning.r, Theme.colors.warning.g, Theme.colors.warning.b, 0.1)
               : "transparent"
    }
    contentItem: Item {}

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10

        ThemeIcon {
            objectName: "conflictRowSymbol"
            symbol: "exclamationmark.triangle.fill"
            size: 16
            color: row.resolving ? Theme.colors.textTertiary : Theme.colors.warning
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            SafeText {
                objectName: "conflictRowTitle"
                text: row.title
                font: Typography.body
                color: Theme.colors.text
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            SafeText {
                objectName: "conflictRowVersions"
                text: row.versionsText
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.fillWidth: true
            }
        }
        RowIconButton {
            objectName: "conflictKeepLocal"
            symbol: "laptopcomputer"
            label: "Keep local version"
            onClicked: row.keepLocalRequested()
        }
        RowIconButton {
            objectName: "conflictKeepRemote"
            symbol: "cloud"
            label: "Keep remote version"
            onClicked: row.keepRemoteRequested()
        }
        RowIconButton {
            objectName: "conflictMerge"
            symbol: "arrow.triangle.merge"
            label: "View details and merge"
            onClicked: row.detailsRequested()
        }
    }

    component RowIconButton: AbstractButton {
        id: iconButton
        property string symbol
        property string label
        readonly property alias toolTip: tip

        enabled: !row.resolving
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        implicitWidth: 28
        implicitHeight: 28
        Accessible.role: Accessible.Button
        Accessible.name: label

        background: Rectangle {
            radius: 6
            color: iconButton.hovered && iconButton.enabled
                   ? Qt.rgba(Theme.colors.text.r, Theme.colors.text.g, Theme.colors.text.b, 0.08) : "transparent"
        }
        contentItem: Item {
            ThemeIcon {
                objectName: "conflictButtonIcon"
                anchors.centerIn: parent
                symbol: iconButton.symbol
                size: 14
                color: row.resolving ? Theme.colors.textTertiary : Theme.colors.textSecondary
                Accessible.ignored: true
            }
        }

        SafeToolTip {
            id: tip
            text: iconButton.label
            delay: 500
            visible: iconButton.hovered && iconButton.enabled
        }
    }
}
