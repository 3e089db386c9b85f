import QtQuick

// What the Edit Team sheet's state offers the sheet: each save keeps what
// it was given in `saved`, each cancel counts in `cancels`.
QtObject {
    property string name: ""
    property string description: ""
    property bool isSaving: false
    property string errorMessage: ""
    readonly property bool hasError: errorMessage !== ""
    readonly property bool canSave: !isSaving && name.replace(/^[ \t]+/, "").replace(/[ \t]+$/, "") !== ""
    readonly property string saveTitle: isSaving ? "Saving..." : "Save"
    property var saved: []
    property int cancels: 0

    function save() { saved = saved.concat([{ name: name, description: description }]) }
    function cancel() { cancels += 1 }
}
