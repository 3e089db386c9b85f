// What the cloud calls share: counts that stop at the top, and the lines a
// bulk result names its failed items with.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/ffi/cloud/frame.hpp"

namespace mw::test {
namespace {

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

TEST(FfiCloudFrame, CountsSaturateInsteadOfWrapping) {
  const struct {
    std::uint64_t count;
    std::uint64_t more;
    std::uint64_t expected;
  } cases[] = {
      {0, 1, 1}, {41, 1, 42}, {top - 1, 1, top}, {top, 1, top}, {top - 2, 5, top}, {7, top, top}, {top, 0, top},
  };
  for (const auto& c : cases) {
    std::uint64_t count = c.count;
    ffi::cloud::add_saturating(count, c.more);
    EXPECT_EQ(count, c.expected) << c.count << " + " << c.more;
  }
}

TEST(FfiCloudFrame, ErrorLinesNameTheItem) {
  EXPECT_EQ(ffi::cloud::directory_error_line("Work 'old'", "supabase: Failed to create directory"),
            "Directory 'Work 'old'': supabase: Failed to create directory");
  EXPECT_EQ(ffi::cloud::note_error_line("Plan", "01890f3c-0000-7000-8000-000000000000", "too large"),
            "Note 'Plan' (01890f3c-0000-7000-8000-000000000000): too large");
  EXPECT_EQ(ffi::cloud::disconnected_during_sync(),
            (ffi::FfiError{ffi::FfiErrorKind::NetworkError, "Supabase disconnected during sync"}));
}

}  // namespace
}  // namespace mw::test
