import QtQuick
import QtQuick.Controls
import Marblewick.Kit
import Marblewick.Editor

// An image line. Editable: its markdown in a one-line source editor in the
// code face, whether or not it has the focus (the picture is not loaded
// there). Read-only: the picture on a tinted box with its alternative text
// and title below it. Only a file inside the note's folder is ever loaded
// (NoteImages.localUrl): any other address goes straight to the
// placeholder without a request, and the engine refuses the network anyway.
Item {
    id: imageRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: imageRow.row && imageRow.row.details ? imageRow.row.details : ({})
    readonly property string address: imageRow.details.url || ""
    readonly property string alt: imageRow.details.alt || ""
    readonly property bool hasTitle: imageRow.details.hasTitle === true
    readonly property string title: imageRow.details.title || ""
    readonly property string noteFolder: imageRow.reporter && imageRow.reporter.editorModel
                                         ? (imageRow.reporter.editorModel.noteFolder || "") : ""
    // The picture's file URL, "" when the address is refused.
    readonly property string localSource: imageRow.isEditable
                                          ? "" : NoteImages.localUrl(imageRow.address, imageRow.noteFolder)
    // "loading", "loaded" or "failed".
    readonly property string phase: {
        if (imageRow.localSource === "") return "failed"
        switch (picture.status) {
        case Image.Ready: return "loaded"
        case Image.Error: return "failed"
        default: return "loading"
        }
    }
    // The largest picture decoded, in pixels on either side.
    readonly property int maximumSourceSide: 2048
    readonly property alias picture: picture
    // The source editor while editable, else null.
    readonly property Item sourceEditor: sourceLoader.item

    implicitHeight: imageRow.isEditable ? (sourceLoader.item ? sourceLoader.item.implicitHeight : 0) + 8
                                     : box.implicitHeight

    Accessible.role: imageRow.isEditable ? Accessible.NoRole : Accessible.Graphic
    Accessible.name: imageRow.isEditable ? "" : qsTr("Image: %1").arg(imageRow.alt !== "" ? imageRow.alt
                                                                      : imageRow.hasTitle ? imageRow.title
                                                                                          : imageRow.address)

    Loader {
        id: sourceLoader
        active: imageRow.isEditable
        y: 4
        width: imageRow.width
        sourceComponent: EditableTextView {
            objectName: "imageSource"
            text: imageRow.row ? imageRow.row.displayedText : ""
            lineIndex: imageRow.row ? imageRow.row.lineIndex : 0
            isSingleLine: true
            isFocused: imageRow.row ? imageRow.row.isFocused : false
            cursorPosition: imageRow.row ? imageRow.row.cursorPosition : -1
            font: Typography.code
            codeFont: Typography.code
            onEdited: (line, text) => {
                if (imageRow.reporter) imageRow.reporter.editorModel.rowSourceEdited(imageRow.reporter.rowIndex, text)
            }
            onActionRequested: (line, action, first, second) => {
                if (imageRow.reporter) imageRow.reporter.reportAction(line, action, first, second)
            }
            onSelectionReported: (line, start, length) => {
                if (imageRow.reporter) imageRow.reporter.reportSelection(line, start, length)
            }
            onFocusChangeReported: (focused) => {
                if (imageRow.reporter) imageRow.reporter.reportFocus(lineIndex, focused)
            }
        }
    }

    Rectangle {
        id: box
        objectName: "imageBox"
        visible: !imageRow.isEditable
        width: imageRow.width
        implicitHeight: content.implicitHeight + 16
        height: implicitHeight
        radius: 4
        clip: true
        color: Theme.colors.backgroundSecondary

        Column {
            id: content
            x: 8
            y: 8
            width: box.width - 16
            spacing: 4

            Image {
                id: picture
                objectName: "imagePicture"
                visible: imageRow.phase === "loaded"
                asynchronous: true
                cache: false
                source: imageRow.localSource
                // Larger pictures are decoded scaled down to fit; smaller ones
                // as they are (a preserving fill mode would scale them up to
                // the cap). The item's own height keeps the aspect.
                sourceSize.width: imageRow.maximumSourceSide
                sourceSize.height: imageRow.maximumSourceSide
                width: content.width
                height: visible && implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
            }

            BusyIndicator {
                objectName: "imageLoading"
                visible: imageRow.phase === "loading"
                running: visible
                width: visible ? implicitWidth : 0
                height: visible ? implicitHeight : 0
            }

            Row {
                id: placeholder
                objectName: "imagePlaceholder"
                visible: imageRow.phase === "failed"
                spacing: 8
                height: visible ? implicitHeight : 0

                ThemeIcon {
                    objectName: "imagePlaceholderSymbol"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "photo"
                    color: Theme.colors.textSecondary
                }
                Text {
                    objectName: "imagePlaceholderAddress"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, content.width - 24)
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    text: imageRow.address
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                }
            }

            Text {
                objectName: "imageAlt"
                visible: imageRow.alt !== ""
                width: content.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: imageRow.alt
                font: Typography.caption
                color: Theme.colors.textSecondary
            }

            Text {
                objectName: "imageTitle"
                visible: imageRow.title !== ""
                width: content.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: imageRow.title
                font: Typography.caption2
                color: Theme.colors.textTertiary
            }
        }
    }
}
