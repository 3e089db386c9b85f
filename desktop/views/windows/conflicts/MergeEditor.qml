import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Conflicts

// A conflict merged by hand: a plain-text editor that starts on `seedText`
// (the local text) and, beside it, the remote text read-only with the line
// diff from the local text to it, so that nothing is merged blind. Save
// hands the text over exactly as typed; Cancel and Escape close at once
// when nothing was changed and ask first when something was. While a save
// runs the text stays as it is and neither button works. The editor only
// signals; its owner opens and closes it.
FocusScope {
    id: editor

    property string localText: ""
    property string remoteText: ""
    // What the editor starts on, each time `generation` changes.
    property string seedText: ""
    property int generation: 0
    property bool saving: false

    readonly property int minimumWidth: 500
    readonly property int minimumHeight: 400
    readonly property alias text: area.text
    // Something typed would be lost by closing.
    readonly property bool edited: area.text !== localText
    readonly property alias discardAlert: discardAlert

    signal saveRequested(string text)
    signal closeRequested()

    function seed() { area.text = seedText }
    function save() { if (!saving) saveRequested(area.text) }
    function cancel() {
        if (saving) return
        if (edited) discardAlert.shown = true
        else closeRequested()
    }

    implicitWidth: 640
    implicitHeight: 440
    focus: true

    Component.onCompleted: seed()
    onGenerationChanged: seed()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            editor.cancel()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: toolbar
        objectName: "mergeToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "mergeCancel"
            text: "Cancel"
            enabled: !editor.saving
            focusPolicy: Qt.NoFocus
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: editor.cancel()
        }
        SafeText {
            objectName: "mergeTitle"
            text: "Merge Content"
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        DialogButton {
            objectName: "mergeSave"
            text: "Save"
            variant: "primary"
            enabled: !editor.saving
            focusPolicy: Qt.NoFocus
            font: Typography.subheadline
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: editor.save()
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    RowLayout {
        id: panes
        anchors.top: toolbar.bottom
        anchors.bottom: summary.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        spacing: 12

        // The merged text.
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            SafeText {
                text: "Merged"
                font: Typography.captionMedium
                color: Theme.colors.textSecondary
            }
            ScrollView {
                id: areaScroll
                clip: true
                Layout.fillWidth: true
                Layout.fillHeight: true
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: area.activeFocus ? Theme.colors.primary : Theme.colors.border
                }
                TextArea {
                    id: area
                    objectName: "mergeText"
                    focus: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: editor.saving
                    font: Typography.face("SpaceMono-Regular", 14)
                    color: Theme.colors.text
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.buttonText
                    padding: 8
                    background: null
                    Accessible.name: "Merged text"
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Escape) {
                            event.accepted = true
                            editor.cancel()
                        }
                    }
                }
            }
        }

        // The remote text, and how it differs from the local one.
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            SafeText {
                text: "Server"
                font: Typography.captionMedium
                color: Theme.colors.textSecondary
            }
            ScrollView {
                clip: true
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: Theme.colors.border
                }
                TextArea {
                    id: remoteArea
                    objectName: "mergeRemoteText"
                    text: editor.remoteText
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Typography.face("SpaceMono-Regular", 14)
                    color: Theme.colors.text
                    selectionColor: Theme.colors.primary
                    selectedTextColor: Theme.colors.buttonText
                    padding: 8
                    background: null
                    Accessible.name: "Remote text"
                }
            }
            SafeText {
                text: "Changes from local"
                font: Typography.captionMedium
                color: Theme.colors.textSecondary
            }
            ListView {
                id: diffList
                objectName: "mergeDiff"
                clip: true
                model: ConflictTexts.diffRows(editor.localText, editor.remoteText)
                boundsBehavior: Flickable.StopAtBounds
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                ScrollBar.vertical: ScrollBar {}
                delegate: DiffRow {
                    width: diffList.width
                }
            }
        }
    }

    RowLayout {
        id: summary
        objectName: "mergeSummary"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: 8
        spacing: 16
        SafeText {
            objectName: "mergeLocalSummary"
            text: "Local " + ConflictTexts.characters(editor.localText)
            font: Typography.caption
            color: Theme.colors.textSecondary
        }
        SafeText {
            objectName: "mergeRemoteSummary"
            text: "Server " + ConflictTexts.characters(editor.remoteText)
            font: Typography.caption
            color: Theme.colors.textSecondary
        }
        Item { Layout.fillWidth: true }
    }

    // One line of the diff, coloured by its kind as the version diff shows
    // it, with its mark for those who do not see the colour.
    component DiffRow: Rectangle {
        id: line
        required property var modelData
        readonly property string kind: modelData.kind
        readonly property color tint: kind === "addition" ? Theme.colors.primary
                                    : kind === "deletion" ? Theme.colors.error : Theme.colors.text

        objectName: "mergeDiffLine"
        implicitHeight: lineText.implicitHeight + 2
        color: kind === "unchanged" ? "transparent" : Qt.rgba(tint.r, tint.g, tint.b, 0.15)

        SafeText {
            id: mark
            x: 4
            width: 14
            text: line.kind === "addition" ? "+" : line.kind === "deletion" ? "-" : ""
            font: Typography.face("SpaceMono-Regular", 12)
            color: line.tint
        }
        SafeText {
            id: lineText
            objectName: "mergeDiffText"
            anchors.left: mark.right
            anchors.right: parent.right
            anchors.rightMargin: 4
            text: line.modelData.text
            wrapMode: Text.WrapAnywhere
            font: Typography.face("SpaceMono-Regular", 12)
            color: line.tint
        }
    }

    MessageAlert {
        id: discardAlert
        objectName: "mergeDiscardAlert"
        title: "Discard Changes?"
        message: "Your merged text will be lost."
        buttons: [
            { name: "KeepEditing", text: "Keep Editing", role: "cancel", action: function() {} },
            { name: "Discard", text: "Discard", role: "", action: function() { editor.closeRequested() } }
        ]
        onClosed: {
            shown = false
            area.forceActiveFocus()
        }
    }
}
