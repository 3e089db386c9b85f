/*
 * Turns each control's setter into a small edit that runs through one gate, change(), which
 * compares, stores, signals and hands the record to a coroutine that saves it. Loading, saving and
 * permission checks are static coroutines that hold the pane through a QPointer and wait on the
 * provider by way of bound(). They share settings_, loaded_, edits_ and saving_, which together
 * decide whether a loaded record may replace the one on screen. The hotkey recorder and the model
 * section report back through signals that end in the same change().
 */
#include "desktop/views/settings/dictation/dictation_settings_controller.hpp"

#include <QVariantMap>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/state/bound.hpp"

namespace mw::views::settings {

using state::bound;

namespace {

// The mode as the stored settings name it.
QString dictation_pane_mode_text(models::ActivationMode mode) {
  // Two-way choice: a mode other than toggle reads as "pushToTalk".
  return mode == models::ActivationMode::toggle ? QStringLiteral("toggle") : QStringLiteral("pushToTalk");
}

// A string_view need not end in a null byte, so the length goes along with the pointer.
QString dictation_pane_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The recorder is a member that also has this object as its QObject parent. Members are destroyed
// before the QObject base, so it leaves the child list before the base deletes what remains there,
// the model section included.
DictationSettingsController::DictationSettingsController(DictationSettingsPaneParts parts, QObject* parent)
    : QObject(parent),
      provider_(parts.provider),
      hotkey_recorder_(this),
      model_section_(new DictationModelSectionController(parts.provider, parts.clock, this)) {
  hotkey_recorder_.setObjectName(QStringLiteral("hotkeyRecorder"));
  connect(&hotkey_recorder_, &HotkeyRecorderController::saved, this, &DictationSettingsController::hotkey_saved);
  connect(&hotkey_recorder_, &HotkeyRecorderController::dismissed, this,
          &DictationSettingsController::close_hotkey_recorder);
  // The number is range-checked against the list of sizes and then cast straight to the enum, so
  // the enumerators must count up from 0 without gaps. With n sizes, 0 to n-1 pass, while -1 and n
  // are dropped without a signal.
  connect(model_section_, &DictationModelSectionController::modelSizeChosen, this, [this](int size) {
    if (size < 0 || size >= static_cast<int>(models::all_model_sizes.size())) return;
    change([size](models::DictationSettings& s) { s.model_size = static_cast<models::ModelSize>(size); });
  });
}

// The model section is a child and goes with the pane; tasks still out find
// the pane gone and stop.
DictationSettingsController::~DictationSettingsController() = default;

QString DictationSettingsController::activation_mode() const {
  return dictation_pane_mode_text(settings_.activation_mode);
}

QVariantList DictationSettingsController::activation_modes() {
  QVariantList list;
  for (const models::ActivationMode mode : models::all_activation_modes) {
    list.append(QVariantMap{{QStringLiteral("mode"), dictation_pane_mode_text(mode)},
                            {QStringLiteral("label"), dictation_pane_text(models::label(mode))}});
  }
  return list;
}

QString DictationSettingsController::activation_footer() const {
  return dictation_pane_text(models::description(settings_.activation_mode));
}

QString DictationSettingsController::hotkey_display_text() const {
  return QString::fromStdString(settings_.hotkey_display_string());
}

// The voice switch is tested first because it overrules the delete switch: with voice off and
// delete on, the text is still the one for disabled voice commands.
QString DictationSettingsController::voice_commands_footer() const {
  if (!settings_.voice_commands_enabled) {
    return QStringLiteral(
        "Voice commands are disabled. Phrases like \"new line\" and \"delete that\" will be typed as literal text.");
  }
  if (!settings_.delete_commands_enabled) {
    return QStringLiteral(
        "Delete commands are disabled. Phrases like \"delete that\" and \"delete last word\" will be typed as literal "
        "text.");
  }
  return QStringLiteral("Say commands like \"new line\", \"period\", or \"delete that\" to control dictation.");
}

// A missing description and an empty one both fall back to the general text, so the alert is not
// left blank.
QString DictationSettingsController::error_message() const {
  return error_message_ && !error_message_->empty() ? QString::fromStdString(*error_message_)
                                                    : QString::fromUtf8(unknown_error_text);
}

void DictationSettingsController::setEnabled(bool enabled) {
  // Read before change(), which may overwrite the value or refuse the edit. The test below looks
  // at settings_ again rather than at the argument, so a refused switch-on starts no permission
  // check.
  const bool was = settings_.enabled;
  change([enabled](models::DictationSettings& s) { s.enabled = enabled; });
  // Switched on: the permissions may have changed while it was off.
  if (loaded_ && !was && settings_.enabled) (void)refresh_run(QPointer(this));
}

// Finds the mode by running the getter's text conversion over the known modes, so both directions
// agree. Text that matches none leaves the settings untouched.
void DictationSettingsController::setActivationMode(const QString& mode) {
  for (const models::ActivationMode candidate : models::all_activation_modes) {
    if (dictation_pane_mode_text(candidate) == mode) {
      change([candidate](models::DictationSettings& s) { s.activation_mode = candidate; });
      return;
    }
  }
}

void DictationSettingsController::setAutoStopOnSilence(bool on) {
  change([on](models::DictationSettings& s) { s.auto_stop_on_silence = on; });
}

void DictationSettingsController::setAddPunctuation(bool on) {
  change([on](models::DictationSettings& s) { s.add_punctuation = on; });
}

void DictationSettingsController::setCapitalizeSentences(bool on) {
  change([on](models::DictationSettings& s) { s.capitalize_sentences = on; });
}

void DictationSettingsController::setRemoveFillers(bool on) {
  change([on](models::DictationSettings& s) { s.remove_fillers = on; });
}

void DictationSettingsController::setVoiceCommandsEnabled(bool on) {
  change([on](models::DictationSettings& s) { s.voice_commands_enabled = on; });
}

void DictationSettingsController::setDeleteCommandsEnabled(bool on) {
  change([on](models::DictationSettings& s) { s.delete_commands_enabled = on; });
}

// The task object is dropped on purpose: a QCoro task starts at once and keeps running without its
// handle.
void DictationSettingsController::appear() { (void)load_run(QPointer(this)); }

// The flag is signalled before the check begins, so the help appears without waiting for the
// answer. It stays set afterwards; show_microphone_help() hides the text while access is granted
// and shows it again if a later check finds it gone.
void DictationSettingsController::grantMicrophoneAccess() {
  microphone_help_ = true;
  emit permissionsChanged();
  (void)refresh_run(QPointer(this));
}

void DictationSettingsController::grantAccessibilityAccess() {
  accessibility_help_ = true;
  emit permissionsChanged();
  (void)refresh_run(QPointer(this));
}

// begin() runs even when the sheet is already open, which resets its copy to the current settings;
// only the visibility signal is limited to a real change.
void DictationSettingsController::openHotkeyRecorder() {
  if (!loaded_) return;
  hotkey_recorder_.begin(settings_.hotkey_key, settings_.hotkey_modifiers);
  if (show_hotkey_recorder_) return;
  show_hotkey_recorder_ = true;
  emit hotkeyRecorderChanged();
}

// Lowers only the flag; the message remains until the next error replaces it.
void DictationSettingsController::dismissError() {
  if (!show_error_) return;
  show_error_ = false;
  emit errorChanged();
}

QCoro::Task<void> DictationSettingsController::load_initial_state() { return load_run(QPointer(this)); }

QCoro::Task<void> DictationSettingsController::refresh_permissions() { return refresh_run(QPointer(this)); }

// The edit works on a copy so that it can be compared with the current record. Setting a switch to
// the value it already has therefore emits nothing, saves nothing and does not raise edits_.
void DictationSettingsController::change(const std::function<void(models::DictationSettings&)>& edit) {
  if (!loaded_) {
    // The controls go back to what they showed.
    emit settingsChanged();
    return;
  }
  models::DictationSettings edited = settings_;
  edit(edited);
  if (edited == settings_) return;
  settings_ = std::move(edited);
  ++edits_;
  emit settingsChanged();
  save_soon();
}

// While a save is running, a change only leaves a mark for save_run to find, so any number of
// changes in that time lead to one further save.
void DictationSettingsController::save_soon() {
  if (saving_) {
    save_again_ = true;
    return;
  }
  (void)save_run(QPointer(this));
}

// The lambda may capture the locals by reference because change() calls it before returning.
void DictationSettingsController::hotkey_saved(const QString& key, const QStringList& modifiers) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(modifiers.size()));
  for (const QString& name : modifiers) names.push_back(name.toStdString());
  change([&key, &names](models::DictationSettings& s) {
    s.hotkey_key = key.toStdString();
    s.hotkey_modifiers = names;
  });
}

