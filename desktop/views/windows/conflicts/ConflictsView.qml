import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Conflicts

// The Sync Conflicts window's content over a ConflictsState: the
// unresolved conflicts, each row's ways out, their confirmations, the
// detail sheet and the merge editor. Only the loading view shows until the
// first load ends; a failed load shows its sentence with "Try Again". Done
// and Escape run the owner's dismissal; the view closes nothing itself.
FocusScope {
    id: view
    // A ConflictsState.
    property var conflicts: null
    readonly property bool hasLoaded: !!conflicts && conflicts.hasLoaded

    implicitWidth: 500
    implicitHeight: 350
    focus: true

    // Each showing loads again: the owner calls this when its window shows.
    function load() { if (conflicts) conflicts.load() }
    function dismiss() { if (conflicts) conflicts.dismiss() }

    // Once, and again for each new state; the binding that sets the first
    // one is not a showing of its own.
    property bool completed: false
    Component.onCompleted: {
        completed = true
        load()
    }
    onConflictsChanged: if (completed) load()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            view.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: toolbar
        objectName: "conflictsToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        SafeText {
            objectName: "conflictsTitle"
            text: view.conflicts ? view.conflicts.title : "Sync Conflicts"
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        DialogButton {
            objectName: "conflictsDone"
            text: "Done"
            focusPolicy: Qt.NoFocus
            font: Typography.subheadline
            // The cancellation place, as in the other windows.
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: view.dismiss()
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Item {
        id: body
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingView {
            objectName: "conflictsLoading"
            anchors.fill: parent
            shown: !view.hasLoaded
            message: "Loading conflicts..."
        }

        Item {
            id: content
            objectName: "conflictsContent"
            anchors.fill: parent
            visible: view.hasLoaded
            opacity: view.hasLoaded ? 1 : 0
            Behavior on opacity {
                NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            }

            ErrorView {
                objectName: "conflictsError"
                anchors.fill: parent
                shown: view.hasLoaded && view.conflicts.hasError
                message: view.conflicts ? view.conflicts.error : ""
                onRetry: function() { view.load() }
            }

            EmptyStateView {
                objectName: "conflictsEmpty"
                anchors.fill: parent
                shown: view.hasLoaded && !view.conflicts.hasError && view.conflicts.rows.count === 0
                icon: "checkmark.circle"
                title: "No Conflicts"
                description: "All your notes are in sync."
            }

            ListView {
                id: list
                objectName: "conflictsList"
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                topMargin: 8
                bottomMargin: 8
                spacing: 2
                clip: true
                visible: view.hasLoaded && !view.conflicts.hasError && view.conflicts.rows.count > 0
                model: view.conflicts ? view.conflicts.rows : null
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ConflictRow {
                    width: list.width
                    onKeepLocalRequested: view.conflicts.keepLocal(conflictId)
                    onKeepRemoteRequested: view.conflicts.keepRemote(conflictId)
                    onDetailsRequested: view.conflicts.showDetails(conflictId)
                }
            }
        }
    }

    ConflictDetailSheet {
        objectName: "conflictsDetail"
        readonly property var detail: view.conflicts ? view.conflicts.detail : ({})
        shown: !!view.conflicts && view.conflicts.showDetail
        localVersion: detail.localVersion !== undefined ? detail.localVersion : 0
        remoteVersion: detail.remoteVersion !== undefined ? detail.remoteVersion : 0
        localContent: detail.localContent !== undefined ? detail.localContent : ""
        remoteContent: detail.remoteContent !== undefined ? detail.remoteContent : ""
        detected: detail.detected !== undefined ? detail.detected : ""
        onKeepLocalRequested: view.conflicts.detailKeepLocal()
        onKeepRemoteRequested: view.conflicts.detailKeepRemote()
        onMergeRequested: view.conflicts.detailMerge()
        onCancelRequested: view.conflicts.closeDetail()
    }

    // The merge editor over the whole window.
    Popup {
        id: mergePopup
        objectName: "conflictsMergePopup"
        readonly property var merge: view.conflicts ? view.conflicts.merge : ({})
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : view.width
        height: parent ? parent.height : view.height
        padding: 0
        modal: true
        // Its editor keeps the keys while it stands.
        focus: true
        z: 4
        closePolicy: Popup.NoAutoClose
        visible: !!view.conflicts && view.conflicts.showMerge
        background: null

        contentItem: MergeEditor {
            objectName: "conflictsMerge"
            focus: true
            localText: mergePopup.merge.localContent !== undefined ? mergePopup.merge.localContent : ""
            remoteText: mergePopup.merge.remoteContent !== undefined ? mergePopup.merge.remoteContent : ""
            seedText: view.conflicts ? view.conflicts.mergeText : ""
            generation: view.conflicts ? view.conflicts.mergeGeneration : 0
            saving: !!view.conflicts && view.conflicts.mergeSaving
            onSaveRequested: (text) => view.conflicts.saveMerge(text)
            onCloseRequested: view.conflicts.closeMerge()
        }
    }

    MessageAlert {
        objectName: "conflictsConfirm"
        title: "Resolve Conflict?"
        shown: !!view.conflicts && view.conflicts.showConfirmation
        message: view.conflicts ? view.conflicts.confirmationMessage : ""
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel", action: function() { view.conflicts.cancelConfirmation() } },
            { name: "Keep", text: view.conflicts ? view.conflicts.confirmationButton : "", role: "",
              action: function() { view.conflicts.confirm() } }
        ]
        onClosed: if (view.conflicts) view.conflicts.cancelConfirmation()
    }

    MessageAlert {
        objectName: "conflictsFailure"
        title: "Resolution Failed"
        shown: !!view.conflicts && view.conflicts.showsFailure
        message: view.conflicts ? view.conflicts.failureMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { view.conflicts.dismissFailure() } }
        ]
        onClosed: if (view.conflicts) view.conflicts.dismissFailure()
    }
}
