// The tag picker over a provider that answers when the test says: what the
// sheet shows while its lists load and after, how a click, a new tag, an
// edit and a delete reach the notebook, and what is left when one fails.

#include "desktop/views/sheets/labels/label_picker.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QSignalSpy>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/labels/label_source.hpp"
#include "tests/desktop/views/sheets/labels/fake_label_providers.hpp"
#include "tests/desktop/views/sheets/labels/picker_rows.hpp"

namespace mw::test::label_picker_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using views::sheets::LabelKind;
using views::sheets::LabelPicker;
using views::sheets::LabelPickerRows;

// The word "offline" is also looked for in the sheet's error text, where it must be absent. Tests
// that check what is shown compare with sentence(offline), not with this text.
const MarblewickError offline{MarblewickErrorKind::network, "offline"};
// Refusals of a name use this one, so that an alert built from the wrong error would differ from
// sentence(offline).
const MarblewickError refused{MarblewickErrorKind::validation, "tag name taken"};

// The sentence a person reads for `error`.
QString sentence(const MarblewickError& error) { return kit::qt_text(kit::UserFriendlyError::message(error)); }

// A tag without a colour keeps std::nullopt, not an empty string. The editor opens such a tag on
// the default "#6EE7B7", while its row's colour role reads as an empty string.
models::Tag tag(std::string id, std::string name, std::optional<std::string> color = std::nullopt) {
  return models::Tag{.id = std::move(id), .name = std::move(name), .color = std::move(color)};
}

// The three differ on purpose, and tests lean on it: alpha has a description and a colour, beta
// has neither, gamma has a colour and an icon. Editing t1 shows that a description survives,
// editing t3 that an icon does, and opening t2 that the default colour steps in. The ids follow
// the list order, so row 0 is t1 and row 2 is t3.
std::vector<models::Tag> sample_tags() {
  return {
      models::Tag{.id = "t1", .name = "alpha", .description = "first", .color = "#FCA5A5"},
      tag("t2", "beta"),
      models::Tag{.id = "t3", .name = "gamma", .color = "#93C5FD", .icon = "star"},
  };
}

// The note comes first, then the tag. Both are strings, so a swap in the picker would compile, and
// only comparing with these calls shows it. "note-7" must stay equal to the note id the pickers
// below are built with.
LabelCall add_call(const std::string& tag_id) { return {"add_tag", {"note-7", tag_id}}; }
LabelCall remove_call(const std::string& tag_id) { return {"remove_tag", {"note-7", tag_id}}; }

class LabelPickerTest : public ::testing::Test {
 protected:
  // Some tests end with a call still waiting, such as the last click on "t-new". gtest runs
  // TearDown before the fixture's members are destroyed, so those calls end while the picker and
  // the counters still exist.
  void TearDown() override { provider.refuse_all_waiting(); }

  // A load answered with `all` and the note's `held`; the calls it made are
  // forgotten, so that a test sees only its own.
  void load(std::vector<models::Tag> all, std::vector<models::Tag> held) {
    // The load has to come first, since the two answers below need a request waiting to receive
    // them. An ASSERT that fails in this helper leaves only the helper: the calling test runs on,
    // with the load's calls still in the record.
    picker.load();
    provider.all_tags_calls.answer(std::move(all));
    provider.note_tags_calls.answer(std::move(held));
    ASSERT_TRUE(picker.has_loaded());
    ASSERT_FALSE(picker.has_error()) << picker.error_text().toStdString();
    provider.calls.clear();
  }
  // alpha, beta and gamma, with beta on the note.
  void load_sample() { load(sample_tags(), {tag("t2", "beta")}); }

  [[nodiscard]] std::vector<std::string> names() { return column(picker.rows(), "name"); }
  [[nodiscard]] std::vector<std::string> marks() { return marked(picker.rows()); }
  // The giving and taking calls, in order.
  [[nodiscard]] std::vector<LabelCall> links() const {
    std::vector<LabelCall> sent;
    for (const LabelCall& call : provider.calls) {
      // Fetches, creates, updates and deletes are passed over, so a test can compare the order of
      // the note's own changes whatever else was sent between them.
      if (call.name == "add_tag" || call.name == "remove_tag") sent.push_back(call);
    }
    return sent;
  }

  // Declared ahead of the picker because the picker's source is built over it. Members are
  // destroyed in reverse order, so the picker goes first and the provider outlives it.
  FakeTagProvider provider;
  // Counts the requests to close the sheet. Both counters stand before the picker, whose callbacks
  // reach them through `this`.
  int dismissed = 0;
  // Counts how often the host is told that the notebook changed. It is expected to move after an
  // accepted change, and to stay put on a load, a refused click, a refused edit or a refused
  // delete.
  int changed = 0;
  LabelPicker picker{LabelKind::tag, "note-7", views::sheets::tag_label_source(provider), [this] { ++dismissed; },
                     [this] { ++changed; }};
};

// ---- Load ------------------------------------------------------------------

