import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The main window's content while the notebook is not locked: the toolbar
// over the two columns (the sidebar with the search field, the detail
// column), the notices below them and the window's sheets. In settings mode the
// sidebar lists the settings tabs and the detail column shows the chosen
// pane; the switch fades. Its appearance starts the start-up, its going
// away cancels it, so a window shown again starts afresh.
Item {
    id: content

    property var view: typeof contentView !== "undefined" ? contentView : null
    readonly property bool settingsMode: !!view && view.showSettings === true

    Component.onCompleted: if (view) view.contentShown()
    Component.onDestruction: if (view) view.contentHidden()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MainToolbar {
            id: toolbar
            objectName: "mainToolbar"
            view: content.view
            Layout.fillWidth: true
        }

        SplitView {
            id: split
            objectName: "mainSplitView"
            orientation: Qt.Horizontal
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                id: sidebar
                objectName: "mainSidebar"
                SplitView.minimumWidth: 200
                SplitView.preferredWidth: 250
                color: Theme.colors.backgroundSecondary

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    // The same text filters the tree and the settings tabs.
                    DialogTextField {
                        id: searchField
                        objectName: "searchField"
                        placeholderText: content.settingsMode ? "Search settings" : "Search notes"
                        text: content.view ? content.view.searchText : ""
                        onTextEdited: if (content.view) content.view.searchText = text
                        font: Typography.body
                        Layout.fillWidth: true
                        Layout.margins: 8
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        SidebarNotesContent {
                            id: notesSidebar
                            objectName: "sidebarNotesContent"
                            anchors.fill: parent
                            opacity: content.settingsMode ? 0 : 1
                            visible: opacity > 0
                            enabled: !content.settingsMode
                            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                            onTypedIntoNote: (noteId, text) => detailContent.typeIntoNote(noteId, text)
                        }

                        MainSettingsTabList {
                            id: settingsTabs
                            objectName: "settingsTabList"
                            view: content.view
                            anchors.fill: parent
                            anchors.margins: 8
                            opacity: content.settingsMode ? 1 : 0
                            visible: opacity > 0
                            enabled: content.settingsMode
                            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        }
                    }
                }
            }

            Rectangle {
                id: detail
                objectName: "mainDetail"
                SplitView.fillWidth: true
                color: Theme.colors.background

                NoteDetailContent {
                    id: detailContent
                    objectName: "noteDetailContent"
                    anchors.fill: parent
                    opacity: content.settingsMode ? 0 : 1
                    visible: opacity > 0
                    enabled: !content.settingsMode
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                }

                // The panes exist while settings mode lasts.
                Loader {
                    id: settingsPane
                    objectName: "settingsPaneLoader"
                    anchors.fill: parent
                    active: content.settingsMode || opacity > 0
                    opacity: content.settingsMode ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    sourceComponent: SettingsPaneStack { view: content.view }
                }
            }
        }

        // What came up by itself, told below the columns, over nothing.
        MainWindowAlerts {
            objectName: "mainWindowAlerts"
            Layout.fillWidth: true
            Layout.fillHeight: false
        }
    }


    LabelCreationSheet {
        objectName: "workspaceCreationSheet"
        kind: "workspace"
    }

    LabelCreationSheet {
        objectName: "tagCreationSheet"
        kind: "tag"
    }

    ConflictSheet {
        objectName: "conflictSheet"
        view: content.view
    }
}
