import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Marblewick.Kit
import Marblewick.Settings

// The Dictation pane: the switch, then, while dictation is on, the
// permissions, the model, the activation mode and hotkey, the formatting
// and the voice commands. Everything it shows and does goes through
// `controller` (a DictationSettingsController); the pane stack calls its
// appear().
Item {
    id: pane
    objectName: "dictationSettingsPane"

    property var controller: null
    readonly property bool sectionsVisible: controller !== null && controller.sectionsVisible

    implicitWidth: 480
    implicitHeight: form.implicitHeight

    // A switch whose state follows the controller even after a click (a
    // change the controller refuses springs back).
    component BoundSwitch: Switch {
        id: toggle
        property bool value: false
        signal userToggled(bool checked)
        checked: value
        onValueChanged: checked = value
        onToggled: {
            userToggled(checked)
            checked = Qt.binding(function() { return toggle.value })
        }
        font: Typography.body
        Layout.fillWidth: true
    }

    component PermissionRow: ColumnLayout {
        id: row
        property string title: ""
        property string subtitle: ""
        property bool granted: false
        property bool showHelp: false
        property string help: ""
        signal grant()
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            SafeText {
                text: row.title
                color: Theme.colors.text
                font: Typography.body
                Layout.fillWidth: true
            }
            ThemeIcon {
                objectName: row.objectName + "Granted"
                visible: row.granted
                symbol: "checkmark.circle.fill"
                color: Theme.colors.primary
                Accessible.name: "Granted"
            }
            Button {
                objectName: row.objectName + "Grant"
                visible: !row.granted
                text: "Grant"
                font: Typography.caption
                onClicked: row.grant()
            }
        }
        SettingsCaption { text: row.subtitle }
        SettingsCaption {
            objectName: row.objectName + "Help"
            visible: row.showHelp
            text: row.help
        }
    }

    SettingsFormPane {
        id: form
        anchors.fill: parent

        SettingsSection {
            objectName: "dictationEnableSection"
            BoundSwitch {
                objectName: "enableDictationSwitch"
                text: "Enable Dictation"
                value: pane.controller ? pane.controller.enabled : false
                enabled: pane.controller !== null && pane.controller.isLoaded
                onUserToggled: function(checked) { pane.controller.enabled = checked }
            }
            SettingsCaption {
                objectName: "dictationEnableFooter"
                text: pane.controller ? pane.controller.enableFooter : ""
            }
            SettingsCaption {
                objectName: "dictationSessionNote"
                text: pane.controller ? pane.controller.sessionNote : ""
            }
        }

        SettingsSection {
            objectName: "dictationPermissionsSection"
            visible: pane.sectionsVisible
            title: "Permissions"
            PermissionRow {
                objectName: "microphonePermission"
                title: "Microphone Access"
                subtitle: "Required for audio capture"
                granted: pane.controller !== null && pane.controller.hasMicrophonePermission
                showHelp: pane.controller !== null && pane.controller.showMicrophoneHelp
                help: pane.controller ? pane.controller.microphoneHelp : ""
                onGrant: pane.controller.grantMicrophoneAccess()
            }
            PermissionRow {
                objectName: "accessibilityPermission"
                title: "Accessibility Access"
                subtitle: "Required for text injection"
                granted: pane.controller !== null && pane.controller.hasAccessibilityPermission
                showHelp: pane.controller !== null && pane.controller.showAccessibilityHelp
                help: pane.controller ? pane.controller.accessibilityHelp : ""
                onGrant: pane.controller.grantAccessibilityAccess()
            }
        }

        DictationModelSection {
            visible: pane.sectionsVisible
            controller: pane.controller ? pane.controller.modelSection : null
            Layout.fillWidth: true
        }

        ColumnLayout {
            objectName: "dictationActivationSection"
            visible: pane.sectionsVisible
            Layout.fillWidth: true
            spacing: 4
            SettingsSection {
                title: "Activation"
                RowLayout {
                    Layout.fillWidth: true
                    SafeText {
                        text: "Mode"
                        color: Theme.colors.text
                        font: Typography.body
                        Layout.fillWidth: true
                    }
                    ButtonGroup { id: modeGroup }
                    Repeater {
                        model: pane.controller ? pane.controller.activationModes : []
                        delegate: Button {
                            required property var modelData
                            objectName: "activationMode_" + modelData.mode
                            text: modelData.label
                            checkable: true
                            font: Typography.caption
                            ButtonGroup.group: modeGroup
                            checked: pane.controller !== null && pane.controller.activationMode === modelData.mode
                            onClicked: {
                                pane.controller.activationMode = modelData.mode
                                checked = Qt.binding(function() {
                                    return pane.controller !== null && pane.controller.activationMode === modelData.mode
                                })
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    SafeText {
                        text: "Hotkey"
                        color: Theme.colors.text
                        font: Typography.body
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "hotkeyButton"
                        text: pane.controller ? pane.controller.hotkeyDisplayText : ""
                        font: Typography.code
                        onClicked: pane.controller.openHotkeyRecorder()
                    }
                }
                BoundSwitch {
                    objectName: "autoStopSwitch"
                    visible: pane.controller !== null && pane.controller.showAutoStop
                    text: "Auto-Stop on Silence"
                    value: pane.controller ? pane.controller.autoStopOnSilence : true
                    onUserToggled: function(checked) { pane.controller.autoStopOnSilence = checked }
                }
            }
            SettingsCaption {
                objectName: "activationFooter"
                text: pane.controller ? pane.controller.activationFooter : ""
                Layout.leftMargin: 12
            }
        }

        ColumnLayout {
            objectName: "dictationFormattingSection"
            visible: pane.sectionsVisible
            Layout.fillWidth: true
            spacing: 4
            SettingsSection {
                title: "Formatting"
                BoundSwitch {
                    objectName: "addPunctuationSwitch"
                    text: "Add Punctuation"
                    value: pane.controller ? pane.controller.addPunctuation : true
                    onUserToggled: function(checked) { pane.controller.addPunctuation = checked }
                }
                BoundSwitch {
                    objectName: "capitalizeSentencesSwitch"
                    text: "Capitalize Sentences"
                    value: pane.controller ? pane.controller.capitalizeSentences : true
                    onUserToggled: function(checked) { pane.controller.capitalizeSentences = checked }
                }
                BoundSwitch {
                    objectName: "removeFillersSwitch"
                    text: "Remove Filler Words"
                    value: pane.controller ? pane.controller.removeFillers : true
                    onUserToggled: function(checked) { pane.controller.removeFillers = checked }
                }
            }
            SettingsCaption {
                text: "Automatically clean up transcriptions."
                Layout.leftMargin: 12
            }
        }

        ColumnLayout {
            objectName: "dictationVoiceCommandsSection"
            visible: pane.sectionsVisible
            Layout.fillWidth: true
            spacing: 4
            SettingsSection {
                title: "Voice Commands"
                BoundSwitch {
                    objectName: "voiceCommandsSwitch"
                    text: "Voice Commands"
                    value: pane.controller ? pane.controller.voiceCommandsEnabled : true
                    onUserToggled: function(checked) { pane.controller.voiceCommandsEnabled = checked }
                }
                BoundSwitch {
                    objectName: "deleteCommandsSwitch"
                    visible: pane.controller !== null && pane.controller.showDeleteCommands
                    text: "Delete Commands"
                    value: pane.controller ? pane.controller.deleteCommandsEnabled : true
                    onUserToggled: function(checked) { pane.controller.deleteCommandsEnabled = checked }
                }
            }
            SettingsCaption {
                objectName: "voiceCommandsFooter"
                text: pane.controller ? pane.controller.voiceCommandsFooter : ""
                Layout.leftMargin: 12
            }
        }
    }

    HotkeyRecorderSheet {
        objectName: "dictationHotkeySheet"
        recorder: pane.controller ? pane.controller.hotkeyRecorder : null
        shown: pane.controller !== null && pane.controller.showHotkeyRecorder
    }

    // The panes are all made as the settings open: a failure waits until
    // this one is shown.
    MessageAlert {
        objectName: "dictationErrorAlert"
        title: "Error"
        shown: pane.visible && pane.controller !== null && pane.controller.showError
        message: pane.controller ? pane.controller.errorMessage : ""
        buttons: [
            { name: "OK", text: "OK", role: "cancel", action: function() { pane.controller.dismissError() } }
        ]
        onClosed: if (pane.controller) pane.controller.dismissError()
    }
}
