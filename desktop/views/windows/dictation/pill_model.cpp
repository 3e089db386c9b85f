/*
 * Turns the dictation state into the strings and numbers that QML binds to. The setters store a
 * new value and signal it; the bindings then call the getters, which work out kind, queue length
 * and message from the stored state on each read. Clicks go the other way, from QML through tap()
 * to the handler.
 */
#include "desktop/views/windows/dictation/pill_model.hpp"

#include <limits>
#include <type_traits>
#include <variant>

namespace mw::views::dictation {

QString state_kind(const models::DictationState& state) {
  using S = models::DictationState;
  // The lambda is compiled once per case and keeps just the matching return. A case added to the
  // state needs its own line here, or its lambda ends without a value.
  return std::visit(
      [](const auto& value) -> QString {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, S::Disabled>) return QStringLiteral("disabled");
        if constexpr (std::is_same_v<T, S::Idle>) return QStringLiteral("idle");
        if constexpr (std::is_same_v<T, S::Recording>) return QStringLiteral("recording");
        if constexpr (std::is_same_v<T, S::Processing>) return QStringLiteral("processing");
        if constexpr (std::is_same_v<T, S::Error>) return QStringLiteral("error");
      },
      state.value);
}

DictationPillModel::DictationPillModel(QObject* parent) : QObject(parent) {}

void DictationPillModel::set_state(const models::DictationState& state) {
  if (state == state_) return;
  // Stored before the signal, because bindings read the getters again while it is being emitted.
  state_ = state;
  emit stateChanged();
}

void DictationPillModel::set_transcription(const QString& text) {
  if (text == transcription_) return;
  transcription_ = text;
  emit transcriptionChanged();
}

int DictationPillModel::queue_length() const {
  const auto* processing = std::get_if<models::DictationState::Processing>(&state_.value);
  if (processing == nullptr) return 0;
  // QML counts in int; a queue that long is shown at the largest it can.
  constexpr auto most = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  // Compared while still unsigned: 3,000,000,000 becomes 2,147,483,647 instead of a negative
  // count.
  return static_cast<int>(processing->queue_length < most ? processing->queue_length : most);
}

QString DictationPillModel::message() const {
  const auto* error = std::get_if<models::DictationState::Error>(&state_.value);
  return error == nullptr ? QString() : QString::fromStdString(error->message);
}

void DictationPillModel::tap() const {
  if (on_tap) on_tap();
}

}  // namespace mw::views::dictation