void DictationSettingsController::close_hotkey_recorder() {
  if (!show_hotkey_recorder_) return;
  show_hotkey_recorder_ = false;
  emit hotkeyRecorderChanged();
}

void DictationSettingsController::set_saving(bool saving) {
  if (saving == saving_) return;
  saving_ = saving;
  emit savingChanged();
}

// Signals even when an alert is already up, so the newer message takes the older one's place.
void DictationSettingsController::raise_error(const models::MarblewickError& error) {
  error_message_ = error.description();
  show_error_ = true;
  emit errorChanged();
}

// saving_ goes up before the first wait, and the task starts at once, so save_soon() cannot start
// a second run beside this one.
QCoro::Task<void> DictationSettingsController::save_run(QPointer<DictationSettingsController> self) {
  state::DictationDataProvider& provider = self->provider_;
  self->set_saving(true);
  do {
    // Cleared before the record is read, so a change during the wait sets it anew. Example: A is
    // being saved, B and C arrive, the mark is set once, and the second pass writes the record
    // holding both.
    self->save_again_ = false;
    auto saved = co_await bound(self, provider.save_settings(self->settings_));
    // A failed save keeps the edits here; the next change saves them again.
    if (!saved) self->raise_error(saved.error());
    // Passes on the record as it is now, which may already be newer than the one just written, and
    // does so after a failed save too.
    self->model_section_->set_settings(self->settings_);
  } while (self->save_again_);
  self->set_saving(false);
}

