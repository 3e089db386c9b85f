/*
 * Loads Whisper models and turns recorded samples into text within a time limit. Loading changes
 * the store's model under an exclusive lock; transcriptions hold the same lock shared. A bounded
 * transcription gets a thread of its own, listed with a `TranscriptionThreads` owner, and shares
 * one record with its caller: the thread puts the result there, and the caller waits for it until
 * the deadline. A caller that gives up raises the abort flag and leaves, and the thread is joined
 * later by a following call or when its owner stops.
 */
#include "core/dictation/whisper.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <whisper.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/dictation/decoding.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::dictation {

// A loaded context with the size and language it was loaded for. The language is kept because each
// transcription passes it to the library again.
struct SpeechModel {
  struct ContextFree {
    void operator()(whisper_context* context) const noexcept { whisper_free(context); }
  };

  ModelSize size = ModelSize::base;
  std::string language;
  std::unique_ptr<whisper_context, ContextFree> context;
};

namespace {

// The library's first error line on this thread since the call began: its
// calls report failure by a null or a code and say why only in their log,
// the first line the cause, later ones its consequences. Nothing else of
// its log is kept or shown (its debug lines carry decoded text).
thread_local std::string whisper_first_error_line;

// Keeps the first error line until someone clears it. The line is stored for the thread that logs
// it, so parallel transcriptions do not see each other's causes.
void whisper_log_sink(ggml_log_level level, const char* text, void* /*user_data*/) {
  if (level != GGML_LOG_LEVEL_ERROR || text == nullptr || !whisper_first_error_line.empty()) return;
  whisper_first_error_line = security::trim_white_space(text);
}

// The library has one log callback for the whole process, so it is set once, however many loads
// and transcriptions pass through here.
void route_whisper_log() {
  static std::once_flag routed;
  std::call_once(routed, [] { whisper_log_set(whisper_log_sink, nullptr); });
}

// The cause of the failure the library just reported on this thread.
std::string whisper_failure_cause(std::string_view fallback) {
  // Taking the line also empties it, so a cause is reported once. A missing line or one that is
  // not valid UTF-8 gives way to the fallback.
  std::string cause = std::exchange(whisper_first_error_line, {});
  if (cause.empty() || !security::is_well_formed_utf8(cause)) return std::string(fallback);
  return cause;
}

// The library calls this while it computes and gives up when it returns true. Relaxed order is
// enough, as the flag announces no other data.
bool whisper_abort_requested(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

std::string transcription_timeout_text() {
  return fmt::format("Transcription timed out after {} seconds", transcription_bound.count());
}

}  // namespace

// What whisper.hpp's free function needs of the store's inside.
struct SpeechModelAccess {
  // One bounded transcription: the waiting side and the worker share it,
  // so whichever finishes last frees it.
  struct BoundedTranscription {
    std::mutex mutex;
    std::condition_variable finished;
    // Empty until the worker is done; the waiting caller, `reap` and `stop` all take a value here
    // as the sign that the thread is about to end.
    std::optional<Result<std::string>> result;  // guarded by mutex
    std::atomic<bool> abort{false};
  };

  // The `_held` functions take no lock themselves: the caller must already hold the store's mutex,
  // at least shared, for the whole call.
  static Result<std::string> transcribe_held(const WhisperEngine& engine, std::span<const float> samples,
                                             const std::atomic<bool>* abort);
  static Result<std::vector<std::string>> segments_held(const WhisperEngine& engine, std::span<const float> samples,
                                                        const std::atomic<bool>* abort);
  static void run_bounded(const std::shared_ptr<const WhisperEngine>& engine, const std::vector<float>& samples,
                          const Transcriber& transcriber, BoundedTranscription& run);
  static TranscriptionThreads::Inside& inside(TranscriptionThreads& threads) { return *threads.inside_; }
};

struct TranscriptionThreads::Inside {
  struct Running {
    std::shared_ptr<SpeechModelAccess::BoundedTranscription> run;
    std::thread thread;

