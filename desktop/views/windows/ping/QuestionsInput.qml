import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// One question of a questions ping, drawn by its kind: rows to choose one
// option, rows to tick several, "No" and "Yes", or a line of text. Every
// input writes straight into the form's answers.
ColumnLayout {
    id: block
    // A QuestionsAnswer.
    property var form: null
    property int questionIndex: 0
    // The accordion shows the label as the section's header instead.
    property bool showsLabel: true
    // Bumped at each change of the form, so that the inputs read the answer again.
    property int revision: 0

    readonly property string kind: form ? form.questionKind(questionIndex) : ""
    readonly property var options: form ? form.questionOptions(questionIndex) : []
    readonly property string storedAnswer: {
        block.revision
        return block.form ? block.form.answer(block.questionIndex) : ""
    }
    readonly property Item input: inputLoader.item

    objectName: "question" + questionIndex
    spacing: 8

    // Gives the keyboard to the text field, if the question has one.
    function takeFocus() {
        if (block.kind === "text" && block.input) block.input.forceActiveFocus()
    }

    Connections {
        target: block.form
        function onChanged() {
            block.revision++
            // Questions sharing an id share one answer: each field follows the other.
            if (block.kind === "text" && block.input && block.input.text !== block.storedAnswer)
                block.input.text = block.storedAnswer
        }
    }

    SafeText {
        objectName: "questionLabel"
        visible: block.showsLabel
        text: block.form ? block.form.questionLabel(block.questionIndex) : ""
        color: Theme.colors.text
        font: Typography.headline
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Component {
        id: choiceRows
        Rectangle {
            readonly property bool isMulti: block.kind === "multi_choice"
            color: Theme.colors.backgroundSecondary
            radius: 8
            implicitHeight: rows.implicitHeight
            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 0
                Repeater {
                    model: block.options
                    delegate: AbstractButton {
                        id: row
                        required property int index
                        required property string modelData
                        readonly property bool chosen: {
                            block.revision
                            if (block.form === null) return false
                            return isMulti ? block.form.isOptionSelected(block.questionIndex, modelData)
                                           : block.storedAnswer === modelData
                        }
                        objectName: "optionRow" + index
                        // Tab reaches each option and Space chooses or ticks
                        // it; Return stays the form's own key.
                        focusPolicy: Qt.StrongFocus
                        Layout.fillWidth: true
                        implicitHeight: rowContent.implicitHeight + 16
                        onClicked: {
                            if (isMulti) block.form.toggleOption(block.questionIndex, modelData)
                            else block.form.setAnswer(block.questionIndex, modelData)
                        }
                        contentItem: Item {}
                        background: Rectangle {
                            color: row.down ? Theme.colors.backgroundTertiary : "transparent"
                            radius: 8
                            FocusRing { target: row; anchors.margins: 0 }
                        }
                        RowLayout {
                            id: rowContent
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                            ThemeIcon {
                                objectName: "tickBox"
                                visible: isMulti
                                symbol: row.chosen ? "checkmark.square.fill" : "square"
                                color: row.chosen ? Theme.colors.primary : Theme.colors.textSecondary
                                Layout.alignment: Qt.AlignVCenter
                            }
                            SafeText {
                                objectName: "optionText"
                                text: row.modelData
                                color: Theme.colors.text
                                font: Typography.body
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                            ThemeIcon {
                                objectName: "checkmark"
                                symbol: "checkmark"
                                color: Theme.colors.primary
                                visible: !isMulti && row.chosen
                            }
                        }
                    }
                }
            }
        }
    }

    // No default key: a Return meant for something else answers nothing.
    Component {
        id: confirmationButtons
        RowLayout {
            spacing: 12
            DialogButton {
                objectName: "noButton"
                clicksOnReturn: false
                text: "No"
                variant: block.storedAnswer === "no" ? "primary" : "secondary"
                font: Typography.subheadline
                Layout.fillWidth: true
                onClicked: block.form.setAnswer(block.questionIndex, "no")
            }
            DialogButton {
                objectName: "yesButton"
                clicksOnReturn: false
                text: "Yes"
                variant: block.storedAnswer === "yes" ? "primary" : "secondary"
                font: Typography.subheadline
                Layout.fillWidth: true
                onClicked: block.form.setAnswer(block.questionIndex, "yes")
            }
        }
    }

    Component {
        id: textField
        DialogTextField {
            objectName: "answerField"
            placeholderText: "Enter your answer"
            font: Typography.body
            Component.onCompleted: text = block.storedAnswer
            onTextChanged: if (block.form && text !== block.storedAnswer) block.form.setAnswer(block.questionIndex, text)
        }
    }

    Loader {
        id: inputLoader
        focus: true
        Layout.fillWidth: true
        sourceComponent: block.form === null ? null
            : block.kind === "single_choice" || block.kind === "multi_choice" ? choiceRows
            : block.kind === "confirmation" ? confirmationButtons
            : textField
    }
}
