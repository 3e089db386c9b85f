#pragma once

// The hotkey sheet's state: a copy of the combination that the recorder
// edits, written back (through `saved`) only on Save. While recording, one
// key press with the modifiers held becomes the new combination; Escape
// ends recording and keeps the copy as it was; a modifier alone keeps
// waiting. Save is open only for a combination the hotkey monitor can grab
// that is not one of the system's reserved shortcuts; the sheet says why
// otherwise.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace mw::views::settings {

class HotkeyRecorderController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString key READ key NOTIFY changed)
  Q_PROPERTY(QStringList modifiers READ modifiers NOTIFY changed)
  Q_PROPERTY(bool isRecording READ is_recording NOTIFY changed)
  // "Alt+Ctrl+D".
  Q_PROPERTY(QString displayText READ display_text NOTIFY changed)
  // "Press keys..." while recording, else "Record".
  Q_PROPERTY(QString recordButtonText READ record_button_text NOTIFY changed)
  // Why the combination cannot be saved, or why the last key was not
  // taken; empty otherwise.
  Q_PROPERTY(QString warningText READ warning_text NOTIFY changed)
  Q_PROPERTY(bool canSave READ can_save NOTIFY changed)

 public:
  explicit HotkeyRecorderController(QObject* parent = nullptr);

  [[nodiscard]] QString key() const { return QString::fromStdString(key_); }
  [[nodiscard]] QStringList modifiers() const;
  [[nodiscard]] const std::string& key_name() const noexcept { return key_; }
  [[nodiscard]] const std::vector<std::string>& modifier_names() const noexcept { return modifiers_; }
  [[nodiscard]] bool is_recording() const noexcept { return recording_; }
  [[nodiscard]] QString display_text() const;
  [[nodiscard]] QString record_button_text() const;
  [[nodiscard]] QString warning_text() const;
  [[nodiscard]] bool can_save() const;

  // The sheet is shown: its copy starts from the stored combination, not
  // recording.
  void begin(std::string key, std::vector<std::string> modifiers);
  Q_INVOKABLE void begin(const QString& key, const QStringList& modifiers);
  // The Record button: starts recording, or stops it keeping the copy.
  Q_INVOKABLE void toggleRecording();
  // A key press (Qt's key and modifier flags); true when the recorder took
  // it, false when it is not recording and the press belongs to others.
  Q_INVOKABLE bool handleKey(int key, int modifiers);
  // Save: `saved` with the copy, then `dismissed`; nothing when it cannot
  // be saved.
  Q_INVOKABLE void save();
  // Cancel: `dismissed`; the stored combination stays.
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  void saved(const QString& key, const QStringList& modifiers);
  void dismissed();

 private:
  void set_recording(bool recording);

  std::string key_;
  std::vector<std::string> modifiers_;
  bool recording_ = false;
  // A key the hotkey cannot use was pressed while recording.
  bool unsupported_key_ = false;
};

}  // namespace mw::views::settings
