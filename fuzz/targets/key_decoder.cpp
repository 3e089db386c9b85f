// The key decoder, fed what a terminal sends at once and in reads cut where
// the input's leading bytes say, each run flushed at its end as the wait
// for more runs out: both give the same events. After every read what it
// holds keeps within its bounds, and after the flush nothing waits but a
// paste for its end marker.
//
// Input: a count n (its low three bits), then n read lengths (each 1 to 64
// bytes, taken in turn; none means a byte per read), then the bytes.

#include "fuzz/targets/fuzz_target.hpp"

#include "tui/toolkit/event.hpp"
#include "tui/toolkit/key_decoder.hpp"

#include <algorithm>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using mw::tui::Event;
using mw::tui::KeyDecoder;

void check_bounds(const KeyDecoder& decoder) {
  MW_FUZZ_CHECK(decoder.pending_size() <= KeyDecoder::kMaxSequence);
  MW_FUZZ_CHECK(decoder.paste_size() <= KeyDecoder::kMaxPaste);
}

// After a flush only a paste waits: its end marker ends it, and then
// nothing waits.
void check_flushed(KeyDecoder& decoder) {
  if (!decoder.has_pending()) return;
  const std::vector<Event> ended = decoder.feed("\x1b[201~");
  MW_FUZZ_CHECK(ended.size() == 1 && std::holds_alternative<mw::tui::PasteEvent>(ended.front()));
  MW_FUZZ_CHECK(!decoder.has_pending());
}

}  // namespace

MW_FUZZ_TARGET(key_decoder) {
  if (size == 0) return 0;
  const std::size_t pattern_size = std::min<std::size_t>(data[0] & 7u, size - 1);
  const std::uint8_t* pattern = data + 1;
  const std::string_view bytes = mw::fuzz::as_text(data + 1 + pattern_size, size - 1 - pattern_size);

  KeyDecoder whole_decoder;
  std::vector<Event> whole = whole_decoder.feed(bytes);
  check_bounds(whole_decoder);
  whole_decoder.flush(whole);
  check_flushed(whole_decoder);

  KeyDecoder decoder;
  std::vector<Event> pieces;
  std::size_t read = 0;
  for (std::string_view rest = bytes; !rest.empty(); ++read) {
    const std::size_t length = pattern_size == 0 ? 1 : 1 + pattern[read % pattern_size] % 64u;
    const std::size_t n = std::min(length, rest.size());
    decoder.feed(rest.substr(0, n), pieces);
    check_bounds(decoder);
    rest.remove_prefix(n);
  }
  decoder.flush(pieces);
  MW_FUZZ_CHECK(pieces == whole);
  check_flushed(decoder);
  return 0;
}
