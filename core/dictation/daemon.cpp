/*
 * Drives a recording from start to cancel, keeps the settings and hotkey listener in step with it,
 * and holds the one daemon the process shares. A start loads the model if needed, moves the state
 * from Idle to Recording, notes the focused window, opens the capture and hands its channels to
 * the recording loop. Cancel and the destructor undo this by stopping the loop and the capture and
 * emptying the buffer. The state decides which operations may run, and a poisoned lock becomes an
 * error or a skipped step. Callers reach the daemon through a slot whose shared lock keeps it
 * alive while they use it.
 */
#include "core/dictation/daemon.hpp"

#include <spdlog/spdlog.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "core/dictation/pulse_audio.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

namespace mw::dictation {

namespace {

class X11TextTyping final : public TextTyping {
 public:
  // display_ is declared before injector_, so the name is copied out before the options are moved
  // away. Swapping the two members would read a moved-from string.
  explicit X11TextTyping(TextInjectorOptions options) : display_(options.display_name), injector_(std::move(options)) {}

  std::optional<TargetWindow> focused_window() override { return note_target_window(display_); }
  // The method the injector reports is dropped, as callers of this interface learn only success or
  // the error.
  Result<void> inject(std::string_view text, std::optional<TargetWindow> target) override {
    auto method = injector_.inject(text, target);
    if (!method) return std::unexpected(std::move(method.error()));
    return {};
  }
  Result<void> delete_backwards(std::size_t count) override { return injector_.delete_backwards(count); }
  Result<void> undo() override { return injector_.undo(); }
  Result<void> redo() override { return injector_.redo(); }

 private:
  std::string display_;
  TextInjector injector_;
};

bool pulse_default_source_opens() {
  PulseAudioBackend probe;
  const bool opened = probe.open().has_value();
  // Runs whether or not the open succeeded, so the probe does not keep the microphone after the
  // answer is known.
  probe.stop();
  return opened;
}

// The defaults for every part a caller left empty.
DaemonParts completed_daemon_parts(DaemonParts parts) {
  // Must be filled before create() runs on, which dereferences it without a check. model_store and
  // transcriber pass through as the caller gave them.
  if (!parts.paths) parts.paths = platform::UserPaths::from_environment();
  if (!parts.audio_backend) parts.audio_backend = std::make_shared<PulseAudioBackend>();
  if (!parts.load_model) {
    parts.load_model = [](WhisperEngine& engine, ModelSize size, std::string_view language) {
      return engine.load_model(size, language);
    };
  }
  // Wrapped in a lambda because x11_text_typing takes an options argument, and its default is lost
  // when the function is stored as a callable without arguments.
  if (!parts.typing) parts.typing = [] { return x11_text_typing(); };
  if (!parts.frontmost_application) parts.frontmost_application = [] { return frontmost_application(); };
  if (!parts.microphone_opens) parts.microphone_opens = pulse_default_source_opens;
  if (!parts.hotkey_listener) parts.hotkey_listener = x11_hotkey_listener();
  return parts;
}

}  // namespace

// Walks the whole text, so the cost grows with its length. An accented letter stored as one code
// point of two bytes counts once.
std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::distance(utf8::code_points(text)));
}

