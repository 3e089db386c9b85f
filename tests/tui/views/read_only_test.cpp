// The views read the context and change nothing: no view names one of the
// context's records (or a list's state or a text area, which the context
// holds) through a reference or a pointer it could change them by. What a
// drawing needs kept goes through `Context::fit` and `ShownLists`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mw::tui {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> sources_in(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".hpp" || ext == ".cpp")) files.push_back(entry.path());
  }
  return files;
}

// The records the context's headers declare, and the toolkit's records it
// holds; not what a drawing answers (its fit and its lists' windows).
std::set<std::string> context_types(const fs::path& root) {
  std::set<std::string> types{"ListState", "TextArea"};
  const std::regex declared(R"((?:^|\n)\s*(?:struct|class)\s+(\w+)\s*[:{])");
  for (const fs::path& header : sources_in(root / "tui/context")) {
    if (header.extension() != ".hpp") continue;
    const std::string text = read_all(header);
    for (std::sregex_iterator it(text.begin(), text.end(), declared), end; it != end; ++it) types.insert((*it)[1]);
  }
  types.erase("FrameFit");
  types.erase("ShownLists");
  return types;
}

TEST(Views, TakeTheContextReadOnly) {
  const fs::path root(MW_SOURCE_DIR);
  const std::set<std::string> types = context_types(root);
  ASSERT_TRUE(types.contains("Context"));
  ASSERT_TRUE(types.contains("NotebookContext"));
  const std::regex named(R"((\w+)\s*[&*](?![&*]))");
  for (const fs::path& file : sources_in(root / "tui/views")) {
    const std::string text = read_all(file);
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      const std::string type = (*it)[1];
      if (!types.contains(type)) continue;
      const auto at = static_cast<std::size_t>(it->position(0));
      const std::string before = text.substr(at >= 6 ? at - 6 : 0, at >= 6 ? 6 : at);
      EXPECT_EQ(before, "const ") << fs::relative(file, root).string() << " names " << type
                                  << " so that it could change it";
    }
  }
}

}  // namespace
}  // namespace mw::tui
