import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Sheets

// The editor's floating toolbar: undo and redo, the inline and line
// formatting, the heading and list menus, the mode switch, version history
// and More Options with the note's menu. It only shows its inputs and
// reports the user's choices: `action` for the editor's commands (by the
// names the editor's controller takes; `level` for "heading" only),
// `menuAction` for the note menu's. The screen places it at the bottom
// centre.
Item {
    id: toolbar
    objectName: "editorToolbar"

    property bool isRawSourceMode: true
    // The note as the note menu reads it (NoteMenuRows' fields).
    property var note: ({})
    // Null or undefined while the note's own sync flag is still loading.
    property var isSyncEnabled: null
    property bool isSyncGloballyEnabled: false
    // isBold, isItalic, isStrikethrough, headingLevel, isBulletList,
    // isNumberedList, isCheckbox, isBlockquote; a missing key is off.
    property var formattingState: ({})
    property bool canUndo: false
    property bool canRedo: false

    signal action(string name, int level)
    signal menuAction(string action, bool currentlyEnabled)

    property bool showMoreOptions: false
    readonly property bool isMoreOptionsHovering: moreOptionsButton.isHovering
    readonly property alias moreOptionsPopup: moreOptionsPopup

    readonly property int headingLevel: formattingState && formattingState.headingLevel !== undefined
                                        ? Number(formattingState.headingLevel) : 0
    readonly property bool isBulletList: flag("isBulletList")
    readonly property bool isNumberedList: flag("isNumberedList")

    function flag(name) { return !!(formattingState && formattingState[name]) }
    function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }

    implicitWidth: capsule.width + 24
    implicitHeight: capsule.height + 8

    onShowMoreOptionsChanged: showMoreOptions ? moreOptionsPopup.open() : moreOptionsPopup.close()

    component Separator: Item {
        implicitWidth: 13
        implicitHeight: 20
        Rectangle {
            anchors.centerIn: parent
            width: 1
            height: 20
            color: Theme.colors.separator
        }
    }

    component MenuSeparator: Item {
        width: parent ? parent.width : 0
        implicitHeight: 9
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Theme.colors.separator
        }
    }

    // Stands in for the platform's glass.
    Rectangle {
        id: capsule
        objectName: "editorToolbarBackground"
        x: 12
        y: 0
        width: items.implicitWidth + 16
        height: items.implicitHeight + 8
        radius: height / 2
        color: toolbar.tinted(Theme.colors.backgroundSecondary, 0.92)
        border.width: 1
        border.color: Theme.colors.border

        RowLayout {
            id: items
            anchors.centerIn: parent
            spacing: 4

            ToolbarButtonView {
                objectName: "toolbar_undo"
                icon: "arrow.uturn.backward"
                label: "Undo"
                hint: "Reverts the last change"
                isDisabled: !toolbar.canUndo
                onTapped: toolbar.action("undo", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_redo"
                icon: "arrow.uturn.forward"
                label: "Redo"
                hint: "Restores the last undone change"
                isDisabled: !toolbar.canRedo
                onTapped: toolbar.action("redo", 0)
            }

            Separator {}

            ToolbarButtonView {
                objectName: "toolbar_bold"
                icon: "bold"
                label: "Bold"
                hint: "Makes selected text bold"
                isActive: toolbar.flag("isBold")
                onTapped: toolbar.action("bold", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_italic"
                icon: "italic"
                label: "Italic"
                hint: "Makes selected text italic"
                isActive: toolbar.flag("isItalic")
                onTapped: toolbar.action("italic", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_strikethrough"
                icon: "strikethrough"
                label: "Strikethrough"
                hint: "Adds strikethrough to selected text"
                isActive: toolbar.flag("isStrikethrough")
                onTapped: toolbar.action("strikethrough", 0)
            }

            ToolbarMenuView {
                id: headingMenu
                objectName: "toolbar_heading"
                icon: "textformat.size"
                label: toolbar.headingLevel < 1 ? "Heading" : "Heading " + toolbar.headingLevel
                isActive: toolbar.headingLevel > 0

                Repeater {
                    model: 6
                    MenuItemButtonContent {
                        required property int index
                        readonly property int level: index + 1
                        objectName: "headingRow_" + level
                        menu: headingMenu
                        text: qsTr("Heading %1").arg(level)
                        isChecked: toolbar.headingLevel === level
                        onClicked: toolbar.action("heading", level)
                    }
                }
                MenuSeparator {}
                MenuItemButtonContent {
                    objectName: "headingRow_paragraph"
                    menu: headingMenu
                    text: qsTr("Paragraph")
                    onClicked: toolbar.action("heading", 0)
                }
            }

            ToolbarMenuView {
                id: listMenu
                objectName: "toolbar_list"
                icon: toolbar.isNumberedList ? "list.number" : "list.bullet"
                label: toolbar.isBulletList || toolbar.isNumberedList ? "Remove List" : "List"
                isActive: toolbar.isBulletList || toolbar.isNumberedList

                MenuItemButtonContent {
                    objectName: "listRow_bullet"
                    menu: listMenu
                    icon: "list.bullet"
                    text: qsTr("Bullet List")
                    isChecked: toolbar.isBulletList
                    checkAtTrailingEdge: true
                    onClicked: toolbar.action("bulletList", 0)
                }
                MenuItemButtonContent {
                    objectName: "listRow_numbered"
                    menu: listMenu
                    icon: "list.number"
                    text: qsTr("Numbered List")
                    isChecked: toolbar.isNumberedList
                    checkAtTrailingEdge: true
                    onClicked: toolbar.action("numberedList", 0)
                }
            }

            ToolbarButtonView {
                objectName: "toolbar_checkbox"
                icon: "checklist"
                label: "Checkbox"
                hint: "Inserts a checkbox item"
                isActive: toolbar.flag("isCheckbox")
                onTapped: toolbar.action("checkbox", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_blockquote"
                icon: "text.quote"
                label: "Blockquote"
                hint: "Formats text as a blockquote"
                isActive: toolbar.flag("isBlockquote")
                onTapped: toolbar.action("blockquote", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_link"
                icon: "link"
                label: "Link"
                hint: "Inserts a hyperlink"
                onTapped: toolbar.action("link", 0)
            }

            Separator {}

            ToolbarButtonView {
                objectName: "toolbar_modeSwitch"
                icon: toolbar.isRawSourceMode ? "eye" : "eye.fill"
                label: toolbar.isRawSourceMode ? "WYSIWYG" : "Source"
                hint: toolbar.isRawSourceMode ? "Switches to styled editing mode" : "Switches to raw markdown mode"
                onTapped: toolbar.action("togglePreview", 0)
            }
            ToolbarButtonView {
                objectName: "toolbar_versionHistory"
                icon: "clock.arrow.circlepath"
                label: "Version History"
                hint: "Shows previous versions of this note"
                onTapped: toolbar.action("versionHistory", 0)
            }

            ToolbarButtonView {
                id: moreOptionsButton
                objectName: "toolbar_moreOptions"
                icon: "ellipsis.circle"
                label: qsTr("More Options")
                onTapped: toolbar.showMoreOptions = true
            }
        }
    }

    // The note's menu, above More Options. The menu closes before its
    // choice is handed on; a press elsewhere only closes it. A press on the
    // button itself leaves it open (the click opens it, as always).
    Popup {
        id: moreOptionsPopup
        objectName: "toolbar_moreOptionsPopup"
        parent: moreOptionsButton
        padding: 0
        x: Math.round((moreOptionsButton.width - width) / 2)
        y: -height - 6
        margins: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: toolbar.showMoreOptions = false
        // The note menu draws its own rounded background.
        background: Item {}

        contentItem: NoteContextMenuPopover {
            objectName: "toolbar_noteMenu"
            note: toolbar.note
            isSyncEnabled: toolbar.isSyncEnabled
            isSyncGloballyEnabled: toolbar.isSyncGloballyEnabled
            onActionChosen: (chosen, currentlyEnabled) => {
                toolbar.showMoreOptions = false
                toolbar.menuAction(chosen, currentlyEnabled)
            }
        }
    }
}
