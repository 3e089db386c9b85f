/*
 * Builds a working DictationDaemon around recording fakes, so a test can drive it through its
 * public calls and then read what it did. Each fake keeps its state in a shared_ptr that both the
 * rig and the daemon's part hold, and tests script or inspect that state through the rig's public
 * members. A usual run is place_model(), enable(), record(), then a stop or cancel. The order
 * matters: starting needs the model file, and record() expects the daemon to be Idle. State that
 * daemon threads may touch sits behind a mutex or an atomic.
 */
#pragma once

// A dictation daemon made of stand-ins: the fake audio backend, a
// transcriber answering a set text, typing that records what it was asked
// to do, a set frontmost application, a hotkey listener that counts its
// starts and stops, and a model store in a temporary home.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

// Outlives the RecordingTyping objects that write to it: the typing factory makes a new object on
// each call, and they all append to this one record.
struct TypingRecord {
  std::mutex mutex;
  // "type:<text>", "delete:<count>", "undo", "redo", in order.
  std::vector<std::string> actions;
  // Gets one entry per inject call, the failing one included, so it can be longer than the list of
  // "type:" actions.
  std::vector<std::optional<dictation::TargetWindow>> targets;
  std::optional<dictation::TargetWindow> focused{dictation::TargetWindow{77}};
  // The injection (counted from 1) that fails; 0 for none.
  int failing_injection = 0;
  // Counts attempts, not successes.
  int injections = 0;

  // Returns a copy taken under the lock, so the caller can compare it while the daemon goes on
  // typing.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return actions;
  }
};

class RecordingTyping final : public dictation::TextTyping {
 public:
  explicit RecordingTyping(std::shared_ptr<TypingRecord> record) : record_(std::move(record)) {}

  std::optional<dictation::TargetWindow> focused_window() override {
    std::lock_guard lock(record_->mutex);
    return record_->focused;
  }
  Result<void> inject(std::string_view text, std::optional<dictation::TargetWindow> target) override {
    std::lock_guard lock(record_->mutex);
    record_->targets.push_back(target);
    // The count goes up before the comparison, so 0 never matches. With failing_injection = 2 the
    // first call is recorded, the second returns the error and leaves no action, and the third is
    // recorded again.
    if (++record_->injections == record_->failing_injection) {
      return std::unexpected(Error::daemon("Keyboard injection failed"));
    }
    record_->actions.push_back("type:" + std::string(text));
    return {};
  }
  Result<void> delete_backwards(std::size_t count) override { return note("delete:" + std::to_string(count)); }
  Result<void> undo() override { return note("undo"); }
  Result<void> redo() override { return note("redo"); }

 private:
  // Shared path of the calls that cannot fail here; unlike inject, it touches neither targets nor
  // the injection count.
  Result<void> note(std::string action) {
    std::lock_guard lock(record_->mutex);
    record_->actions.push_back(std::move(action));
    return {};
  }
  std::shared_ptr<TypingRecord> record_;
};

struct HotkeyCounts {
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  // Guards started_with only; the two counters are atomic and are read without it.
  std::mutex mutex;
  std::vector<std::string> started_with;  // the key and modifiers, joined
};

class CountingHotkeyListener final : public dictation::HotkeyListener {
 public:
  explicit CountingHotkeyListener(std::shared_ptr<HotkeyCounts> counts) : counts_(std::move(counts)) {}
  Result<void> start(const dictation::DictationSettings& settings,
                     std::shared_ptr<const std::atomic<bool>> /*active*/) override {
    ++counts_->starts;
    // Joins in the order the settings give, so key "F5" with modifiers Control and Option becomes
    // "F5+Control+Option", and a reordered modifier list gives a different string.
    std::string combination = settings.hotkey_key;
    for (const std::string& modifier : settings.hotkey_modifiers) combination += "+" + modifier;
    std::lock_guard lock(counts_->mutex);
    counts_->started_with.push_back(combination);
    return {};
  }
  void stop() override { ++counts_->stops; }

 private:
  std::shared_ptr<HotkeyCounts> counts_;
};

struct TranscriptScript {
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  int calls = 0;
  // While set, a transcription waits (with `waiting` set) until it is cleared.
  bool held = false;
  bool waiting = false;
};

class DaemonRig {
 public:
  // Uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow. If creation fails, daemon_ stays null and daemon() must not be called.
  DaemonRig() {
    auto made = dictation::DictationDaemon::create(parts());
    EXPECT_TRUE(made) << (made ? "" : made.error().display());
    if (made) daemon_ = std::move(*made);
  }

