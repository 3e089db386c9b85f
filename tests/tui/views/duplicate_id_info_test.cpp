// The duplicate-id question and the information dialog's labelled lines,
// as screen cases.

#include <gtest/gtest.h>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/duplicate_id.hpp"
#include "tui/views/dialog/messages.hpp"

namespace mw::tui::views::dialog {
namespace {

// `option` is the index of the chosen answer: 0 fixes the displaced file, 1 the current owner, 2
// ignores the duplicate. The displaced path is the same in every case.
DuplicateIdDialogContext dialog(std::uint8_t option, std::string id, std::string owner = "/home/me/notes/plan.md") {
  return {.displaced = "/home/me/notes/old-plan.md", .owner = std::move(owner), .option = option,
          .duplicate_id = std::move(id)};
}

TEST(DuplicateIdDialog, ScreenCases) {
  tui::testing::GoldenScene scene;
  const std::string path51 = "/" + std::string(45, 'p') + "/a.md";  // 51 characters
  // One character over the 50 that truncate_path leaves whole. The check keeps a later edit of the
  // literal from quietly moving the case under that limit.
  ASSERT_EQ(path51.size(), 51U);
  const tui::testing::ScreenCase cases[] = {
      {"duplicate_id_choice_0", 100, 30,
       [](Frame& f) { duplicate_id::draw(f, f.area(), dialog(0, "0190a3c2-0000-7000-8000-000000000001")); }},
      // Only the chosen title is marked and in the accent; the first keeps
      // its "(Recommended)".
      {"duplicate_id_choice_1", 100, 30,
       [](Frame& f) { duplicate_id::draw(f, f.area(), dialog(1, std::string(20, 'a'))); }},
      {"duplicate_id_21_character_id_and_51_character_path", 100, 30,
       [&](Frame& f) { duplicate_id::draw(f, f.area(), dialog(2, std::string(21, 'b'), path51)); }},
      {"duplicate_id_on_60x20", 60, 20,
       [](Frame& f) { duplicate_id::draw(f, f.area(), dialog(0, "0190a3c2-0000-7000-8000-000000000001")); }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(DuplicateIdDialog, IdsAndPathsAreShortenedForTheirColumns) {
  const auto shown = [](std::uint8_t option, std::string id, std::string owner) {
    return tui::testing::drawn_text(100, 30, [&](Frame& f) { duplicate_id::draw(f, f.area(), dialog(option, id, owner)); });
  };
  const std::string twenty(20, 'a');
  // The space after the id proves that twenty characters are shown whole, with nothing appended.
  EXPECT_NE(shown(0, twenty, "/o.md").find("ID: " + twenty + " "), std::string::npos);
  // With 21 characters the id becomes 19 and a one-column ellipsis, so it still fills exactly 20
  // columns.
  EXPECT_NE(shown(0, twenty + "b", "/o.md").find("ID: " + std::string(19, 'a') + "\u2026"), std::string::npos);

  const std::string fifty = "/" + std::string(49, 'q');
  EXPECT_EQ(duplicate_id::truncate_path(fifty), fifty);
  // A path loses its beginning, which keeps the file name visible. Of 51 characters the first four
  // go and three dots take their place: 3 + 47 = 50.
  EXPECT_EQ(duplicate_id::truncate_path(fifty + "r"), "..." + (fifty + "r").substr(4));
  // The byte FF is never valid in UTF-8, so it is replaced by U+FFFD and does not reach the screen
  // raw.
  EXPECT_EQ(duplicate_id::truncate_path(std::filesystem::path("/n/\xFF.md")), "/n/\uFFFD.md");

  // Option 1 moves the "> " marker to the second title. The others are indented by two spaces
  // instead, so the titles stay aligned.
  const std::string screen = shown(1, twenty, "/o.md");
  EXPECT_NE(screen.find("> Fix current owner"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  Fix displaced file (Recommended)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  Ignore"), std::string::npos) << screen;
}

TEST(InfoDialog, LabelsAreDrawnApartFromTheirValues) {
  tui::testing::GoldenScene scene;
  const tui::testing::ScreenCase cases[] = {
      {"directory_info", 100, 30,
       [](Frame& f) {
         // Each line arrives as one string, its label padded on the left so that the colons line
         // up after 12 columns. The timestamps contain further colons that belong to the value,
         // and the empty string is a spacer line without any label.
         info::draw(f, InfoDialog::from_texts("Directory info", {"        Name: Projects", "Directory ID: 0190a3c2",
                                                                 "   Parent ID: (root)", "",
                                                                 "  Created at: 2026-01-02T03:04:05Z",
                                                                 "  Updated at: 2026-02-03T04:05:06Z"}));
       }},
  };
  tui::testing::expect_goldens(cases);
}

}  // namespace
}  // namespace mw::tui::views::dialog
