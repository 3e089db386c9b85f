#pragma once

// The application's speech engine: it records the default input through
// the core's AudioBackend into memory (16 kHz mono floats), transcribes on
// the machine through a SpeechRecognizer (the core's one model store in the
// application) and answers through DictationEngine's callbacks.
//
// Its state lives on the GUI thread. The capture thread only appends to the
// recording, under the recording's lock; loads and transcriptions run on
// Qt's thread pool and their answers come back to the GUI thread, where
// one of a recording that is no longer the current one is dropped. Every
// deadline is read from the injected Clock.

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictation/models.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/error.hpp"
#include "desktop/services/dictation/parts.hpp"

namespace mw::dictation {
class AudioBackend;
class WhisperEngine;
}  // namespace mw::dictation

namespace mw::services {

// Speech recognition as the engine uses it. Both calls block and are made
// off the GUI thread; two transcriptions may run at once.
class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;

  // A failure is the application's error (internal), its payload the cause.
  template <class T>
  using Answer = std::expected<T, models::MarblewickError>;

  // Makes the model of `size` for `language` the one transcriptions use,
  // read from the models folder only: nothing is downloaded. A failure
  // keeps the model loaded before.
  [[nodiscard]] virtual Answer<void> load(dictation::ModelSize size, const std::string& language) = 0;
  // The recognised segments' texts, in order, in the loaded model's
  // language. Should return soon once `abort` is set; its answer is then
  // dropped.
  [[nodiscard]] virtual Answer<std::vector<std::string>> transcribe(std::span<const float> samples,
                                                                    const std::atomic<bool>& abort) = 0;
};

// The core's model store as the recognizer: the store the settings hold,
// so there is one loaded model and one layout. Its catalogue has English
// models only; another language has none to load.
class StoreSpeechRecognizer final : public SpeechRecognizer {
 public:
  explicit StoreSpeechRecognizer(std::shared_ptr<dictation::WhisperEngine> models);

  [[nodiscard]] Answer<void> load(dictation::ModelSize size, const std::string& language) override;
  [[nodiscard]] Answer<std::vector<std::string>> transcribe(std::span<const float> samples,
                                                            const std::atomic<bool>& abort) override;

 private:
  std::shared_ptr<dictation::WhisperEngine> models_;
};

// The default input of this session, through PulseAudio (or PipeWire's
// PulseAudio server).
[[nodiscard]] std::shared_ptr<dictation::AudioBackend> system_microphone();

// What a model tends to say over silence or noise ("[silence]", " Thank
// you. ", "Bye!") rather than words: after trimming, lowercasing, dropping
// brackets and parentheses and trimming punctuation, nothing or one of a
// fixed set of phrases.
[[nodiscard]] bool is_hallucination(std::string_view text);

// One transcript from the segments' texts: the noise dropped, each trimmed,
// joined by one space.
[[nodiscard]] std::string transcript_of(const std::vector<std::string>& segments);

// The "openai_whisper-<size>" folder name's size; none for another name.
[[nodiscard]] std::optional<dictation::ModelSize> model_size_of_variant(std::string_view variant);

class SampleAccumulator;

class WhisperDictationEngine final : public QObject, public DictationEngine {
  Q_OBJECT

 public:
  static constexpr std::uint32_t sample_rate = 16000;
  // Shorter recordings (0.3 s) are taken for a slip of the key.
  static constexpr std::size_t min_recording_samples = sample_rate * 3 / 10;
  // A chunk louder than this is speech; one exactly at it is not.
  static constexpr float speech_threshold_db = -50.0F;
  static constexpr std::chrono::seconds silence_after_speech{2};
  static constexpr std::chrono::seconds initial_speech_timeout{5};
  static constexpr std::chrono::seconds max_recording_duration{1800};
  static constexpr std::chrono::seconds preview_interval{1};
  // A preview waits for a second of audio and hears only the last 30 s
  // (one window of the model), so its cost does not grow with the
  // recording.
  static constexpr std::size_t min_preview_samples = sample_rate;
  static constexpr std::size_t preview_window_samples = sample_rate * 30;
  static constexpr std::chrono::milliseconds timer_interval{100};

