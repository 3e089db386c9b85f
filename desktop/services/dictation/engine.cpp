/*
 * Records audio into a shared sample buffer, ends recordings by time limits and turns them into
 * text with a recognizer running in the background. Capture callbacks fill the buffer; a timer on
 * the engine's thread watches it for silence, maximum length and due previews; stopping takes the
 * whole buffer and hands it to a background transcription. Results return through future watchers
 * on the engine's thread, where the abort flag and the generation number decide whether they still
 * count. A model must be loaded before a recording can start, and the capture must be stopped
 * before the buffer is taken.
 */
#include "desktop/services/dictation/engine.hpp"

#include <QFutureWatcher>
#include <QString>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "core/dictation/models.hpp"
#include "core/dictation/pulse_audio.hpp"
#include "core/error/error.hpp"
#include "core/platform/thread_handoff.hpp"
#include "desktop/services/dictation/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::services {

// The samples of the recording. The capture thread appends, with the time
// of the chunk when it was speech; the GUI thread reads and clears. The
// lock is held for nothing longer than one of those.
class SampleAccumulator {
 public:
  void append(std::span<const float> samples, std::optional<platform::Clock::Instant> speech_at) {
    const std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    // A quiet chunk comes without a time and leaves the earlier one standing, so the value keeps
    // marking the latest speech.
    if (speech_at) last_speech_at_ = speech_at;
  }

  // The whole recording; the accumulator is left empty.
  [[nodiscard]] std::vector<float> take() {
    const std::lock_guard lock(mutex_);
    last_speech_at_.reset();
    // The exchange moves the samples out without copying them and leaves a valid empty vector for
    // the next recording.
    return std::exchange(samples_, {});
  }

  // The last `count` samples, none while fewer than `least` were gathered.
  [[nodiscard]] std::vector<float> tail(std::size_t least, std::size_t count) const {
    const std::lock_guard lock(mutex_);
    if (samples_.size() < least) return {};
    // The smaller of the two sizes keeps the subtraction from wrapping below zero. With a count of
    // 480000, a buffer of 640000 samples is copied from 160000 on, and one of 320000 from 0.
    const std::size_t from = samples_.size() - std::min(count, samples_.size());
    return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end()};
  }

  [[nodiscard]] std::optional<platform::Clock::Instant> last_speech_at() const {
    const std::lock_guard lock(mutex_);
    return last_speech_at_;
  }

  // Keeps the allocation for the next recording.
  void clear() {
    const std::lock_guard lock(mutex_);
    samples_.clear();
    last_speech_at_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  std::optional<platform::Clock::Instant> last_speech_at_;
};

