// The speech engine over a fake microphone, a scripted recognizer and a
// clock moved by hand: the shortest recording, the automatic stops and the
// speech level, the noise filter, stale and cancelled transcriptions,
// previews, model loads and a microphone that goes away.

#include "desktop/services/dictation/engine.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/services/dictation/log.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Segments = SpeechRecognizer::Answer<std::vector<std::string>>;

// Upper bound for waits in real time. QTest::qWaitFor returns as soon as its condition holds, so
// the large value costs time only when a test is about to fail.
constexpr int engine_wait_ms = 30000;

// A chunk of `count` samples at `db` dB RMS (a square wave of that level).
std::vector<float> chunk_at(float db, std::size_t count) {
  // Twenty dB is a factor of ten in amplitude: −20 dB gives 10^(−1) = 0.1. All samples have the
  // same magnitude, so the RMS equals the amplitude, whatever the count. That lets the tests place
  // a chunk right at the speech level.
  const float amplitude = std::pow(10.0F, db / 20.0F);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = (i % 2 == 0) ? amplitude : -amplitude;
  return samples;
}

// Both scripted calls answer with this error type. The tests look for the cause again behind the
// engine's own prefix, such as "Transcription failed: ".
models::MarblewickError failure(std::string cause) {
  return {.kind = models::MarblewickErrorKind::internal, .payload = std::move(cause)};
}

// Loads and transcriptions as the test scripts them. Held calls wait until
// released or aborted; every call is kept for the test to look at.
class ScriptedRecognizer final : public SpeechRecognizer {
 public:
  // The record of one call. The samples are copied, since a span does not own what it points to.
  // Both flags are written when the call ends, so a call that is still held shows false for each
  // of them.
  struct Transcription {
    std::vector<float> samples;
    bool finished = false;
    bool aborted = false;
  };
  struct Load {
    dictation::ModelSize size;
    std::string language;
  };

  // The answer is read at the end of transcribe(), so a change also reaches calls that are being
  // held at that moment.
  void answer(Segments segments) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(segments);
  }
  void hold_transcriptions() {
    const std::lock_guard lock(mutex_);
    hold_transcriptions_ = true;
  }
  void hold_loads() {
    const std::lock_guard lock(mutex_);
    hold_loads_ = true;
  }
  // An empty optional makes loads succeed again. A load that fails is still recorded in loads_.
  void fail_loads_with(std::optional<std::string> cause) {
    const std::lock_guard lock(mutex_);
    load_failure_ = std::move(cause);
  }
  // Lets every held call go, and the later ones through.
  void release() {
    {
      const std::lock_guard lock(mutex_);
      hold_transcriptions_ = false;
      hold_loads_ = false;
    }
    changed_.notify_all();
  }

  // Returns a copy taken under the lock, because calls may be running on other threads. The copy
  // does not change afterwards: a test waiting for `finished` has to ask again each time.
  std::vector<Transcription> transcriptions() {
    const std::lock_guard lock(mutex_);
    return {transcriptions_.begin(), transcriptions_.end()};
  }
  std::size_t transcription_count() {
    const std::lock_guard lock(mutex_);
    return transcriptions_.size();
  }
  std::vector<Load> loads() {
    const std::lock_guard lock(mutex_);
    return loads_;
  }

  Answer<void> load(dictation::ModelSize size, const std::string& language) override {
    std::unique_lock lock(mutex_);
    loads_.push_back({size, language});
    // The load is recorded before this wait, so a test can see it while it is held. Waiting gives
    // up the mutex, without which release() could not get in. There is no abort flag here: a held
    // load ends only through release().
    changed_.wait(lock, [&] { return !hold_loads_; });
    if (load_failure_) return std::unexpected(failure(*load_failure_));
    return {};
  }

  Segments transcribe(std::span<const float> samples, const std::atomic<bool>& abort) override {
    std::unique_lock lock(mutex_);
    transcriptions_.push_back({.samples = {samples.begin(), samples.end()}});
    // The wait below gives up the mutex, so another call may append its own record meanwhile.
    // Appending to a deque leaves references to its elements valid; a vector could move them and
    // this one would dangle.
    Transcription& call = transcriptions_.back();
    // The abort flag has no wake-up of its own; a real decoder polls it too.
    while (hold_transcriptions_ && !abort.load()) changed_.wait_for(lock, 1ms);
    // Read once after the wait, so a call let go by release() also counts as aborted if the flag
    // had been set by then.
    call.aborted = abort.load();
    call.finished = true;
    // An aborted call still returns the scripted text. Dropping it is left to the engine, which is
    // what the tests on superseded work rely on.
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // The leading space is deliberate input: the tests expect "complete: Hello there.", so the
  // engine has to trim it.
  Segments answer_ = std::vector<std::string>{" Hello there."};
  bool hold_transcriptions_ = false;
  bool hold_loads_ = false;
  std::optional<std::string> load_failure_;
  std::deque<Transcription> transcriptions_;  // stable while calls run
  std::vector<Load> loads_;
};

