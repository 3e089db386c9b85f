import QtQuick
import Marblewick.Kit
import Marblewick.Editor

// A callout line: a tinted box holding a header (the kind's badge and, when
// there is one, the title, never editable) and below it the body in the
// row text cell, 4 points apart inside 8 points of padding, inset by the
// row's indent (12 points per quote level). A read-only callout without
// text shows no body; an editable one always has a cell to type into.
Item {
    id: calloutRow

    property var row: null
    property var reporter: null
    property bool isEditable: false

    readonly property var details: calloutRow.row && calloutRow.row.details ? calloutRow.row.details : ({})
    readonly property real indent: calloutRow.row ? Math.max(0, calloutRow.row.indent) : 0
    readonly property bool hasTitle: calloutRow.details.hasTitle === true && (calloutRow.details.title || "") !== ""
    readonly property bool hasBody: calloutRow.isEditable || (calloutRow.row ? calloutRow.row.displayedText !== "" : false)
    readonly property alias box: box
    readonly property alias badge: badge
    readonly property alias title: title
    readonly property alias cell: cell

    implicitHeight: box.height

    Rectangle {
        id: box
        objectName: "calloutBox"
        x: calloutRow.indent
        width: Math.max(0, calloutRow.width - x)
        height: content.implicitHeight + 16
        radius: 4
        clip: true
        color: Theme.colors.backgroundSecondary

        Item {
            id: content
            x: 8
            y: 8
            width: Math.max(0, box.width - 16)
            implicitHeight: calloutRow.hasBody ? cell.y + cell.implicitHeight : header.height

            Item {
                id: header
                width: content.width
                height: Math.max(badge.height, calloutRow.hasTitle ? title.implicitHeight : 0)

                Rectangle {
                    id: badge
                    objectName: "calloutBadge"
                    y: (header.height - height) / 2
                    width: badgeText.implicitWidth + 16
                    height: badgeText.implicitHeight + 8
                    radius: 4
                    color: Theme.colors.primary

                    Text {
                        id: badgeText
                        objectName: "calloutBadgeText"
                        x: 8
                        y: 4
                        textFormat: Text.PlainText
                        text: calloutRow.details.calloutKind || ""
                        font: Typography.caption
                        color: Theme.colors.textOnPrimary
                    }
                }

                RowTextCell {
                    id: title
                    objectName: "calloutTitle"
                    visible: calloutRow.hasTitle
                    x: badge.width + 8
                    y: (header.height - height) / 2
                    width: Math.max(0, header.width - x)
                    text: calloutRow.details.title || ""
                    spans: calloutRow.details.titleSpans || []
                    isEditable: false
                    font: Typography.face("Inter-Regular", 12)
                    codeFont: Typography.face("SpaceMono-Regular", 17)
                    readOnlyFont: Typography.subheadline
                    readOnlyColor: Theme.colors.text
                }
            }

            RowTextCell {
                id: cell
                visible: calloutRow.hasBody
                y: header.height + 4
                width: content.width
                text: calloutRow.row ? calloutRow.row.displayedText : ""
                spans: calloutRow.row ? calloutRow.row.spans : []
                lineIndex: calloutRow.row ? calloutRow.row.lineIndex : 0
                isEditable: calloutRow.isEditable
                isSingleLine: true
                isFocused: calloutRow.row ? calloutRow.row.isFocused : false
                cursorPosition: calloutRow.row ? calloutRow.row.cursorPosition : -1
                font: Typography.face("Inter-Regular", 17)
                codeFont: Typography.face("SpaceMono-Regular", 17)
                readOnlyFont: Typography.body
                readOnlyColor: Theme.colors.textSecondary
                onEdited: (line, text) => { if (calloutRow.reporter) calloutRow.reporter.reportEdit(line, text) }
                onActionRequested: (line, action, first, second) => {
                    if (calloutRow.reporter) calloutRow.reporter.reportAction(line, action, first, second)
                }
                onSelectionReported: (line, start, length) => {
                    if (calloutRow.reporter) calloutRow.reporter.reportSelection(line, start, length)
                }
                onFocusChangeReported: (line, focused) => {
                    if (calloutRow.reporter) calloutRow.reporter.reportFocus(line, focused)
                }
            }
        }
    }
}
