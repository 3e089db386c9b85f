import QtQuick
import QtQuick.Layouts
import Marblewick.Kit

// One labelled value of a details list. Labels sit in a column of one
// width (80 unless the list's longest label needs more) so the values of
// consecutive rows line up. A plain value wraps to two lines and is cut at
// the end; a monospaced one (a path, an id) keeps one line, its beginning
// and its end. The value can be selected, and copying a cut
// value copies what was selected of the whole value, never the "…".
RowLayout {
    id: row
    property string label
    property string value
    property bool isMonospace: false
    property real labelWidth: 80

    spacing: 12
    onValueChanged: valueText.recut()
    onIsMonospaceChanged: valueText.recut()

    SafeText {
        objectName: "infoLabel"
        text: row.label
        font: Typography.caption
        color: Theme.colors.textSecondary
        wrapMode: Text.Wrap
        Layout.preferredWidth: row.labelWidth
        Layout.maximumWidth: row.labelWidth
        Layout.minimumWidth: row.labelWidth
        Layout.alignment: Qt.AlignTop
    }

    TextEdit {
        id: valueText
        objectName: "infoValue"
        readonly property font valueFont: row.isMonospace ? Typography.code : Typography.footnote
        // What is shown: the value, or the value cut to fit.
        readonly property string shown: row.isMonospace ? middle.elidedText : endCut
        // The row's width after the label: what the value is cut to. Not the
        // value's own width, which follows what it shows.
        readonly property real available: Math.max(0, row.width - row.labelWidth - row.spacing)

        text: shown
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: false
        font: valueFont
        color: Theme.colors.text
        selectionColor: Theme.colors.primary
        selectedTextColor: Theme.colors.buttonText
        wrapMode: row.isMonospace ? TextEdit.NoWrap : TextEdit.Wrap
        // Asked for by the whole value, never the cut one it shows, which
        // depends on the width it is given.
        Layout.preferredWidth: whole.advanceWidth + 2
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop

        Keys.onPressed: function(event) {
            if (event.matches(StandardKey.Copy) && selectionStart !== selectionEnd) {
                clipboard.text = row.value.substring(valueText.valueIndex(selectionStart),
                                                     valueText.valueIndex(selectionEnd))
                clipboard.selectAll()
                clipboard.copy()
                event.accepted = true
            }
        }

        // Where a position of the shown text falls in the whole value: the
        // cut part of the value lies under the ellipsis.
        function valueIndex(position) {
            if (shown === row.value) return position
            var kept = 0
            while (kept < shown.length && shown[kept] === row.value[kept]) ++kept
            if (position <= kept) return position
            var tail = shown.length - kept - 1
            if (position <= kept + 1) return position === kept ? kept : row.value.length - tail
            return row.value.length - (shown.length - position)
        }

        TextMetrics {
            id: whole
            font: valueText.valueFont
            text: row.value
        }
        TextMetrics {
            id: middle
            font: valueText.valueFont
            text: row.value
            elide: Text.ElideMiddle
            elideWidth: Math.max(valueText.available, 1)
        }

        // The two-line cut: the longest start of the value that, with "…",
        // still fits in two lines of the value's width. Worked out when the
        // value, its font or its width change, by measuring in `measure`.
        property string endCut: row.value
        onAvailableChanged: recut()
        onValueFontChanged: recut()
        Component.onCompleted: recut()

        function fits(text) {
            measure.text = text
            return measure.lineCount <= 2
        }
        function recut() {
            var value = row.value
            measure.width = available
            if (row.isMonospace || available <= 0 || fits(value)) {
                endCut = value
                return
            }
            var low = 0, high = value.length
            while (low < high) {
                var mid = Math.ceil((low + high) / 2)
                if (fits(value.substring(0, mid) + "…")) low = mid
                else high = mid - 1
            }
            endCut = value.substring(0, low) + "…"
        }
        Text {
            id: measure
            visible: false
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: valueText.valueFont
        }
        TextEdit {
            id: clipboard
            visible: false
            textFormat: TextEdit.PlainText
        }
    }
}
