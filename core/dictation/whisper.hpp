#pragma once

// On-device transcription with whisper.cpp over the model store's loaded
// model (WhisperEngine::load_model and WhisperEngine::transcribe, defined
// in whisper.cpp), and the bounded transcription of the stop pipeline.
//
// load_model (size, language):
//   NotFound "Model not found: <size> (<language>)" when nothing stands at
//   the model's path, the model loaded before kept; otherwise the loaded
//   model is dropped first, then Daemon "Failed to load Whisper model: " +
//   cause leaves none. The context runs on the CPU: no GPU, no flash
//   attention, no token timestamps. It takes the store alone.
// replace_model (size, language):
//   The same errors, but the model loaded before stays on every failure:
//   the new file is read with the store held shared, so transcriptions go
//   on meanwhile, and it takes the store alone only to swap the two.
// transcribe (samples, 16 kHz mono):
//   InvalidState "No model loaded - call load_model() first"; Daemon
//   "Transcription failed: no audio samples" for an empty buffer (the
//   library would answer an empty one with success and no text); Daemon
//   "Failed to create whisper state: ", "Transcription failed: " or
//   "Failed to get segment <i>: " + cause. Each call decodes on a state of
//   its own with decoding_options; the segments are joined as the library
//   returns them and trimmed of white space. It holds the store shared, so
//   downloads and loads wait for it. Nothing of the audio or the text is
//   logged.
// transcribe_segments (samples, abort):
//   The same errors; the segments' texts each as the library gives it, and
//   an abort flag the library reads as it decodes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/dictation/models.hpp"
#include "core/error/error.hpp"

struct whisper_full_params;

namespace mw::dictation {

// The wait for one recording's transcription, lock included.
inline constexpr std::chrono::seconds transcription_bound{60};

// whisper.cpp's full parameters for one transcription: its greedy defaults,
// then decoding_options, the language (which must outlive the parameters),
// blank output at the start suppressed, segments as the library cuts them.
[[nodiscard]] whisper_full_params transcription_parameters(const std::string& language);

// A transcript from the segment texts of one decoding, in order (null where
// the library gave none): joined exactly as they are, their own leading
// spaces included, then trimmed of white space. Daemon "Failed to get
// segment <i>: no text" or "...: not valid UTF-8".
[[nodiscard]] Result<std::string> join_segment_texts(std::span<const char* const> segments);

// What a bounded transcription runs while it holds the store shared; it
// should return soon once `abort` is set. The engine's own transcription
// unless a test puts another in.
using Transcriber =
    std::function<Result<std::string>(const WhisperEngine& engine, std::span<const float> samples,
                                      const std::atomic<bool>& abort)>;

// Owns the threads bounded transcriptions run on. One past its bound goes
// on until it sees its abort; the owner joins each that has ended at the
// next start, and its end tells every one still running to abort and joins
// them. The daemon's transcriptions run on the process's own, which is
// ended as the process exits, before its statics go: one that has not
// returned within `patience` then is left to the exit, still owned.
class TranscriptionThreads {
 public:
  TranscriptionThreads();
  ~TranscriptionThreads();
  TranscriptionThreads(const TranscriptionThreads&) = delete;
  TranscriptionThreads& operator=(const TranscriptionThreads&) = delete;

  // Made on first use and never destroyed.
  [[nodiscard]] static TranscriptionThreads& process();

 private:
  friend struct SpeechModelAccess;
  static void stop_process_at_exit();
  // Tells every transcription still running to abort and joins those that
  // return within `patience`; new ones are refused from then on.
  void stop(std::chrono::milliseconds patience);

  struct Inside;
  std::unique_ptr<Inside> inside_;
};

// Runs the transcription on a thread of its own and waits at most `bound`
// for it, the wait for the store's shared hold included. Past the bound the
// transcription is told to abort (so it lets go of the store within moments
// rather than finishing the recording), the line "Transcription timed out
// after 60 seconds" is logged as an error and the answer is Timeout with
// that text; its late result is dropped. InvalidState "Failed to acquire
// whisper lock" when the store's lock cannot be taken, Daemon "Failed to
// create runtime: ..." once `threads` has stopped; otherwise the
// transcription's own answer. The thread is `threads`'s.
[[nodiscard]] Result<std::string> transcribe_with_timeout(TranscriptionThreads& threads,
                                                          std::shared_ptr<const WhisperEngine> engine,
                                                          std::vector<float> samples, std::chrono::milliseconds bound,
                                                          Transcriber transcriber);
// The same on the process's threads.
[[nodiscard]] Result<std::string> transcribe_with_timeout(std::shared_ptr<const WhisperEngine> engine,
                                                          std::vector<float> samples,
                                                          std::chrono::milliseconds bound = transcription_bound,
                                                          Transcriber transcriber = {});

}  // namespace mw::dictation