TEST_F(LabelPickerTest, AsksForBothListsBeforeEitherIsAnsweredAndShowsNothingUntilBothAre) {
  // The spy is in place before the load starts, so the count of one checked below covers the whole
  // load: two answers arrive, but the sheet hears of it once.
  QSignalSpy loaded(&picker, &LabelPicker::hasLoadedChanged);
  EXPECT_FALSE(picker.has_loaded());

  picker.load();
  // Comparing the whole record fixes the order as well as the arguments. Neither request has been
  // answered here, so the second cannot have waited for the first.
  EXPECT_EQ(provider.calls, (std::vector<LabelCall>{{"fetch_all_tags", {}}, {"fetch_tags_for_note", {"note-7"}}}));
  EXPECT_EQ(provider.all_tags_calls.waiting(), 1u);
  EXPECT_EQ(provider.note_tags_calls.waiting(), 1u);

  // The note's own answered first: still nothing to show.
  provider.note_tags_calls.answer(std::vector<models::Tag>{tag("t2", "beta")});
  // An answer to one list alone must not count as loaded: the marks are known, but there are no
  // rows to put them on.
  EXPECT_FALSE(picker.has_loaded());
  EXPECT_EQ(picker.rows().count(), 0);

  provider.all_tags_calls.answer(sample_tags());
  EXPECT_TRUE(picker.has_loaded());
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(picker.has_error());
  EXPECT_EQ(picker.rows().count(), 3);
  EXPECT_EQ(changed, 0) << "a load changes nothing";
}

