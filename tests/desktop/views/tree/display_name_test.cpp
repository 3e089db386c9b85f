// A note row's texts: the display name across the alias, the caller's
// override and the note's stored choice (in a real settings file), the
// accessible name and the tag overflow; and the QML-facing object that
// reads the shell's preferences and tells the rows of each change.

#include <gtest/gtest.h>

#include <QColor>
#include <QSettings>
#include <QSignalSpy>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/tree/rows/display_name.hpp"
#include "desktop/views/tree/rows/note_names.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using views::sheets::NoteDisplayPreferences;
using views::tree::NoteNames;

// The id is fixed to n1, the key under which the fixture's store writes its choice.
models::Note aliased_note(std::string name, std::optional<std::string> alias) {
  models::Note note;
  note.id = "n1";
  note.name = std::move(name);
  note.alias = std::move(alias);
  return note;
}

// Each test gets a settings file in a temporary folder of its own, so no choice carries over from
// one test to another.
class DisplayNameTest : public ::testing::Test {
 protected:
  // The stored choice of note n1; none leaves the file without its key.
  void store(std::optional<bool> show) {
    // Clearing first makes "nothing stored" a real case. The table test calls this repeatedly on
    // one fixture, and without the clearing a row would still see the choice of the row before.
    settings_.clear();
    if (show) preferences_.set_show_filename(*show, QStringLiteral("n1"));
    settings_.sync();
  }
  // The returned function reads the preferences when it is called, not when it is made, and it
  // holds `this`, so it must not outlive the fixture.
  [[nodiscard]] views::tree::StoredShowFilename stored() const {
    return [this](const std::string& id) { return preferences_.show_filename(QString::fromStdString(id)); };
  }

  // The order of these three matters: the file's path needs the folder, and the preferences keep a
  // pointer to the settings. They are destroyed in reverse, with the folder last.
  TempDir dir_;
  QSettings settings_{QString::fromStdString((dir_.path() / "desktop.ini").string()), QSettings::IniFormat};
  NoteDisplayPreferences preferences_{&settings_, {}};
};

// An absent `override_show` means that the caller leaves the decision open, and an absent `stored`
// means that the file has no key for the note.
struct DisplayCase {
  const char* what;
  std::optional<std::string> alias;
  std::optional<bool> override_show;
  std::optional<bool> stored;
  const char* shown;
};

// Without an alias the name shows, whatever else is set. With one, the override decides, then the
// stored choice, and with neither the file name is added: "Plan" with override off and stored on
// gives "Plan", while "Plan" with nothing set gives "Plan (plan.md)". The last row shows that an
// empty alias does not fall back on the name.
const DisplayCase display_cases[] = {
    {"no alias, nothing else", std::nullopt, std::nullopt, std::nullopt, "plan.md"},
    {"no alias, override on", std::nullopt, true, std::nullopt, "plan.md"},
    {"no alias, override off", std::nullopt, false, false, "plan.md"},
    {"no alias, stored off", std::nullopt, std::nullopt, false, "plan.md"},
    {"alias, nothing stored", "Plan", std::nullopt, std::nullopt, "Plan (plan.md)"},
    {"alias, stored on", "Plan", std::nullopt, true, "Plan (plan.md)"},
    {"alias, stored off", "Plan", std::nullopt, false, "Plan"},
    {"alias, override off over stored on", "Plan", false, true, "Plan"},
    {"alias, override off, nothing stored", "Plan", false, std::nullopt, "Plan"},
    {"alias, override on over stored off", "Plan", true, false, "Plan (plan.md)"},
    {"an empty alias is still an alias", "", std::nullopt, false, ""},
};

TEST_F(DisplayNameTest, TheAliasTheOverrideAndTheStoredChoiceDecide) {
  for (const auto& c : display_cases) {
    SCOPED_TRACE(c.what);
    store(c.stored);
    EXPECT_EQ(views::tree::note_display_name(aliased_note("plan.md", c.alias), c.override_show, stored()), c.shown);
  }
}

// Reading the choice is left out where it could not change the text: a note without an alias shows
// its name, and an override has already decided. The counter stays at 0 through both and reaches 1
// with the third call.
TEST_F(DisplayNameTest, TheStoredChoiceIsAskedOnlyForAnAliasedNoteWithoutOverride) {
  int asked = 0;
  // Answers false, so the bare "A" below also proves that the answer was used.
  const views::tree::StoredShowFilename counting = [&](const std::string& id) {
    ++asked;
    EXPECT_EQ(id, "n1");
    return false;
  };
  EXPECT_EQ(views::tree::note_display_name(aliased_note("a.md", std::nullopt), std::nullopt, counting), "a.md");
  EXPECT_EQ(views::tree::note_display_name(aliased_note("a.md", "A"), true, counting), "A (a.md)");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(views::tree::note_display_name(aliased_note("a.md", "A"), std::nullopt, counting), "A");
  EXPECT_EQ(asked, 1);
  // Without any store the file name shows.
  EXPECT_EQ(views::tree::note_display_name(aliased_note("a.md", "A"), std::nullopt, {}), "A (a.md)");
}

