import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The main window's alerts over a MainWindowAlerts object (the context's
// `mainAlerts` unless given): "Error", "Sync Error", "Sync Failed", "Note
// Modified", "Deleted on Another Device", "Signed Out" and "Unsaved Text
// Recovered".
// Each comes up by itself, from a sync, another device, another program or
// a start, under whatever is being typed: it takes no keys until the user
// moves to it (AlertDialog's `unasked`). Closing any of them clears what
// showed it; the recovered text itself stays unless restored, and the text
// of a note deleted elsewhere stays until saved as a new note or discarded.
Item {
    id: alerts

    property var source: typeof mainAlerts !== "undefined" ? mainAlerts : null

    readonly property alias errorAlert: errorAlert
    readonly property alias syncErrorAlert: syncErrorAlert
    readonly property alias syncFailedAlert: syncFailedAlert
    readonly property alias noteModifiedAlert: noteModifiedAlert
    readonly property alias recoveredAlert: recoveredAlert
    readonly property alias remotelyDeletedAlert: remotelyDeletedAlert
    readonly property alias signedOutAlert: signedOutAlert

    MessageAlert {
        id: errorAlert
        objectName: "errorAlert"
        unasked: true
        title: "Error"
        shown: !!alerts.source && alerts.source.errorText !== ""
        message: alerts.source ? alerts.source.errorText : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { alerts.source.closeError() } }
        ]
        onClosed: if (alerts.source) alerts.source.closeError()
    }

    MessageAlert {
        id: syncErrorAlert
        objectName: "syncErrorAlert"
        unasked: true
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
        onClosed: if (alerts.source) alerts.source.closeSyncError()
    }

    MessageAlert {
        id: syncFailedAlert
        objectName: "syncFailedAlert"
        unasked: true
        title: "Sync Failed"
        shown: !!alerts.source && alerts.source.syncFailedShown
        message: alerts.source ? alerts.source.syncFailedMessage : ""
        buttons: [
            { name: "RetryAll", text: "Retry All", role: "default", action: function() { alerts.source.retryAll() } },
            { name: "Dismiss", text: "Dismiss", role: "cancel", action: function() { alerts.source.dismissSyncFailed() } }
        ]
        onClosed: if (alerts.source) alerts.source.closeSyncFailed()
    }

    MessageAlert {
        id: noteModifiedAlert
        objectName: "noteModifiedAlert"
        unasked: true
        title: "Note Modified"
        shown: !!alerts.source && alerts.source.noteModifiedShown
        message: alerts.source ? alerts.source.noteModifiedMessage : ""
        buttons: [
            { name: "Reload", text: "Reload", role: "default", action: function() { alerts.source.reload() } },
            { name: "KeepMyChanges", text: "Keep My Changes", role: "cancel",
              action: function() { alerts.source.keepMyChanges() } }
        ]
        onClosed: if (alerts.source) alerts.source.closeNoteModified()
    }

    MessageAlert {
        id: remotelyDeletedAlert
        objectName: "remotelyDeletedAlert"
        unasked: true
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
        onClosed: if (alerts.source) alerts.source.closeRemotelyDeleted()
    }

    MessageAlert {
        id: signedOutAlert
        objectName: "signedOutAlert"
        unasked: true
        title: "Signed Out"
        shown: !!alerts.source && alerts.source.signedOutShown
        message: alerts.source ? alerts.source.signedOutMessage : ""
        buttons: [
            { name: "SignIn", text: "Sign In", role: "default", action: function() { alerts.source.signIn() } },
            { name: "Later", text: "Later", role: "cancel", action: function() { alerts.source.closeSignedOut() } }
        ]
        onClosed: if (alerts.source) alerts.source.closeSignedOut()
    }

    MessageAlert {
        id: recoveredAlert
        objectName: "recoveredAlert"
        unasked: true
        title: "Unsaved Text Recovered"
        shown: !!alerts.source && alerts.source.recoveredShown
        message: alerts.source ? alerts.source.recoveredMessage : ""
        buttons: [
            { name: "Restore", text: "Restore", role: "default", action: function() { alerts.source.restoreRecovered() } },
            { name: "NotNow", text: "Not Now", role: "cancel", action: function() { alerts.source.closeRecovered() } }
        ]
        onClosed: if (alerts.source) alerts.source.closeRecovered()
    }
}
