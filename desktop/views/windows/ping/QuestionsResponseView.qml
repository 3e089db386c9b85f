import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit

// Several questions in one ping: stepped, one question at a time with Back,
// Next and Submit under it, or as an accordion, every question in one
// scrolling form with Submit in the title row. Return goes on (Next) or
// submits while that is allowed; Escape dismisses.
ResponseFormFrame {
    id: view
    // A QuestionsAnswer.
    property var form: null
    readonly property string layout: form ? form.layout : ""
    readonly property bool isStepped: layout === "stepped"

    title: form ? form.navigationTitle : ""
    sendText: form ? form.sendLabel : "Submit"
    sendShown: layout === "accordion"
    sendEnabled: form !== null && (form.showsNext ? form.canGoNext : form.showsSubmit && form.canSubmit)
    onDismissRequested: if (form) form.dismiss()
    onSendRequested: {
        if (!form) return
        if (form.showsNext) form.next()
        else form.submit()
    }

    Component {
        id: emptyLayout
        ColumnLayout {
            spacing: 16
            Item { Layout.fillHeight: true }
            SafeText {
                objectName: "questionsMessage"
                text: view.form ? view.form.message : ""
                color: Theme.colors.text
                font: Typography.body
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            SafeText {
                objectName: "noQuestions"
                text: "No questions provided"
                color: Theme.colors.textSecondary
                font: Typography.caption
                Layout.alignment: Qt.AlignHCenter
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: steppedLayout
        ColumnLayout {
            spacing: 16

            ColumnLayout {
                visible: view.form.showsProgress
                spacing: 4
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                ProgressBar {
                    objectName: "progressBar"
                    from: 0
                    to: view.form.questionCount
                    value: view.form.currentStep
                    palette.highlight: Theme.colors.primary
                    palette.base: Theme.colors.backgroundSecondary
                    palette.window: Theme.colors.backgroundSecondary
                    Layout.fillWidth: true
                }
                SafeText {
                    objectName: "progressText"
                    text: view.form.progressText
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            Flickable {
                id: stepFlick
                contentWidth: width
                contentHeight: stepColumn.implicitHeight + 16
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                FocusReveal { flickable: stepFlick }
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: view.form.showsProgress ? 0 : 16

                ColumnLayout {
                    id: stepColumn
                    x: 16
                    width: stepFlick.width - 32
                    spacing: 16

                    SafeText {
                        objectName: "questionsMessage"
                        visible: view.form.showsMessage
                        text: view.form.message
                        color: Theme.colors.text
                        font: Typography.body
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    // A new block per step: each shows its question's stored answer.
                    Repeater {
                        model: [view.form.currentStep]
                        delegate: QuestionsInput {
                            required property int modelData
                            form: view.form
                            questionIndex: modelData
                            Layout.fillWidth: true
                            Component.onCompleted: takeFocus()
                        }
                    }
                }
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                DialogButton {
                    objectName: "backButton"
                    text: "Back"
                    variant: "secondary"
                    font: Typography.subheadline
                    visible: view.form.showsBack
                    onClicked: view.form.back()
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "nextButton"
                    text: "Next"
                    variant: "primary"
                    font: Typography.subheadline
                    visible: view.form.showsNext
                    enabled: view.form.canGoNext
                    onClicked: view.form.next()
                }
                DialogButton {
                    objectName: "submitButton"
                    text: view.form.sendLabel
                    variant: "primary"
                    font: Typography.subheadline
                    visible: view.form.showsSubmit
                    enabled: view.form.canSubmit
                    onClicked: view.form.submit()
                }
            }
        }
    }

    Component {
        id: accordionLayout
        Flickable {
            id: formFlick
            contentWidth: width
            contentHeight: sections.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            FocusReveal { flickable: formFlick }

            ColumnLayout {
                id: sections
                x: 16
                y: 16
                width: formFlick.width - 32
                spacing: 8

                SafeText {
                    objectName: "messageHeader"
                    visible: view.form.hasTitle
                    text: view.form.title
                    color: Theme.colors.textSecondary
                    font: Typography.caption
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Rectangle {
                    color: Theme.colors.backgroundSecondary
                    radius: 8
                    Layout.fillWidth: true
                    implicitHeight: messageText.implicitHeight + 16
                    SafeText {
                        id: messageText
                        objectName: "questionsMessage"
                        anchors.fill: parent
                        anchors.margins: 8
                        text: view.form.message
                        color: Theme.colors.text
                        font: Typography.body
                        wrapMode: Text.Wrap
                    }
                }

                Repeater {
                    model: view.form.questionCount
                    delegate: ColumnLayout {
                        id: section
                        required property int index
                        objectName: "section" + index
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        SafeText {
                            objectName: "sectionHeader"
                            text: view.form.questionLabel(section.index)
                            color: Theme.colors.textSecondary
                            font: Typography.caption
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        QuestionsInput {
                            form: view.form
                            questionIndex: section.index
                            showsLabel: false
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: layoutLoader
        anchors.fill: parent
        focus: true
        sourceComponent: view.layout === "stepped" ? steppedLayout
            : view.layout === "accordion" ? accordionLayout
            : view.layout === "empty" ? emptyLayout
            : null
    }
}
