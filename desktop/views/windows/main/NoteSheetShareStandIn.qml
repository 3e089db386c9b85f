import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Sharing a note with a team is not built yet: the sheet says so for the
// note it was opened for, and only closes.
FocusScope {
    id: shareSheet
    property string noteName
    signal closeRequested()

    implicitWidth: 300
    implicitHeight: column.implicitHeight + 32
    width: implicitWidth
    height: implicitHeight

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            shareSheet.closeRequested()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        SafeText {
            objectName: "shareSheetTitle"
            text: "Share to Team"
            font: Typography.headline
            color: Theme.colors.text
        }
        SafeText {
            objectName: "shareSheetMessage"
            text: "Sharing " + shareSheet.noteName + " with a team is not available yet."
            font: Typography.body
            color: Theme.colors.textSecondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        DialogButton {
            objectName: "shareSheetClose"
            text: "Close"
            variant: "primary"
            Layout.alignment: Qt.AlignRight
            onClicked: shareSheet.closeRequested()
        }
    }
}
