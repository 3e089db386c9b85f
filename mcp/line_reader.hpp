#pragma once

// `LineReader`: reads standard input one line at a time without ever
// holding more than the longest accepted line.
//
// A line ends after its line feed; a last line without one is a line too.
// A line longer than the limit (counted without its line feed) is passed over
// as it is read and reported by its length, and the next line is read
// normally. So is a line that is not UTF-8 (a last line that ends inside a
// character included); a longer line counts as too long first.
//
// It reads only what the stream already has, or waits for the next byte
// when it has nothing, so it never waits for input beyond the line it is
// reading.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace mw::mcp {

inline constexpr std::size_t max_message_size = 10'485'760;

class LineReader {
 public:
  enum class Status { Line, TooLong, NotUtf8, End };
  struct Outcome {
    Status status = Status::End;
    // Line, TooLong and NotUtf8: the line's length in bytes, its line
    // feed not counted.
    std::size_t length = 0;
  };

  explicit LineReader(std::istream& in, std::size_t max_length = max_message_size) noexcept
      : in_(in), max_length_(max_length) {}

  // Reads the next line into `line` (without its line feed; emptied for
  // every outcome but Line). The buffer's capacity is kept at most at the
  // limit between lines.
  Outcome next(std::string& line);

 private:
  // Makes at least one unread byte available in `chunk_`; false at the end.
  bool fill();
  // Whether `piece`, the next bytes of the line, keeps it well-formed
  // UTF-8; a character left unfinished at its end waits in `utf8_tail_`
  // unless the line ends there.
  bool well_formed(std::string_view piece, bool ends_line);

  std::istream& in_;
  std::size_t max_length_;
  std::string chunk_;
  std::size_t chunk_pos_ = 0;
  // Bytes of a UTF-8 sequence begun at the end of the last piece checked.
  std::string utf8_tail_;
};

}  // namespace mw::mcp
