#pragma once

// The dictation daemon: the one object of the process that owns dictation
// from the key press to the typed text. It keeps the settings (in memory
// only), the state, the capture, the model store, the recording's samples,
// the history of typed texts and the typing, and it offers what the
// exported dictation functions and the hotkey listener call.
//
// Every operation runs on its caller's thread; the recording runs on a
// thread of its own that `start_dictation` launches and the daemon joins
// (at the next start, at cancel and at its end). Each part sits behind
// its own lock and no operation holds two of them at once.
//
// Text goes only to the window that had the focus when the recording
// began, and no log line carries audio or transcribed text.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictation/app_context.hpp"
#include "core/dictation/audio.hpp"
#include "core/dictation/commands.hpp"
#include "core/dictation/formatting.hpp"
#include "core/dictation/injection.hpp"
#include "core/dictation/models.hpp"
#include "core/dictation/recording_loop.hpp"
#include "core/dictation/settings.hpp"
#include "core/dictation/whisper.hpp"
#include "core/error/error.hpp"
#include "core/platform/guarded.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::dictation {

// Recordings shorter than this (0.3 s) are not transcribed.
inline constexpr std::size_t minimum_recording_samples = 4800;

// What types into the focused window: the X11 injector, or a stand-in.
class TextTyping {
 public:
  TextTyping() = default;
  TextTyping(const TextTyping&) = delete;
  TextTyping& operator=(const TextTyping&) = delete;
  virtual ~TextTyping() = default;

  // The window that has the focus now; none when it cannot be known.
  [[nodiscard]] virtual std::optional<TargetWindow> focused_window() = 0;
  // Types `text` into `target` only; stops once another window has the focus.
  [[nodiscard]] virtual Result<void> inject(std::string_view text, std::optional<TargetWindow> target) = 0;
  [[nodiscard]] virtual Result<void> delete_backwards(std::size_t count) = 0;
  [[nodiscard]] virtual Result<void> undo() = 0;
  [[nodiscard]] virtual Result<void> redo() = 0;
};

// The `TextInjector` on the display its options name.
[[nodiscard]] std::unique_ptr<TextTyping> x11_text_typing(TextInjectorOptions options = {});

// The global hotkey as the daemon drives it. `start` watches the settings'
// combination and hands its events to the process's daemon while `active`
// is set; `stop` ends that before it returns.
class HotkeyListener {
 public:
  HotkeyListener() = default;
  HotkeyListener(const HotkeyListener&) = delete;
  HotkeyListener& operator=(const HotkeyListener&) = delete;
  virtual ~HotkeyListener() = default;

  [[nodiscard]] virtual Result<void> start(const DictationSettings& settings,
                                           std::shared_ptr<const std::atomic<bool>> active) = 0;
  virtual void stop() = 0;
};

using HotkeyListenerFactory = std::function<std::unique_ptr<HotkeyListener>()>;

// The combination grabbed on the X11 display $DISPLAY names, its events
// handed to the process's daemon on a thread of the listener's own.
[[nodiscard]] HotkeyListenerFactory x11_hotkey_listener();

// Loads a model into the store; the store's own `load_model` unless a test
// puts another in.
using ModelLoader = std::function<Result<void>(WhisperEngine& engine, ModelSize size, std::string_view language)>;

// What a daemon is made of. Every empty part gets its real default:
// PulseAudio, whisper.cpp, typing on X11, the active X11 window, the paths
// of the environment.
struct DaemonParts {
  std::optional<platform::UserPaths> paths;
  ModelStoreOptions model_store;
  std::shared_ptr<AudioBackend> audio_backend;
  ModelLoader load_model;
  Transcriber transcriber;
  std::function<std::unique_ptr<TextTyping>()> typing;
  std::function<Result<AppContext>()> frontmost_application;
  // Whether the default microphone opens (the permission check).
  std::function<bool()> microphone_opens;
  // None: the X11 hotkey (x11_hotkey_listener).
  HotkeyListenerFactory hotkey_listener;
};

class DictationDaemon {
 public:
  // Fails with the model store's creation error (the models folder cannot
  // be made, or there is no home directory).
  [[nodiscard]] static Result<std::unique_ptr<DictationDaemon>> create(DaemonParts parts = {});

  DictationDaemon(const DictationDaemon&) = delete;
  DictationDaemon& operator=(const DictationDaemon&) = delete;
  ~DictationDaemon();

  [[nodiscard]] Result<DictationSettings> get_settings();
  // Refused while recording or processing. Starts, restarts or stops the
  // hotkey listener as `enabled` and the combination change.
  [[nodiscard]] Result<void> save_settings(DictationSettings settings);
  // `Disabled` when the state's lock is poisoned.
  [[nodiscard]] DictationState get_state();