    [[nodiscard]] bool returned() {
      const std::scoped_lock lock(run->mutex);
      return run->result.has_value();
    }
    void abort() {
      run->abort.store(true);
      // Wakes code that blocks on the flag with `wait`; code that polls the flag needs only the
      // store above.
      run->abort.notify_all();
    }
  };

  // Joins the threads whose transcription has returned: what is left of
  // them is the few steps after the answer.
  void reap() {
    // Call with `mutex` held. Threads still at work are skipped, since joining one would hold up
    // the new transcription behind an old one.
    std::erase_if(running, [](Running& each) {
      if (!each.returned()) return false;
      each.thread.join();
      return true;
    });
  }

  std::mutex mutex;
  std::vector<Running> running;  // guarded by mutex
  // Never goes back to false. It is set under the same mutex that guards the list, so no thread
  // can be added once shutdown has begun.
  bool stopped = false;          // guarded by mutex
};

whisper_full_params transcription_parameters(const std::string& language) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  const DecodingOptions& options = decoding_options;
  params.temperature = options.temperature;
  params.temperature_inc = options.temperature_increment;
  params.greedy.best_of = options.best_of;
  params.logprob_thold = options.log_probability_threshold;
  params.no_speech_thold = options.no_speech_threshold;
  params.entropy_thold = options.entropy_threshold;
  params.translate = options.translate;
  params.print_progress = options.print_progress;
  params.print_realtime = options.print_realtime;
  params.print_timestamps = options.print_timestamps;
  params.print_special = options.print_special;
  // The parameters keep a pointer into `language` and no copy, so the string must live as long as
  // they are used. The transcription passes the model's own string, which the model it holds keeps
  // alive.
  params.language = language.c_str();
  params.detect_language = false;
  params.suppress_blank = true;
  params.single_segment = false;
  return params;
}

// Joins the pieces without a separator and trims only the ends: " Hello" and " world." become
// "Hello world.". No segments give an empty text; one bad segment fails the whole join.
Result<std::string> join_segment_texts(std::span<const char* const> segments) {
  std::string text;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i] == nullptr) return std::unexpected(Error::daemon(fmt::format("Failed to get segment {}: no text", i)));
    const std::string_view piece(segments[i]);
    if (!security::is_well_formed_utf8(piece)) {
      return std::unexpected(Error::daemon(fmt::format("Failed to get segment {}: not valid UTF-8", i)));
    }
    text += piece;
  }
  return std::string(security::trim_white_space(text));
}