namespace {

// ICU is asked only about values from zero up; a negative one is not white space.
bool is_dictation_white_space(std::int32_t c) { return c >= 0 && u_isUWhiteSpace(c); }

// What is left of `entry` once its last word goes: up to and including
// the last white space before it.
std::string_view kept_before_last_word(std::string_view trimmed) {
  std::optional<utf8::CodePoint> last_space;
  for (const utf8::CodePoint& c : utf8::code_points(trimmed)) {
    if (is_dictation_white_space(c.value)) last_space = c;
  }
  // Without white space the entry is a single word, and nothing of it is kept.
  if (!last_space || last_space->size != 1) return {};
  return trimmed.substr(0, last_space->end());
}

bool is_end_mark(char c) { return c == '.' || c == '!' || c == '?'; }

// What is left of `entry` once its last sentence goes: everything up to
// the end mark that closes the sentence before it, with the white space
// after that mark. The marks closing the last sentence itself belong to
// it, so "One. Two." keeps "One. " rather than losing just the final mark.
// A mark counts when it opens the text or follows a printable ASCII
// character, so a mark standing alone after a space ends no sentence.
std::string_view kept_before_last_sentence(std::string_view trimmed) {
  // Steps back over the closing marks: for "One. Two." end goes from 9 to 8, so the search below
  // starts inside "Two".
  std::size_t end = trimmed.size();
  while (end > 0 && is_end_mark(trimmed[end - 1])) --end;
  // Counts down with an unsigned index, so at stays one above the position looked at and the loop
  // ends cleanly at 0. In "One. Two." it stops at position 3, with at 4.
  for (std::size_t at = end; at > 0; --at) {
    const std::size_t position = at - 1;
    if (!is_end_mark(trimmed[position])) continue;
    // Position 0 is tested first, so the lambda never reads before the start of the text. The cast
    // to unsigned keeps bytes of multi-byte characters above 0x80, where a signed char would be
    // negative and pass for ASCII.
    const bool counts = position == 0 || [&] {
      const auto before = static_cast<unsigned char>(trimmed[position - 1]);
      return before < 0x80 && !is_dictation_white_space(before);
    }();
    if (!counts) continue;
    std::size_t kept = at;
    // Offsets here are relative to at, hence the addition. For "One. Two." the space ends at 1, so
    // kept becomes 5 and "One. " stays.
    for (const utf8::CodePoint& c : utf8::code_points(trimmed.substr(at))) {
      if (!is_dictation_white_space(c.value)) break;
      kept = at + c.end();
    }
    return trimmed.substr(0, kept);
  }
  return {};
}

// Counts against the untrimmed entry, so trailing white space goes as well. For "hello big world "
// the entry has 16 characters and "hello big " has 10, which gives 6.
std::size_t deletion_after_keeping(std::string_view entry, std::string_view kept) {
  const std::size_t all = scalar_count(entry);
  const std::size_t left = scalar_count(kept);
  // The sizes are unsigned, so a plain subtraction could wrap to a huge count of deletions.
  return all > left ? all - left : 0;
}

}  // namespace

Error lock_failure(std::string_view word) {
  return Error::invalid_state("Failed to acquire " + std::string(word) + " lock");
}

Error transition_failure(const DictationState& from, std::string_view to) {
  return Error::invalid_state("Cannot transition from " + debug_text(from) + " to " + std::string(to));
}

std::size_t last_word_deletion(std::string_view entry) {
  return deletion_after_keeping(entry, kept_before_last_word(security::trim_trailing_white_space(entry)));
}

std::size_t last_sentence_deletion(std::string_view entry) {
  return deletion_after_keeping(entry, kept_before_last_sentence(security::trim_trailing_white_space(entry)));
}

std::unique_ptr<TextTyping> x11_text_typing(TextInjectorOptions options) {
  return std::make_unique<X11TextTyping>(std::move(options));
}

// ---- creation ---------------------------------------------------------------

Result<std::unique_ptr<DictationDaemon>> DictationDaemon::create(DaemonParts parts) {
  // Completed first because the model store needs the paths. The store is made ahead of the
  // daemon, so its failure is returned before any daemon exists.
  parts = completed_daemon_parts(std::move(parts));
  auto store = WhisperEngine::create(*parts.paths, parts.model_store);
  if (!store) return std::unexpected(std::move(store.error()));
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<DictationDaemon>(new DictationDaemon(std::move(*store), std::move(parts)));
}

// Members are initialised in the order of their declaration, where parts_ follows audio_ and
// injector_. Both therefore read parts before it is moved; declaring parts_ earlier would leave
// them an emptied one.
DictationDaemon::DictationDaemon(std::unique_ptr<WhisperEngine> whisper, DaemonParts parts)
    : formatter_(preset_text_formatter()),
      audio_(parts.audio_backend),
      whisper_(std::move(whisper)),
      injector_(parts.typing()),
      parts_(std::move(parts)) {}

// The listener goes first so that no key press begins a recording during the teardown. The buffer
// is cleared only after the loop has stopped, as the loop fills it. A poisoned lock skips its
// step, since a destructor has no way to report it.
DictationDaemon::~DictationDaemon() {
  disable_hotkey_listener();
  if (auto audio = audio_.lock(); !audio.poisoned()) audio->stop();
  if (auto sender = stop_sender_.lock(); !sender.poisoned()) sender->reset();
  recording_loop_.stop();
  if (auto buffer = shared_.recording_buffer->lock(); !buffer.poisoned()) buffer->clear();
}

// ---- settings and state ---------------------------------------------------------

Result<DictationSettings> DictationDaemon::get_settings() {
  // The caller gets a copy, so later saves do not change what it holds.
  auto settings = settings_.lock();
  if (settings.poisoned()) return std::unexpected(lock_failure("settings"));
  return *settings;
}