// Unity builds put other files' helpers beside these.
namespace engine_detail {

constexpr std::string_view load_failure_prefix = "Failed to load Whisper model: ";
constexpr std::string_view transcription_failure_prefix = "Transcription failed: ";
constexpr std::string_view start_failure_prefix = "Failed to start recording: ";

// Lowercase, as the normalisation leaves a text.
constexpr std::array<std::string_view, 10> hallucination_phrases{
    "silence", "blank audio", "no speech", "thank you",   "thanks for watching", "thank you for watching",
    "you",     "the end",     "bye",       "subtitles by"};

// The RMS level of a chunk in dB, 1e-10 (−200 dB) for silence.
float level_db(std::span<const float> samples) {
  // Without this an empty chunk would divide zero by zero below, and the level would be no number.
  if (samples.empty()) return -200.0F;
  double sum = 0.0;
  for (const float sample : samples) sum += static_cast<double>(sample) * sample;
  const auto rms = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
  // The floor keeps the logarithm away from zero, where it would be minus infinity. An RMS of 0.1
  // gives -20 dB, one of 0.001 gives -60 dB.
  return 20.0F * std::log10(std::max(rms, 1e-10F));
}

std::string text_of(const Error& error) { return error.text() != nullptr ? *error.text() : error.display(); }

// The core's error text without the prefix the engine puts before it.
std::string cause_of(const Error& error, std::string_view prefix) {
  // Callers put the same prefix before the cause when they report it, so leaving it here would
  // show it twice. A text that doesn't start with the prefix passes unchanged.
  std::string text = text_of(error);
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

QString trimmed_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// Lengths only: what was said stays out of the log.
qsizetype characters(const std::string& text) { return QString::fromStdString(text).toUcs4().size(); }

double seconds(std::chrono::nanoseconds interval) { return std::chrono::duration<double>(interval).count(); }

// An empty callback is skipped, so the owner need not set those it has no use for.
template <class Callback, class... Args>
void notify(const Callback& callback, Args&&... args) {
  // A copy: the callback may replace itself.
  if (Callback call = callback) call(std::forward<Args>(args)...);
}

models::MarblewickError failed(std::string cause) {
  return {.kind = models::MarblewickErrorKind::internal, .payload = std::move(cause)};
}

}  // namespace engine_detail

std::shared_ptr<dictation::AudioBackend> system_microphone() {
  return std::make_shared<dictation::PulseAudioBackend>();
}

// ---- the recognizer over the model store -------------------------------------

StoreSpeechRecognizer::StoreSpeechRecognizer(std::shared_ptr<dictation::WhisperEngine> models)
    : models_(std::move(models)) {}

SpeechRecognizer::Answer<void> StoreSpeechRecognizer::load(dictation::ModelSize size, const std::string& language) {
  // The store lists and verifies English models only; a file standing
  // under another language's name is nothing it vouches for.
  if (language != dictation::catalogue_language) {
    return std::unexpected(
        engine_detail::failed(fmt::format("No speech model is available for language {}", language)));
  }
  // The failure goes out without its prefix, which load_model adds again for on_error.
  if (auto loaded = models_->replace_model(size, language); !loaded) {
    return std::unexpected(
        engine_detail::failed(engine_detail::cause_of(loaded.error(), engine_detail::load_failure_prefix)));
  }
  return {};
}

SpeechRecognizer::Answer<std::vector<std::string>> StoreSpeechRecognizer::transcribe(std::span<const float> samples,
                                                                                     const std::atomic<bool>& abort) {
  auto segments = models_->transcribe_segments(samples, abort);
  if (!segments) {
    return std::unexpected(
        engine_detail::failed(engine_detail::cause_of(segments.error(), engine_detail::transcription_failure_prefix)));
  }
  return std::move(*segments);
}

// ---- texts ----------------------------------------------------------------------

bool is_hallucination(std::string_view text) {
  // The cleaned text must equal a phrase as a whole: " [Thank you.] " becomes "thank you" and
  // counts as noise, while "thank you all" is kept.
  QString normal = engine_detail::trimmed_text(text).toLower();
  for (const QChar bracket : {u'[', u']', u'(', u')'}) normal.remove(bracket);
  normal = normal.trimmed();
  qsizetype begin = 0;
  qsizetype end = normal.size();
  while (begin < end && normal.at(begin).isPunct()) ++begin;
  while (end > begin && normal.at(end - 1).isPunct()) --end;
  // The second trim is needed because stripping punctuation can uncover spaces: "- bye -" becomes
  // " bye " and then "bye".
  const std::string phrase = normal.mid(begin, end - begin).trimmed().toStdString();
  // A text made of punctuation or brackets alone ends up empty here and counts as noise too.
  return phrase.empty() ||
         std::ranges::find(engine_detail::hallucination_phrases, phrase) != engine_detail::hallucination_phrases.end();
}

std::string transcript_of(const std::vector<std::string>& segments) {
  QString joined;
  for (const std::string& segment : segments) {
    // Each segment is judged alone, so a "Bye." standing as its own segment is dropped even
    // between real sentences. The segments " Hello there.", "[silence]" and " See you soon." give
    // "Hello there. See you soon."
    if (is_hallucination(segment)) continue;
    if (!joined.isEmpty()) joined += u' ';
    joined += engine_detail::trimmed_text(segment);
  }
  return joined.toStdString();
}

std::optional<dictation::ModelSize> model_size_of_variant(std::string_view variant) {
  for (const dictation::ModelSize size : dictation::all_model_sizes) {
    if (variant == dictation::model_variant_name(size)) return size;
  }
  return std::nullopt;
}

// ---- the engine ---------------------------------------------------------------------

WhisperDictationEngine::WhisperDictationEngine(std::shared_ptr<dictation::AudioBackend> audio,
                                               std::shared_ptr<SpeechRecognizer> recognizer,
                                               const platform::Clock& clock, QObject* parent)
    : QObject(parent),
      audio_(std::move(audio)),
      recognizer_(std::move(recognizer)),
      clock_(clock),
      accumulator_(std::make_shared<SampleAccumulator>()) {
  timer_.setInterval(timer_interval);
  connect(&timer_, &QTimer::timeout, this, &WhisperDictationEngine::check_timers);
}

WhisperDictationEngine::~WhisperDictationEngine() {
  timer_.stop();
  // Once the capture is stopped nothing posts to this object any more.
  if (recording_) audio_->stop();
  // This only asks the workers to end; it doesn't wait for them. They may outlast the engine,
  // because they hold the recognizer and their Work by shared pointers and never touch the engine.
  // The watchers are its children and go with it, so no answer is handled afterwards.
  for (const auto& work : running_) abort(work);
}

void WhisperDictationEngine::start_recording(bool auto_stop) {
  auto& log = dictation_log();
  if (recording_) {
    log.error("Already recording, ignoring startRecording()");
    return;
  }
  if (!loaded_variant_) {
    log.error("Speech pipeline not loaded, cannot record");
    engine_detail::notify(on_error, std::string(model_not_loaded_message));
    return;
  }
  // The text of an earlier recording must never arrive after a new start.
  abort(final_);
  final_.reset();

  auto_stop_ = auto_stop;
  accumulator_->clear();
  // Must be raised before start_capture, which copies the number into the error handler of the new
  // capture.
  ++generation_;
  silence_stop_requested_ = false;
  max_stop_requested_ = false;
  started_at_ = clock_.monotonic_now();
  next_preview_at_ = started_at_ + preview_interval;

  std::string failure;
  // On failure recording_ is still false and the timer has not been started, so there is nothing
  // else to undo.
  if (!start_capture(failure)) {
    accumulator_->clear();
    log.error("Failed to start recording: {}", failure);
    engine_detail::notify(on_error, std::string(engine_detail::start_failure_prefix) + failure);
    return;
  }
  recording_ = true;
  timer_.start();
  log.info("Recording started (autoStop={})", auto_stop);
}

bool WhisperDictationEngine::start_capture(std::string& failure) {
  if (auto opened = audio_->open(); !opened) {
    failure = engine_detail::text_of(opened.error());
    audio_->stop();
    return false;
  }
  // The sample callback holds the accumulator by shared pointer and the clock by address, not the
  // engine. The error callback does hold the engine, so the capture has to be stopped before the
  // engine goes.
  dictation::AudioSink sink{
      .on_samples =
          [accumulator = accumulator_, clock = &clock_](std::span<const float> samples) {
            const bool speech = engine_detail::level_db(samples) > speech_threshold_db;
            accumulator->append(samples, speech ? std::optional(clock->monotonic_now()) : std::nullopt);
          },
      // On the capture thread, which the capture's stop waits for: the
      // engine stops it from its own thread.
      .on_error =
          [this, generation = generation_](std::string message) {
            // Queued, so the handler runs on the engine's thread after the current call has
            // returned. An error raised while start_recording is still at work is therefore
            // handled once recording_ is set. Stopping directly from here would make the capture
            // thread wait for itself.
            QMetaObject::invokeMethod(this, platform::handed_over([this, generation, message = std::move(message)] {
                                        audio_failed(generation, message);
                                      }),
                                      Qt::QueuedConnection);
          },
  };
  if (auto started = audio_->start(std::move(sink)); !started) {
    failure = engine_detail::text_of(started.error());
    audio_->stop();
    return false;
  }
  return true;
}

// Clears the flag first, so an error report still in the queue finds no recording and is ignored.
// The aborted preview keeps its slot until its worker ends; finish_preview frees it.
void WhisperDictationEngine::end_capture() {
  recording_ = false;
  timer_.stop();
  audio_->stop();
  // Its text would only be dropped, and the final text should not share
  // the processor with it.
  abort(preview_);
}

void WhisperDictationEngine::stop_recording() {
  auto& log = dictation_log();
  if (!recording_) {
    log.error("Not recording, ignoring stopRecording()");
    return;
  }
  end_capture();
  // Taken after the capture has stopped, so that the last chunks are included and none arrives in
  // the emptied buffer.
  std::vector<float> samples = accumulator_->take();
  const float duration = static_cast<float>(samples.size()) / static_cast<float>(sample_rate);
  log.info("Recording stopped — {} samples ({:.2f}s)", samples.size(), duration);
  // The limit is 16000 * 3 / 10 = 4800 samples: 4000 samples (0.25 s) end as cancelled, exactly
  // 4800 are transcribed.
  if (samples.size() < min_recording_samples) {
    log.info("Audio too short ({:.2f}s), treating as cancelled", duration);
    engine_detail::notify(on_cancelled);
    return;
  }
  transcribe_in_background(std::move(samples), Purpose::final_text);
}

// Also drops a final transcription that is still pending after the recording has stopped. It
// doesn't call on_cancelled; system_will_sleep does that itself.
void WhisperDictationEngine::cancel_recording() {
  const bool had_any = recording_ || final_ != nullptr;
  if (recording_) end_capture();
  abort(final_);
  final_.reset();
  abort(preview_);
  accumulator_->clear();
  if (had_any) dictation_log().info("Recording cancelled");
}

void WhisperDictationEngine::system_will_sleep() {
  // A final transcription already under way is left to finish, since its audio is complete.
  if (!recording_) return;
  dictation_log().info("System going to sleep — cancelling recording");
  cancel_recording();
  engine_detail::notify(on_cancelled);
}

void WhisperDictationEngine::audio_failed(std::uint64_t generation, const std::string& message) {
  // A queued report can arrive after its recording has ended or a new one has begun; the
  // generation keeps it from stopping the new one.
  if (!recording_ || generation != generation_) return;
  dictation_log().error("Audio hardware changed mid-recording — stopping and transcribing ({})", message);
  stop_recording();
}

void WhisperDictationEngine::check_timers() {
  if (!recording_) return;
  auto& log = dictation_log();
  const auto now = clock_.monotonic_now();
  // The flag limits this to one request per recording. The engine only asks: it keeps recording
  // until the owner calls stop_recording or cancel_recording.
  if (auto_stop_ && !silence_stop_requested_) {
    if (const auto speech_at = accumulator_->last_speech_at()) {
      // With the last speech at 7.0 s, the request comes at the first check from 9.0 s on. A pause
      // that ends sooner moves the time forward and starts the wait again.
      if (now - *speech_at >= silence_after_speech) {
        log.info("Auto-stopping: silence after speech ({:.1f}s)", engine_detail::seconds(now - *speech_at));
        request_auto_stop(silence_stop_requested_);
      }
    } else if (now - started_at_ >= initial_speech_timeout) {
      // Reached only while no chunk has been loud enough to count as speech; after the first one
      // the shorter silence limit applies.
      log.info("Auto-stopping: no initial speech ({:.1f}s)", engine_detail::seconds(now - started_at_));
      request_auto_stop(silence_stop_requested_);
    }
  }
  // The caller may have stopped in answer.
  if (!recording_) return;
  // Applies with auto_stop off as well, and has its own flag, so an earlier silence request that
  // went unanswered doesn't suppress it.
  if (!max_stop_requested_ && now - started_at_ >= max_recording_duration) {
    log.error("Max recording duration reached ({}s), auto-stopping", max_recording_duration.count());
    request_auto_stop(max_stop_requested_);
  }
  // The request above may have ended the recording, hence the second test. The loop then skips
  // missed previews instead of making them up: if one due at 1 s is first seen at 3.4 s, a single
  // preview starts and the next is due at 4 s.
  if (!recording_ || now < next_preview_at_) return;
  while (next_preview_at_ <= now) next_preview_at_ += preview_interval;
  start_preview();
}

void WhisperDictationEngine::request_auto_stop(bool& requested) {
  // Set before the callback, which may stop and start again at once. That start clears the flags,
  // and setting this one afterwards would mute the new recording.
  requested = true;
  engine_detail::notify(on_auto_stop);
}

// The caller has already moved the next due time on, so a preview skipped here is tried again
// about a second later. The slot may still belong to an aborted preview of the previous recording.
void WhisperDictationEngine::start_preview() {
  // One at a time: a slow one delays the next.
  if (preview_ || !loaded_variant_) return;
  // A copy of the newest audio; the buffer stays whole for the final text.
  std::vector<float> samples = accumulator_->tail(min_preview_samples, preview_window_samples);
  if (samples.empty()) return;
  transcribe_in_background(std::move(samples), Purpose::preview);
}

void WhisperDictationEngine::transcribe_in_background(std::vector<float> samples, Purpose purpose) {
  auto work = std::make_shared<Work>();
  // Keeps the recording's number with the job, so that its answer can be compared with the number
  // current when it arrives.
  work->generation = generation_;
  running_.push_back(work);
  (purpose == Purpose::final_text ? final_ : preview_) = work;

  auto* watcher = new QFutureWatcher<Segments>(this);
  // Connected before setFuture, so that a job that ends quickly is not missed. The handler runs on
  // the engine's thread and keeps the Work alive until then.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, work, purpose] {
    Segments segments = watcher->result();
    // Deleted later because the watcher is still sending this signal.
    watcher->deleteLater();
    // Comes before the finish methods, so this job no longer counts in is_idle when their
    // callbacks run.
    forget(work);
    if (purpose == Purpose::final_text) {
      finish_final(work, std::move(segments));
    } else {
      finish_preview(work, std::move(segments));
    }
  });
  // The worker owns its samples and shares the recognizer, so neither a new recording nor the
  // engine's end takes them from under it.
  watcher->setFuture(
      mw::work::run_blocking([recognizer = recognizer_, work, samples = std::move(samples)]() -> Segments {
        try {
          return recognizer->transcribe(samples, work->abort);
        } catch (const std::exception& failure) {
          // An exception becomes an ordinary failed answer, so the finish methods have one kind of
          // failure to handle.
          return std::unexpected(engine_detail::failed(failure.what()));
        }
      }));
}

