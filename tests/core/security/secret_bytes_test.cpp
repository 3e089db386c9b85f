#include "core/security/secret_bytes.hpp"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace mw {
namespace {

static_assert(!std::is_copy_constructible_v<SecretBytes>);
static_assert(!std::is_copy_assignable_v<SecretBytes>);
static_assert(std::is_nothrow_move_constructible_v<SecretBytes>);

TEST(SecretBytesTest, HoldsAFixedNumberOfBytes) {
  const SecretBytes zeros(4);
  EXPECT_EQ(zeros.size(), 4u);
  EXPECT_EQ(std::vector(zeros.span().begin(), zeros.span().end()), std::vector<std::uint8_t>(4, 0));
  const std::vector<std::uint8_t> source{1, 2, 3};
  const SecretBytes copy = SecretBytes::copy_of(source);
  EXPECT_EQ(std::vector(copy.span().begin(), copy.span().end()), source);
  EXPECT_TRUE(SecretBytes().empty());
}

TEST(SecretBytesTest, MovingLeavesTheSourceEmpty) {
  SecretBytes a = SecretBytes::copy_of(std::vector<std::uint8_t>{7, 8});
  SecretBytes b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(b.size(), 2u);
  SecretBytes c(1);
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.data()[1], 8);
}

TEST(SecretBytesTest, ComparesByContent) {
  EXPECT_EQ(SecretBytes::copy_of(std::vector<std::uint8_t>{1, 2}),
            SecretBytes::copy_of(std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(SecretBytes::copy_of(std::vector<std::uint8_t>{1, 2}) ==
               SecretBytes::copy_of(std::vector<std::uint8_t>{1, 3}));
  EXPECT_FALSE(SecretBytes(2) == SecretBytes(3));
  EXPECT_EQ(SecretBytes(), SecretBytes(0));
}

}  // namespace
}  // namespace mw
