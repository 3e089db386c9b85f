/*
 * Checks which theme a ThemeManager starts with, when it notifies and saves, and which colours
 * each theme holds. Tests that need storage give the manager an ini file in a temporary directory
 * and open the same file with QSettings, either to plant a value before the manager reads it or to
 * see what it left there. Building a second manager on that file plays the part of the next run of
 * the application.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include <string>

#include "desktop/views/kit/theme.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using kit::ThemeColorSet;
using kit::ThemeId;
using kit::ThemeManager;

// QSettings and ThemeManager must be given the same path to share a store, so each use builds it
// here.
QString store_in(const TempDir& dir) { return QString::fromStdString((dir.path() / "desktop.ini").string()); }

// The stored name must match exactly, including its case: "Midnight" and "light" both give dark,
// just as an absent or empty value does.
TEST(KitTheme, TheStoredChoiceIsReadExactlyAndElseDark) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    const char* theme;
  } const cases[] = {
      {"nothing stored", std::nullopt, "dark"},
      {"midnight", "midnight", "midnight"},
      {"forest", "forest", "forest"},
      {"another case", "Midnight", "dark"},
      {"another word", "light", "dark"},
      {"empty", "", "dark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each row keeps one row's stored theme from reaching the next.
    TempDir dir;
    if (c.stored) {
      // The writer lives only in this block, so it is destroyed before the manager opens the file.
      QSettings store(store_in(dir), QSettings::IniFormat);
      store.setValue("marblewick.theme", QString::fromStdString(*c.stored));
    }
    ThemeManager manager(store_in(dir));
    EXPECT_EQ(manager.current_theme_raw(), c.theme);
    // Falling back must not overwrite the value: after "Midnight" the manager shows dark, but the
    // store still says "Midnight".
    if (c.stored) {
      EXPECT_EQ(QSettings(store_in(dir), QSettings::IniFormat).value("marblewick.theme").toString(),
                QString::fromStdString(*c.stored))
          << "what is stored is left as it is";
    }
  }
}

TEST(KitTheme, AChoiceNotifiesOnceAndOutlivesTheProcess) {
  TempDir dir;
  {
    // The scope ends this manager before another one reads the file.
    ThemeManager manager(store_in(dir));
    QSignalSpy changed(&manager, &ThemeManager::currentThemeIdChanged);
    manager.set_theme(ThemeId::forest);
    EXPECT_EQ(changed.count(), 1);
    manager.set_theme(ThemeId::forest);
    EXPECT_EQ(changed.count(), 1) << "the same theme again notifies nobody";
    EXPECT_EQ(manager.colors(), ThemeColorSet::for_theme(ThemeId::forest));

    // A plain write changes the colours and is not kept.
    manager.set_current_theme_id(ThemeId::midnight);
    EXPECT_EQ(changed.count(), 2);
  }
  // Forest was chosen through set_theme, which saves. The later midnight went through
  // set_current_theme_id, which changed the theme and notified but left the store alone.
  EXPECT_EQ(ThemeManager(store_in(dir)).current_theme_id(), ThemeId::forest);

  // setTheme writes the store again even without a change.
  QSettings(store_in(dir), QSettings::IniFormat).setValue("marblewick.theme", "garbage");
  // "garbage" is read as dark, so choosing dark below changes nothing in memory. The write must
  // happen all the same, or the unknown value would stay in the file.
  ThemeManager again(store_in(dir));
  again.set_theme(ThemeId::dark);
  EXPECT_EQ(QSettings(store_in(dir), QSettings::IniFormat).value("marblewick.theme").toString(), "dark");

  // Without a store the choice lasts for the run.
  ThemeManager unsaved;
  unsaved.set_theme(ThemeId::midnight);
  EXPECT_EQ(unsaved.current_theme_id(), ThemeId::midnight);
}

TEST(KitTheme, TheSetsHoldTheirColours) {
  const auto& dark = ThemeColorSet::for_theme(ThemeId::dark);
  const auto& midnight = ThemeColorSet::for_theme(ThemeId::midnight);
  const auto& forest = ThemeColorSet::for_theme(ThemeId::forest);
  QColor highlight(0xEB, 0xD2, 0x55);
  // QColor keeps alpha as a rounded integer and == compares it exactly, so a slightly different
  // opacity fails.
  highlight.setAlphaF(0.2F);
  EXPECT_EQ(dark.highlight, highlight);
  EXPECT_EQ(dark.text, QColor(Qt::white));
  EXPECT_EQ(dark.separator, dark.border);
  EXPECT_EQ(midnight.text, QColor(0xE6, 0xED, 0xF3));
  EXPECT_EQ(midnight.separator, midnight.background_tertiary);
  EXPECT_EQ(forest.primary, QColor(0x5A, 0xB4, 0x64));
  EXPECT_EQ(forest.success, forest.primary);
  // Only the colours that differ between the themes are listed; the relations that hold in all
  // three are checked in the loop.
  struct Row {
    ThemeId id;
    QRgb background;
    QRgb list_marker;
    QRgb error;
  } const rows[] = {{ThemeId::dark, 0x1B1B1B, 0xF0DC70, 0xD24646},
                    {ThemeId::midnight, 0x0D1117, 0x9BB8FF, 0xF85149},
                    {ThemeId::forest, 0x1A2420, 0x78D282, 0xC75450}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(kit::raw_value(row.id)));
    const auto& set = ThemeColorSet::for_theme(row.id);
    // fromRgb ignores the alpha bits and gives an opaque colour, so the table can hold plain
    // six-digit values.
    EXPECT_EQ(set.background, QColor::fromRgb(row.background));
    EXPECT_EQ(set.md_list_marker, QColor::fromRgb(row.list_marker));
    EXPECT_EQ(set.error, QColor::fromRgb(row.error));
    // These three follow other colours of the same set, so changing a background or the tertiary
    // text means changing its partner too.
    EXPECT_EQ(set.button_text, set.background);
    EXPECT_EQ(set.md_code_background, set.background_tertiary);
    EXPECT_EQ(set.md_checkbox_todo, set.text_tertiary);
  }
  // An assertion that stops the test, because the lines below index the list. They also fix its
  // order: dark, midnight, forest.
  ASSERT_EQ(ThemeManager::themes().size(), 3);
  EXPECT_EQ(ThemeManager::themes()[0].toMap()["label"].toString(), "Dark");
  EXPECT_EQ(ThemeManager::themes()[1].toMap()["icon"].toString(), "moon.stars.fill");
  EXPECT_EQ(ThemeManager::themes()[2].toMap()["id"].toString(), "forest");
}

}  // namespace
}  // namespace mw::test
