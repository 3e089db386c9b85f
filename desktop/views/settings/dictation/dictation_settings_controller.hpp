#pragma once

// The Dictation pane: the switch, the two permissions, the model section,
// the activation mode and hotkey, the formatting and voice-command
// options. It keeps its own copy of the settings and writes the whole
// record back through the provider after every change; everything but the
// switch is hidden while dictation is off.
//
// Nothing is saved before a load has succeeded: after a failed load the
// controls stay as they were and the stored settings are left alone. One
// save runs at a time; a change made meanwhile is saved as soon as it ends,
// with the record as it is then (the newest wins).
//
// The desktop asks nobody for permissions, so "Grant" checks again and
// shows how to grant it: the microphone counts as granted once a record
// stream opens, accessibility once the session's AT-SPI bus answers.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/platform/clock.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/settings/dictation/dictation_model_section_controller.hpp"
#include "desktop/views/settings/dictation/hotkey_recorder_controller.hpp"

namespace mw::views::settings {

struct DictationSettingsPaneParts {
  // The application state, or a test's provider; outlives the pane.
  state::DictationDataProvider& provider;
  // The model section's polling runs on it; outlives the pane.
  const platform::Clock& clock;
};

class DictationSettingsController final : public QObject {
  Q_OBJECT
  // The stored settings have arrived; until then nothing can be changed.
  Q_PROPERTY(bool isLoaded READ is_loaded NOTIFY settingsChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY settingsChanged)
  // Every section but the switch's.
  Q_PROPERTY(bool sectionsVisible READ sections_visible NOTIFY settingsChanged)
  // "pushToTalk" or "toggle".
  Q_PROPERTY(QString activationMode READ activation_mode WRITE setActivationMode NOTIFY settingsChanged)
  // [{mode, label}] in the picker's order.
  Q_PROPERTY(QVariantList activationModes READ activation_modes CONSTANT)
  Q_PROPERTY(QString activationFooter READ activation_footer NOTIFY settingsChanged)
  Q_PROPERTY(bool showAutoStop READ show_auto_stop NOTIFY settingsChanged)
  Q_PROPERTY(bool autoStopOnSilence READ auto_stop_on_silence WRITE setAutoStopOnSilence NOTIFY settingsChanged)
  Q_PROPERTY(QString hotkeyDisplayText READ hotkey_display_text NOTIFY settingsChanged)
  Q_PROPERTY(bool addPunctuation READ add_punctuation WRITE setAddPunctuation NOTIFY settingsChanged)
  Q_PROPERTY(bool capitalizeSentences READ capitalize_sentences WRITE setCapitalizeSentences NOTIFY settingsChanged)
  Q_PROPERTY(bool removeFillers READ remove_fillers WRITE setRemoveFillers NOTIFY settingsChanged)
  Q_PROPERTY(bool voiceCommandsEnabled READ voice_commands_enabled WRITE setVoiceCommandsEnabled NOTIFY settingsChanged)
  Q_PROPERTY(
      bool deleteCommandsEnabled READ delete_commands_enabled WRITE setDeleteCommandsEnabled NOTIFY settingsChanged)
  Q_PROPERTY(bool showDeleteCommands READ show_delete_commands NOTIFY settingsChanged)
  Q_PROPERTY(QString voiceCommandsFooter READ voice_commands_footer NOTIFY settingsChanged)
  Q_PROPERTY(bool hasMicrophonePermission READ has_microphone_permission NOTIFY permissionsChanged)
  Q_PROPERTY(bool hasAccessibilityPermission READ has_accessibility_permission NOTIFY permissionsChanged)
  // The line of help under a permission whose Grant was pressed and which
  // is still not granted.
  Q_PROPERTY(bool showMicrophoneHelp READ show_microphone_help NOTIFY permissionsChanged)
  Q_PROPERTY(bool showAccessibilityHelp READ show_accessibility_help NOTIFY permissionsChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY savingChanged)
  Q_PROPERTY(bool showHotkeyRecorder READ show_hotkey_recorder NOTIFY hotkeyRecorderChanged)
  Q_PROPERTY(mw::views::settings::HotkeyRecorderController* hotkeyRecorder READ hotkey_recorder CONSTANT)
  Q_PROPERTY(mw::views::settings::DictationModelSectionController* modelSection READ model_section CONSTANT)
  Q_PROPERTY(bool showError READ show_error NOTIFY errorChanged)
  // The failure's description, or "An unknown error occurred." without one.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorChanged)
  Q_PROPERTY(QString enableFooter READ enable_footer CONSTANT)
  Q_PROPERTY(QString sessionNote READ session_note CONSTANT)
  Q_PROPERTY(QString microphoneHelp READ microphone_help CONSTANT)
  Q_PROPERTY(QString accessibilityHelp READ accessibility_help CONSTANT)

 public:
  static constexpr const char* enable_footer_text =
      "Voice-to-text using local Whisper AI. No audio leaves your computer; only downloading a model contacts the "
      "model server.";
  static constexpr const char* session_note_text =
      "Dictation needs an X11 session: under Wayland the global hotkey and typing into other applications are not "
      "available.";
  static constexpr const char* microphone_help_text =
      "The microphone counts as granted once a recording stream opens through PulseAudio or PipeWire. Check that a "
      "microphone is connected and not muted in your sound settings, then press Grant again.";
  static constexpr const char* accessibility_help_text =
      "Accessibility counts as granted once this session's accessibility bus (AT-SPI) answers. Turn on assistive "
      "technologies in your desktop's settings, log in again if it asks, then press Grant again.";
  static constexpr const char* unknown_error_text = "An unknown error occurred.";

