import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The conflict screen's place until it is built: open while the window's
// `showConflictResolution` is set; Close (or Escape) clears it.
Dialog {
    id: sheet

    property var view: typeof contentView !== "undefined" ? contentView : null
    readonly property bool shown: !!view && view.showConflictResolution === true

    function dismiss() {
        if (view) view.showConflictResolution = false
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    z: 5
    padding: 16
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: keys.forceActiveFocus()
    onClosed: if (shown) dismiss()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        id: keys
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                sheet.dismiss()
            }
        }
        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 16
            SafeText {
                objectName: "conflictStandInTitle"
                text: "Resolve Conflicts"
                color: Theme.colors.text
                font: Typography.headline
                Layout.alignment: Qt.AlignHCenter
            }
            SafeText {
                objectName: "conflictStandInText"
                text: "Resolving conflicts is not available yet."
                color: Theme.colors.textSecondary
                font: Typography.body
                Layout.alignment: Qt.AlignHCenter
            }
            DialogButton {
                objectName: "conflictStandInClose"
                text: "Close"
                variant: "primary"
                font: Typography.subheadline
                focusPolicy: Qt.NoFocus
                Layout.alignment: Qt.AlignHCenter
                onClicked: sheet.dismiss()
            }
        }
    }
}
