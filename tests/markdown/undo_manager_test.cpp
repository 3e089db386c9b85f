#include "core/markdown/undo_manager.hpp"

#include "core/text/utf16.hpp"
#include "tests/support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mw::markdown {
namespace undo_manager_test {

using namespace std::chrono_literals;

// Types `text` one character at a time, `gap` apart, as the editor records
// it: the whole text after each key.
void type(EditorUndoManager& history, test::ManualClock& clock, std::u16string& text, std::u16string_view keys,
          std::chrono::milliseconds gap) {
  for (const char16_t key : keys) {
    clock.advance(gap);
    text += key;
    history.record_change(text, text.size());
  }
}

// Undoes until nothing is left, returning each restored text.
std::vector<std::u16string> undo_all(EditorUndoManager& history) {
  std::vector<std::u16string> restored;
  while (const auto back = history.undo()) restored.push_back(back->content);
  return restored;
}

struct Fixture : ::testing::Test {
  test::ManualClock clock;
  EditorUndoManager history{clock};
};

using EditorUndo = Fixture;

TEST_F(EditorUndo, ABurstOfTypingIsOneStepAndAPauseStartsAnother) {
  history.reset(u"", 0);
  clock.advance(1s);
  std::u16string text;
  type(history, clock, text, u"abc", 100ms);
  EXPECT_EQ(undo_all(history), std::vector<std::u16string>{u""});

  history.reset(u"", 0);
  text.clear();
  clock.advance(1s);
  type(history, clock, text, u"a", 100ms);
  type(history, clock, text, u"b", 1000ms);
  // Exactly half a second is a pause too.
  type(history, clock, text, u"c", 500ms);
  EXPECT_EQ(undo_all(history), (std::vector<std::u16string>{u"ab", u"a", u""}));
}

TEST_F(EditorUndo, AKeystrokeRestartsTheWindowSoALongBurstStaysOneStep) {
  history.reset(u"", 0);
  clock.advance(1s);
  std::u16string text;
  type(history, clock, text, u"a long sentence typed steadily", 400ms);
  EXPECT_EQ(undo_all(history), std::vector<std::u16string>{u""});
}

TEST_F(EditorUndo, APasteIsItsOwnStepAndAReplacedCharacterMerges) {
  history.reset(u"ab", 2);
  clock.advance(1s);
  history.record_change(u"abc", 3);
  clock.advance(100ms);
  history.record_change(u"abcxy", 5);  // two characters at once
  clock.advance(100ms);
  history.record_change(u"abcxz", 5);  // one replaced by another
  clock.advance(100ms);
  history.record_change(u"abc", 3);  // two removed at once
  EXPECT_EQ(undo_all(history), (std::vector<std::u16string>{u"abcxz", u"abc", u"ab"}));
}

TEST_F(EditorUndo, LengthsAreCountedInCharactersNotCodeUnits) {
  history.reset(u"", 0);
  clock.advance(1s);
  // A flag is four code units and one character: typing it is a keystroke.
  history.record_change(u"a", 1);
  clock.advance(100ms);
  history.record_change(u"a\U0001F1E9\U0001F1EA", 2);
  clock.advance(100ms);
  // An accent joining the "e" keeps the count: it merges as well.
  history.record_change(u"a\U0001F1E9\U0001F1EAe", 3);
  clock.advance(100ms);
  history.record_change(u"a\U0001F1E9\U0001F1EAe\u0301", 3);
  // Two emoji at once are a paste.
  clock.advance(100ms);
  history.record_change(u"a\U0001F1E9\U0001F1EAe\u0301\U0001F44D\U0001F44E", 5);
  EXPECT_EQ(undo_all(history), (std::vector<std::u16string>{u"a\U0001F1E9\U0001F1EAe\u0301", u""}));
}

// On a line of hundreds of thousands of characters a keystroke is still
// told from a paste by the characters it added, wherever in the line and
// beside characters of several units.
TEST_F(EditorUndo, OnALongLineKeystrokesMergeAndAPasteIsAStepOfItsOwn) {
  std::u16string text;
  while (text.size() < 300000) text += u"w\u00f6rds \U0001F1E9\U0001F1EA e\u0301 ";
  history.reset(text, 0);
  clock.advance(1s);
  // At the start of a repeated unit of 14 code units.
  const std::size_t middle = text.size() / 2 / 14 * 14;
  for (const char16_t key : std::u16string(u"abc")) {
    clock.advance(100ms);
    text.insert(middle, 1, key);
    history.record_change(text, middle + 1);
  }
  // An accent joining the letter before it adds no character: it merges.
  clock.advance(100ms);
  text.insert(middle + 3, u"\u0301");
  history.record_change(text, middle + 4);
  const std::u16string typed = text;
  // Two flags at once are a paste.
  clock.advance(100ms);
  text.insert(10, u"\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA");
  history.record_change(text, 18);
  const std::vector<std::u16string> restored = undo_all(history);
  ASSERT_EQ(restored.size(), 2U);
  EXPECT_TRUE(restored[0] == typed);
  EXPECT_EQ(restored[1].size(), typed.size() - 4);
}

TEST_F(EditorUndo, ABoundaryOrAForcedEntryMakesTheNextCharacterAStepOfItsOwn) {
  history.reset(u"", 0);
  clock.advance(1s);
  std::u16string text;
  type(history, clock, text, u"ab", 100ms);
  history.mark_boundary();
  type(history, clock, text, u"c", 10ms);
  clock.advance(10ms);
  history.record_change(u"abcd", 4, /*force_new_entry=*/true);
  EXPECT_EQ(undo_all(history), (std::vector<std::u16string>{u"abc", u"ab", u""}));

  // Without a state to mark, a boundary does nothing.
  EditorUndoManager fresh(clock);
  fresh.mark_boundary();
  EXPECT_FALSE(fresh.current_snapshot().has_value());
  EXPECT_FALSE(fresh.can_undo());
}

TEST_F(EditorUndo, AQuickFirstKeystrokeMergesWithTheLoadedText) {
  history.reset(u"loaded", 0);
  clock.advance(100ms);
  history.record_change(u"loaded!", 7);
  EXPECT_FALSE(history.can_undo());
  EXPECT_FALSE(history.undo().has_value());
  EXPECT_EQ(history.current_snapshot()->content, u"loaded!");
}

TEST_F(EditorUndo, UndoThenRedoReturnsToTheStateBeforeTheUndo) {
  history.reset(u"", 0);
  clock.advance(1s);
  history.record_change(u"one", 3);
  clock.advance(1s);
  history.record_change(u"one two", 7);
  const EditorSnapshot before = *history.current_snapshot();

  const auto back = history.undo();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->content, u"one");
  EXPECT_EQ(back->cursor_offset, 3U);
  EXPECT_TRUE(history.can_redo());