TEST_F(LabelPickerTest, ListsEveryTagInTheProvidersOrderMarkedFromTheNotesTags) {
  // Not alphabetical: the provider's order is the one shown. "ghost" holds
  // the note but is not in the full list, so it has no row.
  load({tag("t3", "zeta"), tag("t1", "alpha"), tag("t2", "mid")}, {tag("t1", "alpha"), tag("t9", "ghost")});

  EXPECT_EQ(names(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(column(picker.rows(), "labelId"), (std::vector<std::string>{"t3", "t1", "t2"}));
  // "t9" is among the note's tags too, yet only marks with a row are reported here.
  EXPECT_EQ(marks(), std::vector<std::string>{"t1"});
  EXPECT_EQ(picker.rows().count(), 3);

  // A click on the row-less tag has nothing to click.
  picker.toggle(QStringLiteral("t9"));
  // load() emptied the record, so anything in it now would have come from the click on "t9".
  EXPECT_TRUE(provider.calls.empty());
}

TEST_F(LabelPickerTest, AnEmptyNotebookLoadsToNoRows) {
  // Two empty answers are a successful load, not a failure: load() itself asserts that the picker
  // has loaded and has no error.
  load({}, {});
  EXPECT_EQ(picker.rows().count(), 0);
  EXPECT_EQ(picker.rows().rowCount(), 0);
  EXPECT_EQ(picker.empty_title(), "No Tags");
  EXPECT_EQ(picker.empty_description(), "Create a tag to organize your notes.");
}

// Each case has one fetch fail and the other succeed, because half a load must not be shown as a
// list. In the second case all three tags arrive, and the row count must still be 0.
TEST_F(LabelPickerTest, EitherFailedFetchShowsItsSentenceAndARetryShowsTheList) {
  struct Case {
    const char* failing;
    bool all_fails;
  };
  for (const Case& failing : {Case{"every tag", true}, Case{"the note's tags", false}}) {
    SCOPED_TRACE(failing.failing);
    FakeTagProvider fake;
    // A provider and a picker of its own for each case, so that no rows, error or waiting call
    // carries over from the case before.
    LabelPicker shown{LabelKind::tag, "note-7", views::sheets::tag_label_source(fake), {}, {}};
    shown.load();
    if (failing.all_fails) {
      fake.all_tags_calls.fail(offline);
      fake.note_tags_calls.answer(std::vector<models::Tag>{});
    } else {
      fake.all_tags_calls.answer(sample_tags());
      fake.note_tags_calls.fail(offline);
    }
    // Loaded means that the load has ended, not that it went well. The sheet has to leave its
    // loading state to show the error.
    EXPECT_TRUE(shown.has_loaded());
    EXPECT_TRUE(shown.has_error());
    EXPECT_EQ(shown.error_text(), sentence(offline));
    EXPECT_FALSE(shown.error_text().contains(QStringLiteral("offline"))) << "the error's own text goes to the log";
    EXPECT_EQ(shown.rows().count(), 0);

    // Made after the failure, so the single signal counted below is the one for clearing the error
    // as the retry starts.
    QSignalSpy error_changed(&shown, &LabelPicker::errorChanged);
    shown.load();
    EXPECT_FALSE(shown.has_error()) << "cleared as the retry starts";
    EXPECT_EQ(shown.error_text(), "");
    EXPECT_EQ(error_changed.count(), 1);

    fake.all_tags_calls.answer(sample_tags());
    fake.note_tags_calls.answer(std::vector<models::Tag>{tag("t3", "gamma")});
    EXPECT_FALSE(shown.has_error());
    EXPECT_EQ(column(shown.rows(), "name"), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // The first load never marked "t3", so this mark can only come from the retry's answers.
    EXPECT_EQ(marked(shown.rows()), std::vector<std::string>{"t3"});
  }
}

// Answers reach the oldest waiting request first, so each list gets the earlier load's outcome and
// then the later one's. The earlier load brings "stale" and the later one "fresh" and "new", which
// shows whose answers were used. An earlier failure must not leave an error over the later list,
// and an earlier success must not hide a later failure.
TEST_F(LabelPickerTest, TheLaterOfTwoOverlappingLoadsWins) {
  struct Case {
    const char* name;
    bool earlier_fails;
    bool later_fails;
  };
  for (const Case& overlap : {Case{"both answer", false, false}, Case{"the earlier fails", true, false},
                              Case{"the later fails", false, true}}) {
    SCOPED_TRACE(overlap.name);
    FakeTagProvider fake;
    LabelPicker shown{LabelKind::tag, "note-7", views::sheets::tag_label_source(fake), {}, {}};
    shown.load();
    shown.load();
    // Without two requests waiting the loads would not overlap, and the answers below would have
    // nothing to go to.
    ASSERT_EQ(fake.all_tags_calls.waiting(), 2u);

    if (overlap.earlier_fails) {
      fake.all_tags_calls.fail(offline);
    } else {
      fake.all_tags_calls.answer(std::vector<models::Tag>{tag("old", "stale")});
    }
    if (overlap.later_fails) {
      fake.all_tags_calls.fail(offline);
    } else {
      fake.all_tags_calls.answer(std::vector<models::Tag>{tag("t1", "fresh"), tag("t2", "new")});
    }
    // The note's tags are answered for both loads even where the other fetch failed, so that every
    // request is settled before the checks.
    fake.note_tags_calls.answer(std::vector<models::Tag>{tag("old", "stale")});
    fake.note_tags_calls.answer(std::vector<models::Tag>{tag("t2", "new")});

    EXPECT_TRUE(shown.has_loaded());
    EXPECT_EQ(shown.has_error(), overlap.later_fails);
    // With the later load failed there is no list to compare, so only the error is checked for
    // that case.
    if (!overlap.later_fails) {
      EXPECT_EQ(column(shown.rows(), "name"), (std::vector<std::string>{"fresh", "new"}));
      EXPECT_EQ(marked(shown.rows()), std::vector<std::string>{"t2"});
    }
  }
}

// ---- Toggle ----------------------------------------------------------------

TEST_F(LabelPickerTest, AClickShowsItsMarkAtOnceAndSendsTheNoteThenTheTag) {
  load_sample();
  // QML repaints a row's bindings on the model's dataChanged. A mark changed without that signal
  // would be right in the model and wrong on the screen.
  QSignalSpy rows_changed(&picker.rows(), &QAbstractItemModel::dataChanged);

  picker.toggle(QStringLiteral("t1"));
  EXPECT_EQ(marks(), (std::vector<std::string>{"t1", "t2"})) << "before the notebook answers";
  EXPECT_EQ(rows_changed.count(), 1) << "the list is told, so the mark is drawn";
  EXPECT_EQ(provider.calls, std::vector<LabelCall>{add_call("t1")});
  // The mark is a guess until the notebook answers, so the host is not told yet: other views would
  // read the old state.
  EXPECT_EQ(changed, 0);

  provider.add_calls.answer({});
  // The answer confirms the mark set by the click. Applying it as a second toggle would take t1
  // off again here.
  EXPECT_EQ(marks(), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(changed, 1);

  picker.toggle(QStringLiteral("t2"));
  EXPECT_EQ(marks(), std::vector<std::string>{"t1"});
  EXPECT_EQ(provider.calls.back(), remove_call("t2"));
  provider.remove_calls.answer({});
  EXPECT_EQ(marks(), std::vector<std::string>{"t1"});
  EXPECT_EQ(changed, 2);
  EXPECT_FALSE(picker.shows_alert());
}

// The sample note holds only t2, so a refused giving of t1 and a refused taking of t2 must both
// end with t2 alone marked. A failed click raises an alert and leaves the list up, unlike a failed
// load, which shows its error with no rows.
TEST_F(LabelPickerTest, ARefusedClickPutsTheMarkBackAndAlertsOverTheList) {
  struct Case {
    const char* id;
    bool giving;  // else taking
  };
  for (const Case& click : {Case{"t1", true}, Case{"t2", false}}) {
    SCOPED_TRACE(click.id);
    FakeTagProvider fake;
    int told = 0;
    LabelPicker shown{LabelKind::tag, "note-7", views::sheets::tag_label_source(fake), {}, [&] { ++told; }};
    shown.load();
    fake.all_tags_calls.answer(sample_tags());
    fake.note_tags_calls.answer(std::vector<models::Tag>{tag("t2", "beta")});

    shown.toggle(QString::fromUtf8(click.id));
    if (click.giving) {
      fake.add_calls.fail(offline);
    } else {
      fake.remove_calls.fail(offline);
    }

    EXPECT_EQ(marked(shown.rows()), std::vector<std::string>{"t2"}) << "as the notebook holds it";
    EXPECT_TRUE(shown.shows_alert());
    EXPECT_EQ(shown.alert_message(), sentence(offline));
    EXPECT_FALSE(shown.has_error()) << "the list stays";
    EXPECT_EQ(shown.rows().count(), 3);
    // Nothing changed in the notebook, so there is nothing for other views to refresh.
    EXPECT_EQ(told, 0);

    shown.dismissAlert();
    EXPECT_FALSE(shown.shows_alert());
  }
}

// The mark follows the last click at once, while calls for the same tag go out one at a time. Sent
// together, the giving and the taking could be carried out in either order, and the note might end
// up holding a tag shown as off.
TEST_F(LabelPickerTest, TwoQuickClicksAreSentOneAfterTheOtherInOrder) {
  load_sample();
  picker.toggle(QStringLiteral("t1"));
  picker.toggle(QStringLiteral("t1"));

  EXPECT_EQ(marks(), std::vector<std::string>{"t2"}) << "as the last click left it";
  EXPECT_EQ(links(), std::vector<LabelCall>{add_call("t1")}) << "the second waits for the first";

  provider.add_calls.answer({});
  // Answering the first call is what releases the second: the taking appears in the record only
  // now.
  EXPECT_EQ(links(), (std::vector<LabelCall>{add_call("t1"), remove_call("t1")}));
  EXPECT_EQ(marks(), std::vector<std::string>{"t2"}) << "the first answer does not bring the mark back";

  provider.remove_calls.answer({});
  EXPECT_EQ(marks(), std::vector<std::string>{"t2"});
  EXPECT_EQ(links(), (std::vector<LabelCall>{add_call("t1"), remove_call("t1")}));
  EXPECT_EQ(provider.links.most_at_once_for_one(), 1);
  // Only a lower bound: the picker may tell the host after each answer or once when both are done.
  EXPECT_GE(changed, 1);
  EXPECT_FALSE(picker.shows_alert());
}

TEST_F(LabelPickerTest, ThreeQuickClicksEndWithTheTagOnTheNote) {
  load_sample();
  // t1 starts off the note, so the marks go on, off, on. An odd number of clicks ends opposite to
  // where it began.
  for (int click = 0; click < 3; ++click) picker.toggle(QStringLiteral("t1"));
  EXPECT_EQ(marks(), (std::vector<std::string>{"t1", "t2"}));

  // Whatever each answer brings next, until nothing is out.
  while (provider.add_calls.waiting() + provider.remove_calls.waiting() > 0) {
    // An answer may make the picker send its next call from inside answer(), so both queues are
    // looked at again on each turn until neither holds anything.
    if (provider.add_calls.waiting() > 0) provider.add_calls.answer({});
    if (provider.remove_calls.waiting() > 0) provider.remove_calls.answer({});
  }

  EXPECT_EQ(marks(), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(provider.links.most_at_once_for_one(), 1);
  // Sent alternately, beginning and ending with giving it (three calls, or
  // the last two folded away).
  const std::vector<LabelCall> sent = links();
  ASSERT_FALSE(sent.empty());
  // One or three calls are both right: add alone, or add, remove, add. An even number would end
  // with a taking and leave the tag off the note, against the mark.
  EXPECT_EQ(sent.size() % 2, 1u);
  // Even places must be givings and odd places takings. With three calls that reads 0 add, 1
  // remove, 2 add.
  for (std::size_t at = 0; at < sent.size(); ++at)
    EXPECT_EQ(sent[at], at % 2 == 0 ? add_call("t1") : remove_call("t1")) << at;
}

TEST_F(LabelPickerTest, ARefusedFirstClickDropsTheClicksQueuedBehindIt) {
  // Two clicks leave the tag off the note, three on it; either way the
  // first is refused and the mark shows what the notebook holds: off.
  for (const int clicks : {2, 3}) {
    SCOPED_TRACE(clicks);
    FakeTagProvider fake;
    // No callbacks are passed, yet the last click below succeeds, so the picker also has to work
    // with no host to tell.
    LabelPicker shown{LabelKind::tag, "note-7", views::sheets::tag_label_source(fake), {}, {}};
    shown.load();
    fake.all_tags_calls.answer(sample_tags());
    fake.note_tags_calls.answer(std::vector<models::Tag>{});

    for (int click = 0; click < clicks; ++click) shown.toggle(QStringLiteral("t1"));
    // Only the first giving has been sent at this point. The later clicks were made on the belief
    // that it would succeed, so its refusal settles them too.
    fake.add_calls.fail(refused);

    EXPECT_TRUE(marked(shown.rows()).empty());
    EXPECT_EQ(fake.add_calls.waiting() + fake.remove_calls.waiting(), 0u) << "nothing more is sent";
    EXPECT_EQ(fake.calls.back(), add_call("t1"));
    // One call in all, whether two or three clicks were made. This also catches a queued call that
    // was sent and settled before the check.
    EXPECT_EQ(fake.calls_named("add_tag").size() + fake.calls_named("remove_tag").size(), 1u);
    EXPECT_EQ(shown.alert_message(), sentence(refused));

    // The next click starts afresh from what the notebook holds.
    shown.toggle(QStringLiteral("t1"));
    // A giving, not a taking: had the dropped clicks left their mark behind, this click would have
    // tried to remove t1.
    EXPECT_EQ(fake.calls.back(), add_call("t1"));
    fake.add_calls.answer({});
    EXPECT_EQ(marked(shown.rows()), std::vector<std::string>{"t1"});
  }
}

// Calls wait in line per tag, not per picker. Two different tags cannot undo each other, so both
// may be out together, and one's refusal must not touch the other's mark.
TEST_F(LabelPickerTest, ClicksOnTwoTagsRunSideBySide) {
  load_sample();
  picker.toggle(QStringLiteral("t1"));
  picker.toggle(QStringLiteral("t3"));
  EXPECT_EQ(links(), (std::vector<LabelCall>{add_call("t1"), add_call("t3")})) << "neither waits for the other";
  EXPECT_EQ(provider.add_calls.waiting(), 2u);

  // The oldest waiting call is settled first: this answers t1, and the failure after it goes to
  // t3.
  provider.add_calls.answer({});
  provider.add_calls.fail(offline);

  EXPECT_EQ(marks(), (std::vector<std::string>{"t1", "t2"})) << "t1 given, t3 refused";
  EXPECT_TRUE(picker.shows_alert());
  // Two calls ended but only one was accepted, so the host is told once.
  EXPECT_EQ(changed, 1);
}

// The fresh lists say t2 alone is on the note, but t1 is being given and t2 taken. The marks the
// clicks promised must win over what was fetched: t1 shown, t2 not. Otherwise the reload would
// flip both marks back until the answers came.
TEST_F(LabelPickerTest, AReloadWhileAClickIsOutKeepsTheClicksMark) {
  load_sample();
  picker.toggle(QStringLiteral("t1"));
  picker.toggle(QStringLiteral("t2"));

  // The notebook does not have either change yet when the lists come back.
  picker.load();
  provider.all_tags_calls.answer(sample_tags());
  provider.note_tags_calls.answer(std::vector<models::Tag>{tag("t2", "beta")});
  EXPECT_EQ(marks(), std::vector<std::string>{"t1"});

  provider.add_calls.answer({});
  provider.remove_calls.answer({});
  EXPECT_EQ(marks(), std::vector<std::string>{"t1"});
  EXPECT_FALSE(picker.shows_alert());
}

// ---- Create ----------------------------------------------------------------

TEST_F(LabelPickerTest, TheNewTagEditorStartsEmptyInTheDefaultColour) {
  load_sample();
  // Even after editing another tag with its own name and colour.
  ASSERT_TRUE(picker.startEdit(QStringLiteral("t1")));
  picker.cancelEdit();
  EXPECT_FALSE(picker.show_editor());

  QSignalSpy can_save(&picker, &LabelPicker::canSaveChanged);
  picker.startCreate();
  EXPECT_TRUE(picker.show_editor());
  EXPECT_FALSE(picker.is_editing());
  EXPECT_EQ(picker.edit_name(), "");
  EXPECT_EQ(picker.edit_color(), "#6EE7B7");
  EXPECT_FALSE(picker.can_save());

  picker.set_edit_name(QStringLiteral("p"));
  EXPECT_TRUE(picker.can_save());
  EXPECT_GE(can_save.count(), 1);
  picker.set_edit_name(QString());
  EXPECT_FALSE(picker.can_save());
  // save() checks can_save itself. A disabled button alone would not stop a save that comes from
  // the keyboard.
  picker.save();
  EXPECT_TRUE(provider.calls.empty()) << "no name, nothing sent";
}

// A create takes two calls: the tag is made, then given to the note under the id in the answer.
// The host is told once, after the second. The new row goes to the end, so the three sample rows
// keep their places.
TEST_F(LabelPickerTest, ANewTagIsMadeAsTypedThenGivenToTheNoteAndListedLast) {
  struct Case {
    const char* typed;
    std::optional<const char*> color;  // none: left at the default
  };
  // A tag name holds no space (the sheet keeps Create off for one): only
  // letters, digits, "-" and "_", sent as typed.
  for (const Case& typed : {Case{"plans", "#C4B5FD"}, Case{"   ", std::nullopt}, Case{"Two_Words-2", "#FCA5A5"}}) {
    SCOPED_TRACE(typed.typed);
    FakeTagProvider fake;
    int told = 0;
    LabelPicker shown{LabelKind::tag, "note-7", views::sheets::tag_label_source(fake), {}, [&] { ++told; }};
    shown.load();
    fake.all_tags_calls.answer(sample_tags());
    fake.note_tags_calls.answer(std::vector<models::Tag>{tag("t2", "beta")});
    fake.calls.clear();

    shown.startCreate();
    shown.set_edit_name(QString::fromUtf8(typed.typed));
    // Where no colour is given the setter is not called at all, so the "#6EE7B7" expected in the
    // call is the one startCreate() put there.
    if (typed.color) shown.set_edit_color(QString::fromUtf8(*typed.color));
    const std::string color = typed.color.value_or("#6EE7B7");
    shown.save();

    EXPECT_EQ(fake.calls, std::vector<LabelCall>({{"create_tag", {typed.typed, color}}}));
    fake.create_calls.answer(tag("t-new", typed.typed, color));
    EXPECT_EQ(fake.calls.back(), add_call("t-new")) << "under the id the core gave";
    EXPECT_EQ(told, 0) << "not before the note has it";
    fake.add_calls.answer({});

    EXPECT_EQ(column(shown.rows(), "name"), (std::vector<std::string>{"alpha", "beta", "gamma", typed.typed}));
    EXPECT_EQ(column(shown.rows(), "color").back(), color);
    EXPECT_EQ(marked(shown.rows()), (std::vector<std::string>{"t2", "t-new"}));
    EXPECT_FALSE(shown.show_editor());
    EXPECT_FALSE(shown.saving());
    EXPECT_FALSE(shown.shows_alert());
    EXPECT_EQ(told, 1);
    // One create and one giving: putting the new tag in the list needs no reload.
    EXPECT_EQ(fake.calls.size(), 2u);
  }
}

// A save stays running across both of its calls, so neither a second save before the create is
// answered nor one before the giving is may make another tag.
TEST_F(LabelPickerTest, WhileASaveRunsItCannotBeSentAgain) {
  load_sample();
  picker.startCreate();
  picker.set_edit_name(QStringLiteral("plans"));
  QSignalSpy saving(&picker, &LabelPicker::savingChanged);

  picker.save();
  EXPECT_TRUE(picker.saving());
  EXPECT_FALSE(picker.can_save());
  picker.save();
  EXPECT_EQ(provider.calls_named("create_tag").size(), 1u);

  provider.create_calls.answer(tag("t-new", "plans", "#6EE7B7"));
  EXPECT_TRUE(picker.saving()) << "until the note has it too";
  EXPECT_FALSE(picker.can_save());
  picker.save();
  provider.add_calls.answer({});

  EXPECT_FALSE(picker.saving());
  // Once on and once off. A third signal would mean that saving dropped between the create and the
  // giving, when a save could slip in.
  EXPECT_EQ(saving.count(), 2);
  EXPECT_EQ(provider.calls_named("create_tag").size(), 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma", "plans"})) << "one tag, not two";

  // A Return that arrives as the editor closes makes nothing either.
  EXPECT_FALSE(picker.show_editor());
  EXPECT_FALSE(picker.can_save());
  picker.save();
  EXPECT_EQ(provider.calls_named("create_tag").size(), 1u);
}

// No tag was made, so the typed name and colour are kept for another try, and with no id to give
// there is no call for the note.
TEST_F(LabelPickerTest, ARefusedNewTagKeepsTheEditorAsTyped) {
  load_sample();
  picker.startCreate();
  picker.set_edit_name(QStringLiteral("alpha"));
  picker.set_edit_color(QStringLiteral("#93C5FD"));
  picker.save();
  provider.create_calls.fail(refused);

  EXPECT_TRUE(picker.show_editor());
  EXPECT_EQ(picker.edit_name(), "alpha");
  EXPECT_EQ(picker.edit_color(), "#93C5FD");
  EXPECT_FALSE(picker.saving());
  EXPECT_TRUE(picker.can_save()) << "the user may try again";
  EXPECT_EQ(picker.alert_message(), sentence(refused));
  EXPECT_FALSE(picker.has_error());
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_TRUE(links().empty());
  EXPECT_EQ(changed, 0);
}

// The create went through and only the giving failed. Leaving the editor open as for a refused
// create would invite a second tag of the same name, so it closes and the tag is listed without a
// mark.
TEST_F(LabelPickerTest, ANewTagTheNoteCouldNotTakeIsListedUnassigned) {
  load_sample();
  picker.startCreate();
  picker.set_edit_name(QStringLiteral("plans"));
  picker.save();
  provider.create_calls.answer(tag("t-new", "plans", "#6EE7B7"));
  provider.add_calls.fail(offline);

  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma", "plans"}));
  EXPECT_EQ(marks(), std::vector<std::string>{"t2"});
  EXPECT_FALSE(picker.show_editor()) << "so the name is not tried again";
  EXPECT_FALSE(picker.saving());
  EXPECT_EQ(picker.alert_message(), sentence(offline));
  EXPECT_EQ(provider.calls_named("create_tag").size(), 1u);
  // The tag exists now, so the other views are told.
  EXPECT_EQ(changed, 1);

  // The plus button starts a fresh one, and a click gives the listed tag.
  picker.startCreate();
  EXPECT_EQ(picker.edit_name(), "");
  picker.toggle(QStringLiteral("t-new"));
  EXPECT_EQ(provider.calls.back(), add_call("t-new"));
}

// The rename's answer still updates its row, but the editor on screen by then belongs to another
// tag. Closing it or resetting its fields on any finished save would throw away what the user is
// typing.
TEST_F(LabelPickerTest, ASaveThatEndsAfterItsEditorWasCancelledLeavesTheNextEditorOpen) {
  load_sample();
  ASSERT_TRUE(picker.startEdit(QStringLiteral("t1")));
  picker.set_edit_name(QStringLiteral("renamed"));
  picker.save();
  // Cancelling closes the editor but does not call back the update already sent, which is answered
  // further down.
  picker.cancelEdit();
  picker.startCreate();
  picker.set_edit_name(QStringLiteral("next"));

  provider.update_calls.answer({});
  EXPECT_EQ(names(), (std::vector<std::string>{"renamed", "beta", "gamma"}));
  EXPECT_TRUE(picker.show_editor()) << "the new tag's editor is not closed by the rename";
  EXPECT_FALSE(picker.is_editing());
  EXPECT_EQ(picker.edit_name(), "next");
  EXPECT_TRUE(picker.can_save());
}

// ---- Edit ------------------------------------------------------------------

TEST_F(LabelPickerTest, TheEditorOpensOnTheTagsNameAndColourOrTheDefault) {
  load_sample();
  struct Case {
    const char* id;
    const char* name;
    const char* color;
  };
  for (const Case& row : {Case{"t1", "alpha", "#FCA5A5"}, Case{"t2", "beta", "#6EE7B7"}}) {
    SCOPED_TRACE(row.id);
    QSignalSpy editor(&picker, &LabelPicker::editorChanged);
    EXPECT_TRUE(picker.startEdit(QString::fromUtf8(row.id)));
    EXPECT_TRUE(picker.show_editor());
    EXPECT_TRUE(picker.is_editing());
    EXPECT_EQ(picker.edit_name(), row.name);
    EXPECT_EQ(picker.edit_color(), row.color);
    EXPECT_TRUE(picker.can_save());
    EXPECT_GE(editor.count(), 1);
    picker.cancelEdit();
  }
  // An id with no row returns false and opens nothing, so a caller can tell that there is nothing
  // to edit.
  EXPECT_FALSE(picker.startEdit(QStringLiteral("t9")));
  EXPECT_FALSE(picker.show_editor());
  EXPECT_TRUE(provider.calls.empty());
  EXPECT_EQ(changed, 0);
}

// The answer to an update carries no tag, so the picker writes the sent name and colour into the
// row it already holds. The row's id, place, icon, description and mark must come through
// unchanged.
TEST_F(LabelPickerTest, ASavedEditSendsTheNameAndColourAndKeepsTheRest) {
  load_sample();
  ASSERT_TRUE(picker.startEdit(QStringLiteral("t3")));
  picker.set_edit_name(QStringLiteral("renamed"));
  picker.set_edit_color(QStringLiteral("#C4B5FD"));
  picker.save();

  // No icon sent: the stored one stays.
  EXPECT_EQ(provider.calls, std::vector<LabelCall>({{"update_tag", {"t3", "renamed", "#C4B5FD", std::nullopt}}}));
  EXPECT_TRUE(picker.saving());
  provider.update_calls.answer({});

  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "renamed"}));
  EXPECT_EQ(role_of(picker.rows(), 2, "color").toString(), "#C4B5FD");
  EXPECT_EQ(role_of(picker.rows(), 2, "icon").toString(), "star");
  EXPECT_EQ(picker.rows().labels()[2].id, "t3");
  EXPECT_EQ(marks(), std::vector<std::string>{"t2"});
  EXPECT_FALSE(picker.show_editor());
  EXPECT_FALSE(picker.saving());
  EXPECT_EQ(changed, 1);

  // A described tag keeps its description.
  ASSERT_TRUE(picker.startEdit(QStringLiteral("t1")));
  picker.set_edit_name(QStringLiteral("first_one"));
  picker.save();
  provider.update_calls.answer({});
  EXPECT_EQ(picker.rows().labels()[0].name, "first_one");
  EXPECT_EQ(picker.rows().labels()[0].description, "first");
  // Only the name was set this time, so the colour sent and kept is the one the editor opened
  // with.
  EXPECT_EQ(picker.rows().labels()[0].color, "#FCA5A5");
}

TEST_F(LabelPickerTest, ARefusedEditKeepsTheEditorAndTheOldRow) {
  load_sample();
  ASSERT_TRUE(picker.startEdit(QStringLiteral("t1")));
  // Another row already has this name. The picker sends it all the same: whether a name is taken
  // is decided by the provider's answer.
  picker.set_edit_name(QStringLiteral("beta"));
  picker.save();
  provider.update_calls.fail(refused);

  EXPECT_TRUE(picker.show_editor());
  EXPECT_TRUE(picker.is_editing());
  EXPECT_EQ(picker.edit_name(), "beta");
  EXPECT_FALSE(picker.saving());
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(role_of(picker.rows(), 0, "color").toString(), "#FCA5A5");
  EXPECT_EQ(picker.alert_message(), sentence(refused));
  EXPECT_EQ(changed, 0);
}

// ---- Delete ----------------------------------------------------------------

TEST_F(LabelPickerTest, DeleteAsksFirstAndCancelChangesNothing) {
  load_sample();
  EXPECT_EQ(picker.delete_title(), "Delete Tag?");
  EXPECT_FALSE(picker.show_delete_confirmation());

  EXPECT_TRUE(picker.askDelete(QStringLiteral("t1")));
  EXPECT_TRUE(picker.show_delete_confirmation());
  EXPECT_EQ(picker.delete_message(), "Are you sure you want to delete \"alpha\"?");

  picker.cancelDelete();
  EXPECT_FALSE(picker.show_delete_confirmation());
  picker.confirmDelete();
  EXPECT_TRUE(provider.calls.empty()) << "a cancelled question deletes nothing";
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  // An id with no row puts up no question, as there would be no name to show in it.
  EXPECT_FALSE(picker.askDelete(QStringLiteral("t9")));
  EXPECT_FALSE(picker.show_delete_confirmation());
  EXPECT_EQ(changed, 0);
}

// The question closes as soon as it is confirmed, but the row stays until the notebook agrees. A
// click's mark is shown ahead of its answer; a delete is not.
TEST_F(LabelPickerTest, AConfirmedDeleteRemovesTheRowAndItsMark) {
  load_sample();
  ASSERT_TRUE(picker.askDelete(QStringLiteral("t2")));
  picker.confirmDelete();
  EXPECT_FALSE(picker.show_delete_confirmation());
  EXPECT_EQ(provider.calls, std::vector<LabelCall>({{"delete_tag", {"t2"}}}));
  EXPECT_EQ(changed, 0);

  provider.delete_calls.answer({});
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "gamma"}));
  EXPECT_EQ(picker.rows().count(), 2);
  EXPECT_TRUE(marks().empty());
  // Asked by id, because marks() reports rows only: an assignment left behind for the removed tag
  // would not show there.
  EXPECT_FALSE(picker.rows().is_assigned("t2"));
  EXPECT_EQ(changed, 1);
}