  static constexpr std::string_view model_not_loaded_message =
      "Whisper model not loaded. Please download a model in Settings.";

  // `audio` is opened for each recording and stopped after it; `clock`
  // outlives the engine.
  WhisperDictationEngine(std::shared_ptr<dictation::AudioBackend> audio, std::shared_ptr<SpeechRecognizer> recognizer,
                         const platform::Clock& clock, QObject* parent = nullptr);
  ~WhisperDictationEngine() override;

  WhisperDictationEngine(const WhisperDictationEngine&) = delete;
  WhisperDictationEngine& operator=(const WhisperDictationEngine&) = delete;

  void start_recording(bool auto_stop) override;
  void stop_recording() override;
  void cancel_recording() override;
  void load_model(const std::string& variant, const std::string& language) override;

  [[nodiscard]] bool is_recording() const override { return recording_; }
  [[nodiscard]] std::optional<std::string> loaded_model_variant() const override { return loaded_variant_; }
  [[nodiscard]] std::optional<std::string> loaded_model_language() const override { return loaded_language_; }
  // Kept for the formatting of transcripts, which the engine does not do.
  void set_add_punctuation_enabled(bool enabled) override { add_punctuation_enabled_ = enabled; }
  [[nodiscard]] bool add_punctuation_enabled() const noexcept { return add_punctuation_enabled_; }

  // The deadlines of a recording (silence, the maximum, the next preview)
  // against the clock. The engine's own timer calls it every 100 ms while
  // recording.
  void check_timers();
  // The machine is about to sleep: a recording is discarded and ends in
  // on_cancelled.
  void system_will_sleep();
  // No load and no transcription runs, not even a superseded one still
  // winding down.
  [[nodiscard]] bool is_idle() const noexcept { return !loading_ && running_.empty(); }

 private:
  struct Work {
    std::atomic<bool> abort{false};
    std::uint64_t generation = 0;
  };
  enum class Purpose : std::uint8_t { final_text, preview };
  using Segments = SpeechRecognizer::Answer<std::vector<std::string>>;

  [[nodiscard]] bool start_capture(std::string& failure);
  void end_capture();
  void start_preview();
  void transcribe_in_background(std::vector<float> samples, Purpose purpose);
  void finish_final(const std::shared_ptr<Work>& work, Segments segments);
  void finish_preview(const std::shared_ptr<Work>& work, Segments segments);
  void audio_failed(std::uint64_t generation, const std::string& message);
  void request_auto_stop(bool& requested);
  void forget(const std::shared_ptr<Work>& work);
  static void abort(const std::shared_ptr<Work>& work);

  std::shared_ptr<dictation::AudioBackend> audio_;
  std::shared_ptr<SpeechRecognizer> recognizer_;
  const platform::Clock& clock_;
  std::shared_ptr<SampleAccumulator> accumulator_;
  QTimer timer_;

  bool loading_ = false;
  std::optional<std::string> loaded_variant_;
  std::optional<std::string> loaded_language_;
  bool add_punctuation_enabled_ = true;

  bool recording_ = false;
  bool auto_stop_ = false;
  // Raised by every start; an answer for another generation is stale.
  std::uint64_t generation_ = 0;
  platform::Clock::Instant started_at_{};
  platform::Clock::Instant next_preview_at_{};
  bool silence_stop_requested_ = false;
  bool max_stop_requested_ = false;

  // The pending final transcription and the running preview, if any; every
  // transcription still running, superseded ones too.
  std::shared_ptr<Work> final_;
  std::shared_ptr<Work> preview_;
  std::list<std::shared_ptr<Work>> running_;
};

}  // namespace mw::services
