/*
 * Holds a working copy of a key and its modifiers, and leaves judging them to the free functions
 * of the keys header. The owner calls begin() first; key presses then go through handleKey(),
 * which changes the copy only for a complete combination. Display text, warning and save
 * permission are worked out from the copy on each read, so the single changed signal covers them
 * all.
 */
#include "desktop/views/settings/dictation/hotkey_recorder_controller.hpp"

#include <utility>

#include "desktop/views/settings/dictation/hotkey_recorder_keys.hpp"

namespace mw::views::settings {

HotkeyRecorderController::HotkeyRecorderController(QObject* parent) : QObject(parent) {}

QStringList HotkeyRecorderController::modifiers() const {
  QStringList list;
  for (const std::string& name : modifiers_) list.append(QString::fromStdString(name));
  return list;
}

QString HotkeyRecorderController::display_text() const {
  return QString::fromStdString(hotkey_display_text(key_, modifiers_));
}

QString HotkeyRecorderController::record_button_text() const {
  return recording_ ? QStringLiteral("Press keys...") : QStringLiteral("Record");
}

// The unsupported key comes first: the copy still holds the earlier combination, whose own refusal
// would not explain the last press.
QString HotkeyRecorderController::warning_text() const {
  if (unsupported_key_)
    return QString::fromUtf8(hotkey_unsupported_key_text.data(), hotkey_unsupported_key_text.size());
  const auto refusal = hotkey_refusal(key_, modifiers_);
  return refusal ? QString::fromStdString(*refusal) : QString();
}

bool HotkeyRecorderController::can_save() const { return hotkey_can_save(key_, modifiers_); }

void HotkeyRecorderController::begin(std::string key, std::vector<std::string> modifiers) {
  key_ = std::move(key);
  modifiers_ = std::move(modifiers);
  recording_ = false;
  unsupported_key_ = false;
  emit changed();
}

void HotkeyRecorderController::begin(const QString& key, const QStringList& modifiers) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(modifiers.size()));
  for (const QString& name : modifiers) names.push_back(name.toStdString());
  begin(key.toStdString(), std::move(names));
}

void HotkeyRecorderController::toggleRecording() { set_recording(!recording_); }

bool HotkeyRecorderController::handleKey(int key, int modifiers) {
  if (!recording_) return false;
  HotkeyCapture capture = capture_hotkey(key, modifiers);
  switch (capture.kind) {
    case HotkeyCapture::Kind::cancelled:
      set_recording(false);
      break;
    case HotkeyCapture::Kind::modifier:
      break;
    // Recording goes on, so another key can be tried at once. The signal is sent only for the
    // first such press, since a repeat alters nothing shown.
    case HotkeyCapture::Kind::unsupported:
      if (!unsupported_key_) {
        unsupported_key_ = true;
        emit changed();
      }
      break;
    // The combination is taken without asking hotkey_refusal() here; one that is refused still
    // shows, with its warning, and can_save() keeps it from being saved.
    case HotkeyCapture::Kind::recorded:
      key_ = std::move(capture.key);
      modifiers_ = std::move(capture.modifiers);
      unsupported_key_ = false;
      recording_ = false;
      emit changed();
      break;
  }
  return true;
}

// The order matters: the owner stores the combination on saved before it closes the sheet on
// dismissed.
void HotkeyRecorderController::save() {
  if (!can_save()) return;
  set_recording(false);
  emit saved(key(), modifiers());
  emit dismissed();
}

void HotkeyRecorderController::cancel() {
  set_recording(false);
  emit dismissed();
}

// An unchanged recording state still goes through when the unsupported mark is set, so that the
// warning is cleared and signalled.
void HotkeyRecorderController::set_recording(bool recording) {
  if (recording == recording_ && !unsupported_key_) return;
  recording_ = recording;
  unsupported_key_ = false;
  emit changed();
}

}  // namespace mw::views::settings