DictationState DictationDaemon::get_state() {
  auto state = shared_.state->lock();
  if (state.poisoned()) return DictationState{DictationState::Disabled{}};
  return *state;
}

// Sets the state without checking the one it replaces; callers for whom that matters check first.
Result<void> DictationDaemon::update_state(DictationState next) {
  auto state = shared_.state->lock();
  if (state.poisoned()) return std::unexpected(lock_failure("state"));
  *state = std::move(next);
  return {};
}

// Logs before touching the state, so the message is kept even if the state's lock is poisoned.
Result<void> DictationDaemon::set_error_state(const std::string& message) {
  spdlog::error("Entering error state: {}", message);
  return update_state(DictationState{DictationState::Error{message}});
}

Result<void> DictationDaemon::save_settings(DictationSettings next) {
  const DictationState current = get_state();
  if (current.is<DictationState::Recording>() || current.is<DictationState::Processing>()) {
    return std::unexpected(Error::invalid_state("Cannot change settings while recording or processing audio"));
  }
  bool hotkey_changed = false;
  bool was_enabled = false;
  // Read here because next is moved from further down.
  const bool now_enabled = next.enabled;
  {
    // This scope must close before the steps below: enable_hotkey_listener locks the settings
    // again through get_settings.
    auto settings = settings_.lock();
    if (settings.poisoned()) return std::unexpected(lock_failure("settings"));
    // Order counts: the listener is built from the list as it stands.
    hotkey_changed = settings->hotkey_key != next.hotkey_key || settings->hotkey_modifiers != next.hotkey_modifiers;
    was_enabled = settings->enabled;
    *settings = std::move(next);
  }
  // With dictation on before and after, only a changed combination needs a new listener; other
  // settings are just stored.
  if (was_enabled && now_enabled) {
    if (!hotkey_changed) return {};
    (void)cancel_dictation();
    // Required before enabling, which returns at once while hotkey_active_ is set and would keep
    // the old combination.
    disable_hotkey_listener();
    return enable_hotkey_listener();
  }
  if (!was_enabled && now_enabled) {
    // Idle comes before the listener, because start_dictation refuses any other state and the
    // first key press may arrive at once.
    if (auto idle = update_state(DictationState{DictationState::Idle{}}); !idle) return idle;
    return enable_hotkey_listener();
  }
  // Disabled is set last, since cancelling may itself set Idle. It also replaces an Error state,
  // so switching dictation off and on again leads back to Idle.
  if (was_enabled && !now_enabled) {
    (void)cancel_dictation();
    disable_hotkey_listener();
    return update_state(DictationState{DictationState::Disabled{}});
  }
  return {};
}

// ---- the hotkey ---------------------------------------------------------------

Result<void> DictationDaemon::enable_hotkey_listener() {
  // A second call while the listener is active does nothing and succeeds.
  if (hotkey_active_->load()) return {};
  auto settings = get_settings();
  if (!settings) return std::unexpected(std::move(settings.error()));
  std::unique_ptr<HotkeyListener> listener = parts_.hotkey_listener();
  // Set before the listener starts so that its first event is not dropped.
  hotkey_active_->store(true);
  if (auto started = listener->start(*settings, hotkey_active_); !started) {
    // Clearing the flag lets a later call try again; left set, it would make that call return
    // early as if a listener ran.
    hotkey_active_->store(false);
    return started;
  }
  auto slot = hotkey_listener_.lock();
  // The listener already runs but has nowhere to be kept, so it is stopped here.
  if (slot.poisoned()) {
    hotkey_active_->store(false);
    listener->stop();
    return std::unexpected(lock_failure("hotkey"));
  }
  if (*slot) (*slot)->stop();
  *slot = std::move(listener);
  return {};
}

void DictationDaemon::disable_hotkey_listener() noexcept {
  // Cleared before the lock is taken, so events are no longer handed on while the listener is
  // being stopped, and even if the slot is poisoned.
  hotkey_active_->store(false);
  auto slot = hotkey_listener_.lock();
  if (slot.poisoned()) return;
  if (*slot) (*slot)->stop();
  slot->reset();
}

// ---- recording ------------------------------------------------------------------

