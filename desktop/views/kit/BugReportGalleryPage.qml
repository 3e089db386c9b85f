import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The kit gallery's bug report page: the sheet over the feedback service
// when the application gives the gallery "bugReportGallery", a fresh sheet
// after each Done or Cancel.
Item {
    id: page
    objectName: "galleryBugReportPage"
    // The kit's own tests load the gallery with no service behind it.
    readonly property QtObject gallery: typeof bugReportGallery !== "undefined" ? bugReportGallery : null

    SafeText {
        objectName: "galleryNoFeedback"
        visible: page.gallery === null
        text: "No feedback service in this gallery."
        color: Theme.colors.textSecondary
        font: Typography.body
    }

    Flickable {
        anchors.fill: parent
        visible: page.gallery !== null
        contentWidth: width
        contentHeight: sheetLoader.height + 32
        clip: true

        Loader {
            id: sheetLoader
            objectName: "galleryBugReportLoader"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16

            // Each sheet gets a view of its own: a new one starts empty.
            function follow() {
                sourceComponent = undefined
                if (page.gallery !== null && page.gallery.sheet) sourceComponent = sheetView
            }
            Connections {
                target: page.gallery
                function onSheetChanged() { sheetLoader.follow() }
            }
            Component.onCompleted: follow()
        }
    }

    Component {
        id: sheetView
        BugReportSheet { model: page.gallery.sheet }
    }
}