namespace {

// A context for the model file at `path`, read on the CPU: no GPU, no flash
// attention, no token timestamps.
Result<std::shared_ptr<SpeechModel>> read_speech_model(const std::filesystem::path& path, ModelSize size,
                                                       std::string_view language) {
  route_whisper_log();
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  // Without this, an error line left by an earlier call on this thread would be reported as the
  // cause of this one.
  whisper_first_error_line.clear();
  whisper_context* context = nullptr;
  try {
    context = whisper_init_from_file_with_params(path.c_str(), params);
  } catch (const std::exception& e) {
    // The exception's text takes the place of the log line, so a throw and a null context are
    // reported by the same branch below.
    whisper_first_error_line = e.what();
  }
  if (context == nullptr) {
    return std::unexpected(Error::daemon("Failed to load Whisper model: " +
                                         whisper_failure_cause("the model file could not be read")));
  }
  auto model = std::make_shared<SpeechModel>();
  model->size = size;
  model->language = std::string(language);
  model->context.reset(context);
  return model;
}

bool model_file_exists(const std::filesystem::path& path) {
  std::error_code error;
  // Looks at the entry itself and does not follow a link: a link whose target is gone counts as
  // present and fails later, when the model is read.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

Error model_not_found(ModelSize size, std::string_view language) {
  return Error::not_found(fmt::format("Model not found: {} ({})", size_name(size), language));
}

}  // namespace

// Holds the store alone for the whole read, so it waits for running transcriptions and keeps new
// ones waiting. `replace_model` is the way to load while transcriptions continue.
Result<void> WhisperEngine::load_model(ModelSize size, std::string_view language) {
  // A language that cannot name a model file names none: it never reaches
  // a path.
  if (!is_model_language(language)) return std::unexpected(model_not_found(size, language));
  std::unique_lock hold(store_mutex_);
  const std::filesystem::path path = model_path(size, language);
  if (!model_file_exists(path)) return std::unexpected(model_not_found(size, language));

  // The old model is let go before the new one is read, so the store does not keep two in memory.
  // If the read then fails, no model is left; a missing file has already returned above with the
  // old one in place.
  speech_model_.reset();
  auto model = read_speech_model(path, size, language);
  if (!model) return std::unexpected(std::move(model.error()));
  speech_model_ = std::move(*model);
  spdlog::info("Whisper model loaded size={} language={}", size_name(size), language);
  return {};
}

// Reads the new model beside the old one and swaps at the end. A failure leaves the old model in
// use, at the price of memory for both during the read.
Result<void> WhisperEngine::replace_model(ModelSize size, std::string_view language) {
  if (!is_model_language(language)) return std::unexpected(model_not_found(size, language));
  const std::filesystem::path path = model_path(size, language);
  Result<std::shared_ptr<SpeechModel>> model = [&]() -> Result<std::shared_ptr<SpeechModel>> {
    // Shared while it reads, as a transcription holds it: a download
    // still has the store alone, and transcriptions go on meanwhile.
    std::shared_lock hold(store_mutex_);
    if (!model_file_exists(path)) return std::unexpected(model_not_found(size, language));
    return read_speech_model(path, size, language);
  }();
  if (!model) return std::unexpected(std::move(model.error()));
  {
    std::unique_lock hold(store_mutex_);
    // Needs the store alone, so the swap waits for transcriptions that are under way. When two
    // replacements overlap, the one that swaps last stays.
    speech_model_ = std::move(*model);
  }
  spdlog::info("Whisper model loaded size={} language={}", size_name(size), language);
  return {};
}

Result<std::string> WhisperEngine::transcribe(std::span<const float> samples) const {
  std::shared_lock hold(store_mutex_);
  // With no abort flag, this call runs until the library has finished; only the bounded form can
  // be cut short.
  return SpeechModelAccess::transcribe_held(*this, samples, nullptr);
}

Result<std::vector<std::string>> WhisperEngine::transcribe_segments(std::span<const float> samples,
                                                                    const std::atomic<bool>& abort) const {
  std::shared_lock hold(store_mutex_);
  return SpeechModelAccess::segments_held(*this, samples, &abort);
}

Result<std::string> SpeechModelAccess::transcribe_held(const WhisperEngine& engine, std::span<const float> samples,
                                                       const std::atomic<bool>* abort) {
  auto segments = segments_held(engine, samples, abort);
  if (!segments) return std::unexpected(std::move(segments.error()));
  std::vector<const char*> texts;
  texts.reserve(segments->size());
  // These pointers lead into `segments`, which must stay alive and unchanged until the join below
  // has copied the text.
  for (const std::string& segment : *segments) texts.push_back(segment.c_str());
  return join_segment_texts(texts);
}

Result<std::vector<std::string>> SpeechModelAccess::segments_held(const WhisperEngine& engine,
                                                                  std::span<const float> samples,
                                                                  const std::atomic<bool>* abort) {
  const std::shared_ptr<const SpeechModel> model = engine.speech_model_;
  if (!model) return std::unexpected(Error::invalid_state("No model loaded - call load_model() first"));
  // Recent versions answer an empty buffer with success and no segments.
  if (samples.empty()) return std::unexpected(Error::daemon("Transcription failed: no audio samples"));
  // The library counts samples in an `int`. With 32 bits that is 2147483647 samples, about 37
  // hours at Whisper's 16 kHz; a larger size would change its value in the cast below.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(Error::daemon("Transcription failed: too many audio samples"));
  }
  route_whisper_log();

