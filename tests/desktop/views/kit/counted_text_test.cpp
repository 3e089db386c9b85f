// Counts with their nouns as the windows write them.

#include "desktop/views/kit/counted_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mw::kit {
namespace {

TEST(CountedText, OneTakesTheSingularEveryOtherCountThePlural) {
  struct Case {
    std::int64_t count;
    const char* one;
    const char* many;
    std::string text;
  };
  // Only exactly 1 is singular, not a magnitude of 1, so -1 gives "-1 changes". Digits are written
  // without grouping, 12345 and not 12,345, and the noun may be a phrase, since both of its forms
  // are passed in whole.
  const std::vector<Case> cases = {
      {1, "folder", "folders", "1 folder"},
      {0, "folder", "folders", "0 folders"},
      {2, "folder", "folders", "2 folders"},
      {1, "embed", "embeds", "1 embed"},
      {12345, "file", "files", "12345 files"},
      {1, "consecutive failure", "consecutive failures", "1 consecutive failure"},
      {-1, "change", "changes", "-1 changes"},
  };
  for (const auto& c : cases) EXPECT_EQ(counted(c.count, c.one, c.many), c.text);
}

}  // namespace
}  // namespace mw::kit