void WhisperDictationEngine::finish_final(const std::shared_ptr<Work>& work, Segments segments) {
  auto& log = dictation_log();
  // Being the current final_ is not enough by itself: the abort flag and the generation must agree
  // too. A dropped answer calls no callback.
  if (work != final_ || work->abort.load() || work->generation != generation_) {
    log.info("Dropped the transcription of a superseded recording");
    return;
  }
  // Freed before any callback, so that one calling cancel_recording or start_recording finds no
  // pending transcription.
  final_.reset();
  if (!segments) {
    log.error("Transcription failed: {}", segments.error().payload);
    engine_detail::notify(on_error,
                          std::string(engine_detail::transcription_failure_prefix) + segments.error().payload);
    return;
  }
  const std::string text = transcript_of(*segments);
  // Also the case when every segment was taken for noise: the recording ends as cancelled, not as
  // an error.
  if (text.empty()) {
    log.info("Empty transcription, treating as cancelled");
    engine_detail::notify(on_cancelled);
    return;
  }
  log.info("Transcription: {} characters", engine_detail::characters(text));
  engine_detail::notify(on_transcription_complete, text);
}

void WhisperDictationEngine::finish_preview(const std::shared_ptr<Work>& work, Segments segments) {
  if (work == preview_) preview_.reset();
  // Previews that end after the recording has stopped are dropped, so no partial text can follow
  // the final one.
  if (work->abort.load() || !recording_ || work->generation != generation_) return;
  if (!segments) {
    // Only logged, as the recording goes on and its final text doesn't depend on previews.
    dictation_log().info("Preview transcription failed: {}", segments.error().payload);
    return;
  }
  const std::string text = transcript_of(*segments);
  if (!text.empty()) engine_detail::notify(on_partial_transcription, text);
}

