/*
 * Runs complete recordings through the daemon's stop: the samples are transcribed, the transcript
 * is split into text and spoken commands, and the pieces are typed in order into the window noted
 * at the start. `DaemonRig` supplies the scripted transcript and a typing double that logs its
 * actions as strings such as "type:Hello." or "delete:8". Most tests go through `dictate`, which
 * also checks that the daemon is Idle with an empty buffer afterwards, whether or not the stop
 * succeeded.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "tests/core/dictation/daemon_rig.hpp"

namespace mw::dictation {
namespace {

using test::DaemonRig;
using Actions = std::vector<std::string>;

class DictationStopPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.place_model();
    rig_.enable(/*delete_commands=*/true);
  }

  // One recording of `transcript`, stopped; the state after it must be Idle.
  Result<std::string> dictate(std::string transcript, std::size_t samples = 16000) {
    // The default of 16000 samples is long enough to be transcribed. The checks below use EXPECT
    // because ASSERT returns void and cannot be used in a function that returns a value.
    rig_.record(samples, std::move(transcript));
    auto typed = rig_.daemon().stop_dictation();
    EXPECT_TRUE(rig_.daemon().get_state().is<DictationState::Idle>());
    EXPECT_TRUE(rig_.daemon().recording_shared().recording_buffer->lock()->empty());
    return typed;
  }

  DaemonRig rig_;
};

TEST_F(DictationStopPipelineTest, RecordingBelowTheMinimumIsNotTranscribed) {
  // One sample short of the minimum is no error: the stop succeeds with empty text and the
  // transcriber is never called. Exactly the minimum goes through.
  auto typed = dictate("hello there", minimum_recording_samples - 1);
  ASSERT_TRUE(typed) << typed.error().display();
  EXPECT_EQ(*typed, "");
  EXPECT_EQ(rig_.transcriptions(), 0);
  EXPECT_TRUE(rig_.typing_->snapshot().empty());

  auto at_minimum = dictate("hello there", minimum_recording_samples);
  ASSERT_TRUE(at_minimum) << at_minimum.error().display();
  EXPECT_EQ(rig_.transcriptions(), 1);
  EXPECT_EQ(*at_minimum, "Hello there.");
  EXPECT_EQ(rig_.typing_->snapshot(), Actions{"type:Hello there."});
}

TEST_F(DictationStopPipelineTest, FillerOnlyTranscriptTypesNothing) {
  auto typed = dictate("um, uh");
  ASSERT_TRUE(typed) << typed.error().display();
  // Filler removal leaves nothing, and no lone full stop is added to the empty text.
  EXPECT_EQ(*typed, "");
  EXPECT_TRUE(rig_.typing_->snapshot().empty());
}

TEST_F(DictationStopPipelineTest, TextAndCommandsAreTypedInOrderIntoTheWindowDictationBeganIn) {
  auto typed = dictate("first line new line second line comma bullet point");
  ASSERT_TRUE(typed) << typed.error().display();
  // The result is the typed pieces joined together. Text segments get their own capital and full
  // stop, so the spoken comma lands after one, as in "line.,".
  EXPECT_EQ(*typed, "First line.\nSecond line.,\u2022 ");
  EXPECT_EQ(rig_.typing_->snapshot(),
            (Actions{"type:First line.", "type:\n", "type:Second line.", "type:,", "type:\u2022 "}));
  // The focus moved on after the start: every injection still names the
  // window noted then, so the typing refuses a window the user switched to.
  std::lock_guard lock(rig_.typing_->mutex);
  for (const auto& target : rig_.typing_->targets) {
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->id, 77U);
  }
}

TEST_F(DictationStopPipelineTest, TheTargetIsTheWindowFocusedAtTheStart) {
  rig_.record(16000, "hello");
  {
    std::lock_guard lock(rig_.typing_->mutex);
    // Moves the focus between start and stop. The injection still names window 77, noted when
    // recording began, and not 99.
    rig_.typing_->focused = TargetWindow{99};
  }
  ASSERT_TRUE(rig_.daemon().stop_dictation());
  std::lock_guard lock(rig_.typing_->mutex);
  ASSERT_EQ(rig_.typing_->targets.size(), 1U);
  EXPECT_EQ(rig_.typing_->targets[0]->id, 77U);
}

TEST_F(DictationStopPipelineTest, AFailingSegmentLeavesTheEarlierOnesTyped) {
  // The second injection is the line feed. "Alpha." has been typed by then and stays, and "beta"
  // is never tried.
  rig_.typing_->failing_injection = 2;
  auto typed = dictate("alpha new line beta");
  ASSERT_FALSE(typed);
  // The failure reaches the caller as an error, while `dictate` has already checked that the
  // daemon went back to Idle.
  EXPECT_EQ(typed.error().display(), "daemon error: Keyboard injection failed");
  EXPECT_EQ(rig_.typing_->snapshot(), Actions{"type:Alpha."});
}