// Each engine callback becomes one string in events_, so a test can compare kind, text, order and
// number of events in a single assertion. No model is loaded at the start; tests that record call
// load() first.
class DictationEngineOnFakes : public ::testing::Test {
 protected:
  DictationEngineOnFakes() {
    // events_ has no lock, so these callbacks have to run on the test's own thread.
    engine_.on_transcription_complete = [this](const std::string& text) { events_.push_back("complete: " + text); };
    engine_.on_partial_transcription = [this](const std::string& text) { events_.push_back("partial: " + text); };
    engine_.on_error = [this](const std::string& message) { events_.push_back("error: " + message); };
    engine_.on_auto_stop = [this] { events_.emplace_back("auto stop"); };
    engine_.on_cancelled = [this] { events_.emplace_back("cancelled"); };
  }

  // Waits for the engine's background work; its answers have arrived then.
  void settle() {
    // Waiting this way keeps the event loop running, so queued answers can be delivered. A failed
    // ASSERT here leaves only this helper; the test is marked as failed but goes on with its next
    // line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine_.is_idle(); }, engine_wait_ms));
  }

  void load(const std::string& variant = "openai_whisper-base") {
    engine_.load_model(variant, "en");
    settle();
    ASSERT_EQ(engine_.loaded_model_variant(), variant);
  }

  // Moves the clock and lets the engine look at its deadlines.
  void tick(std::chrono::milliseconds by = 100ms) {
    // The clock has to move before the check, or the engine would judge its deadlines by the old
    // time. Nothing else moves the clock, so a test decides to the millisecond when a limit is
    // reached.
    clock_.advance(by);
    engine_.check_timers();
  }

  // Silent chunks of a tenth of a second with a timer check after each,
  // `count` times, as a microphone and the engine's timer go along.
  void quiet_ticks(int count, float db = -90.0F) {
    for (int i = 0; i < count; ++i) {
      // 1600 samples are 0.1 s at 16,000 samples a second, which matches the default tick. The
      // chunk comes before the clock moves, so the first one is heard at 0 s and the second at 0.1
      // s.
      backend_->deliver(chunk_at(db, 1600));
      tick();
    }
  }

  // Compares whole strings, so it suits events without text, such as "auto stop". An event like
  // "partial: ..." counts only if its text is given too.
  std::size_t count_of(const std::string& event) const {
    return static_cast<std::size_t>(std::ranges::count(events_, event));
  }

  std::shared_ptr<test::FakeAudioBackend> backend_ = std::make_shared<test::FakeAudioBackend>();
  std::shared_ptr<ScriptedRecognizer> recognizer_ = std::make_shared<ScriptedRecognizer>();
  test::ManualClock clock_;
  // Declared after the three members it is built from, because members are initialized in the
  // order of declaration.
  WhisperDictationEngine engine_{backend_, recognizer_, clock_};
  std::vector<std::string> events_;
};

// ---- starting and the shortest recording ----

TEST_F(DictationEngineOnFakes, StartingBeforeAnyModelIsLoadedAsksForADownload) {
  engine_.start_recording(false);
  EXPECT_FALSE(engine_.is_recording());
  // The missing model is noticed before the microphone is touched.
  EXPECT_EQ(backend_->starts(), 0);
  EXPECT_EQ(events_, std::vector<std::string>{"error: Whisper model not loaded. Please download a model in Settings."});
}