TEST_F(DisplayNameTest, TheNameIsShownAsStoredAndNotReadAsAnything) {
  store(std::nullopt);
  // The three spaces before the bracket are the alias's own two and the one that joins the parts.
  // The slash, the markup and the double ending come through unchanged.
  EXPECT_EQ(views::tree::note_display_name(aliased_note("notes/<b>x</b>.tar.gz", "  A  "), std::nullopt, stored()),
            "  A   (notes/<b>x</b>.tar.gz)");
}

// An empty alias still takes the place of the name and leaves a label that ends after the colon
// and space.
TEST(NoteAccessibleName, TheAliasOrTheNameNeverBoth) {
  const struct {
    std::optional<std::string> alias;
    const char* label;
  } cases[] = {
      {std::nullopt, "Note: plan.md"},
      {"Plan", "Note: Plan"},
      {"", "Note: "},
  };
  for (const auto& c : cases) EXPECT_EQ(views::tree::note_accessible_name(aliased_note("plan.md", c.alias)), c.label);
}

// Two tags are shown unless the caller says otherwise, so 3 tags give "+1" and 12 give "+10",
// while up to 2 give no label. With room for four, 5 tags give "+1".
TEST(TagOverflowLabel, TheCountOfTagsNotShown) {
  const struct {
    std::size_t tags;
    const char* label;
  } cases[] = {{0, ""}, {1, ""}, {2, ""}, {3, "+1"}, {5, "+3"}, {12, "+10"}};
  for (const auto& c : cases) EXPECT_EQ(views::tree::tag_overflow_label(c.tags), c.label) << c.tags;
  EXPECT_EQ(views::tree::tag_overflow_label(5, 4), "+1");
}

class NoteNamesTest : public DisplayNameTest {
 protected:
  // The preferences belong to the base class and are destroyed after names_. They are detached
  // here, while both objects still exist.
  ~NoteNamesTest() override { names_.set_preferences(nullptr); }
  NoteNames names_;
};

TEST_F(NoteNamesTest, ReadsThePreferencesItIsGivenAndTakesUndefinedAsNone) {
  store(false);
  // An invalid QVariant is how QML's undefined arrives, and one holding nullptr is how its null
  // arrives. For the alias and for the override, both have to count as not given.
  const QVariant none;
  const QVariant null = QVariant::fromValue(nullptr);
  const QString plan = QStringLiteral("Plan");
  // No preferences yet: the file name shows.
  EXPECT_EQ(names_.displayName("n1", "plan.md", plan, none), QStringLiteral("Plan (plan.md)"));
  names_.set_preferences(&preferences_);
  EXPECT_EQ(names_.displayName("n1", "plan.md", plan, none), QStringLiteral("Plan"));
  EXPECT_EQ(names_.displayName("n1", "plan.md", plan, null), QStringLiteral("Plan"));
  EXPECT_EQ(names_.displayName("n1", "plan.md", plan, true), QStringLiteral("Plan (plan.md)"));
  EXPECT_EQ(names_.displayName("n1", "plan.md", none, false), QStringLiteral("plan.md"));
  EXPECT_EQ(names_.displayName("n1", "plan.md", null, none), QStringLiteral("plan.md"));
  // The stored "off" belongs to n1 alone; n2 has no key and so gets the default, which adds the
  // file name.
  EXPECT_EQ(names_.displayName("n2", "other.md", plan, none), QStringLiteral("Plan (other.md)"));
  EXPECT_EQ(names_.accessibleName("plan.md", plan), QStringLiteral("Note: Plan"));
  EXPECT_EQ(names_.accessibleName("plan.md", none), QStringLiteral("Note: plan.md"));
  EXPECT_EQ(names_.overflowLabel(5), QStringLiteral("+3"));
  // A negative count gives no label instead of being taken for a huge unsigned number.
  EXPECT_EQ(names_.overflowLabel(-1), QString());
}

TEST_F(NoteNamesTest, EveryChangeOfAChoiceMovesTheRevision) {
  names_.set_preferences(&preferences_);
  // The spy and the starting revision are taken after the preferences are set, so the counts below
  // cover just the two calls that follow.
  QSignalSpy changed(&names_, &NoteNames::preferencesChanged);
  const int before = names_.revision();
  names_.preferenceChanged(QStringLiteral("n1"));
  // The same note again still counts, as its choice may have changed back in between.
  names_.preferenceChanged(QStringLiteral("n1"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(names_.revision(), before + 2);
}

// The primary colour stands in just for a missing colour, undefined or null. A text that is no
// colour does not fall back on it.
TEST(NoteNamesPillColor, TheTagsColourOrThePrimary) {
  const NoteNames names;
  const QColor primary(QStringLiteral("#6EE7B7"));
  EXPECT_EQ(names.pillColor(QVariant(), primary), primary);
  EXPECT_EQ(names.pillColor(QVariant::fromValue(nullptr), primary), primary);
  EXPECT_EQ(names.pillColor(QStringLiteral("#FF0000"), primary), QColor(255, 0, 0));
  // What cannot be read is black, and the pill draws white text on it.
  EXPECT_EQ(names.pillColor(QStringLiteral("not a colour"), primary), QColor(0, 0, 0));
}

}  // namespace
}  // namespace mw::test
