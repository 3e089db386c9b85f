import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Ping

// The ping notifications window's content: the "Pending" and "Queue" tabs,
// "Done", the "plus" button of the queue tab, and over them the answer
// sheet of the picked ping, the add-response sheet and the error alert.
// It loads once it is shown; Escape is "Done" while nothing is open over
// the lists. Tab walks the toolbar, the tabs and the rows; Space or Return
// presses what has the keys.
FocusScope {
    id: view
    // A PingWindowState.
    property var window: null

    readonly property bool onQueueTab: window !== null && window.selectedTab === "Queue"
    readonly property bool hasLoaded: window !== null && window.hasLoaded
    readonly property bool answerOpen: window !== null && window.hasSelectedNotification
    readonly property bool addOpen: window !== null && window.showAddQueueSheet
    readonly property bool alertOpen: window !== null && window.showErrorAlert

    implicitWidth: 400
    implicitHeight: 350
    focus: true

    // Loads each time it is shown: when made, for another window object,
    // and when the window holding it opens again after being hidden.
    property bool completed: false
    property bool hiddenSinceLoad: false
    function load() { if (window) window.reload() }
    Component.onCompleted: {
        completed = true
        load()
    }
    onWindowChanged: if (completed) load()
    Connections {
        target: view.Window.window
        function onVisibleChanged() {
            if (!view.Window.window.visible) {
                view.hiddenSinceLoad = true
            } else if (view.hiddenSinceLoad) {
                view.hiddenSinceLoad = false
                view.load()
            }
        }
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        if (!view.answerOpen && !view.addOpen && !view.alertOpen && view.window) view.window.done()
    }

    // An overlay closed: the keyboard goes to whatever is on top now.
    function placeFocus() {
        if (alertOverlay.visible) alertOverlay.forceActiveFocus()
        else if (addOverlay.visible) addOverlay.forceActiveFocus()
        else if (answerOverlay.visible) answerOverlay.forceActiveFocus()
        else lists.forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    FocusScope {
        id: lists
        anchors.fill: parent
        focus: true
        // Under a sheet or an alert, Tab stays in what is on top.
        enabled: !view.answerOpen && !view.addOpen && !view.alertOpen

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The toolbar: "Done", the title, and "plus" on the queue tab.
            Rectangle {
                color: Theme.colors.backgroundSecondary
                Layout.fillWidth: true
                implicitHeight: 44
                ToolButton {
                    id: doneButton
                    objectName: "doneButton"
                    text: view.window ? view.window.doneText : ""
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    FocusRing { target: doneButton }
                    palette.buttonText: Theme.colors.primary
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: if (view.window) view.window.done()
                }
                SafeText {
                    objectName: "windowTitle"
                    text: view.window ? view.window.title : ""
                    color: Theme.colors.text
                    font: Typography.headline
                    anchors.centerIn: parent
                }
                ToolButton {
                    id: plusButton
                    objectName: "addQueueButton"
                    visible: view.window !== null && view.window.addButtonVisible
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    implicitWidth: 32
                    implicitHeight: 32
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: view.window ? view.window.addAccessibleText : ""
                    onClicked: view.window.openAddQueueSheet()
                    contentItem: Item {
                        ThemeIcon {
                            anchors.centerIn: parent
                            symbol: "plus"
                            size: 18
                            color: Theme.colors.primary
                            Accessible.ignored: true
                        }
                    }
                    background: Item {
                        FocusRing { target: plusButton }
                    }
                }
            }

            TabBar {
                id: tabs
                objectName: "tabBar"
                Accessible.name: view.window ? view.window.pickerTitle : ""
                currentIndex: view.onQueueTab ? 1 : 0
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 2
                padding: 2
                // A segmented control in the theme's colours.
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.backgroundSecondary
                    border.width: 1
                    border.color: Theme.colors.border
                }
                Repeater {
                    model: view.window ? view.window.tabs : []
                    delegate: TabButton {
                        id: segment
                        required property string modelData
                        required property int index
                        objectName: index === 0 ? "pendingTab" : "queueTab"
                        text: modelData
                        // Tab reaches each tab; Space or Return shows it.
                        focusPolicy: Qt.StrongFocus
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        implicitHeight: 28
                        onClicked: view.window.selectedTab = modelData
                        contentItem: SafeText {
                            text: segment.text
                            font: Typography.subheadline
                            color: segment.checked ? Theme.colors.buttonText : Theme.colors.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 6
                            color: segment.checked ? Theme.colors.primary
                                 : segment.down ? Theme.colors.backgroundTertiary : "transparent"
                            FocusRing { target: segment; radius: 8 }
                        }
                    }
                }
            }

            // Both tabs appear together once the first load has finished.
            Item {
                id: tabContent
                objectName: "tabContent"
                Layout.fillWidth: true
                Layout.fillHeight: true
                opacity: view.hasLoaded ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                }

                Item {
                    id: pendingPane
                    objectName: "pendingPane"
                    anchors.fill: parent
                    visible: !view.onQueueTab

                    LoadingView {
                        objectName: "pendingLoading"
                        anchors.fill: parent
                        shown: !view.hasLoaded
                        message: view.window ? view.window.pendingLoadingText : ""
                    }
                    EmptyStateView {
                        objectName: "pendingEmpty"
                        anchors.fill: parent
                        shown: view.hasLoaded && view.window.pendingEmpty
                        icon: "bell.slash"
                        title: view.window ? view.window.pendingEmptyTitle : ""
                        description: view.window ? view.window.pendingEmptyDescription : ""
                        backgroundColor: Theme.colors.background
                    }
                    ListView {
                        id: pendingList
                        objectName: "pendingList"
                        anchors.fill: parent
                        visible: view.hasLoaded && !view.window.pendingEmpty
                        topMargin: 8
                        clip: true
                        boundsBehavior: Flickable.DragOverBounds
                        model: view.window ? view.window.pendingRows : []
                        ScrollBar.vertical: ScrollBar {}
                        // Pulled down past its top: load again.
                        onDragEnded: if (verticalOvershoot < -48 && view.window) view.window.reload()
                        delegate: PingWindowRow {
                            required property var modelData
                            required property int index
                            objectName: "pendingRow" + index
                            width: ListView.view.width
                            window: view.window
                            entry: modelData
                        }
                        FocusReveal { flickable: pendingList }
                    }
                }

                Item {
                    id: queuePane
                    objectName: "queuePane"
                    anchors.fill: parent
                    visible: view.onQueueTab

                    LoadingView {
                        objectName: "queueLoading"
                        anchors.fill: parent
                        shown: !view.hasLoaded
                        message: view.window ? view.window.queueLoadingText : ""
                    }
                    EmptyStateView {
                        objectName: "queueEmpty"
                        anchors.fill: parent
                        shown: view.hasLoaded && view.window.queueEmpty
                        icon: "tray"
                        title: view.window ? view.window.queueEmptyTitle : ""
                        description: view.window ? view.window.queueEmptyDescription : ""
                        backgroundColor: Theme.colors.background
                    }
                    ListView {
                        id: queueList
                        objectName: "queueList"
                        anchors.fill: parent
                        visible: view.hasLoaded && !view.window.queueEmpty
                        topMargin: 8
                        clip: true
                        boundsBehavior: Flickable.DragOverBounds
                        model: view.window ? view.window.queueRows : []
                        ScrollBar.vertical: ScrollBar {}
                        onDragEnded: if (verticalOvershoot < -48 && view.window) view.window.reload()
                        delegate: QueueItemRow {
                            required property var modelData
                            required property int index
                            objectName: "queueRow" + index
                            width: ListView.view.width
                            row: modelData
                        }
                        FocusReveal { flickable: queueList }
                    }
                }
            }
        }
    }

    // The picked ping's answer sheet, over the list.
    PingWindowOverlay {
        id: answerOverlay
        onClosed: view.placeFocus()
        objectName: "answerOverlay"
        open: view.answerOpen
        enabled: !view.alertOpen
        z: 10
        // A form without an Escape of its own still closes.
        Keys.onEscapePressed: (event) => {
            event.accepted = true
            if (view.window) view.window.closeResponseSheet()
        }
        RichResponseSheet {
            id: answerSheet
            objectName: "answerSheet"
            focus: true
            sheet: view.window ? view.window.answerSheet : null
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            height: Math.min(implicitHeight, parent.height - 16)
        }
    }

    PingWindowOverlay {
        id: addOverlay
        onClosed: view.placeFocus()
        objectName: "addOverlay"
        open: view.addOpen
        enabled: !view.alertOpen
        z: 10
        QueueAddSheet {
            id: addSheetView
            objectName: "queueAddSheet"
            sheet: view.window ? view.window.addSheet : null
            anchors.centerIn: parent
        }
    }

    PingWindowOverlay {
        id: alertOverlay
        onClosed: view.placeFocus()
        objectName: "alertOverlay"
        open: view.alertOpen
        z: 20
        PingWindowAlert {
            objectName: "errorAlert"
            window: view.window
            anchors.centerIn: parent
        }
    }
}
