/*
 * Feeds the recording loop audio chunks, device events and stop signals over bounded channels,
 * then reads what it left behind: the sample buffer, the silent-chunk count and the dictation
 * state, which loop and test share. The loop runs on its own thread, so results are polled with
 * `eventually`, and a closed channel is the sign that it let go of its receivers. One fixture
 * plays the capture's part itself, a second puts a real capture over a fake backend in front of
 * the loop. Other tests cover the thread's owner and call the silence check directly, with no
 * thread at all.
 */
#include "core/dictation/recording_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::dictation {
namespace {

using test::eventually;
using test::FakeAudioBackend;
using test::LogCapture;

constexpr std::string_view closed_channel_warning =
    "warning Audio buffer dropped due to channel backpressure: channel closed. Transcription may be falling behind.";

std::vector<float> silence() { return std::vector<float>(chunk_samples, 0.0F); }
// The signs alternate so the samples average to zero, yet the root mean square is 0.2, far above
// the silence threshold of 0.01.
std::vector<float> speech() {
  std::vector<float> samples(chunk_samples);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0) ? 0.2F : -0.2F;
  return samples;
}

// Leaves the guarded value poisoned: the exception unwinds while `held` is still alive, so the
// lock is released by a failing holder. `held` has to be a named local, since a temporary would
// have let go before the throw. A later `lock()` still reaches the value.
template <class T>
void poison(platform::Guarded<T>& guarded) {
  try {
    auto held = guarded.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

DictationState recording_state() { return DictationState{DictationState::Recording{}}; }

// A loop over channels the test feeds itself, as the daemon would start it.
class DictationRecordingLoop : public ::testing::Test {
 protected:
  // Can be called again within a test: the `emplace` calls drop the former senders. The channel
  // objects here die on return, which leaves the fixture's optionals holding the last chunk and
  // event senders outside the loop. The state is set to Recording before the thread exists, so the
  // loop never sees an older one.
  void start(bool auto_stop) {
    *shared.state->lock() = recording_state();
    auto chunk_channel = Channel<AudioChunk>::bounded(chunk_channel_capacity);
    auto event_channel = Channel<AudioEvent>::bounded(event_channel_capacity);
    auto stop_channel = Channel<StopSignal>::bounded(1);
    chunks.emplace(chunk_channel.sender);
    events.emplace(event_channel.sender);
    stop.emplace(stop_channel.sender);
    auto thread = start_recording_loop(RecordingLoopInput{std::move(chunk_channel.receiver),
                                                          std::move(event_channel.receiver), stop_channel.sender,
                                                          std::move(stop_channel.receiver), shared,
                                                          silence_chunk_threshold, auto_stop});
    ASSERT_TRUE(thread.has_value());
    // Assigning to a `std::thread` that is still joinable terminates the program, so a test that
    // starts twice must join in between.
    loop = std::move(*thread);
  }

  void send(std::vector<float> samples) { ASSERT_EQ(chunks->try_send(AudioChunk{std::move(samples)}), std::nullopt); }

  std::size_t buffered() { return shared.recording_buffer->lock()->size(); }
  std::uint32_t silent_count() { return *shared.silent_chunks->lock(); }
  // The loop lets go of its receivers when it ends.
  bool ended() { return chunks->is_closed(); }
  // Waits until the loop has taken `count` chunks and decided on the last.
  bool took(std::size_t count, std::uint32_t silent) {
    // Both conditions are needed, because the samples can be in the buffer before the count has
    // been updated for them.
    return eventually([&] { return buffered() == count * chunk_samples && silent_count() == silent; });
  }

  void TearDown() override {
    // The result is dropped on purpose: the loop may have ended already, or a signal may still be
    // queued. The signal must come before the join, since the senders held here would otherwise
    // keep a running loop waiting.
    if (stop) (void)stop->try_send(StopSignal{});
    if (loop.joinable()) loop.join();
  }

  RecordingShared shared;
  // Optional so that a test can close one channel by resetting its sender. After that `ended()`
  // must not be used, as it dereferences `chunks`.
  std::optional<Sender<AudioChunk>> chunks;
  std::optional<Sender<AudioEvent>> events;
  std::optional<Sender<StopSignal>> stop;
  std::thread loop;
};

TEST_F(DictationRecordingLoop, SixSilentChunksInARowEndTheLoopAndKeepTheState) {
  start(true);
  for (int i = 0; i < 5; ++i) send(silence());
  ASSERT_TRUE(took(5, 5));
  EXPECT_FALSE(ended());

  send(silence());
  ASSERT_TRUE(eventually([&] { return ended(); }));
  // The chunk that reaches the threshold is stored too, so six are kept and not five. Ending on
  // silence leaves the state at Recording, whereas a device event sets it to Idle.
  EXPECT_EQ(buffered(), 6 * chunk_samples);
  EXPECT_EQ(silent_count(), 6U);
  EXPECT_EQ(*shared.state->lock(), recording_state());
}

TEST_F(DictationRecordingLoop, SpeechAfterFiveSilentChunksStartsTheCountAgain) {
  start(true);
  for (int i = 0; i < 5; ++i) send(silence());
  send(speech());
  ASSERT_TRUE(took(6, 0));
  // Ten silent chunks have now been sent, but only the five since the speech count.
  for (int i = 0; i < 5; ++i) send(silence());
  ASSERT_TRUE(took(11, 5));
  EXPECT_FALSE(ended());

  send(silence());
  EXPECT_TRUE(eventually([&] { return ended(); }));
}

TEST_F(DictationRecordingLoop, WithoutAutoStopSilenceIsKeptUntilStop) {
  start(false);
  for (int i = 0; i < 8; ++i) send(silence());
  // Eight chunks are past the threshold of six. Polling the buffer alone is enough here, because
  // without auto-stop the count stays at zero.
  ASSERT_TRUE(eventually([&] { return buffered() == 8 * chunk_samples; }));
  EXPECT_FALSE(ended());
  EXPECT_EQ(silent_count(), 0U);

  ASSERT_EQ(stop->try_send(StopSignal{}), std::nullopt);
  EXPECT_TRUE(eventually([&] { return ended(); }));
  EXPECT_EQ(*shared.state->lock(), recording_state());
}

TEST_F(DictationRecordingLoop, DeviceEventsStopTheRecordingAndLeaveTheDaemonIdle) {
  const std::vector<std::pair<AudioEvent, std::string>> cases = {
      {AudioEvent{AudioEvent::DeviceDisconnected{"Connection terminated"}},
       "error Microphone disconnected: Connection terminated. Stopping recording."},
      {AudioEvent{AudioEvent::CaptureError{"daemon error: No input device available"}},
       "error Audio capture error: daemon error: No input device available. Stopping recording."},
  };
  for (const auto& [event, line] : cases) {
    SCOPED_TRACE(line);
    LogCapture log;
    start(true);
    ASSERT_EQ(events->try_send(event), std::nullopt);
    ASSERT_TRUE(eventually([&] { return ended(); }));
    // State and log are read without further waiting, so the loop must have written both before it
    // released its receivers.
    EXPECT_EQ(*shared.state->lock(), (DictationState{DictationState::Idle{}}));
    EXPECT_TRUE(log.has(line));
    // Needed before the next pass, whose `start` assigns a new thread to `loop`.
    loop.join();
  }
}

TEST_F(DictationRecordingLoop, APoisonedBufferLosesTheChunkAndAPoisonedStateKeepsItsValue) {
  poison(*shared.recording_buffer);
  poison(*shared.state);
  // `start` writes Recording through the poisoned guard, which works but does not clear the
  // poison. The loop itself refuses to change such a state, so the disconnect below ends it
  // without setting Idle.
  start(true);
  send(silence());
  // The silence is still counted though its samples could not be kept.
  ASSERT_TRUE(eventually([&] { return silent_count() == 1; }));
  EXPECT_EQ(buffered(), 0U);

  ASSERT_EQ(events->try_send(AudioEvent{AudioEvent::DeviceDisconnected{"gone"}}), std::nullopt);
  ASSERT_TRUE(eventually([&] { return ended(); }));
  EXPECT_EQ(*shared.state->lock(), recording_state());
}

TEST_F(DictationRecordingLoop, TheCapturesEndEndsTheLoopWithoutAStopRequest) {
  start(true);
  send(speech());
  send(speech());
  // The loop holds a sender of its own stop channel, so only the capture's
  // channels closing can end it here; what was queued is still taken.
  chunks.reset();
  events.reset();
  // `chunks` is empty by now, so the loop's end is seen through the stop channel, whose receiver
  // it also owned.
  ASSERT_TRUE(eventually([&] { return stop->is_closed(); }));
  loop.join();
  EXPECT_EQ(buffered(), 2 * chunk_samples);
  EXPECT_EQ(*shared.state->lock(), recording_state());
}

TEST_F(DictationRecordingLoop, OneClosedCaptureChannelKeepsTheLoopRunning) {
  start(false);
  events.reset();
  send(speech());
  // The count is zero before and after speech, so this wait really rests on the buffer: the chunk
  // arrived after the event channel had closed.
  ASSERT_TRUE(took(1, 0));
  EXPECT_FALSE(ended());
  ASSERT_EQ(stop->try_send(StopSignal{}), std::nullopt);
  ASSERT_TRUE(eventually([&] { return ended(); }));
}

// The loop's owner ends and joins it: by the time `stop`, a new `start` or
// the owner's destruction returns, the loop has let go of its channels.
TEST(DictationRecordingLoopThread, EveryWayTheOwnerEndsJoinsTheLoop) {
  struct Running {
    Sender<AudioChunk> chunks;
    Sender<AudioEvent> events;
  };
  RecordingShared shared;
  // Starts a loop that only its owner can end: the returned senders keep both capture channels
  // open, and no stop sender is kept outside the loop's input. `is_closed` on a returned sender
  // then tells whether that loop is gone.
  const auto run = [&](RecordingLoopThread& owner) {
    auto chunk_channel = Channel<AudioChunk>::bounded(chunk_channel_capacity);
    auto event_channel = Channel<AudioEvent>::bounded(event_channel_capacity);
    auto stop_channel = Channel<StopSignal>::bounded(1);
    Running running{chunk_channel.sender, event_channel.sender};
    EXPECT_TRUE(owner.start(RecordingLoopInput{std::move(chunk_channel.receiver), std::move(event_channel.receiver),
                                               stop_channel.sender, std::move(stop_channel.receiver), shared,
                                               silence_chunk_threshold, false}));
    EXPECT_FALSE(running.chunks.is_closed());
    return running;
  };
  {
    RecordingLoopThread owner;
    const Running first = run(owner);
    owner.stop();
    EXPECT_TRUE(first.chunks.is_closed());
    // Stopping again with no loop running has to be harmless.
    owner.stop();
    const Running second = run(owner);
    // Starting the third loop ends the second. The checks do not poll, so the join must be
    // complete when `start` returns.
    const Running third = run(owner);
    EXPECT_TRUE(second.chunks.is_closed());
    EXPECT_FALSE(third.chunks.is_closed());
  }
  // Declared outside the inner scope so its senders outlive the owner; otherwise their closing
  // could have ended the loop.
  std::optional<Running> last;
  {
    RecordingLoopThread owner;
    last = run(owner);
  }
  EXPECT_TRUE(last->chunks.is_closed());
  // Every loop had its own copy of `shared`, so a count of one shows that none of the four threads
  // still holds the buffer.
  EXPECT_EQ(shared.recording_buffer.use_count(), 1);
}

struct SilenceCase {
  const char* name;
  std::uint32_t count_before;
  std::vector<float> samples;
  bool stops;
  std::uint32_t count_after;
};

TEST(DictationSilence, CountsSilentChunksAndAsksForStopAtTheThreshold) {
  const auto max = std::numeric_limits<std::uint32_t>::max();
  // With a threshold of six, 4 + 1 = 5 goes on and 5 + 1 = 6 stops. At the largest value an
  // increment would wrap to 0 and lose the stop, so the count stays put and still asks for it.
  const std::vector<SilenceCase> cases = {
      {"the fifth silent chunk", 4, silence(), false, 5},
      {"the sixth silent chunk", 5, silence(), true, 6},
      {"speech resets the count", 5, speech(), false, 0},
      {"an empty chunk is silent", 5, {}, true, 6},
      {"the count saturates", max, silence(), true, max},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Guarded<std::uint32_t> count(c.count_before);
    auto stop_channel = Channel<StopSignal>::bounded(1);
    EXPECT_EQ(check_silence_auto_stop(c.samples, count, silence_chunk_threshold, stop_channel.sender), c.stops);
    EXPECT_EQ(*count.lock(), c.count_after);
    // The return value and the queued signal must agree. A fresh channel per case keeps a signal
    // from an earlier case out of this check.
    EXPECT_EQ(stop_channel.receiver.try_receive().has_value(), c.stops);
  }
}

TEST(DictationSilence, AFullStopChannelStillEndsTheLoopAndAPoisonedCountDecidesNothing) {
  platform::Guarded<std::uint32_t> count(5U);
  auto stop_channel = Channel<StopSignal>::bounded(1);
  ASSERT_EQ(stop_channel.sender.try_send(StopSignal{}), std::nullopt);
  // The single slot is taken, so the signal cannot be queued, but the caller is still told to end.
  EXPECT_TRUE(check_silence_auto_stop(silence(), count, silence_chunk_threshold, stop_channel.sender));

  poison(count);
  *count.lock() = 5;
  // From 5, one more silent chunk would reach the threshold; with the count poisoned the answer is
  // no and the value is not touched.
  EXPECT_FALSE(check_silence_auto_stop(silence(), count, silence_chunk_threshold, stop_channel.sender));
  EXPECT_EQ(*count.lock(), 5U);
}

TEST(DictationSilence, ARootMeanSquareOfExactlyTheThresholdIsSpeech) {
  // A square root of a rounded square gives the float back: this chunk's
  // root mean square is 0.01 itself.
  const std::vector<float> at_threshold{silence_rms_threshold, -silence_rms_threshold};
  ASSERT_EQ(chunk_rms(at_threshold), silence_rms_threshold);
  // The largest float below the threshold, so the two chunks lie on either side of a strict
  // less-than with nothing between them.
  const float below = std::nextafter(silence_rms_threshold, 0.0F);
  const std::vector<float> just_below{below, -below};
  ASSERT_LT(chunk_rms(just_below), silence_rms_threshold);

  platform::Guarded<std::uint32_t> count(5U);
  auto stop_channel = Channel<StopSignal>::bounded(1);
  EXPECT_FALSE(check_silence_auto_stop(at_threshold, count, silence_chunk_threshold, stop_channel.sender));
  EXPECT_EQ(*count.lock(), 0U);
  *count.lock() = 5;
  EXPECT_TRUE(check_silence_auto_stop(just_below, count, silence_chunk_threshold, stop_channel.sender));

  // Without a case of its own, an empty chunk would divide zero by zero and give NaN, which
  // compares as not silent.
  EXPECT_EQ(chunk_rms({}), 0.0F);
  EXPECT_EQ(chunk_rms(std::vector<float>{0.5F, -0.5F}), 0.5F);
}

// The capture and the loop together, as a recording runs them.
class DictationRecordingWithCapture : public ::testing::Test {
 protected:
  void start_recording() {
    *shared.state->lock() = recording_state();
    auto receivers = capture.start();
    ASSERT_TRUE(receivers.has_value());
    auto stop_channel = Channel<StopSignal>::bounded(1);
    stop.emplace(stop_channel.sender);
    auto thread = start_recording_loop(RecordingLoopInput{std::move(receivers->chunks), std::move(receivers->events),
                                                          stop_channel.sender, std::move(stop_channel.receiver),
                                                          shared, silence_chunk_threshold, true});
    ASSERT_TRUE(thread.has_value());
    loop = std::move(*thread);
  }
  // The chunk sender belongs to the capture here, so the stop channel is the one whose closing the
  // test can see.
  bool loop_ended() { return stop->is_closed(); }

  void TearDown() override {
    if (stop) (void)stop->try_send(StopSignal{});
    if (loop.joinable()) loop.join();
    capture.stop();
  }

  // Must stay above `capture`, which is initialised from it.
  std::shared_ptr<FakeAudioBackend> backend = std::make_shared<FakeAudioBackend>();
  AudioCapture capture{backend};
  RecordingShared shared;
  std::optional<Sender<StopSignal>> stop;
  std::thread loop;
};

TEST_F(DictationRecordingWithCapture, ACaptureThatCannotStartLeavesTheDaemonIdle) {
  LogCapture log;
  backend->fail_open_with("No input device available");
  start_recording();
  // `start_recording` succeeds even though the device cannot be opened: the failure travels to the
  // loop as an event and is handled like one that comes mid-recording.
  ASSERT_TRUE(eventually([&] { return loop_ended(); }));
  EXPECT_EQ(*shared.state->lock(), (DictationState{DictationState::Idle{}}));
  EXPECT_TRUE(log.has("error Audio capture error: daemon error: No input device available. Stopping recording."));
}

TEST_F(DictationRecordingWithCapture, AfterAutoStopTheRefusedChunksAreReportedOnce) {
  // A second and a half of silence from a file, then the microphone goes on.
  test::TempDir dir;
  {
    std::ofstream out(dir / "silence.f32", std::ios::binary);
    // Exactly the six chunks that trigger auto-stop, so the loop ends on the last one and the
    // buffer size is known.
    const auto quiet = std::vector<float>(6 * chunk_samples, 0.0F);
    out.write(reinterpret_cast<const char*>(quiet.data()), static_cast<std::streamsize>(quiet.size() * sizeof(float)));
  }
  backend->replay_on_start({test::samples_from_file(dir / "silence.f32")});
  LogCapture log;
  start_recording();
  ASSERT_TRUE(backend->wait_until_streaming());
  ASSERT_TRUE(eventually([&] { return loop_ended(); }));
  loop.join();
  EXPECT_EQ(shared.recording_buffer->lock()->size(), 6 * chunk_samples);

  // The loop has ended but the capture runs on, so these eight chunks meet a closed channel.
  // Delivery still succeeds for the backend, and the warning is logged once instead of eight
  // times.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(backend->deliver(speech()));
  EXPECT_EQ(log.count(closed_channel_warning), 1U);
  EXPECT_TRUE(capture.is_recording());
  EXPECT_EQ(*shared.state->lock(), recording_state());
}

}  // namespace
}  // namespace mw::dictation
