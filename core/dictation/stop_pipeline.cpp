// The stop pipeline: from the recording's samples to the typed text.

#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "core/dictation/daemon.hpp"
#include "core/security/path.hpp"

namespace mw::dictation {

// Holds the injector's lock until the injection has returned, so an undo, a deletion or another
// injection cannot cut into the text half way.
Result<void> DictationDaemon::inject_text(std::string_view text, std::optional<TargetWindow> target) {
  auto injector = injector_.lock();
  if (injector.poisoned()) return std::unexpected(lock_failure("injector"));
  return (*injector)->inject(text, target);
}

// Takes the state from Recording through Processing back to Idle. The loop is told to stop first,
// then the audio, and only then is the buffer measured and read. The result is the typed text,
// empty when the recording was too short.
Result<std::string> DictationDaemon::stop_dictation() {
  {
    auto state = shared_.state->lock();
    if (state.poisoned()) return std::unexpected(lock_failure("state"));
    // The check and the change to Processing share one hold of the lock. Of two stops arriving
    // together, the second finds Processing and gets the transition failure.
    if (!state->is<DictationState::Recording>()) {
      return std::unexpected(transition_failure(*state, "Processing"));
    }
    *state = DictationState{DictationState::Processing{}};
  }
  if (auto sender = stop_sender_.lock(); !sender.poisoned() && *sender) {
    // Waits for room; the loop's end closes the channel, which ends the wait.
    (void)(*sender)->send(StopSignal{});
    // The request is used up, so the daemon's sender goes with it; a later stop cannot send into
    // this recording's channel.
    sender->reset();
  }
  {
    auto audio = audio_.lock();
    // Only a cancel leads out of Processing now.
    if (audio.poisoned()) return std::unexpected(lock_failure("audio"));
    audio->stop();
  }
  std::size_t recorded = 0;
  // A poisoned buffer leaves the count at 0, so it is handled like a recording without samples.
  if (auto buffer = shared_.recording_buffer->lock(); !buffer.poisoned()) recorded = buffer->size();
  if (recorded < minimum_recording_samples) {
    spdlog::info("Recording too short ({} samples, minimum {}). Skipping transcription.", recorded,
                 minimum_recording_samples);
    stop_reset();
    if (auto idle = update_state(DictationState{DictationState::Idle{}}); !idle) {
      return std::unexpected(std::move(idle.error()));
    }
    return std::string();
  }

  Result<std::string> typed = run_stop_pipeline();
  // The clean-up comes before the state leaves Processing, whether the pipeline succeeded or
  // failed; the short recording above keeps the same order.
  stop_reset();
  if (typed) {
    if (auto idle = update_state(DictationState{DictationState::Idle{}}); !idle) {
      return std::unexpected(std::move(idle.error()));
    }
    return typed;
  }
  // A failed transcription also ends in Idle, not in the Error state, so the user can record
  // again; the caller learns of the failure from the returned error alone.
  spdlog::error("Transcription failed, resetting state: {}", typed.error().display());
  (void)update_state(DictationState{DictationState::Idle{}});
  return typed;
}

// Each lock is taken in a block of its own and released before the next step, so none of them is
// held during the transcription or while segments are carried out.
Result<std::string> DictationDaemon::run_stop_pipeline() {
  std::vector<float> samples;
  {
    auto buffer = shared_.recording_buffer->lock();
    if (buffer.poisoned()) return std::unexpected(lock_failure("buffer"));
    samples = *buffer;
  }
  if (samples.empty()) return std::string();

  auto transcript = transcribe_with_timeout(transcriptions_, whisper_, std::move(samples), transcription_bound,
                                            parts_.transcriber);
  if (!transcript) return std::unexpected(std::move(transcript.error()));
  // The text without fillers serves this test only; the commands below are read from the full
  // transcript.
  if (security::trim_white_space(TextFormatter::remove_filler_words(*transcript)).empty()) {
    spdlog::debug("Transcription contained only filler words, skipping");
    return std::string();
  }

  std::vector<VoiceCommand> segments;
  {
    auto commands = commands_.lock();
    if (commands.poisoned()) return std::unexpected(lock_failure("commands"));
    segments = commands->process(*transcript);
  }
  std::optional<std::string> bundle_id;
  if (auto app = parts_.frontmost_application()) bundle_id = std::move(app->bundle_id);
  // A view into `bundle_id`, which therefore has to stay unchanged until the last segment has been
  // carried out.
  const std::optional<std::string_view> app_id =
      bundle_id ? std::optional<std::string_view>(*bundle_id) : std::nullopt;
  {
    auto settings = settings_.lock();
    if (settings.poisoned()) return std::unexpected(lock_failure("settings"));
    segments = segments_to_carry_out(
        VoiceCommandProcessor::filter_commands(std::move(segments), command_switches(*settings, app_id)));
  }
  std::optional<TargetWindow> target;
  {
    // Without the window the recording began in, nothing may be typed:
    // the focus check would have nothing to compare with.
    auto window = target_window_.lock();
    if (window.poisoned()) return std::unexpected(lock_failure("target window"));
    target = *window;
  }

  std::string typed;
  // Segments run in order, and the first failure ends the run; what earlier segments typed stays
  // in the application.
  for (const VoiceCommand& segment : segments) {
    if (auto done = execute_segment(segment, app_id, target, typed); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return typed;
}

Result<void> DictationDaemon::execute_segment(const VoiceCommand& segment, std::optional<std::string_view> bundle_id,
                                              std::optional<TargetWindow> target, std::string& typed) {
  // Checked before the switch, so a segment with a fixed text is typed as it stands and never
  // passes through the formatter.
  if (auto fixed = segment.fixed_text()) {
    if (auto done = inject_text(*fixed, target); !done) return done;
    typed += *fixed;
    return {};
  }
  switch (segment.kind) {
    case VoiceCommandKind::Text: {
      const std::string formatted = formatter_.format(segment.text, bundle_id);
      if (formatted.empty()) return {};
      if (auto done = inject_text(formatted, target); !done) return done;
      // Recorded only after the injection succeeded, and in its formatted form, because the delete
      // commands work out their counts from this entry. A poisoned history is passed over: the
      // text has already been typed.
      if (auto commands = commands_.lock(); !commands.poisoned()) commands->record_injection(formatted);
      typed += formatted;
      return {};
    }
    case VoiceCommandKind::DeleteThat:
    case VoiceCommandKind::DeleteLastWord:
    case VoiceCommandKind::DeleteLastSentence:
      return delete_typed_tail(segment.kind);
    case VoiceCommandKind::Undo:
    case VoiceCommandKind::Redo: {
      auto injector = injector_.lock();
      if (injector.poisoned()) return std::unexpected(lock_failure("injector"));
      return segment.kind == VoiceCommandKind::Undo ? (*injector)->undo() : (*injector)->redo();
    }
    case VoiceCommandKind::SelectAll:
    case VoiceCommandKind::Copy:
    case VoiceCommandKind::Paste:
    case VoiceCommandKind::Cut:
      spdlog::debug("Clipboard command not yet implemented: {}", segment.name());
      return {};
    default:
      return {};
  }
}

// Works out the count under the history's lock and releases it before taking the injector's, so
// the two are not held together.
Result<void> DictationDaemon::delete_typed_tail(VoiceCommandKind kind) {
  std::size_t count = 0;
  {
    auto commands = commands_.lock();
    std::optional<std::string> entry;
    if (!commands.poisoned()) {
      entry = kind == VoiceCommandKind::DeleteThat ? commands->take_last_injection() : commands->last_injection();
    }
    // Nothing to delete is not a failure: an empty history, or a poisoned one, is logged and the
    // remaining segments go on.
    if (!entry) {
      if (kind == VoiceCommandKind::DeleteThat) {
        spdlog::info("Delete command received but no previous injection to delete");
      } else if (kind == VoiceCommandKind::DeleteLastWord) {
        spdlog::info("Delete last word command received but no previous injection");
      } else {
        spdlog::info("Delete last sentence command received but no previous injection");
      }
      return {};
    }
    count = kind == VoiceCommandKind::DeleteThat     ? scalar_count(*entry)
            : kind == VoiceCommandKind::DeleteLastWord ? last_word_deletion(*entry)
                                                       : last_sentence_deletion(*entry);
  }
  if (count == 0) return {};
  auto injector = injector_.lock();
  if (injector.poisoned()) return std::unexpected(lock_failure("injector"));
  return (*injector)->delete_backwards(count);
}

}  // namespace mw::dictation