TEST_F(DictationEngineOnFakes, AMicrophoneThatCannotStartIsReportedAndLeavesTheEngineIdle) {
  struct Case {
    bool at_open;
    std::string message;
  };
  for (const Case& c : {Case{true, "No input device available"}, Case{false, "Failed to start audio stream: busy"}}) {
    // Each case gets its own backend and engine, so the failure scripted for the first cannot
    // reach the second.
    backend_ = std::make_shared<test::FakeAudioBackend>();
    WhisperDictationEngine engine(backend_, recognizer_, clock_);
    engine.load_model("openai_whisper-base", "en");
    // The load has to be complete before recording starts. Otherwise the error would be the one
    // about a missing model and the microphone would not be tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.loaded_model_variant().has_value(); }, engine_wait_ms));
    std::vector<std::string> errors;
    engine.on_error = [&](const std::string& message) { errors.push_back(message); };
    if (c.at_open) {
      backend_->fail_open_with(c.message);
    } else {
      backend_->fail_start_with(c.message);
    }
    engine.start_recording(false);
    EXPECT_FALSE(engine.is_recording()) << c.message;
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to start recording: " + c.message});
  }
}

TEST_F(DictationEngineOnFakes, UnderThreeTenthsOfASecondIsCancelledUntranscribed) {
  load();
  struct Case {
    std::size_t samples;
    std::string outcome;
    std::size_t transcriptions;
  };
  // At 16,000 samples a second, 0.3 s are 4800 samples: 4799 is one too few and 4800 is just
  // enough. The clock does not move in this test, so the length is judged by the samples received
  // and not by elapsed time.
  for (const Case& c : {Case{4799, "cancelled", 0}, Case{4800, "complete: Hello there.", 1}}) {
    events_.clear();
    // The recognizer keeps its calls across both cases, so the difference is what counts.
    const std::size_t before = recognizer_->transcription_count();
    engine_.start_recording(false);
    ASSERT_TRUE(engine_.is_recording());
    backend_->deliver(chunk_at(-20.0F, c.samples));
    engine_.stop_recording();
    EXPECT_FALSE(engine_.is_recording());
    settle();
    EXPECT_EQ(events_, std::vector<std::string>{c.outcome}) << c.samples;
    EXPECT_EQ(recognizer_->transcription_count() - before, c.transcriptions) << c.samples;
    EXPECT_FALSE(backend_->streaming());
  }
  // Exactly 4800: nothing of the cancelled 4799 samples was carried into the next recording.
  EXPECT_EQ(recognizer_->transcriptions().back().samples.size(), 4800U);
}

TEST_F(DictationEngineOnFakes, StartAndStopAtTheWrongTimeChangeNothing) {
  load();
  // No recording is running yet, so this must neither raise an event nor get in the way of the
  // start that follows.
  engine_.stop_recording();
  engine_.start_recording(false);
  engine_.start_recording(true);
  EXPECT_EQ(backend_->starts(), 1);
  EXPECT_TRUE(engine_.is_recording());
  // The second start did not turn silence detection on.
  quiet_ticks(60);
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
}

// ---- the automatic stops ----

TEST_F(DictationEngineOnFakes, FiveSecondsWithoutSpeechAskOnceForAStop) {
  load();
  engine_.start_recording(true);
  // 49 ticks are 4.9 s. The fiftieth reaches 5.0 s, and the limit counts as reached at exactly
  // that time.
  quiet_ticks(49);
  EXPECT_TRUE(events_.empty());
  quiet_ticks(1);
  EXPECT_EQ(events_, std::vector<std::string>{"auto stop"});
  // Ten more seconds of silence, twice the limit, do not repeat the request.
  quiet_ticks(100);
  EXPECT_EQ(events_, std::vector<std::string>{"auto stop"});
  // Asking is all it does: the recording runs until the caller stops it.
  EXPECT_TRUE(engine_.is_recording());
}

TEST_F(DictationEngineOnFakes, WithoutAutoStopSilenceNeverAsksForAStop) {
  load();
  engine_.start_recording(false);
  // Twenty seconds, four times the limit that applies when silence detection is on.
  quiet_ticks(200);
  EXPECT_EQ(count_of("auto stop"), 0U);
}