  whisper_first_error_line.clear();
  // Each transcription works in a state of its own, so several can use one context under the
  // shared lock without overwriting each other's segments.
  std::unique_ptr<whisper_state, decltype(&whisper_free_state)> state(whisper_init_state(model->context.get()),
                                                                      &whisper_free_state);
  if (!state) {
    return std::unexpected(
        Error::daemon("Failed to create whisper state: " + whisper_failure_cause("the library gave no state")));
  }

  whisper_full_params params = transcription_parameters(model->language);
  if (abort != nullptr) {
    params.abort_callback = whisper_abort_requested;
    params.abort_callback_user_data = const_cast<std::atomic<bool>*>(abort);
  }
  // Cleared again because creating the state may have logged an error line and still succeeded;
  // that line is not the cause of a failure from here on.
  whisper_first_error_line.clear();
  int code = 0;
  try {
    code = whisper_full_with_state(model->context.get(), state.get(), params, samples.data(),
                                   static_cast<int>(samples.size()));
  } catch (const std::exception& e) {
    // The library throws on some malformed models (a vocabulary without a
    // token it looks up); that must end this transcription, not the thread.
    return std::unexpected(Error::daemon(std::string("Transcription failed: ") + e.what()));
  }
  // An aborted run also ends here with a code other than zero. After a time-out nobody reads that
  // error, as the caller has already returned its own.
  if (code != 0) {
    return std::unexpected(
        Error::daemon("Transcription failed: " + whisper_failure_cause(fmt::format("library error {}", code))));
  }

  const int count = whisper_full_n_segments_from_state(state.get());
  std::vector<std::string> segments;
  // A negative count turned into `std::size_t` would be enormous and make `reserve` throw, so it
  // is raised to 0 first.
  segments.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state.get(), i);
    if (text == nullptr) return std::unexpected(Error::daemon(fmt::format("Failed to get segment {}: no text", i)));
    if (!security::is_well_formed_utf8(text)) {
      return std::unexpected(Error::daemon(fmt::format("Failed to get segment {}: not valid UTF-8", i)));
    }
    // The text belongs to the library's state, which is freed on return, so each segment is copied
    // out.
    segments.emplace_back(text);
  }
  return segments;
}

void SpeechModelAccess::run_bounded(const std::shared_ptr<const WhisperEngine>& engine,
                                    const std::vector<float>& samples, const Transcriber& transcriber,
                                    BoundedTranscription& run) {
  Result<std::string> result = [&]() -> Result<std::string> {
    // Locking is put off so that it happens inside the `try`: an exception leaving the thread's
    // function would end the process.
    std::shared_lock hold(engine->store_mutex_, std::defer_lock);
    try {
      hold.lock();
    } catch (const std::system_error&) {
      return std::unexpected(Error::invalid_state("Failed to acquire whisper lock"));
    }
    // The waiting side gave up while a download or a load held the store.
    if (run.abort.load()) return std::unexpected(Error::timeout(transcription_timeout_text()));
    try {
      if (transcriber) return transcriber(*engine, samples, run.abort);
      return transcribe_held(*engine, samples, &run.abort);
    } catch (const std::exception& e) {
      // Nothing may leave the transcription's thread.
      return std::unexpected(Error::daemon(std::string("Transcription failed: ") + e.what()));
    }
  }();
  {
    const std::lock_guard lock(run.mutex);
    // Stored under the record's mutex before the notification, so a caller between its check and
    // its wait cannot miss it.
    run.result = std::move(result);
  }
  run.finished.notify_all();
}

TranscriptionThreads::TranscriptionThreads() : inside_(std::make_unique<Inside>()) {}

TranscriptionThreads::~TranscriptionThreads() {
  std::vector<Inside::Running> running;
  {
    const std::scoped_lock lock(inside_->mutex);
    inside_->stopped = true;
    running.swap(inside_->running);
  }
  // All flags are raised before the first join, so the transcriptions wind down side by side.
  // Unlike `stop`, the joins have no time limit.
  for (auto& each : running) each.abort();
  for (auto& each : running) each.thread.join();
}