void WhisperDictationEngine::load_model(const std::string& variant, const std::string& language) {
  auto& log = dictation_log();
  // A request made during a load is dropped, not queued, even when it names another model; the
  // caller has to ask again.
  if (loading_) {
    log.info("Model load already in progress, skipping");
    return;
  }
  // Both values are empty until a first load succeeds, and an empty optional equals no string, so
  // the first request always passes.
  if (loaded_variant_ == variant && loaded_language_ == language) {
    log.info("Model {} ({}) already loaded", variant, language);
    return;
  }
  const auto size = model_size_of_variant(variant);
  if (!size) {
    log.error("Unknown model {}", variant);
    engine_detail::notify(on_error, std::string(engine_detail::load_failure_prefix) + "Unknown model " + variant);
    return;
  }
  loading_ = true;
  log.info("Loading model {} ({})", variant, language);
  using Loaded = SpeechRecognizer::Answer<void>;
  auto* watcher = new QFutureWatcher<Loaded>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, variant, language] {
    const Loaded loaded = watcher->result();
    watcher->deleteLater();
    // Cleared before on_error is called, so that the callback can ask for another load at once.
    loading_ = false;
    if (!loaded) {
      dictation_log().error("Failed to load model {} ({}): {}", variant, language, loaded.error().payload);
      engine_detail::notify(on_error, std::string(engine_detail::load_failure_prefix) + loaded.error().payload);
      // The names of the earlier model stay, in line with the recognizer's promise to keep it
      // after a failure. Recording remains possible with it.
      return;
    }
    // Set only now, on the engine's thread, so start_recording refuses to record until the first
    // load has succeeded.
    loaded_variant_ = variant;
    loaded_language_ = language;
    dictation_log().info("Model {} ({}) loaded", variant, language);
  });
  watcher->setFuture(work::run_blocking([recognizer = recognizer_, size = *size, language]() -> Loaded {
    try {
      return recognizer->load(size, language);
    } catch (const std::exception& failure) {
      return std::unexpected(engine_detail::failed(failure.what()));
    }
  }));
}

void WhisperDictationEngine::forget(const std::shared_ptr<Work>& work) { running_.remove(work); }

// Sets the flag and returns at once. The worker may still deliver an answer, which is why the
// finish methods test the flag again. A null pointer is accepted, so callers need not check their
// slots.
void WhisperDictationEngine::abort(const std::shared_ptr<Work>& work) {
  if (work) work->abort.store(true);
}

}  // namespace mw::services