// Only a chunk louder than −50 dB is speech: one exactly at it leaves the
// recording as silent as none.
TEST_F(DictationEngineOnFakes, TwoSecondsOfSilenceAfterSpeechAskForAStopAndTheLevelDecidesWhatIsSpeech) {
  load();
  struct Case {
    float first_chunk_db;
    int ticks_to_stop;  // from the start
  };
  // Speech at 0 s asks for a stop after 2.0 s, which is 20 ticks; without speech it takes 5.0 s,
  // which is 50. The filling chunks lie at exactly −50 dB, so they test the boundary as well: if
  // they counted as speech, the deadline would keep moving and no stop would come.
  for (const Case& c : {Case{-49.99F, 20}, Case{-20.0F, 20}, Case{-50.0F, 50}, Case{-70.0F, 50}}) {
    events_.clear();
    engine_.start_recording(true);
    backend_->deliver(chunk_at(c.first_chunk_db, 1600));
    quiet_ticks(c.ticks_to_stop - 1, -50.0F);
    EXPECT_TRUE(events_.empty()) << c.first_chunk_db;
    quiet_ticks(1, -50.0F);
    EXPECT_EQ(events_, std::vector<std::string>{"auto stop"}) << c.first_chunk_db;
    // The engine keeps recording after it has asked for a stop, and a start during a recording is
    // ignored. Without this the next case would run on in the old recording.
    engine_.cancel_recording();
  }
}

TEST_F(DictationEngineOnFakes, SpeechWithinTheTwoSecondsStartsThemAgain) {
  load();
  engine_.start_recording(true);
  backend_->deliver(chunk_at(-30.0F, 1600));
  quiet_ticks(15);
  backend_->deliver(chunk_at(-30.0F, 1600));  // at 1.5 s
  // The clock goes from 1.5 s to 3.4 s here. Had the second word not restarted the count, the stop
  // would have come at 2.0 s, on the fifth of these ticks. The next tick reaches 3.5 s, two
  // seconds after that word.
  quiet_ticks(19);
  EXPECT_TRUE(events_.empty());
  quiet_ticks(1);  // 2.0 s after the second word
  EXPECT_EQ(events_, std::vector<std::string>{"auto stop"});
}

TEST_F(DictationEngineOnFakes, ThirtyMinutesAskOnceForAStop) {
  load();
  engine_.start_recording(false);
  // One second of audio is enough for previews, whose events may come in between. The test
  // therefore counts the stops instead of comparing the whole list.
  backend_->deliver(chunk_at(-20.0F, 16000));
  tick(29min);
  tick(59s);
  // 29 min + 59 s + 0.9 s is 29:59.9, the last tenth of a second before the limit. The next tick
  // lands on 30:00.0 exactly. Silence detection is off, so this limit does not depend on it.
  tick(900ms);
  EXPECT_EQ(count_of("auto stop"), 0U);
  tick(100ms);
  EXPECT_EQ(count_of("auto stop"), 1U);
  tick(1min);
  EXPECT_EQ(count_of("auto stop"), 1U);
  EXPECT_TRUE(engine_.is_recording());
}

// ---- what a transcript is ----

TEST_F(DictationEngineOnFakes, WhatAModelSaysOverSilenceIsDroppedAndTheRestJoined) {
  load();
  struct Case {
    std::vector<std::string> segments;
    std::string outcome;
  };
  // Segments are judged one by one, trimmed and without regard to case, and a phrase has to be the
  // whole segment: " THANK YOU." goes, " thank you very much" stays. What remains is joined with
  // single spaces, so " Hello" and "\tworld.\n" around a dropped segment become "Hello world.". If
  // nothing remains, the outcome is a cancel and not an empty transcript.
  const std::vector<Case> cases = {
      {{"[silence]"}, "cancelled"},
      {{"(silence)"}, "cancelled"},
      {{" Thank you. "}, "cancelled"},
      {{"Bye!"}, "cancelled"},
      {{" THANK YOU."}, "cancelled"},
      {{"[BLANK AUDIO]"}, "cancelled"},
      {{"Thanks for watching!", "(Subtitles by)", " you"}, "cancelled"},
      {{}, "cancelled"},
      {{"  \n"}, "cancelled"},
      {{"..."}, "cancelled"},
      {{"[blank_audio]"}, "complete: [blank_audio]"},
      {{" thank you very much"}, "complete: thank you very much"},
      {{" Hello", " world."}, "complete: Hello world."},
      {{" Hello", " [silence]", "\tworld.\n"}, "complete: Hello world."},
      {{" Thank you.", " Grüße aus Köln."}, "complete: Grüße aus Köln."},
  };
  for (const Case& c : cases) {
    events_.clear();
    recognizer_->answer(c.segments);
    engine_.start_recording(false);
    // Half a second is above the shortest recording and below the second that previews need, so
    // each case leads to one final transcription and no partial event.
    backend_->deliver(chunk_at(-20.0F, 8000));
    engine_.stop_recording();
    settle();
    EXPECT_EQ(events_, std::vector<std::string>{c.outcome}) << testing::PrintToString(c.segments);
  }
}