TEST_F(LabelPickerTest, ARefusedDeleteKeepsTheRow) {
  load_sample();
  ASSERT_TRUE(picker.askDelete(QStringLiteral("t2")));
  picker.confirmDelete();
  provider.delete_calls.fail(offline);

  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(marks(), std::vector<std::string>{"t2"});
  EXPECT_EQ(picker.alert_message(), sentence(offline));
  EXPECT_FALSE(picker.has_error());
  EXPECT_EQ(changed, 0);
}

// ---- The sheet -------------------------------------------------------------

TEST_F(LabelPickerTest, DoneOnlyAsksTheHostToCloseTheSheet) {
  load_sample();
  picker.startCreate();
  picker.dismiss();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(provider.calls.empty());
}

TEST_F(LabelPickerTest, TheKindsTexts) {
  EXPECT_EQ(picker.kind_name(), "tag");
  EXPECT_EQ(picker.note_id(), "note-7");
  EXPECT_EQ(picker.title(), "Tags");
  EXPECT_EQ(picker.create_accessible_name(), "Create new tag");
  EXPECT_EQ(picker.empty_title(), "No Tags");
  EXPECT_EQ(picker.delete_title(), "Delete Tag?");
  EXPECT_EQ(picker.palette().size(), 10);
}

// QML looks roles up by name, so a renamed or missing role would fail only at run time. Alpha and
// beta together cover a set and an unset colour, and a tag off and on the note.
TEST_F(LabelPickerTest, EachRowShowsItsTagThroughTheRolesQmlBinds) {
  load_sample();
  const LabelPickerRows& rows = picker.rows();
  ASSERT_EQ(rows.rowCount(), 3);
  // QVariant compares type as well as value here: beta's missing colour must come back as an empty
  // string, and a role that returned nothing at all would not match.
  struct Expected {
    const char* role;
    QVariant first;   // alpha, not on the note
    QVariant second;  // beta: no colour, on the note
  };
  for (const Expected& expected : {
           Expected{"labelId", QStringLiteral("t1"), QStringLiteral("t2")},
           Expected{"name", QStringLiteral("alpha"), QStringLiteral("beta")},
           Expected{"color", QStringLiteral("#FCA5A5"), QString()},
           Expected{"icon", QString(), QString()},
           Expected{"isShared", false, false},
           Expected{"assigned", false, true},
           Expected{"editable", true, true},
           Expected{"accessibleName", QStringLiteral("Tag: alpha"), QStringLiteral("Tag: beta")},
       }) {
    SCOPED_TRACE(expected.role);
    EXPECT_EQ(role_of(rows, 0, expected.role), expected.first);
    EXPECT_EQ(role_of(rows, 1, expected.role), expected.second);
  }
  EXPECT_EQ(role_of(rows, 2, "icon").toString(), "star");
  // Three rows have indexes 0 to 2, so index(3) is invalid, and data() must answer it with an
  // empty QVariant instead of reading past the list. key("name") finds the role's number from its
  // name.
  EXPECT_FALSE(rows.data(rows.index(3), rows.roleNames().key("name")).isValid()) << "past the last row";
}

}  // namespace mw::test::label_picker_tests