QCoro::Task<void> DictationSettingsController::load_run(QPointer<DictationSettingsController> self) {
  state::DictationDataProvider& provider = self->provider_;
  // Compared after the wait: if edits_ was 3 here and is 4 then, the loaded record is dropped,
  // though the permissions are still checked.
  const std::uint64_t edits_before = self->edits_;
  auto loaded = co_await bound(self, provider.load_settings());
  // A failed load ends here without a permission check, and loaded_ keeps its value, so a pane
  // loaded earlier stays editable.
  if (!loaded) {
    self->raise_error(loaded.error());
    co_return;
  }
  // A change made while the settings were read again is newer than them,
  // and so is a save still on its way.
  if (self->edits_ == edits_before && !(self->loaded_ && self->saving_)) {
    self->settings_ = std::move(*loaded);
    self->loaded_ = true;
    emit self->settingsChanged();
    self->model_section_->set_settings(self->settings_);
  }
  co_await refresh_run(self);
}

QCoro::Task<void> DictationSettingsController::refresh_run(QPointer<DictationSettingsController> self) {
  // load_run signals just before calling this, and a receiver could have deleted the pane, so the
  // pointer is tested before its first use.
  if (!self) co_return;
  state::DictationDataProvider& provider = self->provider_;
  auto microphone = co_await bound(self, provider.has_microphone_permission());
  // An error is not the same as "not granted": the last known answer stays, and the accessibility
  // check is skipped.
  if (!microphone) {
    self->raise_error(microphone.error());
    co_return;
  }
  if (*microphone != self->microphone_granted_) {
    self->microphone_granted_ = *microphone;
    emit self->permissionsChanged();
  }
  auto accessibility = co_await bound(self, provider.has_accessibility_permission());
  if (!accessibility) {
    self->raise_error(accessibility.error());
    co_return;
  }
  if (*accessibility != self->accessibility_granted_) {
    self->accessibility_granted_ = *accessibility;
    emit self->permissionsChanged();
  }
}

}  // namespace mw::views::settings