TEST_F(DictationEngineOnFakes, AFailedTranscriptionSaysWhy) {
  load();
  recognizer_->answer(std::unexpected(failure("the decoder ran out of memory")));
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 8000));
  engine_.stop_recording();
  settle();
  // The list holds this one entry: a failure is not followed by a cancel or by an empty
  // completion.
  EXPECT_EQ(events_, std::vector<std::string>{"error: Transcription failed: the decoder ran out of memory"});
}

TEST_F(DictationEngineOnFakes, TheLogHasLengthsAndStatesButNeverTheWords) {
  load();
  test::LoggerCapture log(dictation_log());
  recognizer_->answer(std::vector<std::string>{" Meet me at the harbour"});
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 16000));
  // A second of audio and a second on the clock bring a preview, so the log is checked for
  // previews as well as for final texts. The settle() that follows lets the preview arrive before
  // the stop, which would otherwise abort it.
  tick(1s);
  settle();
  engine_.stop_recording();
  settle();
  EXPECT_EQ(events_, (std::vector<std::string>{"partial: Meet me at the harbour", "complete: Meet me at the harbour"}));
  // "Meet me at the harbour" has 22 characters once the leading space is trimmed.
  EXPECT_TRUE(log.has("info Transcription: 22 characters")) << log.text();
  EXPECT_TRUE(log.lines_containing("harbour").empty()) << log.text();
}

// ---- superseded work ----

TEST_F(DictationEngineOnFakes, ANewRecordingDropsTheTextOfThePreviousOne) {
  load();
  recognizer_->hold_transcriptions();
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 8000));
  engine_.stop_recording();
  // The first call must be inside the recognizer before the next recording starts, or there would
  // be no call whose abort flag could be checked below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcription_count() == 1; }, engine_wait_ms));

  engine_.start_recording(false);
  // A length other than the first recording's 8000, so the last assertion can tell which one was
  // transcribed. It is also too short for a preview.
  backend_->deliver(chunk_at(-20.0F, 6000));
  recognizer_->release();
  settle();
  // The old call has returned "Hello there." by now, and the engine has thrown it away although
  // the new recording is still running.
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
  // It was told to give up.
  EXPECT_TRUE(recognizer_->transcriptions().front().aborted);

  engine_.stop_recording();
  settle();
  EXPECT_EQ(events_, std::vector<std::string>{"complete: Hello there."});
  EXPECT_EQ(recognizer_->transcriptions().back().samples.size(), 6000U);
}

TEST_F(DictationEngineOnFakes, CancelDropsTheRecordingAndItsTranscriptionSilently) {
  load();
  recognizer_->hold_transcriptions();
  // A pending transcription, then a recording with a preview running.
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 8000));
  engine_.stop_recording();
  // No recording is running at this point; the cancel is aimed at the transcription the stop has
  // just started.
  engine_.cancel_recording();
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 16000));
  tick(1s);
  // Two calls: the cancelled transcription and the preview of the second recording. Both have to
  // be in the recognizer before the second cancel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcription_count() == 2; }, engine_wait_ms));
  engine_.cancel_recording();
  EXPECT_FALSE(engine_.is_recording());
  EXPECT_FALSE(backend_->streaming());
  recognizer_->release();
  settle();
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
  for (const auto& call : recognizer_->transcriptions()) EXPECT_TRUE(call.aborted);
  // Nothing of it is left for a stop.
  engine_.stop_recording();
  settle();
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
}

// ---- previews ----