  [[nodiscard]] Result<void> start_dictation();
  // The stop pipeline: transcribes the recording, carries out its spoken
  // commands and types its text; returns what was typed.
  [[nodiscard]] Result<std::string> stop_dictation();
  [[nodiscard]] Result<void> cancel_dictation();

  [[nodiscard]] std::vector<ModelInfo> get_available_models();
  [[nodiscard]] Result<void> download_model_blocking(ModelSize size, std::string_view language);
  [[nodiscard]] Result<void> delete_model(ModelSize size, std::string_view language);
  [[nodiscard]] std::optional<ModelDownloadProgress> get_download_progress();

  [[nodiscard]] Result<void> enable_hotkey_listener();
  void disable_hotkey_listener() noexcept;

  // Whether the default microphone opens now.
  [[nodiscard]] bool microphone_opens() const;

  // The buffers the recording loop fills, shared with it.
  [[nodiscard]] const RecordingShared& recording_shared() const noexcept { return shared_; }
  [[nodiscard]] const WhisperEngine& model_store() const noexcept { return *whisper_; }

 private:
  DictationDaemon(std::unique_ptr<WhisperEngine> whisper, DaemonParts parts);

  [[nodiscard]] Result<void> update_state(DictationState state);
  [[nodiscard]] Result<void> set_error_state(const std::string& message);
  [[nodiscard]] Result<void> inject_text(std::string_view text, std::optional<TargetWindow> target);
  [[nodiscard]] Result<void> ensure_model_loaded();
  void start_reset();
  void stop_reset();
  [[nodiscard]] Result<std::string> run_stop_pipeline();
  [[nodiscard]] Result<void> execute_segment(const VoiceCommand& segment, std::optional<std::string_view> bundle_id,
                                             std::optional<TargetWindow> target, std::string& typed);
  [[nodiscard]] Result<void> delete_typed_tail(VoiceCommandKind kind);

  const TextFormatter formatter_;
  platform::Guarded<DictationSettings> settings_;
  RecordingShared shared_;
  platform::Guarded<AudioCapture> audio_;
  std::shared_ptr<WhisperEngine> whisper_;
  // The whisper lock: whether this daemon has loaded a model into the store.
  platform::Guarded<bool> model_loaded_{false};
  platform::Guarded<std::unique_ptr<HotkeyListener>> hotkey_listener_;
  std::shared_ptr<std::atomic<bool>> hotkey_active_ = std::make_shared<std::atomic<bool>>(false);
  platform::Guarded<VoiceCommandProcessor> commands_;
  platform::Guarded<std::unique_ptr<TextTyping>> injector_;
  platform::Guarded<std::optional<Sender<StopSignal>>> stop_sender_;
  RecordingLoopThread recording_loop_;
  // The window focused when the running recording began.
  platform::Guarded<std::optional<TargetWindow>> target_window_;
  DaemonParts parts_;
  // Last, so first to go: a transcription past its bound ends before the
  // parts it may use.
  TranscriptionThreads transcriptions_;
};

// InvalidState "Failed to acquire <word> lock".
[[nodiscard]] Error lock_failure(std::string_view word);
// InvalidState "Cannot transition from <state's debug text> to <to>".
[[nodiscard]] Error transition_failure(const DictationState& from, std::string_view to);

// Unicode scalar values in `text`.
[[nodiscard]] std::size_t scalar_count(std::string_view text);
// The characters (Unicode scalar values) the spoken "delete last word" and
// "delete last sentence" remove from the end of the typed text `entry`.
[[nodiscard]] std::size_t last_word_deletion(std::string_view entry);
[[nodiscard]] std::size_t last_sentence_deletion(std::string_view entry);

// ---- the process-wide daemon ----------------------------------------------

// Shared use of the process's daemon; a replacement waits until every
// access is gone.
class DaemonAccess {
 public:
  DaemonAccess(std::shared_lock<std::shared_mutex> hold, DictationDaemon& daemon)
      : hold_(std::move(hold)), daemon_(&daemon) {}

  DictationDaemon& operator*() const noexcept { return *daemon_; }
  DictationDaemon* operator->() const noexcept { return daemon_; }

 private:
  std::shared_lock<std::shared_mutex> hold_;
  DictationDaemon* daemon_;
};

// InvalidState "Dictation daemon not initialized" while there is none.
[[nodiscard]] Result<DaemonAccess> get_daemon();
// A new daemon in the slot, the one there before discarded.
[[nodiscard]] Result<void> init_daemon(DaemonParts parts = {});
// The daemon, made with the default parts when there is none.
[[nodiscard]] Result<DaemonAccess> get_or_create_daemon();
// Empties the slot (the next get-or-create makes a new daemon from the
// environment of that moment).
void discard_daemon();

}  // namespace mw::dictation
