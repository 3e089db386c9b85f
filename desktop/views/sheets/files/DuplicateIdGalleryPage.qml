import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The kit gallery's duplicate id page: a sample conflict opened in the
// sheet, presented by the host, which lists every call it heard. One switch
// makes the next resolution fail, another holds each one until "Answer".
Item {
    id: page
    // A DuplicateIdGalleryHost.
    property var host: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            spacing: 12
            DialogButton {
                objectName: "galleryDuplicateIdOpen"
                text: "Show Duplicate ID Sheet"
                variant: "primary"
                font: Typography.subheadline
                enabled: page.host !== null
                onClicked: page.host.open()
            }
            Switch {
                objectName: "galleryDuplicateIdFails"
                id: failsSwitch
                contentItem: SafeText {
                    leftPadding: failsSwitch.indicator.width + failsSwitch.spacing
                    text: failsSwitch.text
                    font: failsSwitch.font
                    color: Theme.colors.text
                    verticalAlignment: Text.AlignVCenter
                }
                text: "Next call fails"
                checked: page.host !== null && page.host.failsNextCall
                onToggled: if (page.host) page.host.failsNextCall = checked
            }
            Switch {
                objectName: "galleryDuplicateIdHolds"
                id: holdsSwitch
                contentItem: SafeText {
                    leftPadding: holdsSwitch.indicator.width + holdsSwitch.spacing
                    text: holdsSwitch.text
                    font: holdsSwitch.font
                    color: Theme.colors.text
                    verticalAlignment: Text.AlignVCenter
                }
                text: "Hold answers"
                checked: page.host !== null && page.host.holdsAnswers
                onToggled: if (page.host) page.host.holdsAnswers = checked
            }
            DialogButton {
                objectName: "galleryDuplicateIdAnswer"
                text: "Answer"
                font: Typography.subheadline
                enabled: page.host !== null && page.host.waitingAnswers > 0
                onClicked: page.host.answer()
            }
        }

        SafeText {
            text: "Calls heard"
            color: Theme.colors.textSecondary
            font: Typography.caption
        }
        Repeater {
            objectName: "galleryDuplicateIdCalls"
            model: page.host ? page.host.calls : []
            SafeText {
                text: modelData
                color: Theme.colors.text
                font: Typography.code
            }
        }

        Item { Layout.fillHeight: true }
    }

    DuplicateIdSheet {
        objectName: "galleryDuplicateIdSheet"
        // The page's switches and "Answer" stay in reach while it is open.
        modal: false
        sheet: page.host ? page.host.sheet : null
    }
}
