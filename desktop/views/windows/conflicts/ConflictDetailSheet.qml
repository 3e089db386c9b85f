import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Conflicts

// One conflict's two sides side by side, their versions and lengths, when
// it was found, and the ways out: keep either version, merge by hand, or
// cancel. Open while `shown`; it only signals, its owner closes it.
Dialog {
    id: sheet

    property bool shown: false
    property var localVersion: 0
    property var remoteVersion: 0
    property string localContent: ""
    property string remoteContent: ""
    // "Detected …", written by the owner in the user's locale.
    property string detected: ""

    signal keepLocalRequested()
    signal keepRemoteRequested()
    signal mergeRequested()
    signal cancelRequested()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 20
    contentWidth: 340
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: keys.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        id: keys
        implicitWidth: 340
        implicitHeight: column.implicitHeight
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                sheet.cancelRequested()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16

            ColumnLayout {
                spacing: 6
                Layout.alignment: Qt.AlignHCenter
                ThemeIcon {
                    objectName: "conflictDetailSymbol"
                    symbol: "exclamationmark.triangle.fill"
                    size: 32
                    color: Theme.colors.warning
                    Accessible.ignored: true
                    Layout.alignment: Qt.AlignHCenter
                }
                SafeText {
                    objectName: "conflictDetailTitle"
                    text: "Sync Conflict"
                    font: Typography.headline
                    color: Theme.colors.text
                    Layout.alignment: Qt.AlignHCenter
                }
                SafeText {
                    objectName: "conflictDetailSubtitle"
                    text: "Choose which version to keep"
                    font: Typography.subheadline
                    color: Theme.colors.textSecondary
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                SideCard {
                    objectName: "conflictDetailLocal"
                    label: "Local"
                    symbol: "laptopcomputer"
                    version: sheet.localVersion
                    content: sheet.localContent
                }
                SafeText {
                    objectName: "conflictDetailVs"
                    text: "vs"
                    font: Typography.caption
                    color: Theme.colors.textTertiary
                    Layout.alignment: Qt.AlignVCenter
                }
                SideCard {
                    objectName: "conflictDetailRemote"
                    label: "Remote"
                    symbol: "cloud"
                    version: sheet.remoteVersion
                    content: sheet.remoteContent
                }
            }

            SafeText {
                objectName: "conflictDetailDetected"
                text: sheet.detected
                visible: text !== ""
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }

            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                DecisionButton {
                    objectName: "conflictDetailKeepLocal"
                    text: "Keep Local Version"
                    symbol: "laptopcomputer"
                    onClicked: sheet.keepLocalRequested()
                }
                DecisionButton {
                    objectName: "conflictDetailKeepRemote"
                    text: "Keep Remote Version"
                    symbol: "cloud"
                    onClicked: sheet.keepRemoteRequested()
                }
                DecisionButton {
                    objectName: "conflictDetailMerge"
                    text: "Merge Manually"
                    symbol: "arrow.triangle.merge"
                    onClicked: sheet.mergeRequested()
                }
                DialogButton {
                    objectName: "conflictDetailCancel"
                    text: "Cancel"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    Layout.fillWidth: true
                    onClicked: sheet.cancelRequested()
                }
            }
        }
    }

    // One of the three decisions: its symbol before its title, all alike.
    component DecisionButton: DialogButton {
        id: decision
        property string symbol
        font: Typography.subheadline
        focusPolicy: Qt.TabFocus
        Layout.fillWidth: true
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            ThemeIcon {
                symbol: decision.symbol
                size: 14
                color: decision.labelColor
                Accessible.ignored: true
            }
            SafeText {
                text: decision.text
                font: decision.font
                color: decision.labelColor
            }
            Item { Layout.fillWidth: true }
        }
    }

    // One side: where it is, its version and its length.
    component SideCard: Rectangle {
        id: card
        property string label
        property string symbol
        property var version: 0
        property string content: ""

        radius: 8
        color: Theme.colors.backgroundSecondary
        border.width: 1
        border.color: Theme.colors.border
        implicitHeight: cardColumn.implicitHeight + 24
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ", " + versionText.text + ", " + countText.text

        ColumnLayout {
            id: cardColumn
            anchors.centerIn: parent
            spacing: 4
            ThemeIcon {
                symbol: card.symbol
                size: 20
                color: Theme.colors.primary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "conflictSideLabel"
                text: card.label
                font: Typography.subheadlineMedium
                color: Theme.colors.text
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                id: versionText
                objectName: "conflictSideVersion"
                text: "v" + String(card.version)
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                id: countText
                objectName: "conflictSideCount"
                text: ConflictTexts.characters(card.content)
                font: Typography.caption
                color: Theme.colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
