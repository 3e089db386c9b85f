import QtQuick
import Marblewick.Kit
import Marblewick.Sheets

// The main window's sheet that names and colours a new workspace or tag
// (`kind`): the labels' one editor over the creation flows object (the
// context's `creationFlows` unless given), which holds the name, the colour
// and whether a save runs. Create is off while the name is blank or a save
// runs, so one click makes one label.
LabelEditorSheet {
    id: sheet

    property var flows: typeof creationFlows !== "undefined" ? creationFlows : null

    readonly property bool saving: !!flows && (isWorkspace ? flows.savingWorkspace : flows.savingTag) === true
    // Spaces and tabs at either end do not count; line breaks do.
    readonly property bool hasName: name.replace(/^[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+/, "")
                                        .replace(/[\t \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]+$/, "") !== ""

    kind: "workspace"
    editing: false
    shown: !!flows && (isWorkspace ? flows.showCreateWorkspaceSheet : flows.showCreateTagSheet) === true
    name: flows ? (isWorkspace ? flows.newWorkspaceName : flows.newTagName) : ""
    selectedColor: flows ? (isWorkspace ? flows.newWorkspaceColor : flows.newTagColor) : ""
    colorPalette: flows ? flows.palette : []
    busy: saving
    nameProblem: flows ? (isWorkspace ? flows.newWorkspaceNameProblem : flows.newTagNameProblem) : ""
    canConfirm: !!flows && hasName && !saving && nameProblem === ""

    onNameEdited: (text) => {
        if (!flows || text === name) return
        if (isWorkspace) flows.newWorkspaceName = text
        else flows.newTagName = text
    }
    onColorChosen: (hex) => {
        if (!flows) return
        if (isWorkspace) flows.newWorkspaceColor = hex
        else flows.newTagColor = hex
    }
    onSaveRequested: {
        if (isWorkspace) flows.saveWorkspace()
        else flows.saveTag()
    }
    onCancelRequested: {
        if (!flows) return
        if (isWorkspace) flows.cancelWorkspace()
        else flows.cancelTag()
    }
}
