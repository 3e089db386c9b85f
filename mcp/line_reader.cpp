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
  const std::streamsize available = buffer->in_avail();
  if (available > 0) {
    chunk_.resize(std::min<std::size_t>(static_cast<std::size_t>(available), chunk_size));
    chunk_.resize(static_cast<std::size_t>(buffer->sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()))));
    if (!chunk_.empty()) return true;
  }
  const auto c = buffer->sbumpc();
  if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) return false;
  chunk_.push_back(std::char_traits<char>::to_char_type(c));
  // Waiting for that one byte may have filled the stream's own buffer.
  const std::streamsize more = buffer->in_avail();
  if (more > 0) {
    chunk_.resize(1 + std::min<std::size_t>(static_cast<std::size_t>(more), chunk_size));
    chunk_.resize(1 + static_cast<std::size_t>(
                          buffer->sgetn(chunk_.data() + 1, static_cast<std::streamsize>(chunk_.size() - 1))));
  }
  return true;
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

    if (!not_utf8) {
      std::string checked = utf8_tail_;
      checked.append(piece);
      const std::size_t whole = ended ? checked.size() : utf8::complete_prefix(checked);
      utf8_tail_ = checked.substr(whole);
      if (!utf8::is_well_formed(std::string_view(checked).substr(0, whole))) {
        // The rest of the line is passed over; the next one is read anew.
        not_utf8 = true;
        utf8_tail_.clear();
        std::string().swap(line);
      }
    }

    length += take;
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