  const auto forward = history.redo();
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(*forward, before);
  EXPECT_EQ(*history.current_snapshot(), before);
  EXPECT_FALSE(history.can_redo());
  EXPECT_TRUE(history.can_undo());
}

TEST_F(EditorUndo, NothingToUndoOrRedoGivesNoneAndChangesNothing) {
  EXPECT_FALSE(history.undo().has_value());
  EXPECT_FALSE(history.redo().has_value());
  // Never reset: a change is the current state, with nothing pushed.
  history.record_change(u"first", 5);
  EXPECT_FALSE(history.can_undo());
  EXPECT_EQ(history.current_snapshot()->content, u"first");

  history.reset(u"text", 4);
  const EditorSnapshot loaded = *history.current_snapshot();
  EXPECT_FALSE(history.undo().has_value());
  EXPECT_FALSE(history.redo().has_value());
  EXPECT_EQ(*history.current_snapshot(), loaded);
  EXPECT_FALSE(history.can_undo());
  EXPECT_FALSE(history.can_redo());
}

TEST_F(EditorUndo, TheSameTextAgainMovesOnlyTheCursorAndKeepsRedo) {
  history.reset(u"", 0);
  clock.advance(1s);
  history.record_change(u"abc", 3);
  ASSERT_TRUE(history.undo().has_value());
  ASSERT_TRUE(history.can_redo());

  // The restored text reported back as a change, with the cursor moved.
  clock.advance(1s);
  history.record_change(u"", 0);
  EXPECT_TRUE(history.can_redo());
  EXPECT_FALSE(history.can_undo());
  EXPECT_EQ(history.redo()->content, u"abc");

  // A different text ends redo.
  ASSERT_TRUE(history.undo().has_value());
  clock.advance(1s);
  history.record_change(u"x", 1);
  EXPECT_FALSE(history.can_redo());
  EXPECT_FALSE(history.redo().has_value());
  EXPECT_EQ(undo_all(history), std::vector<std::u16string>{u""});
}

