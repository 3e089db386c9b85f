import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.History

// The Version History window: the note's versions, newest as the notebook
// lists them, each selectable, with its changes in a pane after the rows
// and a restore behind a question. Only "Loading versions..." shows until
// the first load ends; then the list, the empty state or the failure with
// its retry fades in. Done and Escape run the host's dismissal; the window
// closes nothing itself.
FocusScope {
    id: historyView
    // A VersionHistoryState.
    property var history: null
    // Each read straight from the state, so that none passes through a
    // state the others have left (a fading view would flash).
    readonly property bool hasLoaded: !!history && history.hasLoaded
    readonly property bool failed: !!history && history.hasLoaded && history.hasError
    // A retry, or the load after a conflict, with nothing left to show.
    readonly property bool reloadingEmpty: !!history && history.isLoading && history.versionCount === 0
    readonly property bool showsEmpty: !!history && history.hasLoaded && !history.hasError && !history.isLoading
                                       && history.versionCount === 0
    readonly property bool showsList: !!history && history.hasLoaded && !history.hasError && history.versionCount > 0

    width: 420
    height: 500
    focus: true

    function load() { if (historyView.history) historyView.history.load() }
    function dismiss() { if (historyView.history) historyView.history.dismiss() }

    // Each showing loads again, and so does each new state.
    property bool shown: false
    Component.onCompleted: {
        shown = true
        load()
    }
    onHistoryChanged: if (shown) load()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            historyView.dismiss()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // The toolbar: Done in the cancellation place, the title in the middle.
    Rectangle {
        id: toolbar
        objectName: "versionHistoryToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "versionHistoryDone"
            text: "Done"
            font: Typography.subheadline
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: historyView.dismiss()
        }
        SafeText {
            objectName: "versionHistoryTitle"
            text: "Version History"
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    LoadingView {
        objectName: "versionHistoryLoading"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        shown: !historyView.hasLoaded || historyView.reloadingEmpty
        message: "Loading versions..."
        accessibleLabel: "Loading version history"
    }

    Item {
        id: content
        objectName: "versionHistoryContent"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: historyView.hasLoaded && !historyView.reloadingEmpty
        opacity: historyView.hasLoaded ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        ErrorView {
            objectName: "versionHistoryError"
            anchors.fill: parent
            shown: historyView.failed
            message: historyView.history ? historyView.history.error : ""
            onRetry: function() { historyView.load() }
        }

        EmptyStateView {
            objectName: "versionHistoryEmpty"
            anchors.fill: parent
            shown: historyView.showsEmpty
            icon: "clock.arrow.circlepath"
            title: "No Version History"
            description: "This note has no previous versions yet."
        }

        Flickable {
            id: scroller
            objectName: "versionHistoryList"
            anchors.fill: parent
            visible: historyView.showsList
            topMargin: 8
            bottomMargin: 8
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // What Tab reached below or above the view is scrolled to.
            FocusReveal { flickable: scroller }

            ColumnLayout {
                id: rows
                x: 8
                width: scroller.width - 16
                spacing: 2

                Repeater {
                    objectName: "versionHistoryRows"
                    model: historyView.history ? historyView.history.versions : []
                    delegate: VersionRow {
                        required property var modelData
                        versionNumber: modelData.versionNumber
                        sizeText: modelData.sizeText
                        dateText: modelData.dateText
                        diffable: modelData.diffable
                        selected: historyView.history.selectedVersionId === modelData.versionId
                        restoreEnabled: !historyView.history.isRestoring
                        Layout.fillWidth: true
                        onClicked: historyView.history.select(modelData.versionId)
                        onDiffRequested: historyView.history.showDiff(modelData.versionId)
                        onRestoreRequested: historyView.history.askRestore(modelData.versionId)
                    }
                }

                DiffPane {
                    objectName: "versionHistoryDiffPane"
                    visible: !!historyView.history && historyView.history.showsDiffPane
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                }
            }
        }
    }

    // The selected version's changes, or what stands in for them.
    component DiffPane: ColumnLayout {
        readonly property var history: historyView.history
        spacing: 8

        Rectangle {
            implicitHeight: 1
            color: Theme.colors.separator
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            SafeText {
                objectName: "versionHistoryDiffTitle"
                visible: !!history && history.hasSelection
                text: history ? "Changes in Version " + history.selectedVersionNumber : ""
                font: Typography.caption
                color: Theme.colors.textSecondary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Item { visible: !history || !history.hasSelection; Layout.fillWidth: true }
            DialogButton {
                objectName: "versionHistoryDiffHide"
                text: "Hide"
                font: Typography.caption
                onClicked: if (history) history.hideDiff()
            }
        }

        RowLayout {
            objectName: "versionHistoryDiffLoading"
            visible: !!history && history.isLoadingDiff
            spacing: 8
            BusyIndicator {
                running: parent.visible
                implicitWidth: 16
                implicitHeight: 16
                palette.dark: Theme.colors.primary
                palette.text: Theme.colors.primary
                Accessible.name: "Loading diff..."
            }
            SafeText {
                text: "Loading diff..."
                font: Typography.caption
                color: Theme.colors.textSecondary
            }
        }

        ColumnLayout {
            objectName: "versionHistoryDiffFailure"
            visible: !!history && !history.isLoadingDiff && history.hasDiffError
            spacing: 8
            Layout.fillWidth: true
            SafeText {
                objectName: "versionHistoryDiffError"
                text: history ? history.diffError : ""
                font: Typography.caption
                color: Theme.colors.error
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            DialogButton {
                objectName: "versionHistoryDiffRetry"
                text: "Retry"
                font: Typography.caption
                onClicked: if (history) history.retryDiff()
            }
        }

        VersionDiffView {
            objectName: "versionHistoryDiff"
            visible: !!history && !history.isLoadingDiff && !history.hasDiffError && history.hasDiff
            additions: history ? history.diffAdditions : 0
            deletions: history ? history.diffDeletions : 0
            fromVersion: history ? history.diffFromVersion : 0
            toVersion: history ? history.diffToVersion : 0
            lines: history ? history.diffLines : []
            Layout.fillWidth: true
        }

        SafeText {
            objectName: "versionHistoryDiffPlaceholder"
            visible: !!history && !history.isLoadingDiff && !history.hasDiffError && !history.hasDiff
            text: "Select a version to see changes"
            font: Typography.caption
            color: Theme.colors.textSecondary
            Layout.fillWidth: true
        }
    }

    MessageAlert {
        objectName: "versionHistoryRestoreAlert"
        title: "Restore Version?"
        shown: !!historyView.history && historyView.history.showsRestoreConfirmation
        message: historyView.history ? historyView.history.restoreMessage : ""
        buttons: [
            { name: "Cancel", text: "Cancel", role: "cancel", action: function() { historyView.history.cancelRestore() } },
            { name: "Restore", text: "Restore", role: "", action: function() { historyView.history.confirmRestore() } }
        ]
        onClosed: if (historyView.history) historyView.history.cancelRestore()
    }

    MessageAlert {
        objectName: "versionHistoryRestoreFailure"
        title: "Restore Failed"
        shown: !!historyView.history && historyView.history.showsRestoreFailure
        message: historyView.history ? historyView.history.restoreFailureMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { historyView.history.dismissRestoreFailure() } }
        ]
        onClosed: if (historyView.history) historyView.history.dismissRestoreFailure()
    }
}
