/*
 * Reads a notebook's tag names for comparison with a sorted list; a failed fetch marks the test as
 * failed and gives an empty list instead.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/local/store/tags.hpp"

namespace mw::test {

// The names of the notebook's tags, sorted.
inline std::vector<std::string> tag_names(local::Db& db) {
  auto tags = local::fetch_tags(db, {});
  EXPECT_TRUE(tags) << tags.error();
  std::vector<std::string> names;
  if (tags) {
    for (const TagData& tag : *tags) names.push_back(tag.name);
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace mw::test