TEST_F(EditorUndo, ResetForgetsTheHistory) {
  history.reset(u"", 0);
  clock.advance(1s);
  history.record_change(u"a", 1);
  clock.advance(1s);
  history.record_change(u"ab", 2);
  ASSERT_TRUE(history.undo().has_value());
  history.reset(u"next note", 0);
  EXPECT_FALSE(history.can_undo());
  EXPECT_FALSE(history.can_redo());
  EXPECT_EQ(history.current_snapshot()->content, u"next note");
  EXPECT_EQ(history.kept_bytes(), std::u16string(u"next note").size() * sizeof(char16_t));
}

TEST_F(EditorUndo, OnlyTheNewestHundredStepsAreKept) {
  history.reset(u"", 0);
  std::u16string text;
  for (int step = 1; step <= 150; ++step) {
    clock.advance(1s);
    text += u'x';
    history.record_change(text, text.size());
  }
  const std::vector<std::u16string> restored = undo_all(history);
  ASSERT_EQ(restored.size(), EditorUndoManager::max_entries);
  // The newest 100 earlier states: 149 characters down to 50.
  EXPECT_EQ(restored.front(), std::u16string(149, u'x'));
  EXPECT_EQ(restored.back(), std::u16string(50, u'x'));

  // All of them can be redone again, and then undone again.
  std::size_t redone = 0;
  while (history.redo()) ++redone;
  EXPECT_EQ(redone, EditorUndoManager::max_entries);
  EXPECT_EQ(history.current_snapshot()->content, text);
  EXPECT_EQ(undo_all(history).size(), EditorUndoManager::max_entries);
}

TEST_F(EditorUndo, ALargeNoteKeepsItsTextWithinTheByteBudgetAndItsNewestStep) {
  // 6 MB of text: ten whole copies would be far above the budget.
  std::u16string text(6'000'000, u'a');
  history.reset(text, 0);
  for (int edit = 0; edit < 10; ++edit) {
    clock.advance(1s);
    text[static_cast<std::size_t>(edit)] = u'b';
    text += u"!!";
    history.record_change(text, static_cast<std::size_t>(edit));
    EXPECT_LE(history.kept_bytes(), EditorUndoManager::max_kept_bytes);
  }
  const std::u16string before_last = text.substr(0, text.size() - 2);
  std::u16string expected_previous = before_last;
  expected_previous[9] = u'a';

  const auto back = history.undo();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->content, expected_previous);
  EXPECT_EQ(back->cursor_offset, 8U);
  EXPECT_LE(history.kept_bytes(), EditorUndoManager::max_kept_bytes);
  // Redo brings the newest text back.
  EXPECT_EQ(history.redo()->content, text);
}

TEST_F(EditorUndo, TheNewestStepStaysEvenWhenItAloneIsOverTheBudget) {
  const std::size_t over = EditorUndoManager::max_kept_bytes / sizeof(char16_t) + 1;
  history.reset(std::u16string(over, u'a'), 0);
  clock.advance(1s);
  history.record_change(std::u16string(over + 5, u'a'), 0);
  clock.advance(1s);
  history.record_change(std::u16string(over + 10, u'a'), 0);
  const auto back = history.undo();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->content.size(), over + 5);
  EXPECT_FALSE(history.can_undo());
}

// The monotonic reading of a manual clock with a wall clock that can be
// set apart from it, as a user or a time service sets the system clock.
class SettableWallClock final : public platform::Clock {
 public:
  explicit SettableWallClock(const test::ManualClock& steady) : steady_(steady) {}
  Instant monotonic_now() const override { return steady_.monotonic_now(); }
  Time wall_now() const override { return steady_.wall_now() + wall_shift_; }
  void shift_wall(std::chrono::system_clock::duration by) { wall_shift_ += by; }

