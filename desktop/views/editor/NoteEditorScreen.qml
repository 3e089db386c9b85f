import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Editor
import Marblewick.Sheets

// One note, edited: its title and the Save button above, the raw markdown
// view below (or the error that kept the note from loading) with the
// floating toolbar over its foot, the editor's shortcuts, the note's
// dialogs and the error alert. The controller holds the text and does the
// work; this screen shows it and hands it the user's edits and choices.
Rectangle {
    id: screen
    objectName: "noteEditorScreen"

    // View > Focus Editor: the text of whichever mode is shown takes the
    // keys, its caret brought into view.
    function focusText() {
        if (rawEditor.visible) rawEditor.focusText()
        else if (screen.controller) renderedEditor.focusCaret()
    }
    // A note just made: the keys, with the caret after its text, on the
    // line below its heading, where `typed` goes in as if typed there.
    function startTypingAtEnd(typed) {
        if (screen.controller && !rawEditor.visible) {
            screen.endRenderedWith(screen.controller.content + typed)
            return
        }
        rawEditor.focusText()
        rawEditor.placeCursor(rawEditor.textArea.length)
        if (typed !== "") rawEditor.textArea.insert(rawEditor.textArea.cursorPosition, typed)
    }
    // A Backspace typed while the keys are still held for the text's end:
    // the last character goes (both halves of a pair), as in the text.
    function eraseAtEnd() {
        if (!screen.controller || rawEditor.visible) return
        const text = screen.controller.content
        if (text.length === 0) return
        const last = text.charCodeAt(text.length - 1)
        const cut = last >= 0xDC00 && last <= 0xDFFF && text.length > 1 ? 2 : 1
        screen.endRenderedWith(text.slice(0, text.length - cut))
    }
    // The rendered note's text made `text`, and the keys given to its last
    // row, the caret at the end. A row shows its line without the spaces
    // at its end; only its field holds them, as typed there: they are typed
    // into the row, which then has the caret at once, or the next key would
    // go in before them.
    function endRenderedWith(text) {
        const tail = /[ \t]*$/.exec(text)[0]
        const head = text.slice(0, text.length - tail.length)
        if (head !== screen.controller.content) screen.controller.edit(head, head.length)
        renderedEditor.focusNoteEnd()
        if (tail !== "" && !renderedEditor.typeAtCaret(tail)) screen.controller.edit(text, text.length)
    }

    property QtObject controller
    // Off where the window's own Save action holds Ctrl+S: two holders make
    // the key ambiguous, and every other press would save nothing.
    property bool saveShortcut: true
    readonly property alias rawEditor: rawEditor
    readonly property alias renderedEditor: renderedEditor
    readonly property alias toolbar: toolbar

    implicitWidth: 500
    implicitHeight: 400
    color: Theme.colors.background

    Component.onCompleted: if (controller) controller.shown()
    // The raw view takes the controller's text whole only when the note's
    // text was replaced; its own edits reach the controller as edits.
    function showControllerText() { rawEditor.showText(screen.controller ? screen.controller.viewText : "") }
    onControllerChanged: showControllerText()
    Component.onDestruction: if (controller) controller.closing()

    // The shortcut layer: present while the screen is, whichever part of it
    // has the focus. The raw view answers the keys its text field would take
    // for itself (undo, redo, Ctrl+K) before the field sees them.
    Shortcut { sequence: "Ctrl+Z"; onActivated: screen.controller.perform_action("undo") }
    Shortcut { sequence: "Ctrl+Shift+Z"; onActivated: screen.controller.perform_action("redo") }
    // In rendered mode the focused row answers these itself, on its own text.
    readonly property bool rawShortcuts: screen.controller !== null && screen.controller.isRawSourceMode
    Shortcut { sequence: "Ctrl+B"; enabled: screen.rawShortcuts; onActivated: screen.controller.perform_action("bold") }
    Shortcut { sequence: "Ctrl+I"; enabled: screen.rawShortcuts; onActivated: screen.controller.perform_action("italic") }
    Shortcut { sequence: "Ctrl+K"; enabled: screen.rawShortcuts; onActivated: screen.controller.perform_action("link") }
    Shortcut { sequence: "Ctrl+P"; onActivated: screen.controller.perform_action("togglePreview") }
    Shortcut { sequence: "Ctrl+S"; enabled: screen.saveShortcut; onActivated: screen.controller.save_now() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The title, and the Save button with its "Saved!".
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12

            SafeText {
                objectName: "noteEditorTitle"
                text: screen.controller ? screen.controller.title : ""
                color: Theme.colors.text
                font: Typography.headline
                elide: Text.ElideRight
                Layout.fillWidth: true
            }

            Button {
                id: saveButton
                objectName: "noteEditorSave"
                flat: true
                enabled: screen.controller !== null && screen.controller.canSave
                onClicked: screen.controller.save_now()
                Accessible.name: screen.controller && screen.controller.savedTextVisible ? "Saved!" : "Save"
                contentItem: Item {
                    implicitWidth: screen.controller && screen.controller.showSavedIndicator ? 60 : 40
                    implicitHeight: saveLabel.implicitHeight
                    Behavior on implicitWidth { SpringAnimation { spring: 4; damping: 0.85; epsilon: 0.5 } }
                    SafeText {
                        id: saveLabel
                        objectName: "noteEditorSaveText"
                        anchors.centerIn: parent
                        text: "Save"
                        color: screen.controller && screen.controller.hasUnsavedChanges
                               ? Theme.colors.text : Theme.colors.textTertiary
                        opacity: screen.controller && !screen.controller.saveTextVisible ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                    }
                    SafeText {
                        objectName: "noteEditorSavedText"
                        anchors.centerIn: parent
                        text: "Saved!"
                        color: Theme.colors.primary
                        opacity: screen.controller && screen.controller.savedTextVisible ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                    }
                }
            }
        }

        // A save that met a newer version of the note: the text stays here,
        // unsaved, and the conflict goes to the notebook's list of them.
        SafeText {
            objectName: "noteEditorConflict"
            visible: screen.controller !== null && screen.controller.hasConflict
            text: "Not saved: this note was changed elsewhere. Your text is still here, and the conflict is waiting to be resolved."
            color: Theme.colors.warning
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ErrorView {
                objectName: "noteEditorLoadError"
                anchors.fill: parent
                visible: screen.controller !== null && screen.controller.hasLoadError
                message: screen.controller ? screen.controller.loadError : ""
                onRetry: function () { screen.controller.load_content() }
            }

            // Invisible while the text loads, faded in when it is there.
            Item {
                id: editorArea
                anchors.fill: parent
                visible: screen.controller !== null && !screen.controller.hasLoadError
                opacity: screen.controller && screen.controller.isLoading ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

                HighlightedMarkdownEditor {
                    id: rawEditor
                    objectName: "rawEditor"
                    // Kept while hidden: back in raw mode it has its place.
                    visible: screen.controller === null || screen.controller.isRawSourceMode
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 8
                    // The last lines scroll clear of the toolbar.
                    anchors.bottomMargin: 8 + toolbar.height
                    selectionToApplyStart: screen.controller ? screen.controller.pendingSelectionStart : -1
                    selectionToApplyLength: screen.controller ? screen.controller.pendingSelectionLength : 0
                    readOnly: screen.controller === null || screen.controller.readOnly
                    Component.onCompleted: screen.showControllerText()
                    onEdited: (position, removed, inserted, cursorPosition) =>
                              screen.controller.view_changed(position, removed, inserted, cursorPosition)
                    onSelectionReported: (location, length) => screen.controller.view_selection_changed(location, length)
                    onUndoRequested: screen.controller.perform_action("undo")
                    onRedoRequested: screen.controller.perform_action("redo")
                    onLinkRequested: screen.controller.perform_action("link")
                }

                // The same text as styled rows, edited block by block.
                MarkdownPreviewView {
                    id: renderedEditor
                    objectName: "renderedEditor"
                    visible: screen.controller !== null && !screen.controller.isRawSourceMode
                    anchors.fill: parent
                    anchors.bottomMargin: toolbar.height
                    model: screen.controller ? screen.controller.renderedModel : null
                    onHistoryRequested: (action) => screen.controller.perform_action(action)
                }

                EditorToolbar {
                    id: toolbar
                    objectName: "noteEditorToolbar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    isRawSourceMode: screen.controller ? screen.controller.isRawSourceMode : true
                    note: screen.controller ? screen.controller.note : ({})
                    isSyncEnabled: screen.controller ? screen.controller.isSyncEnabled : null
                    isSyncGloballyEnabled: screen.controller ? screen.controller.isSyncGloballyEnabled : false
                    formattingState: screen.controller ? screen.controller.formattingState : ({})
                    canUndo: screen.controller ? screen.controller.canUndo : false
                    canRedo: screen.controller ? screen.controller.canRedo : false
                    onAction: (name, level) => screen.controller.perform_action(name, level)
                    onMenuAction: (action, currentlyEnabled) =>
                                  screen.controller.handle_menu_action(action, currentlyEnabled)
                }
            }
        }

        // What nobody asked for, told below the text and answered by a
        // click: the keys stay in the text, whatever is typed.
        // The note's file deleted by another program: the text is kept, and
        // goes back as the note's file or goes with the note.
        NoticeBanner {
            id: fileGoneAlert
            objectName: "noteEditorFileGoneAlert"
            Layout.fillWidth: true
            title: "File Deleted"
            chord: "Ctrl+Shift+Return"
            shown: screen.controller !== null && screen.controller.showFileGone
            message: screen.controller ? screen.controller.fileGoneMessage : ""
            buttons: [
                { name: "Save", text: "Save as New File", role: "default",
                  action: function() { screen.controller.save_as_new_file() } },
                { name: "Remove", text: "Remove Note", role: "",
                  action: function() { screen.controller.remove_gone_note() } },
                { name: "Cancel", text: "Not Now", role: "cancel",
                  action: function() { screen.controller.dismiss_file_gone() } }
            ]
        }

        // The note's file gone from its place with more than one file
        // carrying its id: none of them is taken for the note, or deleted,
        // until the user says which it is.
        NoticeBanner {
            id: fileChoiceAlert
            objectName: "noteEditorFileChoiceAlert"
            Layout.fillWidth: true
            title: "Which File Is the Note?"
            shown: screen.controller !== null && screen.controller.showFileChoice
            message: screen.controller ? screen.controller.fileChoiceMessage : ""
            buttons: {
                const list = []
                const names = screen.controller ? screen.controller.fileChoiceNames : []
                for (let i = 0; i < names.length; ++i) {
                    const index = i
                    list.push({ name: "File" + i, text: names[i], role: "",
                                action: function() { screen.controller.choose_file(index) } })
                }
                list.push({ name: "NotNow", text: "Not Now", role: "cancel",
                            action: function() { screen.controller.dismiss_file_choice() } })
                return list
            }
        }

        // An autosave's failure, or another program's change met.
        NoticeBanner {
            id: errorAlert
            objectName: "noteEditorErrorAlert"
            Layout.fillWidth: true
            title: screen.controller ? screen.controller.actionErrorTitle : "Error"
            shown: screen.controller !== null && screen.controller.showActionErrorAlert
            message: screen.controller && screen.controller.actionError !== ""
                     ? screen.controller.actionError : "An unknown error occurred."
            buttons: [
                { name: "OK", text: "OK", role: "cancel",
                  action: function() { screen.controller.showActionErrorAlert = false } }
            ]
        }
    }

    Connections {
        target: screen.controller
        function onViewTextReplaced() { screen.showControllerText() }
        function onHighlightRequested() { rawEditor.highlightNow() }
        function onCursorRequested(position) { rawEditor.placeCursor(position) }
    }

    // The delete confirmation, worded by where the note came from.
    AlertDialog {
        id: deleteConfirm
        objectName: "noteEditorDeleteConfirm"
        title: screen.controller ? screen.controller.deleteTitle : ""
        visible: screen.controller !== null && screen.controller.showDeleteConfirm
        // As wide as its words, at most 360: not stretched by them.
        contentWidth: deleteMessage.width
        onRejected: if (screen.controller) screen.controller.cancel_delete()
        onClosed: if (screen.controller && screen.controller.showDeleteConfirm) screen.controller.cancel_delete()
        SafeText {
            id: deleteMessage
            objectName: "noteEditorDeleteMessage"
            text: screen.controller ? screen.controller.deleteMessage : ""
            color: Theme.colors.text
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, 360)
        }
        footer: DialogButtonBox {
            background: null
            DialogButton {
                objectName: "noteEditorDeleteCancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                objectName: "noteEditorDeleteConfirmButton"
                text: screen.controller ? screen.controller.deleteButtonText : "Delete"
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                // The controller closes the confirmation as it starts the delete.
                onClicked: screen.controller.confirm_delete()
            }
        }
    }

    // The rename and alias sheets: shown while the controller holds them,
    // closed by their own buttons and keys.
    SheetPopup {
        objectName: "noteEditorRenamePopup"
        shown: screen.controller !== null && screen.controller.showRenameSheet
        sheet: Component {
            RenameSheet {
                objectName: "noteEditorRenameSheet"
                sheet: screen.controller ? screen.controller.renameSheet : null
            }
        }
    }
    SheetPopup {
        objectName: "noteEditorAliasPopup"
        shown: screen.controller !== null && screen.controller.showAliasSheet
        sheet: Component {
            NoteAliasSheet {
                objectName: "noteEditorAliasSheet"
                sheet: screen.controller ? screen.controller.aliasSheet : null
            }
        }
    }
}