Result<void> DictationDaemon::ensure_model_loaded() {
  {
    // A quick look for the usual case, released again before the settings are locked.
    auto loaded = model_loaded_.lock();
    if (loaded.poisoned()) return std::unexpected(lock_failure("whisper"));
    if (*loaded) return {};
  }
  auto settings = get_settings();
  if (!settings) return std::unexpected(std::move(settings.error()));
  const ModelSize size = settings->model_size;
  const std::string& language = settings->language;
  // Held through the check and the load, so a second caller waits here and then finds the model
  // loaded instead of loading it again.
  auto loaded = model_loaded_.lock();
  if (loaded.poisoned()) return std::unexpected(lock_failure("whisper"));
  if (*loaded) return {};
  const std::string model = std::string(size_name(size)) + " (" + language + ")";
  if (!whisper_->is_model_downloaded(size, language)) {
    const std::string message = "Model " + model + " not downloaded";
    (void)set_error_state(message);
    return std::unexpected(Error::model_not_found(message));
  }
  if (auto load = parts_.load_model(*whisper_, size, language); !load) {
    (void)set_error_state("Failed to load model " + model + ": " + load.error().display());
    return load;
  }
  *loaded = true;
  return {};
}

void DictationDaemon::start_reset() {
  if (auto buffer = shared_.recording_buffer->lock(); !buffer.poisoned()) buffer->clear();
  if (auto silent = shared_.silent_chunks->lock(); !silent.poisoned()) *silent = 0;
}

void DictationDaemon::stop_reset() {
  // Swapping with an empty vector frees the samples' memory, which clear() alone would keep.
  // start_reset uses clear() because the buffer is about to be filled again.
  if (auto buffer = shared_.recording_buffer->lock(); !buffer.poisoned()) std::vector<float>().swap(*buffer);
  if (auto silent = shared_.silent_chunks->lock(); !silent.poisoned()) *silent = 0;
}

Result<void> DictationDaemon::start_dictation() {
  // Comes before the state changes, so a slow load happens while still Idle and a failed one never
  // shows as Recording.
  if (auto ready = ensure_model_loaded(); !ready) return ready;
  {
    // Check and change share one lock, so of two simultaneous starts only one gets past Idle; the
    // other receives the transition error.
    auto state = shared_.state->lock();
    if (state.poisoned()) return std::unexpected(lock_failure("state"));
    if (!state->is<DictationState::Idle>()) return std::unexpected(transition_failure(*state, "Recording"));
    *state = DictationState{DictationState::Recording{}};
  }
  // Stands if the settings' lock is poisoned.
  bool auto_stop = true;
  if (auto settings = settings_.lock(); !settings.poisoned()) auto_stop = settings->auto_stop_on_silence;
  // Runs before the capture opens, so that no sample or silence count of an earlier recording
  // carries over.
  start_reset();
  // The delete commands act only on what this recording types, in the
  // window it began in.
  if (auto commands = commands_.lock(); !commands.poisoned()) *commands = VoiceCommandProcessor{};
  // Noted before the capture opens; stays empty if the typing's lock is poisoned, and that empty
  // value also replaces the previous recording's window.
  std::optional<TargetWindow> target;
  if (auto injector = injector_.lock(); !injector.poisoned()) target = (*injector)->focused_window();
  if (auto window = target_window_.lock(); !window.poisoned()) *window = target;

  bool audio_poisoned = false;
  // The lambda limits the audio lock to the start itself, so it is free again before the failure
  // path locks the state.
  Result<CaptureReceivers> receivers = [&]() -> Result<CaptureReceivers> {
    auto audio = audio_.lock();
    audio_poisoned = audio.poisoned();
    if (audio_poisoned) return std::unexpected(lock_failure("audio"));
    return audio->start();
  }();
  if (!receivers) {
    // A poisoned lock leaves Recording: cancel or stop lead out of it.
    if (audio_poisoned) return std::unexpected(std::move(receivers.error()));
    // The error's wording picks the state: these lower-case phrases lead to Error, anything else
    // returns to Idle so that the next start can try again. Rewording an audio error can therefore
    // change the behaviour here.
    const std::string text = receivers.error().display();
    if (text.find("permission") != std::string::npos || text.find("unavailable") != std::string::npos ||
        text.find("not found") != std::string::npos) {
      (void)set_error_state("Audio capture failed: " + text);
    } else {
      (void)update_state(DictationState{DictationState::Idle{}});
    }
    return std::unexpected(std::move(receivers.error()));
  }

  auto stop = Channel<StopSignal>::bounded(1);
  // A copy is kept for cancel before the original moves into the loop's input, so both ends can
  // signal a stop.
  if (auto sender = stop_sender_.lock(); !sender.poisoned()) *sender = stop.sender;
  auto loop = recording_loop_.start(RecordingLoopInput{
      .chunks = std::move(receivers->chunks),
      .events = std::move(receivers->events),
      .stop_sender = std::move(stop.sender),
      .stop_receiver = std::move(stop.receiver),
      .shared = shared_,
      .silence_threshold = silence_chunk_threshold,
      .auto_stop = auto_stop,
  });
  if (!loop) return std::unexpected(std::move(loop.error()));
  return {};
}

