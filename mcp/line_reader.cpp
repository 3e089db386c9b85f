#include "mcp/line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <streambuf>

#include "core/text/utf8.hpp"

namespace mw::mcp {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

}  // namespace

bool LineReader::fill() {
  if (chunk_pos_ < chunk_.size()) return true;
  chunk_.clear();
  chunk_pos_ = 0;
  std::streambuf* buffer = in_.rdbuf();
  if (buffer == nullptr) return false;
  // Waiting for the next byte fills the stream's own buffer with what the
  // input has; asking for its size before that would ask the system.
  if (std::char_traits<char>::eq_int_type(buffer->sgetc(), std::char_traits<char>::eof())) return false;
  const std::streamsize available = std::max<std::streamsize>(buffer->in_avail(), 1);
  chunk_.resize(std::min<std::size_t>(static_cast<std::size_t>(available), chunk_size));
  chunk_.resize(static_cast<std::size_t>(buffer->sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()))));
  return !chunk_.empty();
}

bool LineReader::well_formed(std::string_view piece, bool ends_line) {
  // Only a character split between two reads needs its bytes joined.
  std::string joined;
  if (!utf8_tail_.empty()) {
    joined = utf8_tail_;
    joined.append(piece);
    piece = joined;
  }
  const std::size_t whole = ends_line ? piece.size() : utf8::complete_prefix(piece);
  utf8_tail_.assign(piece.substr(whole));
  return utf8::is_well_formed(piece.substr(0, whole));
}

LineReader::Outcome LineReader::next(std::string& line) {
  line.clear();
  if (line.capacity() > max_length_) std::string().swap(line);
  std::size_t length = 0;
  bool too_long = false;
  bool not_utf8 = false;
  bool ended = false;
  bool any = false;
  while (!ended) {
    if (!fill()) break;
    any = true;
    const char* begin = chunk_.data() + chunk_pos_;
    const std::size_t available = chunk_.size() - chunk_pos_;
    const void* found = std::memchr(begin, '\n', available);
    const std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) + 1 : available;
    chunk_pos_ += take;
    ended = found != nullptr;
    const std::string_view piece(begin, ended ? take - 1 : take);

    if (!not_utf8 && !well_formed(piece, ended)) {
      // The rest of the line is passed over; the next one is read anew.
      not_utf8 = true;
      utf8_tail_.clear();
      std::string().swap(line);
    }

    // The line feed ends the line; it is no part of what the limit bounds.
    length += piece.size();
    if (!too_long && length > max_length_) {
      too_long = true;
      std::string().swap(line);
    }
    if (!too_long && !not_utf8) line.append(piece);
  }
  if (!utf8_tail_.empty()) {
    // The input ended inside a character.
    utf8_tail_.clear();
    not_utf8 = true;
    line.clear();
  }
  if (!any) return {Status::End, 0};
  if (too_long) return {Status::TooLong, length};
  if (not_utf8) return {Status::NotUtf8, length};
  return {Status::Line, length};
}

}  // namespace mw::mcp