TEST_F(DictationEngineOnFakes, PreviewsWaitForOneSecondOfAudio) {
  load();
  recognizer_->answer(std::vector<std::string>{" so far"});
  engine_.start_recording(false);
  // One sample short of a second. The two ticks that follow show that time on the clock does not
  // make up for missing audio.
  backend_->deliver(chunk_at(-20.0F, 15999));
  tick(1s);
  tick(1s);
  settle();
  EXPECT_EQ(recognizer_->transcription_count(), 0U);
  backend_->deliver(chunk_at(-20.0F, 1));
  // The clock now stands at 2.5 s. Enough audio is there, but previews start on a one-second beat,
  // so this one waits for 3.0 s.
  tick(500ms);
  settle();
  EXPECT_EQ(recognizer_->transcription_count(), 0U) << "between the seconds";
  tick(500ms);
  settle();
  ASSERT_EQ(recognizer_->transcription_count(), 1U);
  EXPECT_EQ(recognizer_->transcriptions()[0].samples.size(), 16000U);
  EXPECT_EQ(events_, std::vector<std::string>{"partial: so far"});
}

TEST_F(DictationEngineOnFakes, OnePreviewRunsAtATimeAndHearsOnlyTheLastThirtySeconds) {
  load();
  recognizer_->hold_transcriptions();
  engine_.start_recording(false);
  std::vector<float> recorded;
  for (int i = 0; i < 31; ++i) {
    // Every second has a level of its own, from −40 dB up to −25 dB in half-dB steps. A window
    // that was off by a whole second would have the right length but fail the comparison below.
    std::vector<float> second = chunk_at(-40.0F + static_cast<float>(i) * 0.5F, 16000);
    backend_->deliver(second);
    recorded.insert(recorded.end(), second.begin(), second.end());
  }
  tick(1s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcription_count() == 1; }, engine_wait_ms));
  // Five more previews fall due while the first is held, and none of them is started.
  for (int i = 0; i < 5; ++i) tick(1s);
  EXPECT_EQ(recognizer_->transcription_count(), 1U);
  const std::vector<float> heard = recognizer_->transcriptions()[0].samples;
  // 480,000 samples are 30 s. With 31 s recorded, the first second has to be missing and the rest
  // unchanged.
  EXPECT_TRUE(std::ranges::equal(heard, std::vector<float>(recorded.end() - 480000, recorded.end())))
      << heard.size() << " samples";

  recognizer_->release();
  settle();
  // One partial text: the previews skipped during the hold are not made up for. The next one
  // starts when another second has passed.
  EXPECT_EQ(events_, std::vector<std::string>{"partial: Hello there."});
  tick(1s);
  settle();
  EXPECT_EQ(recognizer_->transcription_count(), 2U);
}

TEST_F(DictationEngineOnFakes, StoppingAbortsARunningPreviewAndTranscribesTheWholeRecordingBesideIt) {
  load();
  recognizer_->hold_transcriptions();
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 40000));
  tick(1s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcription_count() == 1; }, engine_wait_ms));
  engine_.stop_recording();
  // The final transcription does not wait for the preview to give up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcription_count() == 2; }, engine_wait_ms));
  // Nothing has been released yet, so the preview can only have ended through its abort flag.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->transcriptions()[0].finished; }, engine_wait_ms));
  const auto calls = recognizer_->transcriptions();
  EXPECT_TRUE(calls[0].aborted);
  // The final call is still held, which shows that the stop set the flag of the preview and not
  // this one.
  EXPECT_FALSE(calls[1].finished);
  EXPECT_EQ(calls[1].samples.size(), 40000U);
  recognizer_->release();
  settle();
  // The aborted preview returned text as well, but no partial event came of it.
  EXPECT_EQ(events_, std::vector<std::string>{"complete: Hello there."});
}

// ---- loading models ----

TEST_F(DictationEngineOnFakes, TheLoadedModelIsNotLoadedAgainAndTheLanguageTravelsWithIt) {
  engine_.load_model("openai_whisper-small", "en");
  settle();
  engine_.load_model("openai_whisper-small", "en");
  settle();
  engine_.load_model("openai_whisper-small", "de");
  settle();
  const auto loads = recognizer_->loads();
  // Three requests, two loads: the second matched the loaded model in both size and language. The
  // same size with another language is a new load.
  ASSERT_EQ(loads.size(), 2U);
  EXPECT_EQ(loads[0].size, dictation::ModelSize::small);
  EXPECT_EQ(loads[0].language, "en");
  EXPECT_EQ(loads[1].language, "de");
  EXPECT_EQ(engine_.loaded_model_variant(), "openai_whisper-small");
  EXPECT_EQ(engine_.loaded_model_language(), "de");
  EXPECT_TRUE(events_.empty()) << testing::PrintToString(events_);
}