Result<void> DictationDaemon::cancel_dictation() {
  {
    // The lock is released before the loop is joined below, because the loop's thread shares this
    // state.
    auto state = shared_.state->lock();
    if (state.poisoned()) return std::unexpected(lock_failure("state"));
    // Nothing is running, so cancelling counts as done; callers may cancel without checking first.
    if (!state->is<DictationState::Recording>() && !state->is<DictationState::Processing>()) return {};
    *state = DictationState{DictationState::Idle{}};
  }
  // try_send does not wait, so a full channel cannot hold up the cancel. The sender is then
  // dropped, as it belongs to this recording only.
  if (auto sender = stop_sender_.lock(); !sender.poisoned() && *sender) {
    (void)(*sender)->try_send(StopSignal{});
    sender->reset();
  }
  recording_loop_.stop();
  if (auto audio = audio_.lock(); !audio.poisoned()) audio->stop();
  // Last, once the loop has stopped and can add no more samples to the buffer being freed.
  stop_reset();
  return {};
}

// ---- models -------------------------------------------------------------------

std::vector<ModelInfo> DictationDaemon::get_available_models() { return whisper_->list_models(); }

// Returns only when the store's download call does, so the calling thread is occupied for that
// time.
Result<void> DictationDaemon::download_model_blocking(ModelSize size, std::string_view language) {
  return whisper_->download_model(size, language);
}

Result<void> DictationDaemon::delete_model(ModelSize size, std::string_view language) {
  return whisper_->delete_model(size, language);
}

std::optional<ModelDownloadProgress> DictationDaemon::get_download_progress() {
  return whisper_->get_download_progress();
}

bool DictationDaemon::microphone_opens() const { return parts_.microphone_opens(); }

// ---- the process-wide slot ---------------------------------------------------------

namespace {

// Users of the daemon hold the mutex shared; replacing or removing it takes the mutex exclusively.
struct DaemonSlot {
  std::shared_mutex mutex;
  std::unique_ptr<DictationDaemon> daemon;
};

DaemonSlot& daemon_slot() {
  // Made on first use, which C++ guarantees to be thread-safe.
  static DaemonSlot slot;
  return slot;
}

}  // namespace

Result<DaemonAccess> get_daemon() {
  DaemonSlot& slot = daemon_slot();
  std::shared_lock hold(slot.mutex);
  if (!slot.daemon) return std::unexpected(Error::invalid_state("Dictation daemon not initialized"));
  DictationDaemon& daemon = *slot.daemon;
  // The lock moves into the access object, so the daemon cannot be replaced or destroyed until the
  // caller lets that object go.
  return DaemonAccess(std::move(hold), daemon);
}

Result<void> init_daemon(DaemonParts parts) {
  // Built before the slot is locked: current users are not held up, and a failure leaves the
  // existing daemon in place.
  auto created = DictationDaemon::create(std::move(parts));
  if (!created) return std::unexpected(std::move(created.error()));
  // Declared outside the locked scope so that the old daemon, whose destructor joins the recording
  // thread, is destroyed after the lock is released.
  std::unique_ptr<DictationDaemon> previous;
  {
    DaemonSlot& slot = daemon_slot();
    // Waits for every DaemonAccess to go. A thread that still holds one must not call this, as it
    // would wait for itself.
    std::unique_lock hold(slot.mutex);
    previous = std::exchange(slot.daemon, std::move(*created));
  }
  return {};
}

Result<DaemonAccess> get_or_create_daemon() {
  // A failed lookup holds no lock, so init_daemon can take the slot exclusively on the next line.
  if (auto found = get_daemon()) return found;
  if (auto made = init_daemon(); !made) return std::unexpected(std::move(made.error()));
  return get_daemon();
}

void discard_daemon() {
  // Declared before the lock on purpose: locals are destroyed in reverse order, so the slot is
  // unlocked first and the daemon's teardown runs outside it.
  std::unique_ptr<DictationDaemon> previous;
  DaemonSlot& slot = daemon_slot();
  std::unique_lock hold(slot.mutex);
  previous = std::move(slot.daemon);
}

}  // namespace mw::dictation
