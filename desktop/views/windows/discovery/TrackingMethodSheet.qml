import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Discovery

// The sheet that asks how the ticked files are to be tracked. The choice
// lives with whoever shows the sheet: the sheet draws `selectedMethod`,
// asks for another through `methodChosen`, and neither tracks nor closes
// itself. Return is Track Files, Escape is Cancel. Open while `shown`;
// closed any other way it tells `cancel`.
Popup {
    id: sheet

    property bool shown: false
    // How many files are about to be tracked; only the question reads it.
    property int fileCount: 0
    // A method's case number.
    property int selectedMethod: 0

    signal methodChosen(int method)
    signal track()
    signal cancel()

    readonly property bool pathBased: TrackingMethods.isPathBased(selectedMethod)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 500
    height: 450
    modal: true
    focus: true
    z: 5
    padding: 0
    closePolicy: Popup.NoAutoClose

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onOpened: keys.forceActiveFocus()
    onClosed: if (shown) sheet.cancel()

    background: Rectangle {
        radius: 12
        color: Theme.colors.background
        border.width: 1
        border.color: Theme.colors.border
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    contentItem: FocusScope {
        id: keys
        focus: true

        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                sheet.cancel()
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                sheet.track()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.margins: 16
                SafeText {
                    objectName: "sheetTitle"
                    text: "Choose Tracking Method"
                    font: Typography.subheadline
                    color: Theme.colors.text
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "sheetQuestion"
                    text: TrackingMethods.question(sheet.fileCount)
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            Divider {}

            ScrollView {
                id: scroller
                objectName: "methodScroller"
                clip: true
                contentWidth: availableWidth
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    width: scroller.availableWidth
                    spacing: 12
                    Item { implicitHeight: 4 }
                    Repeater {
                        objectName: "methodRows"
                        model: TrackingMethods.all
                        delegate: TrackingMethodRow {
                            required property var modelData
                            objectName: "methodRow_" + modelData.rawValue
                            method: modelData
                            isSelected: modelData.method === sheet.selectedMethod
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            onClicked: sheet.methodChosen(modelData.method)
                        }
                    }
                    Item { implicitHeight: 4 }
                }
            }

            Divider {}

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.margins: 16

                RowLayout {
                    spacing: 4
                    ThemeIcon {
                        objectName: "hintIcon"
                        symbol: sheet.pathBased ? "xmark.circle.fill" : "checkmark.circle.fill"
                        size: 12
                        color: sheet.pathBased ? Theme.colors.warning : Theme.colors.success
                        Accessible.ignored: true
                    }
                    SafeText {
                        objectName: "hintText"
                        text: TrackingMethods.hint(sheet.selectedMethod)
                        font: Typography.caption
                        color: Theme.colors.textSecondary
                    }
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "sheetCancelButton"
                    text: "Cancel"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.cancel()
                }
                DialogButton {
                    objectName: "sheetTrackButton"
                    text: "Track Files"
                    variant: "primary"
                    font: Typography.subheadline
                    focusPolicy: Qt.TabFocus
                    onClicked: sheet.track()
                }
            }
        }
    }

    component Divider: Rectangle {
        implicitHeight: 1
        color: Theme.colors.separator
        Layout.fillWidth: true
    }
}