TEST_F(DictationEngineOnFakes, ALoadDuringALoadIsDropped) {
  recognizer_->hold_loads();
  engine_.load_model("openai_whisper-base", "en");
  // Sent while the first load is held. It is dropped and not queued, so the recognizer has seen
  // one load even after everything has settled.
  engine_.load_model("openai_whisper-medium", "en");
  EXPECT_FALSE(engine_.is_idle());
  recognizer_->release();
  settle();
  ASSERT_EQ(recognizer_->loads().size(), 1U);
  EXPECT_EQ(recognizer_->loads()[0].size, dictation::ModelSize::base);
  EXPECT_EQ(engine_.loaded_model_variant(), "openai_whisper-base");
}

TEST_F(DictationEngineOnFakes, AFailedLoadSaysWhyAndKeepsTheModelThatWorks) {
  load("openai_whisper-tiny");
  recognizer_->fail_loads_with("Model not found: small (en)");
  engine_.load_model("openai_whisper-small", "en");
  settle();
  // This name belongs to no model size, so the engine answers with its own message and not with
  // the failure scripted above.
  engine_.load_model("openai_whisper-large", "en");
  settle();
  EXPECT_EQ(events_,
            (std::vector<std::string>{"error: Failed to load Whisper model: Model not found: small (en)",
                                      "error: Failed to load Whisper model: Unknown model openai_whisper-large"}));
  EXPECT_EQ(engine_.loaded_model_variant(), "openai_whisper-tiny");
  EXPECT_EQ(engine_.loaded_model_language(), "en");

  events_.clear();
  // The tiny model loaded first must still be usable after both failures, not merely be reported
  // as loaded.
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 8000));
  engine_.stop_recording();
  settle();
  EXPECT_EQ(events_, std::vector<std::string>{"complete: Hello there."});
}

// ---- the machine ----

TEST_F(DictationEngineOnFakes, AMicrophoneThatGoesAwayEndsInTheTextOfWhatWasRecorded) {
  load();
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 12000));
  ASSERT_TRUE(backend_->fail_stream("Connection terminated"));
  // Nobody calls stop_recording(); the engine ends the recording itself when the stream fails. The
  // 12,000 samples are 0.75 s, long enough to be transcribed, and no error is reported beside the
  // text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !engine_.is_recording(); }, engine_wait_ms));
  settle();
  EXPECT_EQ(events_, std::vector<std::string>{"complete: Hello there."});
  ASSERT_EQ(recognizer_->transcription_count(), 1U);
  EXPECT_EQ(recognizer_->transcriptions()[0].samples.size(), 12000U);
  EXPECT_FALSE(backend_->streaming());
}

TEST_F(DictationEngineOnFakes, GoingToSleepDiscardsTheRecording) {
  load();
  // Without a recording there is nothing to discard, so no event is raised.
  engine_.system_will_sleep();
  EXPECT_TRUE(events_.empty());
  engine_.start_recording(false);
  backend_->deliver(chunk_at(-20.0F, 16000));
  engine_.system_will_sleep();
  // Unlike cancel_recording(), which is silent, this reports the loss. The event is there as soon
  // as the call returns, with no settle() in between.
  EXPECT_EQ(events_, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(engine_.is_recording());
  settle();
  EXPECT_EQ(recognizer_->transcription_count(), 0U);
}

// The whole folder name has to match: "tiny" alone gives no size, and neither does a known prefix
// with an unknown size. The empty result stands for the unknown model that load_model() reports.
TEST(DictationTranscriptText, VariantNamesAreTheStoresFolders) {
  EXPECT_EQ(model_size_of_variant("openai_whisper-tiny"), dictation::ModelSize::tiny);
  EXPECT_EQ(model_size_of_variant("openai_whisper-medium"), dictation::ModelSize::medium);
  EXPECT_EQ(model_size_of_variant("openai_whisper-large"), std::nullopt);
  EXPECT_EQ(model_size_of_variant("tiny"), std::nullopt);
}

}  // namespace
}  // namespace mw::services
