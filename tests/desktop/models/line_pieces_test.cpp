#include "desktop/models/line_pieces.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace mw::models::line_pieces {
namespace {

// Each piece the starts give, no longer than a piece, and every start
// after the one before it.
void expect_bounded_pieces(const std::u16string& line, const std::vector<std::size_t>& starts) {
  std::size_t from = 0;
  for (const std::size_t start : starts) {
    ASSERT_GT(start, from);
    ASSERT_LE(start - from, piece_length);
    from = start;
  }
  EXPECT_LE(line.size() - from, piece_length);
}

TEST(LinePieces, OnlyALineLongerThanTheLimitIsCut) {
  EXPECT_TRUE(piece_starts(std::u16string(long_line, u'x')).empty());
  EXPECT_FALSE(piece_starts(std::u16string(long_line + 1, u'x')).empty());
  EXPECT_TRUE(piece_starts(std::u16string(piece_length * 3, u'x'), piece_length * 3).empty());
}

TEST(LinePieces, ALineWithoutSpacesIsCutAtEveryPieceLength) {
  const std::u16string line(piece_length * 5 + 17, u'x');
  const std::vector<std::size_t> starts = piece_starts(line);
  EXPECT_EQ(starts, (std::vector<std::size_t>{piece_length, piece_length * 2, piece_length * 3, piece_length * 4,
                                              piece_length * 5}));
}

TEST(LinePieces, WordsAreCutAfterASpaceNearAPiecesLength) {
  std::u16string line;
  while (line.size() < piece_length * 6) line += u"words of a prose line ";
  const std::vector<std::size_t> starts = piece_starts(line);
  ASSERT_GE(starts.size(), 5U);
  expect_bounded_pieces(line, starts);
  std::size_t from = 0;
  for (const std::size_t start : starts) {
    EXPECT_EQ(line[start - 1], u' ') << start;
    // Near the piece's length: a piece is not left short for a space far
    // back in it.
    EXPECT_GT(start - from, piece_length - 64) << start;
    from = start;
  }
}

TEST(LinePieces, NoCutPartsASurrogatePairOrFollowsACarriageReturn) {
  // One unit ahead, so that every piece's length falls inside a pair.
  std::u16string pairs = u"a";
  while (pairs.size() < piece_length * 4 + 1) pairs += u"\U0001F600";
  const std::vector<std::size_t> pair_starts = piece_starts(pairs);
  ASSERT_FALSE(pair_starts.empty());
  expect_bounded_pieces(pairs, pair_starts);
  for (const std::size_t start : pair_starts) EXPECT_EQ(pairs[start], u'\xD83D') << start;

  // A carriage return just before where each cut would fall.
  std::u16string returns(piece_length * 4, u'x');
  for (std::size_t at = piece_length - 1; at < returns.size(); at += piece_length) returns[at] = u'\r';
  const std::vector<std::size_t> return_starts = piece_starts(returns);
  ASSERT_FALSE(return_starts.empty());
  expect_bounded_pieces(returns, return_starts);
  for (const std::size_t start : return_starts) EXPECT_NE(returns[start - 1], u'\r') << start;
}

}  // namespace
}  // namespace mw::models::line_pieces