// A spoken stop types nothing itself and takes nothing back: the segments
// around it are typed in order, each text formatted on its own.
TEST_F(DictationStopPipelineTest, ASpokenStopKeepsWhatWasSaidAroundIt) {
  struct Case {
    const char* transcript;
    const char* typed;
    Actions actions;
  };
  // "stop", "end" and "cancel dictation" behave alike here: the words vanish but split the text,
  // so "before" and "after" become two sentences. Even "cancel" keeps what was said before it.
  const std::vector<Case> cases = {
      {"hello comma world stop dictation", "Hello.,World.", {"type:Hello.", "type:,", "type:World."}},
      {"one new line two end dictation", "One.\nTwo.", {"type:One.", "type:\n", "type:Two."}},
      {"hello world cancel dictation", "Hello world.", {"type:Hello world."}},
      {"before stop dictation after", "Before.After.", {"type:Before.", "type:After."}},
      {"cancel dictation", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    {
      std::lock_guard lock(rig_.typing_->mutex);
      // The log lasts as long as the rig, so without this a case would also see the actions of the
      // earlier ones.
      rig_.typing_->actions.clear();
    }
    auto typed = dictate(c.transcript);
    ASSERT_TRUE(typed) << typed.error().display();
    EXPECT_EQ(*typed, c.typed);
    EXPECT_EQ(rig_.typing_->snapshot(), c.actions);
  }
}

TEST_F(DictationStopPipelineTest, DeleteThatRemovesTheTextsTypedBeforeIt) {
  auto typed = dictate("hello there new line general delete that delete that delete that");
  ASSERT_TRUE(typed) << typed.error().display();
  // Only typed text enters the history: the line feed is not deleted, and
  // the third delete finds nothing.
  EXPECT_EQ(rig_.typing_->snapshot(),
            (Actions{"type:Hello there.", "type:\n", "type:General.", "delete:8", "delete:12"}));
  // The returned text is not shortened by deletes. The counts above are the lengths of the removed
  // texts, newest first: "General." has 8 characters, "Hello there." has 12.
  EXPECT_EQ(*typed, "Hello there.\nGeneral.");
}

TEST_F(DictationStopPipelineTest, DeleteCommandsActOnlyOnThisRecordingsText) {
  ASSERT_TRUE(dictate("typed earlier"));
  auto typed = dictate("delete that");
  ASSERT_TRUE(typed) << typed.error().display();
  // The history starts empty with a new recording, so "delete that" finds nothing and the earlier
  // text stays.
  EXPECT_EQ(rig_.typing_->snapshot(), Actions{"type:Typed earlier."});
}

TEST_F(DictationStopPipelineTest, DeleteLastWordKeepsTheEntry) {
  auto typed = dictate("alpha beta gamma delete last word delete last word");
  ASSERT_TRUE(typed) << typed.error().display();
  // "Alpha beta gamma." loses "gamma." both times: the history is unchanged.
  EXPECT_EQ(rig_.typing_->snapshot(), (Actions{"type:Alpha beta gamma.", "delete:6", "delete:6"}));
}

TEST_F(DictationStopPipelineTest, DestructiveCommandsFollowTheFrontmostApplicationsRule) {
  // The terminal's rule forbids destructive commands even though they are enabled in the settings.
  // The spoken words are then kept as ordinary text, giving one typed action and no delete.
  rig_.frontmost_ = "com.apple.Terminal";
  auto typed = dictate("ls delete that");
  ASSERT_TRUE(typed) << typed.error().display();
  const Actions actions = rig_.typing_->snapshot();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_NE(actions[0].find("delete that"), std::string::npos) << actions[0];

  // With no frontmost application known no rule applies, so the same words now delete. `rfind`
  // with position 0 tests for a prefix.
  rig_.frontmost_.reset();
  ASSERT_TRUE(dictate("ls delete that"));
  EXPECT_EQ(rig_.typing_->snapshot().back().rfind("delete:", 0), 0U);
}

TEST_F(DictationStopPipelineTest, CancelDuringProcessingLeavesIdleWhileThePipelineFinishes) {
  test::TranscriptScript& script = *rig_.script_;
  {
    std::lock_guard lock(script.mutex);
    script.held = true;
  }
  rig_.record(16000, "hello");
  // The stop blocks in the held transcription, so it needs its own thread for the test to look at
  // the state meanwhile.
  auto stopping = std::async(std::launch::async, [this] { return rig_.daemon().stop_dictation(); });
  {
    std::unique_lock lock(script.mutex);
    // Waits until the transcriber has really been reached. The predicate also covers the case
    // where it got there before this wait began.
    script.changed.wait(lock, [&] { return script.waiting; });
  }
  EXPECT_TRUE(rig_.daemon().get_state().is<DictationState::Processing>());
  ASSERT_TRUE(rig_.daemon().cancel_dictation());
  EXPECT_TRUE(rig_.daemon().get_state().is<DictationState::Idle>());
  {
    std::lock_guard lock(script.mutex);
    script.held = false;
  }
  script.changed.notify_all();
  auto typed = stopping.get();
  ASSERT_TRUE(typed) << typed.error().display();
  // Cancelling only resets the state: the transcription already under way completes and its text
  // is still returned. The daemon must stay Idle when the pipeline ends.
  EXPECT_EQ(*typed, "Hello.");
  EXPECT_TRUE(rig_.daemon().get_state().is<DictationState::Idle>());
}

TEST_F(DictationStopPipelineTest, TranscriptionFailureResetsToIdle) {
  // The engine's own transcription, with no model loaded into it.
  DaemonParts parts = rig_.parts();
  // With no substitute transcriber the daemon falls back to the engine, so the scripted text
  // "unused" plays no part.
  parts.transcriber = nullptr;
  rig_.daemon_.reset();
  auto made = DictationDaemon::create(std::move(parts));
  ASSERT_TRUE(made);
  rig_.daemon_ = std::move(*made);
  // The replacement is a new daemon and starts disabled, so the enabling done in `SetUp` has to be
  // repeated.
  rig_.enable();
  auto typed = dictate("unused");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().display(), "invalid state: No model loaded - call load_model() first");
  EXPECT_TRUE(rig_.typing_->snapshot().empty());
}

}  // namespace
}  // namespace mw::dictation