 private:
  const test::ManualClock& steady_;
  std::chrono::system_clock::duration wall_shift_{};
};

TEST_F(EditorUndo, SettingTheWallClockNeitherMergesNorSplitsSteps) {
  SettableWallClock machine(clock);
  EditorUndoManager edits(machine);
  edits.reset(u"", 0);
  clock.advance(1s);
  edits.record_change(u"a", 1);
  // A pause, then the wall clock set back an hour: still a pause.
  clock.advance(1s);
  machine.shift_wall(-1h);
  edits.record_change(u"ab", 2);
  // A quick keystroke while the wall clock jumps a day ahead: still a burst.
  clock.advance(100ms);
  machine.shift_wall(24h);
  edits.record_change(u"abc", 3);
  EXPECT_EQ(undo_all(edits), (std::vector<std::u16string>{u"a", u""}));
}

}  // namespace undo_manager_test
}  // namespace mw::markdown

namespace mw::markdown {
namespace undo_manager_test {

// Edits given as edits and as whole texts, on text with surrogate pairs,
// clusters and CR LF line ends, each a step of its own or merged into a
// burst: undoing them all gives the first text back byte for byte, and
// redoing them all the last one, through every state between.
TEST_F(EditorUndo, RandomEditsUndoToTheFirstTextByteForByteAndRedoToTheLast) {
  const std::u16string pieces[] = {u"a", u"\r\n", u"\n", u"\U0001F468\u200D\U0001F469", u"e\u0301", u"**", u"xyz"};
  std::mt19937 random(184);
  std::u16string text = u"start\r\nof \U0001F1EB\U0001F1F7 a note\n";
  history.reset(text, 0);
  std::vector<std::u16string> states{text};
  // Fewer edits than the history keeps steps.
  for (int step = 0; step < 90; ++step) {
    // Mostly quick keys, now and then a pause: merged bursts and steps.
    clock.advance(step % 7 == 0 ? 1s : 100ms);
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
    const std::size_t removed =
        std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(3, text.size() - at))(random);
    const std::u16string& inserted = pieces[std::uniform_int_distribution<std::size_t>(0, 6)(random)];
    text.replace(at, removed, inserted);
    if (step % 2 == 0) {
      history.record_edit(at, removed, inserted, at + inserted.size());
    } else {
      history.record_change(text, at + inserted.size());
    }
    ASSERT_EQ(history.current_snapshot()->content, text);
    EXPECT_GE(history.kept_bytes(), text.size() * sizeof(char16_t));
  }
  std::vector<std::u16string> undone;
  while (const auto back = history.undo()) undone.push_back(back->content);
  ASSERT_FALSE(undone.empty());
  EXPECT_EQ(undone.back(), states.front());
  std::u16string last;
  std::size_t redone = 0;
  while (const auto forward = history.redo()) {
    last = forward->content;
    ++redone;
    // Each state on the way forward is one met on the way back.
    if (redone < undone.size()) {
      EXPECT_EQ(forward->content, undone[undone.size() - 1 - redone]);
    }
  }
  EXPECT_EQ(redone, undone.size());
  EXPECT_EQ(last, text);
}

// A thousand keys on a long note, each a step of its own: the history
// holds the note once and the keys, not a copy of the note per step.
TEST_F(EditorUndo, StepsOnALongNoteKeepTheirEditsNotCopiesOfTheNote) {
  std::u16string text(1'000'000, u'a');
  history.reset(text, 0);
  for (std::size_t key = 0; key < 1000; ++key) {
    clock.advance(1s);
    history.record_edit(500'000 + key, 0, u"b", 500'001 + key);
  }
  const std::size_t note_bytes = (text.size() + 1000) * sizeof(char16_t);
  EXPECT_LT(history.kept_bytes(), note_bytes + 64 * 1024);
  std::size_t steps = 0;
  std::optional<EditorSnapshot> back;
  while (auto each = history.undo()) {
    back = std::move(each);
    ++steps;
  }
  EXPECT_EQ(steps, EditorUndoManager::max_entries);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->content.size(), text.size() + 900);
}

}  // namespace undo_manager_test
}  // namespace mw::markdown
