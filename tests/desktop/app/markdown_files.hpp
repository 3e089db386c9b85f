#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

namespace mw::test {

// The `.md` files directly in `folder`, sorted; none when it does not exist.
inline std::vector<std::filesystem::path> markdown_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

}  // namespace mw::test
