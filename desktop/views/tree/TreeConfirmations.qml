import QtQuick
import QtQuick.Controls
import Marblewick.Kit

// The tree's alerts over its controller: the delete alert, the sync alert
// and "Cannot Move". Each shows while its flag or message is set and
// worded as the controller words it; every way out of one, its buttons or
// Escape, lowers its flag.
Item {
    id: confirmations
    // A NoteTreeController.
    property var tree: null

    readonly property bool showsDelete: !!tree && tree.showingDeleteConfirmation === true
    readonly property bool showsSync: !!tree && tree.showingSyncConfirmation === true
    readonly property string dropError: tree && tree.dropError ? tree.dropError : ""
    // The delete alert went, however it was answered: the keys go back to
    // the tree's rows.
    signal deleteAnswered()

    component AlertMessage: SafeText {
        color: Theme.colors.text
        font: Typography.body
        wrapMode: Text.Wrap
        width: 360
        visible: text !== ""
    }

    AlertDialog {
        // The message's own width would stretch the alert across the window.
        contentWidth: 360
        id: deleteAlert
        objectName: "treeDeleteAlert"
        title: confirmations.tree && confirmations.tree.deleteAlertTitle ? confirmations.tree.deleteAlertTitle : ""
        visible: confirmations.showsDelete
        // Cancel and Escape: nothing is deleted.
        onClosed: {
            if (confirmations.showsDelete) {
                confirmations.tree.cancelDelete()
                confirmations.tree.showingDeleteConfirmation = false
            }
            confirmations.deleteAnswered()
        }
        AlertMessage {
            objectName: "treeDeleteAlertMessage"
            text: confirmations.tree && confirmations.tree.deleteAlertMessage ? confirmations.tree.deleteAlertMessage : ""
        }
        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "treeDeleteAlertCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                objectName: "treeDeleteAlertConfirm"
                text: confirmations.tree && confirmations.tree.deleteButtonText ? confirmations.tree.deleteButtonText
                                                                                 : "Delete"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    confirmations.tree.confirmDelete()
                    confirmations.tree.showingDeleteConfirmation = false
                }
            }
        }
    }

    AlertDialog {
        // The message's own width would stretch the alert across the window.
        contentWidth: 360
        id: syncAlert
        objectName: "treeSyncAlert"
        title: confirmations.tree && confirmations.tree.syncAlertTitle ? confirmations.tree.syncAlertTitle : ""
        visible: confirmations.showsSync
        onClosed: {
            if (!confirmations.showsSync) return
            confirmations.tree.cancelSyncChange()
            confirmations.tree.showingSyncConfirmation = false
        }
        AlertMessage {
            objectName: "treeSyncAlertMessage"
            text: confirmations.tree && confirmations.tree.syncAlertMessage ? confirmations.tree.syncAlertMessage : ""
        }
        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "treeSyncAlertCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                objectName: "treeSyncAlertConfirm"
                text: confirmations.tree && confirmations.tree.syncButtonText ? confirmations.tree.syncButtonText : ""
                onClicked: {
                    confirmations.tree.confirmSyncChange()
                    confirmations.tree.showingSyncConfirmation = false
                }
            }
        }
    }

    AlertDialog {
        // The message's own width would stretch the alert across the window.
        contentWidth: 360
        id: cannotMoveAlert
        objectName: "treeCannotMoveAlert"
        title: "Cannot Move"
        visible: confirmations.dropError !== ""
        onClosed: if (confirmations.dropError !== "") confirmations.tree.dismissDropError()
        AlertMessage {
            objectName: "treeCannotMoveMessage"
            text: confirmations.dropError
        }
        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "treeCannotMoveOk"
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
