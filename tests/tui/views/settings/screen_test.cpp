/*
 * Checks what the settings screen shows, first as plain row text and then as drawn frames. The row
 * tests fill a SettingsValues by hand, or derive one from a Context with build_values, and compare
 * the text of get_section_items by row index. The screen tests build a Context, hand it to
 * draw_body with a Probe, and compare the frame with a golden or look at what the draw left in the
 * context. Most draws use a probe with fixed answers, so that neither the real clock nor a real
 * key file can change a result; the last test asks machine_probe itself.
 */
#include <gtest/gtest.h>

#include "tests/tui/support/fitted_draw.hpp"

#include <filesystem>
#include <fstream>

#include "tests/tui/support/golden.hpp"
#include "tui/views/body/body.hpp"
#include "tui/views/body/settings/rows.hpp"
#include "tui/views/body/settings/settings.hpp"

namespace mw::tui::views::body::settings {
namespace {

using tui::testing::ScreenCase;

// Joins the spans of an item with nothing between them, not even between lines, so styling is lost
// and an expected string must hold each blank and colon as drawn.
std::string row_text(const ListItem& item) {
  std::string out;
  for (const Line& line : item.content.lines) {
    for (const Span& span : line.spans) out += span.content;
  }
  return out;
}

// The index into the result is the row's number within the section, so a row added or moved shifts
// the numbers the tests below use.
std::vector<std::string> rows_of(SettingsSection section, const SettingsValues& values) {
  std::vector<std::string> out;
  for (const ListItem& item : get_section_items(section, values)) out.push_back(row_text(item));
  return out;
}

// Holds now at a fixed instant, so that ages worked out from these values stay the same on each
// run. The literals have to parse, as the result is dereferenced without a check.
SettingsValues signed_in_values() {
  SettingsValues v;
  v.signed_in = true;
  v.user_email = "ada@example.com";
  v.member_since = "2024-03-05T15:07:00Z";
  v.now = *parse_rfc3339("2024-03-20T12:00:00Z");
  return v;
}

// The row counts are the ones the settings keys address.
TEST(SettingsRows, CountsAgreeWithTheKeys) {
  // The four combinations matter because rows come and go with the sign-in and the key file. The
  // drawing and the keys count separately, and if they disagreed the selection could stop on a row
  // that isn't drawn or never reach one that is.
  for (const bool in : {false, true}) {
    for (const bool key_file : {false, true}) {
      SettingsValues v;
      v.signed_in = in;
      v.key_file_exists = key_file;
      SettingsContext keys;
      keys.signed_in = in;
      keys.key_file_exists = key_file;
      for (std::uint8_t s = 0; s < SettingsContext::kSections; ++s) {
        EXPECT_EQ(get_section_items(static_cast<SettingsSection>(s), v).size(), keys.item_count(s))
            << "section " << int(s) << " signed in " << in << " key file " << key_file;
      }
    }
  }
}

TEST(SettingsRows, LabelsAndValuesAreCut) {
  // A label may have 24 characters, which this one has exactly. The next has 25, so it keeps its
  // first 23 and the ellipsis takes the last place.
  EXPECT_EQ(row_text(make_item("Log in or Create Account", "[Enter]")), "Log in or Create Account: [Enter]");
  EXPECT_EQ(row_text(make_item("Log in or Create Accounts", "x")), "Log in or Create Accoun\u2026: x");

  SettingsValues v;
  const std::string path = "/home/ada/" + std::string(50, 'n');
  ASSERT_EQ(path.size(), 60U);
  v.notes_directory = path;
  v.git_remote = std::string(60, 'r');
  const auto general = rows_of(SettingsSection::General, v);
  // The hint is part of the value when it is cut: 60 characters of path and 8 of " [Enter]" make
  // 68. A value with a slash loses its front, so the ellipsis and the last 45 characters remain,
  // 46 in all, with the file's end and the hint still readable.
  const std::string value = path + " [Enter]";
  EXPECT_EQ(general[2], "Notes Directory: \u2026" + value.substr(value.size() - 45));
  // Without a slash the end goes instead, and the hint with it.
  EXPECT_EQ(general[19], "Git Remote: " + std::string(45, 'r') + "\u2026");
  // The indented sub-row keeps to 42 characters.
  v.autosave_duration = 30;
  EXPECT_EQ(rows_of(SettingsSection::General, v)[1], "  Save after: 30s [+/-]");
}

TEST(SettingsRows, ValuesByState) {
  SettingsValues v;
  EXPECT_EQ(rows_of(SettingsSection::General, v)[20], "Git Branch: main [Enter]");
  EXPECT_EQ(rows_of(SettingsSection::General, v)[19], "Git Remote: origin [Enter]");
  for (const auto& [mode, shown] :
       std::vector<std::pair<std::string, std::string>>{{"filename", "Filename [toggle]"},
                                                        {"Filename", "Display Name [toggle]"},
                                                        {"filenames", "Display Name [toggle]"},
                                                        {"alias", "Display Name [toggle]"},
                                                        {"", "Display Name [toggle]"}}) {
    // Just the exact lower-case "filename" selects the file name. Another case, a longer word or
    // an empty string falls back to the display name.
    v.note_display_mode = mode;
    EXPECT_EQ(rows_of(SettingsSection::Appearance, v)[3], "Display Filename: " + shown) << mode;
  }
  EXPECT_EQ(rows_of(SettingsSection::Sync, v)[1], "Sync Conflicts: None [Enter]");
  v.unresolved_conflicts = 1;
  EXPECT_EQ(rows_of(SettingsSection::Sync, v)[1], "Sync Conflicts: 1 unresolved [Enter]");

  auto in = signed_in_values();
  EXPECT_EQ(rows_of(SettingsSection::Sync, in)[7], "GitHub Branch: main");
  // The slash in "a/b" makes this long message count as a path, so its front is cut and "Error: "
  // disappears. The 18 compared are bytes: 15 for "GitHub Status: " and 3 for the ellipsis in
  // UTF-8.
  in.github_status = GitHubError{"push to a/b refused because the remote has moved on meanwhile"};
  EXPECT_EQ(rows_of(SettingsSection::Sync, in)[5].substr(0, 18), "GitHub Status: \u2026");
  // The same kind of message without a slash is cut at its end, so "Error: " survives.
  in.github_status = GitHubError{"push refused because the remote has moved on in the meantime"};
  EXPECT_EQ(rows_of(SettingsSection::Sync, in)[5].substr(0, 24), "GitHub Status: Error: pu");
  EXPECT_EQ(rows_of(SettingsSection::About, in)[2], "Website: marblewick.app [Enter]");
  EXPECT_EQ(rows_of(SettingsSection::About, in)[0], "Version: " MW_VERSION);
}

// A context as the App keeps it for the screen.
Context settings_context(bool signed_in, std::uint8_t section, bool items_focused, std::size_t row = 0) {
  Context c;
  c.screen = Screen::Settings;
  if (signed_in) {
    c.auth_state.user = SignedInUser{.id = "u1", .email = "ada@example.com"};
    c.member_since = "2024-03-05T15:07:00Z";
    c.last_sync = "2024-03-20T11:55:00Z";
    c.github_repository = "ada/notes";
  }
  // The section is written twice, as the index and as the list's selection, and the two must agree
  // as they would after a key press.
  c.settings.section = section;
  c.settings.section_list.select(section);
  c.settings.items_focused = items_focused;
  c.settings.item_list.select(row);
  c.note_display_mode = "filename";
  c.autosave_enabled = true;
  c.autosave_duration = 30;
  c.excluded_directories_count = 1;
  return c;
}

// Answers with a fixed time and a fixed key file state. The lambda copies the flag, so it can be
// called after this function has returned.
Probe probe(bool key_file) {
  return {.now = *parse_rfc3339("2024-03-20T12:00:00Z"), .key_file_exists = [key_file] { return key_file; }};
}

// With no folder set, the row names the one notes go to: the
// configuration directory's, wherever MARBLEWICK_CONFIG_DIR puts it.
TEST(SettingsRows, TheNotesDirectoryRowNamesTheFolderInUse) {
  Context c = settings_context(false, 0, true);
  // The home is set to a different folder to show that the default row follows data_dir and not
  // the home.
  c.home = "/home/ada";
  c.notebook.data_dir = "/srv/marblewick-config";
  EXPECT_EQ(rows_of(SettingsSection::General, build_values(c, false, probe(false).now))[2],
            "Notes Directory: /srv/marblewick-config/notes/ [Enter]");
  c.notes_directory = "/home/ada/elsewhere";
  EXPECT_EQ(rows_of(SettingsSection::General, build_values(c, false, probe(false).now))[2],
            "Notes Directory: /home/ada/elsewhere [Enter]");
}

// Leaves out the top row: a frame 30 high gives a body of 29 rows, one of 10 gives 9. The frame
// needs at least one row, or the height would wrap round.
Rect body_of(const Frame& f) { return {0, 1, f.area().width, static_cast<std::uint16_t>(f.area().height - 1)}; }

TEST(SettingsScreen, Goldens) {
  tui::testing::GoldenScene scene;
  std::vector<std::string> names;
  std::vector<ScreenCase> cases;
  const auto add = [&](std::string name, std::function<Context()> make, bool key_file = false,
                       std::uint16_t height = 30) {
    names.push_back("settings_" + name);
    // The lambda runs later, inside expect_goldens, so it copies make and key_file rather than
    // referring to add's parameters. It builds a new context for each draw, because drawing writes
    // to the context.
    cases.push_back({.name = {}, .width = 100, .height = height, .draw = [make, key_file](Frame& f) {
                       Context c = make();
                       tui::testing::draw_body(f, body_of(f), c, probe(key_file));
                     }});
  };
  // The section's name becomes part of the golden's name, so renaming a section also asks for
  // renamed goldens.
  for (std::uint8_t s = 0; s < SettingsContext::kSections; ++s) {
    const std::string section(kSectionNames[s]);
    add(section + "_signed_out", [s] { return settings_context(false, s, true); });
    add(section + "_signed_in", [s] { return settings_context(true, s, true); });
  }
  add(
      "Security_key_file_locked", [] { return settings_context(false, 3, true, 2); }, true);
  add(
      "Security_unlocked",
      [] {
        // The vault counts as unlocked because the context holds a key; the key file alone gives
        // the locked screen above.
        Context c = settings_context(false, 3, true, 2);
        c.encryption_key = encryption::EncryptionKey(SecretBytes(32));
        return c;
      },
      true);
  add("sections_focused", [] { return settings_context(true, 1, false, 4); });
  // A row beyond the section's last is brought back to it.
  add("row_clamped_to_last", [] { return settings_context(false, 0, true, 5); });
  // With no selection at all the draw has to fall back to the first row.
  add("no_row_selected_selects_first", [] {
    Context c = settings_context(false, 2, true);
    c.settings.item_list.select(std::nullopt);
    return c;
  });
  add("General_scrolled_to_last_row", [] { return settings_context(true, 1, true, 22); });
  add(
      "nine_row_body", [] { return settings_context(false, 2, true); }, false, 10);
  // Names are attached only after the last add. Growing the vector moves its strings, and a view
  // taken of one before that could be left dangling.
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i];
  tui::testing::expect_goldens(cases);
}

TEST(SettingsScreen, DrawRefreshesTheCachedFlagsAndClamps) {
  tui::testing::GoldenScene scene;
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  Context c = settings_context(true, 3, true, 2);
  // Each of the three flags starts out opposite to the facts: a user is signed in, the probe finds
  // no key file and the context holds no key. A draw that trusted the stored flags would fail
  // here.
  c.settings.signed_in = false;
  c.settings.key_file_exists = true;
  c.settings.vault_unlocked = true;
  tui::testing::draw_body(frame, body_of(frame), c, probe(false));
  EXPECT_TRUE(c.settings.signed_in);
  EXPECT_FALSE(c.settings.key_file_exists);
  EXPECT_FALSE(c.settings.vault_unlocked);
  // Row 2 was selected, but two rows have 1 as their last index, so the selection itself is moved
  // and not just the highlight.
  EXPECT_EQ(c.settings.item_list.selected, 1U) << "two rows without a key file";
  tui::testing::draw_body(frame, body_of(frame), c, probe(true));
  EXPECT_TRUE(c.settings.key_file_exists) << "the key file is looked for on every draw";
}

// The real probe looks at ".marblewick/keys.enc" in the home it is given.
TEST(SettingsScreen, MachineProbeFindsTheKeyFile) {
  tui::testing::GoldenScene scene;
  EXPECT_FALSE(machine_probe(std::nullopt).key_file_exists());
  // Asked before the file is made, so a home without it is covered too. The stream below is a
  // temporary that closes at the end of its statement, which puts the file on disk before the last
  // check.
  EXPECT_FALSE(machine_probe(scene.home()).key_file_exists());
  std::filesystem::create_directories(scene.home() / ".marblewick");
  std::ofstream(scene.home() / ".marblewick" / "keys.enc") << "{}";
  EXPECT_TRUE(machine_probe(scene.home()).key_file_exists());
}

}  // namespace
}  // namespace mw::tui::views::body::settings