TranscriptionThreads& TranscriptionThreads::process() {
  static auto* const made = [] {
    // Never deleted: `stop` may leave threads in the list when its patience runs out, and
    // destroying a `std::thread` that can still be joined ends the process.
    auto* threads = new TranscriptionThreads;
    // Statics made before the handler is registered are destroyed after it
    // runs: the log goes after the transcriptions have.
    (void)spdlog::default_logger_raw();
    std::atexit(stop_process_at_exit);
    return threads;
  }();
  return *made;
}

void TranscriptionThreads::stop_process_at_exit() { process().stop(std::chrono::seconds(5)); }

void TranscriptionThreads::stop(std::chrono::milliseconds patience) {
  // One deadline serves the whole list: with a patience of 5 seconds, three stuck threads cost
  // about 5 seconds together, not 15. Those that have not returned by then stay in the list.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  const std::scoped_lock lock(inside_->mutex);
  inside_->stopped = true;
  for (auto& each : inside_->running) each.abort();
  std::erase_if(inside_->running, [&](Inside::Running& each) {
    std::unique_lock held(each.run->mutex);
    if (!each.run->finished.wait_until(held, deadline, [&] { return each.run->result.has_value(); })) return false;
    held.unlock();
    each.thread.join();
    return true;
  });
}

Result<std::string> transcribe_with_timeout(std::shared_ptr<const WhisperEngine> engine, std::vector<float> samples,
                                            std::chrono::milliseconds bound, Transcriber transcriber) {
  return transcribe_with_timeout(TranscriptionThreads::process(), std::move(engine), std::move(samples), bound,
                                 std::move(transcriber));
}

Result<std::string> transcribe_with_timeout(TranscriptionThreads& threads, std::shared_ptr<const WhisperEngine> engine,
                                            std::vector<float> samples, std::chrono::milliseconds bound,
                                            Transcriber transcriber) {
  // Fixed before anything else, so waiting for the list or the store uses up the bound too: with
  // 30 seconds, 12 spent behind a load leave 18 for the transcription.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  if (!engine) return std::unexpected(Error::invalid_state("Failed to acquire whisper lock"));
  auto run = std::make_shared<SpeechModelAccess::BoundedTranscription>();
  {
    auto& inside = SpeechModelAccess::inside(threads);
    const std::scoped_lock lock(inside.mutex);
    if (inside.stopped) return std::unexpected(Error::daemon("Failed to create runtime: the process is ending"));
    // Threads given up by earlier calls are collected here, so the list does not grow with each
    // time-out.
    inside.reap();
    try {
      // Past the deadline nobody waits for it; it holds what it uses (the
      // store, the samples, the shared record) until it returns, and its
      // owner joins it.
      std::thread thread([run, engine = std::move(engine), samples = std::move(samples),
                          transcriber = std::move(transcriber)] {
        SpeechModelAccess::run_bounded(engine, samples, transcriber, *run);
      });
      // Listed under the same hold of the mutex that checked `stopped`, so a shutdown either
      // refuses this thread or finds it in the list.
      inside.running.push_back({run, std::move(thread)});
    } catch (const std::system_error& e) {
      return std::unexpected(Error::daemon(std::string("Failed to create runtime: ") + e.what()));
    }
  }

  std::unique_lock lock(run->mutex);
  // The predicate covers a result that came before the wait began as well as a wake-up without
  // one.
  if (!run->finished.wait_until(lock, deadline, [&] { return run->result.has_value(); })) {
    run->abort.store(true);
    run->abort.notify_all();
    spdlog::error("Transcription timed out after {} seconds", transcription_bound.count());
    return std::unexpected(Error::timeout(transcription_timeout_text()));
  }
  // The worker touches the result no more once it is set, so it can be moved out; the thread
  // itself is joined later, by its owner.
  return std::move(*run->result);
}

}  // namespace mw::dictation
