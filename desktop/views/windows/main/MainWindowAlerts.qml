import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// The main window's notices over a MainWindowAlerts object (the context's
// `mainAlerts` unless given): "Error", "Sync Error", "Sync Failed", "Note
// Modified", "Deleted on Another Device", "Signed Out", "Unsaved Text
// Recovered" and "Conflict"; and over the pings' sheet presenter (the
// context's `pings.presenter` unless given) "Answer Not Sent".
// Each comes up by itself, from a sync, another device, another program, a
// save or a start, under whatever is being typed: a banner in the window's
// layout (the kit's NoticeBanner), taking no key and no focus, answered by
// a click on its buttons. Each button clears what showed it; the recovered
// text itself stays unless restored, and the text of a note deleted
// elsewhere stays until saved as a new note or discarded.
ColumnLayout {
    id: alerts
    spacing: 0

    property var source: typeof mainAlerts !== "undefined" ? mainAlerts : null
    property var pingSource: typeof pings !== "undefined" && pings ? pings.presenter : null

    readonly property alias errorAlert: errorAlert
    readonly property alias syncErrorAlert: syncErrorAlert
    readonly property alias syncFailedAlert: syncFailedAlert
    readonly property alias noteModifiedAlert: noteModifiedAlert
    readonly property alias recoveredAlert: recoveredAlert
    readonly property alias remotelyDeletedAlert: remotelyDeletedAlert
    readonly property alias signedOutAlert: signedOutAlert
    readonly property alias conflictAlert: conflictAlert
    readonly property alias unsentAnswerAlert: unsentAnswerAlert

    NoticeBanner {
        id: errorAlert
        objectName: "errorAlert"
        Layout.fillWidth: true
        title: "Error"
        shown: !!alerts.source && alerts.source.errorText !== ""
        message: alerts.source ? alerts.source.errorText : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { alerts.source.closeError() } }
        ]
    }

    NoticeBanner {
        id: syncErrorAlert
        objectName: "syncErrorAlert"
        Layout.fillWidth: true
        title: "Sync Error"
        shown: !!alerts.source && alerts.source.syncErrorText !== ""
        message: alerts.source ? alerts.source.syncErrorMessage : ""
        buttons: {
            const list = []
            const offers = !!alerts.source && alerts.source.syncErrorOffersConflicts
            if (offers) {
                list.push({ name: "ViewConflicts", text: "View Conflicts", role: "default",
                            action: function() { alerts.source.viewConflicts() } })
            }
            list.push({ name: "Retry", text: "Retry", role: offers ? "" : "default",
                        action: function() { alerts.source.retrySync() } })
            list.push({ name: "Dismiss", text: "Dismiss", role: "cancel",
                        action: function() { alerts.source.dismissSyncError() } })
            return list
        }
    }

    NoticeBanner {
        id: syncFailedAlert
        objectName: "syncFailedAlert"
        Layout.fillWidth: true
        title: "Sync Failed"
        shown: !!alerts.source && alerts.source.syncFailedShown
        message: alerts.source ? alerts.source.syncFailedMessage : ""
        buttons: [
            { name: "RetryAll", text: "Retry All", role: "default", action: function() { alerts.source.retryAll() } },
            { name: "Dismiss", text: "Dismiss", role: "cancel", action: function() { alerts.source.dismissSyncFailed() } }
        ]
    }

    NoticeBanner {
        id: noteModifiedAlert
        objectName: "noteModifiedAlert"
        Layout.fillWidth: true
        title: "Note Modified"
        shown: !!alerts.source && alerts.source.noteModifiedShown
        message: alerts.source ? alerts.source.noteModifiedMessage : ""
        buttons: [
            { name: "Reload", text: "Reload", role: "default", action: function() { alerts.source.reload() } },
            { name: "KeepMyChanges", text: "Keep My Changes", role: "cancel",
              action: function() { alerts.source.keepMyChanges() } }
        ]
    }

    NoticeBanner {
        id: remotelyDeletedAlert
        objectName: "remotelyDeletedAlert"
        Layout.fillWidth: true
        title: "Deleted on Another Device"
        shown: !!alerts.source && alerts.source.remotelyDeletedShown
        message: alerts.source ? alerts.source.remotelyDeletedMessage : ""
        // With text kept, Escape answers nothing: only a choice lets it go.
        buttons: !!alerts.source && alerts.source.remotelyDeletedKeepsText
            ? [
                { name: "SaveAsNewNote", text: "Save as New Note", role: "default",
                  action: function() { alerts.source.saveDeletedAsNew() } },
                { name: "Discard", text: "Discard", role: "",
                  action: function() { alerts.source.discardDeleted() } }
            ]
            : [
                { name: "OK", text: "OK", role: "cancel", action: function() { alerts.source.discardDeleted() } }
            ]
    }

    NoticeBanner {
        id: signedOutAlert
        objectName: "signedOutAlert"
        Layout.fillWidth: true
        title: "Signed Out"
        shown: !!alerts.source && alerts.source.signedOutShown
        message: alerts.source ? alerts.source.signedOutMessage : ""
        buttons: [
            { name: "SignIn", text: "Sign In", role: "default", action: function() { alerts.source.signIn() } },
            { name: "Later", text: "Later", role: "cancel", action: function() { alerts.source.closeSignedOut() } }
        ]
    }

    NoticeBanner {
        id: recoveredAlert
        objectName: "recoveredAlert"
        Layout.fillWidth: true
        title: "Unsaved Text Recovered"
        shown: !!alerts.source && alerts.source.recoveredShown
        message: alerts.source ? alerts.source.recoveredMessage : ""
        chord: "Ctrl+Shift+R"
        buttons: [
            { name: "Restore", text: "Restore", role: "default", action: function() { alerts.source.restoreRecovered() } },
            { name: "NotNow", text: "Not Now", role: "cancel", action: function() { alerts.source.closeRecovered() } }
        ]
    }

    NoticeBanner {
        id: conflictAlert
        objectName: "conflictAlert"
        Layout.fillWidth: true
        title: "Conflict"
        shown: !!alerts.source && alerts.source.saveConflictShown
        message: alerts.source ? alerts.source.saveConflictMessage : ""
        buttons: [
            { name: "ShowConflicts", text: "Show Conflicts", role: "default",
              action: function() { alerts.source.showSaveConflicts() } },
            { name: "NotNow", text: "Not Now", role: "cancel", action: function() { alerts.source.closeSaveConflict() } }
        ]
    }

    // The answer typed into a ping's notification did not arrive: the ping
    // waits in the queue, and its sheet opens only when the user asks
    // (Answer Again).
    NoticeBanner {
        id: unsentAnswerAlert
        objectName: "unsentAnswerAlert"
        Layout.fillWidth: true
        title: "Answer Not Sent"
        shown: !!alerts.pingSource && alerts.pingSource.unsentAnswer !== ""
        message: alerts.pingSource ? alerts.pingSource.unsentAnswer : ""
        buttons: {
            const list = []
            if (!!alerts.pingSource && alerts.pingSource.canAnswerAgain) {
                list.push({ name: "AnswerAgain", text: "Answer Again", role: "default",
                            action: function() { alerts.pingSource.answerAgain() } })
            }
            list.push({ name: "Dismiss", text: "Dismiss", role: "cancel",
                        action: function() { alerts.pingSource.closeUnsentAnswer() } })
            return list
        }
    }
}
