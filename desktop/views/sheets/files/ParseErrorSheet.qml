import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One markdown file whose front matter could not be read, and the two
// ways to resolve it. Repair is selected at open but Return waits for a
// choice: a click on an option, or the arrow keys and Space. The content
// scrolls when it does not fit; the resolve button stays at the bottom.
// While a repair runs the controls are off; a failed one says why and the
// sheet stays. Cancel and Escape close it.
FocusScope {
    id: parseErrorSheet
    // A ParseErrorState.
    property var sheet: null

    width: 400
    height: 450
    visible: sheet !== null && sheet.isOpen
    focus: true

    readonly property bool resolving: sheet !== null && sheet.isResolving

    function tinted(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }
    // Scrolls just enough that `item`, inside the content, is in view.
    function reveal(item) {
        const top = item.mapToItem(content, 0, 0).y
        const bottom = top + item.height
        if (top < scroller.contentY) scroller.contentY = top
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(bottom - scroller.height, scroller.contentHeight - scroller.height)
    }
    function focusSelectedOption() {
        const option = options.itemAt(parseErrorSheet.sheet ? parseErrorSheet.sheet.selectedAction : 0)
        if (option) option.forceActiveFocus(Qt.TabFocusReason)
    }

    Keys.onPressed: (event) => {
        if (!parseErrorSheet.sheet) return
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            parseErrorSheet.sheet.cancel()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            parseErrorSheet.sheet.resolveByReturn()
        } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            // From the sheet the arrows reach the options, starting at the
            // selected one; they choose nothing by themselves.
            event.accepted = true
            parseErrorSheet.focusSelectedOption()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // A path cut in its middle to at most two lines, the whole of it in
    // the tooltip.
    component MiddleCutPath: SafeText {
        id: cutPath
        property string fullText
        readonly property bool isCut: text !== fullText

        text: fullText
        wrapMode: Text.WrapAnywhere
        onFullTextChanged: recut()
        onWidthChanged: recut()
        onFontChanged: recut()
        Component.onCompleted: recut()

        function fits(candidate) {
            measure.text = candidate
            return measure.lineCount <= 2
        }
        // The most characters of both ends that, with "…" between them,
        // still fit in two lines.
        function recut() {
            const whole = fullText
            measure.width = width
            if (width <= 0 || fits(whole)) {
                text = whole
                return
            }
            let low = 0, high = whole.length - 1
            while (low < high) {
                const mid = Math.ceil((low + high) / 2)
                if (fits(cutAt(whole, mid))) low = mid
                else high = mid - 1
            }
            text = cutAt(whole, low)
        }
        function cutAt(whole, kept) {
            const head = Math.ceil(kept / 2)
            return whole.substring(0, head) + "…" + whole.substring(whole.length - (kept - head))
        }

        HoverHandler { id: pathHover }
        SafeToolTip {
            objectName: "parseErrorPathToolTip"
            visible: pathHover.hovered && cutPath.fullText !== ""
            delay: 500
            text: cutPath.fullText
        }
        Text {
            id: measure
            visible: false
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: cutPath.font
        }
    }

    // One resolution: its mark, title and what it does.
    component ActionOptionRow: AbstractButton {
        id: option
        required property int index
        required property string modelData
        readonly property bool isSelected: parseErrorSheet.sheet !== null
                                           && parseErrorSheet.sheet.selectedAction === index
        readonly property string description: parseErrorSheet.sheet
                                              ? parseErrorSheet.sheet.optionDescriptions[index] : ""

        objectName: "parseErrorOption"
        text: modelData
        checkable: false
        enabled: !parseErrorSheet.resolving
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.RadioButton
        Accessible.name: modelData
        Accessible.checked: isSelected
        Layout.fillWidth: true
        implicitHeight: Math.max(44, optionRow.implicitHeight + 12)
        onClicked: if (parseErrorSheet.sheet) parseErrorSheet.sheet.choose(index)
        // An option reached with the keyboard is brought into view.
        onActiveFocusChanged: if (activeFocus) parseErrorSheet.reveal(option)

        // Up and Down walk the options; Space (the button's own key) chooses.
        Keys.onUpPressed: {
            const previous = options.itemAt(index - 1)
            if (previous) previous.forceActiveFocus(Qt.TabFocusReason)
        }
        Keys.onDownPressed: {
            const next = options.itemAt(index + 1)
            if (next) next.forceActiveFocus(Qt.TabFocusReason)
        }

        background: Rectangle {
            radius: 8
            color: Theme.colors.backgroundSecondary
            border.width: option.activeFocus ? 2 : 1
            border.color: option.activeFocus || option.isSelected ? Theme.colors.primary : Theme.colors.border
        }
        contentItem: RowLayout {
            id: optionRow
            spacing: 8
            ThemeIcon {
                objectName: "parseErrorOptionMark"
                symbol: option.isSelected ? "checkmark.circle.fill" : "circle"
                size: 15
                color: option.isSelected ? Theme.colors.primary : Theme.colors.textSecondary
                Accessible.ignored: true
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 8
                Layout.leftMargin: 10
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                Layout.rightMargin: 10
                RowLayout {
                    spacing: 4
                    SafeText {
                        objectName: "parseErrorOptionTitle"
                        text: option.modelData
                        font: Typography.footnote
                        color: Theme.colors.text
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Rectangle {
                        objectName: "parseErrorRecommended"
                        visible: option.index === 0
                        radius: 4
                        color: parseErrorSheet.tinted(Theme.colors.primary, 0.15)
                        implicitWidth: recommended.implicitWidth + 8
                        implicitHeight: recommended.implicitHeight + 2
                        Layout.alignment: Qt.AlignVCenter
                        SafeText {
                            id: recommended
                            anchors.centerIn: parent
                            text: "Recommended"
                            font: Typography.caption2
                            color: Theme.colors.primary
                        }
                    }
                }
                SafeText {
                    objectName: "parseErrorOptionDescription"
                    text: option.description
                    font: Typography.caption
                    color: Theme.colors.textSecondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    // The toolbar: Cancel in the cancellation place, the title in the middle.
    Rectangle {
        id: toolbar
        objectName: "parseErrorToolbar"
        width: parent.width
        height: 44
        color: Theme.colors.backgroundSecondary
        DialogButton {
            objectName: "parseErrorCancel"
            text: "Cancel"
            focusPolicy: Qt.TabFocus
            font: Typography.subheadline
            enabled: !parseErrorSheet.resolving
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (parseErrorSheet.sheet) parseErrorSheet.sheet.cancel()
        }
        SafeText {
            objectName: "parseErrorTitle"
            text: "Malformed Frontmatter"
            font: Typography.headline
            color: Theme.colors.text
            anchors.centerIn: parent
        }
        Rectangle {
            width: parent.width
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.colors.separator
        }
    }

    Flickable {
        id: scroller
        objectName: "parseErrorContent"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: resolveBar.top
        contentWidth: width
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Shown while there is more than fits, so the options below are found.
        ScrollBar.vertical: ScrollBar {
            objectName: "parseErrorScrollBar"
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ColumnLayout {
            id: content
            width: scroller.width
            spacing: 0

            Rectangle {
                objectName: "parseErrorHeader"
                color: parseErrorSheet.tinted(Theme.colors.error, 0.1)
                implicitHeight: headerColumn.implicitHeight + 32
                Layout.fillWidth: true
                ColumnLayout {
                    id: headerColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        ThemeIcon {
                            symbol: "exclamationmark.triangle"
                            size: 16
                            color: Theme.colors.error
                            Accessible.ignored: true
                            Layout.alignment: Qt.AlignVCenter
                        }
                        SafeText {
                            objectName: "parseErrorHeading"
                            text: "YAML Parse Error"
                            font: Typography.headline
                            color: Theme.colors.text
                            Layout.alignment: Qt.AlignVCenter
                        }
                    }
                    SafeText {
                        objectName: "parseErrorExplanation"
                        text: "The file was removed from the index due to invalid frontmatter."
                        font: Typography.subheadline
                        color: Theme.colors.textSecondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            // The file and what the parser said, on a card.
            Rectangle {
                objectName: "parseErrorDetails"
                radius: 8
                color: Theme.colors.backgroundSecondary
                implicitHeight: details.implicitHeight + 24
                Layout.fillWidth: true
                Layout.margins: 16
                ColumnLayout {
                    id: details
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 16
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        SafeText {
                            text: "File"
                            font: Typography.caption
                            color: Theme.colors.textSecondary
                        }
                        MiddleCutPath {
                            objectName: "parseErrorPath"
                            fullText: parseErrorSheet.sheet ? parseErrorSheet.sheet.path : ""
                            font: Typography.code
                            color: Theme.colors.text
                            Layout.fillWidth: true
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        SafeText {
                            text: "Error"
                            font: Typography.caption
                            color: Theme.colors.textSecondary
                        }
                        SafeText {
                            objectName: "parseErrorMessage"
                            text: parseErrorSheet.sheet ? parseErrorSheet.sheet.errorMessage : ""
                            font: Typography.code
                            color: Theme.colors.error
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "parseErrorOptions"
                spacing: 16
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                SafeText {
                    objectName: "parseErrorChoose"
                    text: "Choose Resolution"
                    font: Typography.headline
                    color: Theme.colors.text
                }
                Repeater {
                    id: options
                    model: parseErrorSheet.sheet ? parseErrorSheet.sheet.optionTitles : []
                    delegate: ActionOptionRow {}
                }
                SafeText {
                    id: failure
                    objectName: "parseErrorFailure"
                    // A new failure is scrolled into view once it is laid out.
                    property bool revealPending: false
                    function revealOnceLaidOut() {
                        if (!revealPending || !visible || height <= 0) return
                        revealPending = false
                        parseErrorSheet.reveal(failure)
                    }
                    visible: text !== ""
                    text: parseErrorSheet.sheet ? parseErrorSheet.sheet.failureMessage : ""
                    font: Typography.caption
                    color: Theme.colors.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    onTextChanged: {
                        revealPending = failure.text !== ""
                        Qt.callLater(revealOnceLaidOut)
                    }
                    onYChanged: revealOnceLaidOut()
                    onHeightChanged: revealOnceLaidOut()
                }
            }
        }
    }

    // The resolve bar, on the bar colour that stands in for glass.
    Rectangle {
        id: resolveBar
        objectName: "parseErrorResolveBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: resolveButton.implicitHeight + 32
        color: Theme.colors.backgroundSecondary
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.colors.separator
        }
        DialogButton {
            id: resolveButton
            objectName: "parseErrorResolve"
            text: parseErrorSheet.sheet ? parseErrorSheet.sheet.resolveText : ""
            variant: parseErrorSheet.sheet ? parseErrorSheet.sheet.resolveVariant : "primary"
            font: Typography.headline
            focusPolicy: Qt.TabFocus
            enabled: !parseErrorSheet.resolving
            implicitHeight: 36
            anchors.fill: parent
            anchors.margins: 16
            onClicked: if (parseErrorSheet.sheet) parseErrorSheet.sheet.resolve()
        }
    }
}
