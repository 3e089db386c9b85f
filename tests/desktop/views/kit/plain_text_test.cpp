// Qt Quick's Text reads markup by default, so a note or tag named
// "<img src=…>" would load a remote image. Every view that shows text it did
// not write itself shows it through SafeText (or sets the plain format).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// The text elements of `qml` whose shown text is an expression rather than
// a literal, and which leave the format at its default: each as its line.
std::vector<int> unsafe_text_elements(const std::string& qml) {
  static const std::regex opening(R"(\b(Text|Label|TextEdit|TextArea)\s*\{)");
  static const std::regex literal_text(R"(^\s*(text\s*:\s*("([^"\\]|\\.)*"|qsTr\("([^"\\]|\\.)*"\))\s*;?\s*)$)");
  std::vector<int> unsafe;
  for (auto it = std::sregex_iterator(qml.begin(), qml.end(), opening); it != std::sregex_iterator(); ++it) {
    // The element's own block, to its matching brace.
    const std::size_t start = static_cast<std::size_t>(it->position()) + static_cast<std::size_t>(it->length());
    std::size_t end = start;
    for (int depth = 1; end < qml.size() && depth > 0; ++end) {
      if (qml[end] == '{') ++depth;
      if (qml[end] == '}') --depth;
    }
    const std::string block = qml.substr(start, end - 1 - start);
    if (block.find("PlainText") != std::string::npos) continue;
    static const std::regex text_binding(R"((^|[;{\n])\s*text\s*:[^\n;]*)");
    bool bound = false;
    for (auto binding = std::sregex_iterator(block.begin(), block.end(), text_binding);
         binding != std::sregex_iterator(); ++binding) {
      std::string line = binding->str();
      line.erase(0, line.find_first_not_of(";{\n \t"));
      if (!std::regex_match(line, literal_text)) bound = true;
    }
    if (bound) unsafe.push_back(1 + static_cast<int>(std::count(qml.begin(), qml.begin() + it->position(), '\n')));
  }
  // Qt's attached tooltip reads markup too; SafeToolTip does not.
  static const std::regex attached_tip(R"(\bToolTip\.text\s*:[^\n;]*)");
  static const std::regex literal_tip(R"(^ToolTip\.text\s*:\s*("([^"\\]|\\.)*"|qsTr\("([^"\\]|\\.)*"\))\s*$)");
  for (auto it = std::sregex_iterator(qml.begin(), qml.end(), attached_tip); it != std::sregex_iterator(); ++it) {
    if (!std::regex_match(it->str(), literal_tip)) {
      unsafe.push_back(1 + static_cast<int>(std::count(qml.begin(), qml.begin() + it->position(), '\n')));
    }
  }
  std::ranges::sort(unsafe);
  return unsafe;
}

TEST(KitPlainText, TheCheckFindsATextShowingAnExpression) {
  EXPECT_EQ(unsafe_text_elements("Item {\n  Label { text: note.name }\n}\n"), std::vector<int>{2});
  EXPECT_EQ(unsafe_text_elements("Text {\n  text: \"Refresh\"\n}\nLabel { text: qsTr(\"Quit\") }\n"),
            std::vector<int>{});
  EXPECT_EQ(unsafe_text_elements("Text {\n  textFormat: Text.PlainText\n  text: model.title\n}\n"), std::vector<int>{});
  EXPECT_EQ(unsafe_text_elements("SafeText { text: model.title }\n"), std::vector<int>{});
  EXPECT_EQ(unsafe_text_elements("TextArea {\n  text: state.content\n}\n"), std::vector<int>{1});
  EXPECT_EQ(unsafe_text_elements("Item {\n  ToolTip.text: note.path\n  ToolTip.visible: true\n}\n"), std::vector<int>{2});
  EXPECT_EQ(unsafe_text_elements("Item {\n  ToolTip.text: \"Sync\"\n}\nSafeToolTip { text: note.path }\n"),
            std::vector<int>{});
}

TEST(KitPlainText, EveryViewShowsOutsideTextPlain) {
  const fs::path views = fs::path(MW_SOURCE_DIR) / "desktop/views";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(views)) {
    if (entry.path().extension() != ".qml") continue;
    ++files;
    const auto unsafe = unsafe_text_elements(read_file(entry.path()));
    EXPECT_TRUE(unsafe.empty()) << fs::relative(entry.path(), views) << " lines "
                                << testing::PrintToString(unsafe) << ": use SafeText";
  }
  EXPECT_GT(files, 0U);
}

}  // namespace
}  // namespace mw::test
