import QtQuick
import Marblewick.Kit
import Marblewick.Sheets

// Tags as chips in lines as wide as the list; no tags, nothing at all (a
// zero size). Every chip taps through to `onTap(tag)`; remove controls show
// only with `showRemoveButtons` and call `onRemove(tag)`.
LabelFlow {
    id: list

    property var tags: []
    property bool showRemoveButtons: false
    // Functions taking the tag, or null for none.
    property var onTap: null
    property var onRemove: null

    spacing: 4

    Repeater {
        model: list.tags ? list.tags : []

        TagChip {
            required property var modelData

            tag: modelData
            selected: false
            onTap: function () {
                if (typeof list.onTap === "function") list.onTap(modelData)
            }
            onRemove: list.showRemoveButtons ? function () {
                if (typeof list.onRemove === "function") list.onRemove(modelData)
            } : null
        }
    }
}