  // Can be called again for a second daemon with a part swapped. The model loader and the
  // frontmost-application part capture this rig, so a daemon built from these parts must not
  // outlive it; the other lambdas here hold shared state or nothing.
  dictation::DaemonParts parts() {
    dictation::DaemonParts parts;
    parts.paths = user_paths(dir_ / "home", dir_ / "config");
    parts.audio_backend = audio_;
    // Reads load_failure_ when the model is loaded, not when the part is made, so a test can set
    // it after the rig is built.
    parts.load_model = [this](dictation::WhisperEngine&, dictation::ModelSize, std::string_view) -> Result<void> {
      if (load_failure_) return std::unexpected(Error::daemon(*load_failure_));
      return {};
    };
    parts.transcriber = [script = script_](const dictation::WhisperEngine&, std::span<const float>,
                                           const std::atomic<bool>&) -> Result<std::string> {
      std::unique_lock lock(script->mutex);
      ++script->calls;
      script->waiting = true;
      script->changed.notify_all();
      // The wait releases the mutex, which lets a test see `waiting` and clear `held`; whoever
      // clears it must also notify `changed`. When nothing is held, the lock is never released
      // here and `waiting` is not seen as true from outside.
      script->changed.wait(lock, [&] { return !script->held; });
      script->waiting = false;
      return script->text;
    };
    parts.typing = [record = typing_] { return std::make_unique<RecordingTyping>(record); };
    parts.frontmost_application = [this]() -> Result<dictation::AppContext> {
      if (!frontmost_) return std::unexpected(Error::daemon("No frontmost application found"));
      return dictation::AppContext{.bundle_id = *frontmost_, .name = "window", .pid = 1};
    };
    parts.microphone_opens = [] { return true; };
    parts.hotkey_listener = [counts = hotkey_] { return std::make_unique<CountingHotkeyListener>(counts); };
    return parts;
  }

  dictation::DictationDaemon& daemon() { return *daemon_; }

  // A file the store takes for the settings' model (base, "en").
  void place_model() {
    // The file has the smallest size accepted, the magic at its start and zeros after it. That
    // satisfies the store, and since load_model is a fake, nothing has to parse the rest.
    const auto path = daemon_->model_store().model_path(dictation::ModelSize::base, "en");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string bytes(dictation::min_model_file_bytes, '\0');
    std::copy(dictation::ggml_magic.begin(), dictation::ggml_magic.end(), bytes.begin());
    out << bytes;
  }

  // Settings with dictation on (and the delete commands as asked).
  void enable(bool delete_commands = false) {
    // Starts from default settings, so calling this drops whatever a test saved before.
    dictation::DictationSettings settings;
    settings.enabled = true;
    settings.delete_commands_enabled = delete_commands;
    ASSERT_TRUE(daemon_->save_settings(settings));
  }

  // A recording of `samples` samples, the daemon left in Recording.
  void record(std::size_t samples, std::string transcript) {
    {
      // The lock covers only the text and is released before the daemon starts, because the
      // transcriber takes the same mutex.
      std::lock_guard lock(script_->mutex);
      script_->text = std::move(transcript);
    }
    auto started = daemon_->start_dictation();
    ASSERT_TRUE(started) << started.error().display();
    // The stream opens asynchronously, so the buffer is filled only once it runs. assign() then
    // replaces anything already captured with exactly `samples` equal values.
    ASSERT_TRUE(audio_->wait_until_streaming());
    auto buffer = daemon_->recording_shared().recording_buffer->lock();
    buffer->assign(samples, 0.25F);
  }

  int transcriptions() {
    std::lock_guard lock(script_->mutex);
    return script_->calls;
  }

  TempDir dir_;
  std::shared_ptr<FakeAudioBackend> audio_ = std::make_shared<FakeAudioBackend>();
  std::shared_ptr<TypingRecord> typing_ = std::make_shared<TypingRecord>();
  std::shared_ptr<HotkeyCounts> hotkey_ = std::make_shared<HotkeyCounts>();
  std::shared_ptr<TranscriptScript> script_ = std::make_shared<TranscriptScript>();
  std::optional<std::string> frontmost_;
  std::optional<std::string> load_failure_;
  // Declared last so that it is destroyed first, while the directory, the scripted failure and the
  // frontmost application that its parts refer to still exist.
  std::unique_ptr<dictation::DictationDaemon> daemon_;
};

}  // namespace mw::test