  DictationSettingsController(DictationSettingsPaneParts parts, QObject* parent = nullptr);
  ~DictationSettingsController() override;
  DictationSettingsController(const DictationSettingsController&) = delete;
  DictationSettingsController& operator=(const DictationSettingsController&) = delete;

  [[nodiscard]] const models::DictationSettings& settings() const noexcept { return settings_; }
  [[nodiscard]] bool is_loaded() const noexcept { return loaded_; }
  [[nodiscard]] bool enabled() const noexcept { return settings_.enabled; }
  [[nodiscard]] bool sections_visible() const noexcept { return settings_.enabled; }
  [[nodiscard]] QString activation_mode() const;
  [[nodiscard]] static QVariantList activation_modes();
  [[nodiscard]] QString activation_footer() const;
  [[nodiscard]] bool show_auto_stop() const noexcept {
    return settings_.activation_mode == models::ActivationMode::toggle;
  }
  [[nodiscard]] bool auto_stop_on_silence() const noexcept { return settings_.auto_stop_on_silence; }
  [[nodiscard]] QString hotkey_display_text() const;
  [[nodiscard]] bool add_punctuation() const noexcept { return settings_.add_punctuation; }
  [[nodiscard]] bool capitalize_sentences() const noexcept { return settings_.capitalize_sentences; }
  [[nodiscard]] bool remove_fillers() const noexcept { return settings_.remove_fillers; }
  [[nodiscard]] bool voice_commands_enabled() const noexcept { return settings_.voice_commands_enabled; }
  [[nodiscard]] bool delete_commands_enabled() const noexcept { return settings_.delete_commands_enabled; }
  [[nodiscard]] bool show_delete_commands() const noexcept { return settings_.voice_commands_enabled; }
  [[nodiscard]] QString voice_commands_footer() const;
  [[nodiscard]] bool has_microphone_permission() const noexcept { return microphone_granted_; }
  [[nodiscard]] bool has_accessibility_permission() const noexcept { return accessibility_granted_; }
  [[nodiscard]] bool show_microphone_help() const noexcept { return microphone_help_ && !microphone_granted_; }
  [[nodiscard]] bool show_accessibility_help() const noexcept { return accessibility_help_ && !accessibility_granted_; }
  [[nodiscard]] bool is_saving() const noexcept { return saving_; }
  [[nodiscard]] bool show_hotkey_recorder() const noexcept { return show_hotkey_recorder_; }
  [[nodiscard]] HotkeyRecorderController* hotkey_recorder() noexcept { return &hotkey_recorder_; }
  [[nodiscard]] DictationModelSectionController* model_section() const noexcept { return model_section_; }
  [[nodiscard]] bool show_error() const noexcept { return show_error_; }
  [[nodiscard]] QString error_message() const;
  [[nodiscard]] static QString enable_footer() { return QString::fromUtf8(enable_footer_text); }
  [[nodiscard]] static QString session_note() { return QString::fromUtf8(session_note_text); }
  [[nodiscard]] static QString microphone_help() { return QString::fromUtf8(microphone_help_text); }
  [[nodiscard]] static QString accessibility_help() { return QString::fromUtf8(accessibility_help_text); }

  void setEnabled(bool enabled);
  void setActivationMode(const QString& mode);
  void setAutoStopOnSilence(bool on);
  void setAddPunctuation(bool on);
  void setCapitalizeSentences(bool on);
  void setRemoveFillers(bool on);
  void setVoiceCommandsEnabled(bool on);
  void setDeleteCommandsEnabled(bool on);

  // The pane came on screen: the stored settings, then the permissions.
  Q_INVOKABLE void appear();
  // "Grant": no system prompt exists, so the checks run again and the
  // row's help shows until it is granted.
  Q_INVOKABLE void grantMicrophoneAccess();
  Q_INVOKABLE void grantAccessibilityAccess();
  // The Hotkey button: the sheet, with the stored combination to edit.
  Q_INVOKABLE void openHotkeyRecorder();
  // The error alert's "OK".
  Q_INVOKABLE void dismissError();

  // The work behind appear() and the Grant buttons, for tests that wait.
  [[nodiscard]] QCoro::Task<void> load_initial_state();
  [[nodiscard]] QCoro::Task<void> refresh_permissions();

 signals:
  void settingsChanged();
  void permissionsChanged();
  void savingChanged();
  void hotkeyRecorderChanged();
  void errorChanged();

 private:
  // Applies a user's change and saves it; before a load succeeded the
  // change is refused and the controls show the settings again.
  void change(const std::function<void(models::DictationSettings&)>& edit);
  void save_soon();
  void hotkey_saved(const QString& key, const QStringList& modifiers);
  void close_hotkey_recorder();
  void set_saving(bool saving);
  void raise_error(const models::MarblewickError& error);

  static QCoro::Task<void> save_run(QPointer<DictationSettingsController> self);
  static QCoro::Task<void> load_run(QPointer<DictationSettingsController> self);
  static QCoro::Task<void> refresh_run(QPointer<DictationSettingsController> self);

  state::DictationDataProvider& provider_;
  // Shown until the stored settings arrive; never saved.
  models::DictationSettings settings_;
  bool loaded_ = false;
  // Counts the user's changes, so a load that ends after one leaves it be.
  std::uint64_t edits_ = 0;
  bool saving_ = false;
  bool save_again_ = false;
  bool microphone_granted_ = false;
  bool accessibility_granted_ = false;
  bool microphone_help_ = false;
  bool accessibility_help_ = false;
  bool show_hotkey_recorder_ = false;
  std::optional<std::string> error_message_;
  bool show_error_ = false;
  HotkeyRecorderController hotkey_recorder_;
  DictationModelSectionController* model_section_;
};

}  // namespace mw::views::settings
