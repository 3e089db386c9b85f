import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Tree

// A flat, searchable list of notes over a NoteListController: the title,
// the search field, a refresh button, and then the notes as NoteRows, the
// empty state or the error with a retry. Blank until the first load ended,
// then it fades in once.
Item {
    id: view
    // A NoteListController.
    property var controller: null

    readonly property string content: controller ? controller.content : "blank"

    Component.onCompleted: if (controller) controller.shown()
    onControllerChanged: if (controller) controller.shown()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.margins: 8

            SafeText {
                objectName: "noteListTitle"
                text: view.controller ? view.controller.title : ""
                font: Typography.headline
                color: Theme.colors.text
                Layout.fillWidth: true
            }

            AbstractButton {
                objectName: "noteListRefresh"
                focusPolicy: Qt.NoFocus
                implicitWidth: 28
                implicitHeight: 28
                Accessible.role: Accessible.Button
                Accessible.name: view.controller ? view.controller.refreshLabel : ""
                onClicked: if (view.controller) view.controller.reload()
                contentItem: ThemeIcon {
                    symbol: "arrow.clockwise"
                    size: 16
                    color: parent.hovered ? Theme.colors.primary : Theme.colors.textSecondary
                    Accessible.ignored: true
                }
                background: Item {}
            }
        }

        DialogTextField {
            id: search
            objectName: "noteListSearch"
            placeholderText: view.controller ? view.controller.searchPrompt : ""
            font: Typography.body
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            text: view.controller ? view.controller.searchText : ""
            onTextChanged: if (view.controller && view.controller.searchText !== text) view.controller.searchText = text
        }

        Item {
            id: body
            objectName: "noteListBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            opacity: view.content === "blank" ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

            ErrorView {
                objectName: "noteListError"
                anchors.fill: parent
                shown: view.content === "error"
                message: view.controller ? view.controller.error : ""
                onRetry: function () { view.controller.reload() }
            }

            EmptyStateView {
                objectName: "noteListEmpty"
                anchors.fill: parent
                shown: view.content === "empty"
                imageName: "marblewick"
                title: view.controller ? view.controller.emptyTitle : ""
                description: view.controller ? view.controller.emptyDescription : ""
                actionTitle: view.controller ? view.controller.emptyActionTitle : ""
                onAction: function () { view.controller.reload() }
                backgroundColor: Theme.colors.background
            }

            ListView {
                id: list
                objectName: "noteListRows"
                anchors.fill: parent
                visible: view.content === "list"
                clip: true
                topMargin: 8
                leftMargin: 4
                rightMargin: 4
                boundsBehavior: Flickable.DragOverBounds
                model: view.controller ? view.controller.rows : null
                // Pulled down far enough and let go: a reload.
                property bool pulled: false
                onVerticalOvershootChanged: if (verticalOvershoot < -64) pulled = true
                onDraggingChanged: {
                    if (!dragging && pulled) {
                        pulled = false
                        if (view.controller) view.controller.reload()
                    }
                }
                delegate: NoteRow {
                    required note
                    required isSelected
                    required property string noteId
                    objectName: "noteListRow"
                    width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                    tags: []
                    showFileName: false
                    onTap: view.controller.select(noteId)
                }
            }
        }
    }
}
