#pragma once

// What the dictation pill shows: the state, the running transcription and
// what a click on it does. Equal values are stored without a signal, so the
// pill redraws only for a real change. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>

#include "desktop/models/dictation.hpp"

namespace mw::views::dictation {

// The state's case as the pill's QML names it: "disabled", "idle",
// "recording", "processing" or "error".
[[nodiscard]] QString state_kind(const models::DictationState& state);

class DictationPillModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString kind READ kind NOTIFY stateChanged)
  Q_PROPERTY(int queueLength READ queue_length NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY stateChanged)
  Q_PROPERTY(QString transcription READ transcription NOTIFY transcriptionChanged)

 public:
  explicit DictationPillModel(QObject* parent = nullptr);

  [[nodiscard]] const models::DictationState& state() const noexcept { return state_; }
  void set_state(const models::DictationState& state);
  [[nodiscard]] const QString& transcription() const noexcept { return transcription_; }
  void set_transcription(const QString& text);

  [[nodiscard]] QString kind() const { return state_kind(state_); }
  [[nodiscard]] int queue_length() const;
  [[nodiscard]] QString message() const;

  // Called by a click on the pill; nothing happens while it is empty.
  std::function<void()> on_tap;
  Q_INVOKABLE void tap() const;

 signals:
  void stateChanged();
  void transcriptionChanged();

 private:
  models::DictationState state_{models::DictationState::Disabled{}};
  QString transcription_;
};

}  // namespace mw::views::dictation
