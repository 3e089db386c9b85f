import QtQuick
import Marblewick.Ping

// The answer form for the ping the presenter shows, chosen by the sheet's
// kind. The sheet draws nothing of its own and never closes itself.
FocusScope {
    id: root
    // An AnswerSheet; its form belongs to the presenter.
    property var sheet: null

    readonly property string kind: sheet ? sheet.kind : ""
    readonly property var form: sheet ? sheet.form : null
    readonly property Item view: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Component {
        id: confirmationView
        ConfirmationResponseView { form: root.form }
    }
    Component {
        id: choiceView
        ChoiceResponseView { form: root.form }
    }
    Component {
        id: multiSelectView
        MultiSelectResponseView { form: root.form }
    }
    Component {
        id: textInputView
        TextInputResponseView { form: root.form }
    }
    Component {
        id: questionsView
        QuestionsResponseView { form: root.form }
    }
    Component {
        id: plainView
        PingNotificationView { form: root.form }
    }

    Loader {
        id: loader
        anchors.fill: parent
        focus: true
        // A new form (another ping) gets a new view.
        sourceComponent: root.form === null ? null
            : root.kind === "confirmation" ? confirmationView
            : root.kind === "choice" ? choiceView
            : root.kind === "multi_select" ? multiSelectView
            : root.kind === "text" || root.kind === "secure_text" ? textInputView
            : root.kind === "questions" ? questionsView
            : root.kind === "plain" ? plainView
            : null
        onLoaded: item.forceActiveFocus()
    }
}
